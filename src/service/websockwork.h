#pragma once

#include <QAbstractSocket>
#include <QThread>

#include <atomic>

class QWebSocket;

namespace signaling {

// Owns the signaling socket's thread. Only this thread touches the socket: a 1000 ms timer on it
// opens the socket when the GUI thread has asked for it (requestSocketOpen), and sends are posted
// to it. The socket state is mirrored into an atomic so other threads can read it without
// touching the socket.
class WebsockWork : public QThread {
    Q_OBJECT
public:
    WebsockWork(QWebSocket* socket, QObject* parent);

    // Any thread.
    void requestSocketOpen(bool open);
    QAbstractSocket::SocketState socketState() const { return m_state.load(); }

Q_SIGNALS:
    void stopRequested();

protected:
    void run() override;

private:
    void openIfRequested();

    QWebSocket* m_socket; // not owned
    bool m_bOpenRequested = false; // guarded by the process-wide open-request mutex
    std::atomic<QAbstractSocket::SocketState> m_state{QAbstractSocket::UnconnectedState};
};

} // namespace signaling
