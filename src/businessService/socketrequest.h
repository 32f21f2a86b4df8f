#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <QWebSocket>

// One socket accepted by the LAN server: keeps what it last received, gives it a limited time to
// be admitted as the partner (its first-data time-out) and sends envelopes back. GUI thread only.
class SocketRequest : public QObject {
    Q_OBJECT
public:
    SocketRequest(QWebSocket* socket, QObject* parent = nullptr);
    ~SocketRequest() override;

    void initConnection();
    void sendBackData(const QByteArray& data);
    void closeSocket();
    // The last complete message received.
    QByteArray data() const { return m_data; }
    // The server made this socket its partner: the first-data time-out no longer applies. Until
    // then the time-out closes the socket whatever it sent.
    void setAdmitted(bool admitted);
    // Signed in: the connection request must follow within `ms`, else the time-out fires.
    void waitForRequest(int ms);

Q_SIGNALS:
    void disConnected(QAbstractSocket::SocketError error);
    void readFinished();
    void connectTimeOut();

public Q_SLOTS:
    void onTimeOut();
    void onTextFrameReceived(QString frame, bool isLastFrame);
    void onBinaryFrameReceived(QByteArray frame, bool isLastFrame);

private:
    void onSocketDisconnected();

    int m_timeOut = 60000;
    QByteArray m_data;
    int m_readStatus = 0;  // 0 nothing, 1 a frame without the final mark, 2 a complete message
    QTimer m_timer;
    // Guarded: the server owns accepted sockets as its children and may go first.
    QPointer<QWebSocket> m_webSocket;
    bool m_errorReported = false;
    bool m_admitted = false;
};
