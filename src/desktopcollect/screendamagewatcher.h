#pragma once
// Tells as soon as anything on the X screen was drawn, and where: the X server's damage reports on
// the root window, read on a connection of our own whenever the server sends one. The screen
// capturer could keep its own damage, but reads it only when it captures, which is too late to
// start a capture early, and it pays for it in every capture (its own round trips, and a copy of
// the previous frame's unchanged part).
//
// Threading: create it, and call takeDamage(), on a thread that runs a Qt event loop; damaged() is
// emitted there.

#include <QObject>
#include <QRect>

#include <memory>

class QSocketNotifier;

class ScreenDamageWatcher : public QObject
{
    Q_OBJECT
public:
    // A watcher on $DISPLAY, or null when there is no display or it lacks the damage or the
    // fixes extension.
    static std::unique_ptr<ScreenDamageWatcher> create();
    ~ScreenDamageWatcher() override;

    // The bounds of what was drawn since the last call, in root window coordinates; empty when
    // nothing was. Without a report since then the server is asked only with `askServer`, in case
    // a report went astray. Afterwards only what is drawn from now on counts: once the call
    // returns, whatever the server shows to another client is at least as new as what it cleared.
    QRect takeDamage(bool askServer = false);

Q_SIGNALS:
    // The first drawing after a takeDamage() (or creation); not again until the next one.
    void damaged();

private:
    struct Connection;
    explicit ScreenDamageWatcher(std::unique_ptr<Connection> connection);
    // Reads what the server sent; reports older than `fromSerial` were cleared already.
    void readEvents(unsigned long fromSerial);

    std::unique_ptr<Connection> m_connection;
    QSocketNotifier *m_notifier = nullptr;
    bool m_damaged = true;
    unsigned long m_clearedBefore = 0;
};
