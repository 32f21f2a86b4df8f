#pragma once
// Runs the GUI thread's WebRTC queue from the Qt event loop: the peer-connection factory takes the
// GUI thread as its signaling thread, so its callbacks, the answers to cross-thread calls and the
// capturer's delayed captures wait in that queue until this pump dispatches them.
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

    // Interval in milliseconds. A second start while running changes nothing.
    void start(int interval);
    // Stops dispatching; until the next start, what is posted to the queue is discarded and what
    // was queued before stays queued.
    void stop();

    bool isRunning() const { return m_timer.isActive(); }

private Q_SLOTS:
    void startThread();

private:
    void onWakeUp();

    QTimer m_timer;
    rtc::Thread *m_pThread = nullptr;
};
