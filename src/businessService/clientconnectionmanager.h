#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "businessService/connectionmanagerbase.h"

class QWebSocket;

// The controller's side of the LAN mode: a plain WebSocket to the partner's LAN server.
// Lives on the GUI thread with its socket and timer; takes no locks.
class ClientConnectionManager : public QObject, public ConnectionManagerBase {
    Q_OBJECT
public:
    explicit ClientConnectionManager(QObject* parent = nullptr);
    ~ClientConnectionManager() override;

    void registerObserver(ConnectMangerObserver* observer) override;
    void sendMessageToPeer(const QString& peerId, const QString& message) override;
    void closeExit() override;
    QString getPeerId() override;

    // Queues the envelope and sends the oldest queued one (one per call).
    void sendMessages(const QString& peerId, const QString& message);
    void stopHeartbeat();
    void startHeartbeat();
    void sendHeartbeat();
    void initConnecton();
    void closeSocket();

Q_SIGNALS:
    void readFinished(QByteArray message);

public Q_SLOTS:
    void onReadFinished(QByteArray message);
    void onConnection();
    void onTextFrameReceived(QString frame, bool isLastFrame);
    void onBinaryFrameReceived(QByteArray frame, bool isLastFrame);
    void onError(QAbstractSocket::SocketError error);
    void onHeartTimeOut();

private:
    quint16 m_port = 0;
    quint16 m_heartCount = 0;
    int m_heartStatus = -1;  // -1 none sent yet, 0 sent and unanswered, 1 answered
    bool m_signedOut = false;  // the last envelope sent on the socket was a sign-out
    QUrl m_url;
    QList<QByteArray> m_messageList;
    QString m_peerId;
    QByteArray m_currentMessage;
    ConnectMangerObserver* m_observer = nullptr;
    QWebSocket* m_webSocket = nullptr;
    QTimer m_heartTimer;
};
