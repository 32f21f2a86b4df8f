#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>

#include "businessService/connectionmanagerbase.h"

class SocketRequest;

// The controlled side of the LAN mode: listens on every IPv4 address on the LAN port while remote
// connections are allowed and admits one partner at a time. Everything runs on the GUI thread,
// without locks.
class ServerConnectionManager : public QWebSocketServer, public ConnectionManagerBase {
    Q_OBJECT
public:
    ServerConnectionManager(const QString& serverName, QWebSocketServer::SslMode secureMode,
                            QObject* parent = nullptr);
    ~ServerConnectionManager() override;

    void registerObserver(ConnectMangerObserver* observer) override;
    void sendMessageToPeer(const QString& peerId, const QString& message) override;
    void closeExit() override;
    QString getPeerId() override;

    // Whether the server listens afterwards; false while "Security/connection" is not 0.
    bool startServer();
    bool listenServer();
    void stopServer();
    void setBusy(bool busy);
    void clearData(bool closeSocket);
    void stopHeartbeat();
    void startHeartbeat();
    void sendMessages(const QString& peerId, const QByteArray& message);
    void sendBusy(SocketRequest* request);

public Q_SLOTS:
    void onNewConnection();
    void onDisConnection(QAbstractSocket::SocketError error);
    void onReadData();
    void onConnectTimeOut();
    void onHeartTimeOut();
    // Starts listening unless the first attempt at construction succeeded.
    void slotInitSocket();

private:
    // The admitted partner left before it signed in: the engine must not stay busy for it.
    void endUnsignedSession(SocketRequest* request, const QString& address);
    void releaseRequest(SocketRequest* request);

    bool m_bBusy = false;
    bool m_bStarted = false;
    quint16 m_port = 0;
    quint16 m_heartCount = 0;
    int m_heartStatus = 0;
    QString m_peerId;
    QMap<QString, SocketRequest*> m_requestMap;
    ConnectMangerObserver* m_observer = nullptr;
    QTimer m_heartTimer;
    // The request last reported with onConnectionBegin, until its peer signs in or it ends.
    QPointer<SocketRequest> m_admitted;
};
