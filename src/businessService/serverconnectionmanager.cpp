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
#include "requestanswer.h"

namespace {
constexpr int kHeartbeatIntervalMs = 3000;
constexpr int kListenBacklog = 5;
// Sockets that are not the partner: a few per address (a partner trying again, a second program
// behind one address) and a bound in all, so that nobody can hold the computer's descriptors.
constexpr int kMaxUnadmittedPerAddress = 4;
constexpr int kMaxUnadmitted = 32;

QJsonObject payloadObject(const QJsonObject& envelope)
{
    return envelope.value(QLatin1String("data")).toObject();
}

bool isConnectRequest(const QJsonObject& envelope)
{
    const QJsonObject data = payloadObject(envelope);
    return data.value(QLatin1String("msg")) == QJsonValue(0) && data.value(QLatin1String("ack")).toInt(0) == 0;
}

// The answer to a connection request (the request itself with "msgtype" 1) that lets nobody in.
bool isRefusal(const QByteArray& message)
{
    QString error;
    const std::optional<LanEnvelope::Envelope> envelope = LanEnvelope::read(message, &error);
    if (!envelope || envelope->signal != LanEnvelope::Payload)
        return false;
    const QJsonObject data = payloadObject(envelope->object);
    const int ack = data.value(QLatin1String("ack")).toInt(0);
    return data.value(QLatin1String("msgtype")).toInt(-1) == 1 && ack != 0 && ack != AckAccepted;
}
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
    // The rest (answered busy, or never signed in) go with this object, their parent.
    for (SocketRequest* request : std::as_const(m_requests))
        request->closeSocket();
    m_requests.clear();
    m_unadmitted.clear();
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

QString ServerConnectionManager::busyReason() const
{
    // The session's state says whether this computer is busy; the busy mark is the engine's
    // other connection manager carrying a partner while the state is not yet, or no longer, up.
    const QString state = m_observer ? m_observer->busyState() : QString();
    if (!state.isEmpty())
        return QStringLiteral("state ") + state;
    return m_bBusy ? QStringLiteral("another connection in use") : QString();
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
    m_extraRequests = 0;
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
    SocketRequest* request = m_requestMap.value(peerId);
    if (!request)
        return;
    request->sendBackData(message);
    if (m_peerId.isEmpty() || peerId != m_peerId || !isRefusal(message))
        return;
    if (m_extraRequests > 0)
        --m_extraRequests;
    else
        endRefusedPartner(request);
}

void ServerConnectionManager::endRefusedPartner(SocketRequest* request)
{
    const QString address = m_peerId;
    qInfo() << "Request from" << address << "refused: closing its connection";
    stopHeartbeat();
    m_requestMap.remove(address);
    request->disconnect(this);
    // The close follows the answer, so the client gets it; one that holds on is cut off.
    releaseRequest(request);
    m_peerId.clear();
    // Queued, as the client's own close would come: the refusal is still being sent up the stack.
    QMetaObject::invokeMethod(this, [this] {
        if (m_observer)
            m_observer->onServerConnectionFailure(QAbstractSocket::RemoteHostClosedError);
    }, Qt::QueuedConnection);
}

void ServerConnectionManager::sendBusy(SocketRequest* request)
{
    request->sendBackData(LanEnvelope::busy());
}

void ServerConnectionManager::releaseRequest(SocketRequest* request)
{
    m_requests.remove(request);
    m_unadmitted.removeOne(request);
    request->closeSocket();
    request->deleteLater();
}

void ServerConnectionManager::dropRequest(SocketRequest* request)
{
    // Runs inside the socket's own frame signal: it is closed once that has returned.
    request->disconnect(this);
    QMetaObject::invokeMethod(this, [this, guard = QPointer<SocketRequest>(request)] {
        if (guard && m_requests.contains(guard.data()))
            releaseRequest(guard.data());
    }, Qt::QueuedConnection);
}

void ServerConnectionManager::onNewConnection()
{
    QWebSocket* socket = nextPendingConnection();
    if (!socket)
        return;
    socket->setMaxAllowedIncomingFrameSize(LanEnvelope::kMaxIncomingSize);
    socket->setMaxAllowedIncomingMessageSize(LanEnvelope::kMaxIncomingSize);
    const QString address = LanEnvelope::addressText(socket->peerAddress());

    makeRoomFor(address);
    auto* request = new SocketRequest(socket, this);
    request->setProperty("ip", address);
    m_requests.insert(request);
    m_unadmitted.append(request);
    connect(request, &SocketRequest::disConnected, this, &ServerConnectionManager::onDisConnection);
    connect(request, &SocketRequest::readFinished, this, &ServerConnectionManager::onReadData);
    connect(request, &SocketRequest::connectTimeOut, this, &ServerConnectionManager::onConnectTimeOut);

    // Nobody is admitted yet: that takes a sign-in (handleFirstMessage).
    if (const QString reason = busyReason(); !reason.isEmpty()) {
        qInfo() << "Connection from" << address << "answered busy:" << reason;
        request->setProperty("busy", true);
        sendBusy(request);
    }
    qDebug() << "onNewConnection";
    qDebug() << "New connection established";
}

void ServerConnectionManager::makeRoomFor(const QString& address)
{
    int fromAddress = 0;
    SocketRequest* oldestFromAddress = nullptr;
    for (SocketRequest* request : std::as_const(m_unadmitted)) {
        if (request->property("ip").toString() != address)
            continue;
        if (!oldestFromAddress)
            oldestFromAddress = request;
        ++fromAddress;
    }
    if (fromAddress >= kMaxUnadmittedPerAddress) {
        qWarning() << "Closing the oldest of" << fromAddress << "unadmitted connections from" << address;
        releaseRequest(oldestFromAddress);
    } else if (m_unadmitted.size() >= kMaxUnadmitted) {
        qWarning() << "Closing the oldest of" << m_unadmitted.size() << "unadmitted connections";
        releaseRequest(m_unadmitted.first());
    }
}

void ServerConnectionManager::onReadData()
{
    auto* request = qobject_cast<SocketRequest*>(sender());
    if (!request)
        return;
    const QString address = request->property("ip").toString();
    const QByteArray data = request->data();
    if (data.isEmpty())
        return;
    qDebug() << "ServerConnectionManager" << data.size();
    if (!m_peerId.isEmpty() && m_peerId == address && m_requestMap.value(address) == request)
        handlePartnerMessage(request, address, data);
    else
        handleFirstMessage(request, address, data);
}

void ServerConnectionManager::handleFirstMessage(SocketRequest* request, const QString& address,
                                                 const QByteArray& data)
{
    if (request->property("busy").toBool()) {
        qWarning() << "Closing a connection from" << address << "that was answered busy";
        dropRequest(request);
        return;
    }
    QString error;
    const std::optional<LanEnvelope::Envelope> envelope = LanEnvelope::read(data, &error);
    if (request->property("signedIn").toBool()) {
        if (envelope)
            handleSignedInMessage(request, address, *envelope);
        else if (!error.isEmpty())
            qWarning() << "Dropping a message from" << address << error;
        return;
    }
    if (!envelope || envelope->signal != LanEnvelope::SignIn) {
        qWarning() << "Closing a connection from" << address << "whose first message is not a sign-in"
                   << error;
        dropRequest(request);
        return;
    }
    if (const QString reason = busyReason(); !reason.isEmpty() || !m_peerId.isEmpty()) {
        qInfo() << "Sign-in from" << address << "answered busy:" << (reason.isEmpty() ? "a partner is in" : reason);
        request->setProperty("busy", true);
        sendBusy(request);
        return;
    }
    // Signed in, not admitted: the computer stays free for others until this socket asks.
    request->setProperty("signedIn", true);
    request->sendBackData(LanEnvelope::answer(envelope->object));
    request->waitForRequest(kConnectRequestTimeoutMs);
}

void ServerConnectionManager::handleSignedInMessage(SocketRequest* request, const QString& address,
                                                    const LanEnvelope::Envelope& envelope)
{
    switch (envelope.signal) {
    case LanEnvelope::SignIn:
    case LanEnvelope::Heartbeat:
        request->sendBackData(LanEnvelope::answer(envelope.object));
        return;
    case LanEnvelope::SignOut:
        request->sendBackData(LanEnvelope::answer(envelope.object));
        dropRequest(request);
        return;
    case LanEnvelope::Busy:
        return;
    case LanEnvelope::Payload:
        break;
    }
    if (!isConnectRequest(envelope.object)) {
        qWarning() << "Dropping a message from" << address << "that has not asked for a connection";
        return;
    }
    const QString reason = busyReason();
    if (!reason.isEmpty() || !m_peerId.isEmpty() || !m_observer
        || !m_observer->onConnectionBegin(address, ConnectMode::LocalServer)) {
        qInfo() << "Connection request from" << address << "while busy:" << (reason.isEmpty() ? "a partner is in" : reason);
        request->setProperty("busy", true);
        const QByteArray nonce = m_observer ? m_observer->onRequestTurnedAway(address, payloadObject(envelope.object))
                                            : QByteArray();
        request->sendBackData(LanEnvelope::busy(nonce));
        return;
    }
    admit(request, address, envelope.object);
}

void ServerConnectionManager::admit(SocketRequest* request, const QString& address, const QJsonObject& envelope)
{
    // The partner's earlier socket, if any, gives way to this one.
    SocketRequest* earlier = m_requestMap.value(address);
    m_requestMap.insert(address, request);
    if (earlier && earlier != request)
        releaseRequest(earlier);
    m_unadmitted.removeOne(request);
    request->setAdmitted(true);
    m_peerId = address;
    m_extraRequests = 0;
    if (m_observer)
        m_observer->onServerSignIn(address);
    startHeartbeat();
    if (m_observer)
        m_observer->onMessageFromPeer(address, LanEnvelope::payloadData(envelope));
}

void ServerConnectionManager::handlePartnerMessage(SocketRequest* request, const QString& address,
                                                   const QByteArray& data)
{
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
        startHeartbeat();
        break;
    case LanEnvelope::SignOut:
        stopHeartbeat();
        request->sendBackData(LanEnvelope::answer(object));
        if (m_observer)
            m_observer->onSignedOut(object);
        break;
    case LanEnvelope::Payload:
        // A further connection request from the partner goes on too: the request check answers
        // it busy while the first is decided or its session runs.
        if (isConnectRequest(object))
            ++m_extraRequests;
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

void ServerConnectionManager::onConnectTimeOut()
{
    qDebug() << "onConnectTimeOut";
    auto* request = qobject_cast<SocketRequest*>(sender());
    if (!request)
        return;
    const QString address = request->property("ip").toString();
    if (request->property("signedIn").toBool() && !request->property("busy").toBool())
        qWarning() << "No connection request from" << address << "within"
                   << kConnectRequestTimeoutMs / 1000 << "s of its sign-in, closing it";
    // A later socket from the same address may own the entry by now: leave that one alone.
    if (m_requestMap.value(address) == request)
        m_requestMap.remove(address);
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
        // Busy is the engine's to clear: this may be an earlier partner's socket while another
        // manager carries a session.
        if (address == m_peerId) {
            if (m_observer)
                m_observer->onServerConnectionFailure(error);
        }
    } else {
        releaseRequest(request);
    }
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
