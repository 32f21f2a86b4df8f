#pragma once
// Runs the GUI thread's WebRTC queue from the Qt event loop: the peer-connection factory takes the
// GUI thread as its signaling thread, so its callbacks, the answers to cross-thread calls and the
// capturer's delayed captures wait in that queue until this pump dispatches them.
//
// The pump runs when something is posted to the queue (the queue's socket server wakes the event
// loop) and when the queue's next delayed task is due, and sleeps otherwise: a fixed tick woke an
// idle session's GUI thread a hundred times a second for nothing.
//
// Everything here runs on the GUI thread.

#include <QObject>
#include <QTimer>

namespace rtc {
class Thread;
}

class MessageProcessManager : public QObject
{
    Q_OBJECT
public:
    explicit MessageProcessManager(QObject *parent = nullptr);
    ~MessageProcessManager() override;

    static MessageProcessManager &instance();

    // Interval in milliseconds, the tick callers once asked for; it is logged and kept, while the
    // queue itself says when the pump has to run. A second start while running changes nothing.
    void start(int interval);
    // Stops dispatching; until the next start, what is posted to the queue is discarded and what
    // was queued before stays queued.
    void stop();

    bool isRunning() const { return m_running; }

private Q_SLOTS:
    void startThread();

private:
    void onWakeUp();
    // Dispatches what is due, then runs again at once while more is ready, or arms the timer for
    // the next delayed task.
    void pump();

    QTimer m_timer;
    rtc::Thread *m_pThread = nullptr;
    bool m_running = false;
};
