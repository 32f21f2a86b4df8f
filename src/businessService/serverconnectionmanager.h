#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWebSocketServer>

#include "businessService/connectionmanagerbase.h"
#include "businessService/lanenvelope.h"

class SocketRequest;

// The controlled side of the LAN mode: listens on every IPv4 address on the LAN port while remote
// connections are allowed and admits one partner at a time. A socket must sign in first (anything
// else first closes it) and send its connection request within 10 s of that, or it is closed; only
// the request makes it the partner and the computer busy, until the request is refused (its socket
// is then answered and closed) or the session ends. Sockets that are not the partner are capped per
// address and in all, the oldest closed first. Everything runs on the GUI thread, without locks.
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

public:
    // How long a signed-in partner has to send its connection request.
    static constexpr int kConnectRequestTimeoutMs = 10000;

private:
    void handleFirstMessage(SocketRequest* request, const QString& address, const QByteArray& data);
    void handleSignedInMessage(SocketRequest* request, const QString& address,
                               const LanEnvelope::Envelope& envelope);
    void admit(SocketRequest* request, const QString& address, const QJsonObject& envelope);
    void handlePartnerMessage(SocketRequest* request, const QString& address, const QByteArray& data);
    void endRefusedPartner(SocketRequest* request);
    void makeRoomFor(const QString& address);
    void releaseRequest(SocketRequest* request);
    void dropRequest(SocketRequest* request);
    // Why a newcomer is answered busy, empty when it may go on.
    QString busyReason() const;

    // Set by the engine while its connect mode carries a partner through any manager: it holds
    // that partner from its sign-in or request on, before the session's state holds anything of
    // it (and while the engine tears a session down), so it is kept beside the state's answer.
    bool m_bBusy = false;
    bool m_bStarted = false;
    quint16 m_port = 0;
    quint16 m_heartCount = 0;
    int m_heartStatus = 0;
    QString m_peerId;
    // The partner's further connection requests whose (busy) answer has not gone yet: that
    // answer is not the refusal that ends the partner's connection.
    int m_extraRequests = 0;
    QMap<QString, SocketRequest*> m_requestMap;
    ConnectMangerObserver* m_observer = nullptr;
    QTimer m_heartTimer;
    // Every accepted socket not yet released, admitted or not; children of this object, so
    // none outlives it.
    QSet<SocketRequest*> m_requests;
    // Those never admitted as the partner, oldest first.
    QList<SocketRequest*> m_unadmitted;
};
