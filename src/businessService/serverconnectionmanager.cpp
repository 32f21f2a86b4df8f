#include "businessService/serverconnectionmanager.h"

#include <QDebug>
#include <QJsonObject>
#include <QWebSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "businessService/lanenvelope.h"
#include "common/defaults.h"
#include "common/settings.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "businessService/socketrequest.h"

namespace {
constexpr int kHeartbeatIntervalMs = 3000;
constexpr int kListenBacklog = 5;
}

ServerConnectionManager::ServerConnectionManager(const QString& serverName,
                                                 QWebSocketServer::SslMode secureMode, QObject* parent)
    : QWebSocketServer(serverName, secureMode, parent)
{
    m_port = getServerPort();
    m_bStarted = startServer();
    // Sent once a recorder left from an earlier run was killed: the port may be free now.
    connect(&DbusConnectInfo::instance(), &DbusConnectInfo::signalNoticeToinitServerSocket, this,
            &ServerConnectionManager::slotInitSocket);
    connect(this, &QWebSocketServer::newConnection, this, &ServerConnectionManager::onNewConnection);
    connect(this, &QWebSocketServer::serverError, this, [](QWebSocketProtocol::CloseCode closeCode) {
        qCritical() << "QWebSocketProtocol::CloseCode" << closeCode;
    });
    connect(&m_heartTimer, &QTimer::timeout, this, &ServerConnectionManager::onHeartTimeOut);
    m_heartTimer.setInterval(kHeartbeatIntervalMs);
}

ServerConnectionManager::~ServerConnectionManager()
{
    stopServer();
    clearData(true);
}

void ServerConnectionManager::registerObserver(ConnectMangerObserver* observer)
{
    m_observer = observer;
}

void ServerConnectionManager::sendMessageToPeer(const QString& peerId, const QString& message)
{
    sendMessages(peerId, message.toLocal8Bit());
}

void ServerConnectionManager::closeExit()
{
    stopServer();
}

QString ServerConnectionManager::getPeerId()
{
    return m_peerId;
}

bool ServerConnectionManager::startServer()
{
    // Remote connections switched off.
    if (Settings::instance()->value(QStringLiteral("Security/connection")).toInt() != 0)
        return false;
    if (isListening())
        return true;
    if (listenServer()) {
        qDebug() << "main server start successfully";
        return true;
    }
    qCritical() << QStringLiteral("main server start failed [no:%1]").arg(static_cast<int>(error()));
    return false;
}

bool ServerConnectionManager::listenServer()
{
    // Our own socket, so that the port can be taken again at once after a restart.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        qCritical() << "can't open socket";
        return false;
    }
    const int on = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) < 0) {
        qCritical() << "can't set SO_REUSEADDR";
        ::close(fd);
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(m_port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) < 0) {
        qCritical() << "can't bind socket";
        ::close(fd);
        return false;
    }
    if (::listen(fd, kListenBacklog) < 0) {
        qCritical() << "can't listen on port";
        ::close(fd);
        return false;
    }
    if (!setSocketDescriptor(fd)) {
        ::close(fd);
        return false;
    }
    return true;
}

void ServerConnectionManager::stopServer()
{
    if (isListening())
        close();
    qDebug() << "main server closed";
}

void ServerConnectionManager::setBusy(bool busy)
{
    m_bBusy = busy;
}

void ServerConnectionManager::clearData(bool closeSocket)
{
    qDebug() << "clearData";
    if (closeSocket) {
        SocketRequest* request = m_requestMap.value(m_peerId);
        if (request)
            releaseRequest(request);
        m_requestMap.clear();
    }
    m_peerId.clear();
    m_admitted.clear();
}

void ServerConnectionManager::stopHeartbeat()
{
    if (!m_heartTimer.isActive())
        return;
    m_heartStatus = 0;
    m_heartCount = 0;
    m_heartTimer.stop();
}

void ServerConnectionManager::startHeartbeat()
{
    if (!m_heartTimer.isActive())
        m_heartTimer.start();
}

void ServerConnectionManager::sendMessages(const QString& peerId, const QByteArray& message)
{
    if (SocketRequest* request = m_requestMap.value(peerId))
        request->sendBackData(message);
}

void ServerConnectionManager::sendBusy(SocketRequest* request)
{
    request->sendBackData(LanEnvelope::busy());
}

void ServerConnectionManager::releaseRequest(SocketRequest* request)
{
    request->closeSocket();
    request->deleteLater();
}

void ServerConnectionManager::onNewConnection()
{
    QWebSocket* socket = nextPendingConnection();
    if (!socket)
        return;
    socket->setMaxAllowedIncomingFrameSize(LanEnvelope::kMaxIncomingSize);
    socket->setMaxAllowedIncomingMessageSize(LanEnvelope::kMaxIncomingSize);
    const QString address = LanEnvelope::addressText(socket->peerAddress());

    auto* request = new SocketRequest(socket);
    request->setProperty("ip", address);
    connect(request, &SocketRequest::disConnected, this, &ServerConnectionManager::onDisConnection);
    connect(request, &SocketRequest::readFinished, this, &ServerConnectionManager::onReadData);
    connect(request, &SocketRequest::connectTimeOut, this, &ServerConnectionManager::onConnectTimeOut);

    if (m_bBusy) {
        sendBusy(request);
    } else {
        m_requestMap.insert(address, request);
        if (m_peerId.isEmpty() || m_peerId == address) {
            m_admitted = request;
            if (m_observer)
                m_observer->onConnectionBegin(address, ConnectMode::LocalServer);
        } else {
            sendBusy(request);
        }
    }
    qDebug() << "onNewConnection";
    qDebug() << "New connection established";
}

void ServerConnectionManager::onReadData()
{
    auto* request = qobject_cast<SocketRequest*>(sender());
    if (!request)
        return;
    const QString address = request->property("ip").toString();
    if (!m_peerId.isEmpty() && m_peerId != address)
        return;
    // A socket answered busy is not heard, even from the partner's own address.
    if (m_requestMap.value(address) != request) {
        qDebug() << "Ignoring data from a connection that was answered busy";
        return;
    }
    const QByteArray data = request->data();
    if (data.isEmpty())
        return;
    qDebug() << "ServerConnectionManager" << data.size();

    QString error;
    const std::optional<LanEnvelope::Envelope> envelope = LanEnvelope::read(data, &error);
    if (!envelope) {
        if (!error.isEmpty())
            qCritical() << "Can't parse message." << error;
        return;
    }
    const QJsonObject& object = envelope->object;
    switch (envelope->signal) {
    case LanEnvelope::SignIn:
        request->sendBackData(LanEnvelope::answer(object));
        if (m_observer)
            m_observer->onServerSignIn(address);
        m_peerId = address;
        if (m_admitted == request)
            m_admitted.clear();
        startHeartbeat();
        break;
    case LanEnvelope::SignOut:
        stopHeartbeat();
        request->sendBackData(LanEnvelope::answer(object));
        if (m_observer)
            m_observer->onSignedOut(object);
        break;
    case LanEnvelope::Payload:
        if (m_observer)
            m_observer->onMessageFromPeer(address, LanEnvelope::payloadData(object));
        break;
    case LanEnvelope::Heartbeat:
        m_heartStatus = 1;
        m_heartCount = 0;
        request->sendBackData(LanEnvelope::answer(object));
        break;
    case LanEnvelope::Busy:
        break;
    }
}

void ServerConnectionManager::endUnsignedSession(SocketRequest* request, const QString& address)
{
    if (m_admitted != request || m_peerId == address)
        return;
    m_admitted.clear();
    m_bBusy = false;
    if (m_observer)
        m_observer->onConnectionEnded(ConnectMode::LocalServer);
}

void ServerConnectionManager::onConnectTimeOut()
{
    qDebug() << "onConnectTimeOut";
    auto* request = qobject_cast<SocketRequest*>(sender());
    if (!request)
        return;
    const QString address = request->property("ip").toString();
    // A later socket from the same address may own the entry by now: leave that one alone.
    if (m_requestMap.value(address) == request)
        m_requestMap.remove(address);
    endUnsignedSession(request, address);
    releaseRequest(request);
}

void ServerConnectionManager::onDisConnection(QAbstractSocket::SocketError error)
{
    qDebug() << "onDisConnection";
    auto* request = qobject_cast<SocketRequest*>(sender());
    if (!request)
        return;
    const QString address = request->property("ip").toString();
    if (m_requestMap.value(address) == request) {
        releaseRequest(request);
        m_requestMap.remove(address);
        m_bBusy = false;
        if (address == m_peerId && m_observer)
            m_observer->onServerConnectionFailure(error);
    } else {
        releaseRequest(request);
    }
    endUnsignedSession(request, address);
}

void ServerConnectionManager::onHeartTimeOut()
{
    qDebug() << "Heartbeat timeout, status:" << m_heartStatus << "count:" << m_heartCount;
    if (m_heartStatus == 0) {
        ++m_heartCount;
        qDebug() << "Heartbeat unreceived, count increased to:" << m_heartCount;
    } else if (m_heartStatus == 1) {
        m_heartStatus = 0;
        m_heartCount = 0;
        qDebug() << "Heartbeat received, resetting counters";
    } else {
        qWarning() << "Unknown heartbeat status:" << m_heartStatus;
    }
    if (m_heartCount == 3 && m_heartStatus == 0 && m_observer) {
        qWarning() << "Heartbeat failure detected, stopping connection";
        stopHeartbeat();
        m_observer->onServerConnectionFailure(QAbstractSocket::UnknownSocketError);
    }
}

void ServerConnectionManager::slotInitSocket()
{
    if (m_bStarted)
        return;
    m_port = getServerPort();
    startServer();
}
