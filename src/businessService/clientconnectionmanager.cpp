#include "businessService/clientconnectionmanager.h"

#include <QDebug>
#include <QWebSocket>
#include <utility>

#include "businessService/lanenvelope.h"
#include "businessService/lansocket.h"
#include "common/defaults.h"

namespace {
constexpr int kHeartbeatIntervalMs = 3000;
// How long a closed socket waits for the partner's side of the close.
constexpr int kClosingMs = 30000;
}

ClientConnectionManager::ClientConnectionManager(QObject* parent)
    : QObject(parent)
{
    qDebug() << "ClientConnectionManager constructor";
    m_port = getServerPort();
    // Envelopes are handled after the socket's signal handler has returned.
    connect(this, &ClientConnectionManager::readFinished, this, &ClientConnectionManager::onReadFinished,
            Qt::QueuedConnection);
    connect(&m_heartTimer, &QTimer::timeout, this, &ClientConnectionManager::onHeartTimeOut);
    m_heartTimer.setInterval(kHeartbeatIntervalMs);
    qDebug() << "Initialized with port:" << m_port << "and heartbeat interval:" << kHeartbeatIntervalMs;
}

ClientConnectionManager::~ClientConnectionManager()
{
    qDebug() << "ClientConnectionManager destructor";
    if (m_webSocket) {
        m_webSocket->disconnect(this);
        delete m_webSocket;
    }
}

void ClientConnectionManager::registerObserver(ConnectMangerObserver* observer)
{
    m_observer = observer;
}

void ClientConnectionManager::sendMessageToPeer(const QString& peerId, const QString& message)
{
    sendMessages(peerId, message);
}

void ClientConnectionManager::closeExit()
{
    m_messageList.clear();
    closeSocket();
}

QString ClientConnectionManager::getPeerId()
{
    return m_peerId;
}

void ClientConnectionManager::sendMessages(const QString& peerId, const QString& message)
{
    qDebug() << "sendMessages called with peerId:" << peerId << "message size:" << message.size();
    m_messageList.append(message.toLocal8Bit());
    m_peerId = peerId;
    m_url = QUrl(QStringLiteral("ws://%1:%2").arg(peerId).arg(m_port), QUrl::TolerantMode);
    qDebug() << "Set URL to:" << m_url;
    if (m_webSocket && m_webSocket->state() == QAbstractSocket::ConnectedState) {
        qDebug() << "WebSocket connected, sending message";
        onConnection();
    } else {
        qDebug() << "WebSocket not connected, initializing connection";
        initConnecton();
    }
}

void ClientConnectionManager::stopHeartbeat()
{
    if (!m_heartTimer.isActive())
        return;
    m_heartStatus = -1;
    m_heartCount = 0;
    m_heartTimer.stop();
}

void ClientConnectionManager::startHeartbeat()
{
    if (!m_heartTimer.isActive())
        m_heartTimer.start();
}

void ClientConnectionManager::sendHeartbeat()
{
    sendMessages(getPeerId(), QString::fromUtf8(LanEnvelope::heartbeat()));
}

void ClientConnectionManager::initConnecton()
{
    qDebug() << "Initializing connection";
    if (!m_webSocket) {
        qDebug() << "Creating new QWebSocket instance";
        // A child, so a socket closeSocket() left to deleteLater goes with this manager too: at
        // exit no event loop runs to delete it.
        m_webSocket = new QWebSocket(QString(), QWebSocketProtocol::Version13, this);
        m_webSocket->setMaxAllowedIncomingFrameSize(LanEnvelope::kMaxIncomingSize);
        m_webSocket->setMaxAllowedIncomingMessageSize(LanEnvelope::kMaxIncomingSize);
        connect(m_webSocket, &QWebSocket::connected, this, &ClientConnectionManager::onConnection);
        // Queued like the envelopes: an answer and the close that follows it at once can come in
        // one read, and the answer must be handled first.
        connect(m_webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                &ClientConnectionManager::onError, Qt::QueuedConnection);
        connect(m_webSocket, &QWebSocket::textFrameReceived, this, &ClientConnectionManager::onTextFrameReceived);
        connect(m_webSocket, &QWebSocket::binaryFrameReceived, this,
                &ClientConnectionManager::onBinaryFrameReceived);
    }
    if (m_webSocket->state() == QAbstractSocket::UnconnectedState) {
        qDebug() << "Opening WebSocket connection to URL:" << m_url;
        m_webSocket->open(m_url);
    }
}

void ClientConnectionManager::onConnection()
{
    if (m_messageList.isEmpty() || !m_webSocket)
        return;
    m_currentMessage = m_messageList.takeFirst();
    QString ignored;
    const auto envelope = LanEnvelope::read(m_currentMessage, &ignored);
    m_signedOut = envelope && envelope->signal == LanEnvelope::SignOut;
    qDebug() << "Sending message with size:" << m_currentMessage.size();
    m_webSocket->sendBinaryMessage(m_currentMessage);
    qDebug() << "Message sent successfully";
}

void ClientConnectionManager::onTextFrameReceived(QString frame, bool isLastFrame)
{
    if (!isLastFrame)
        return;
    qDebug() << "onTextFrameReceived";
    Q_EMIT readFinished(frame.toLocal8Bit());
}

void ClientConnectionManager::onBinaryFrameReceived(QByteArray frame, bool isLastFrame)
{
    if (!isLastFrame)
        return;
    qDebug() << "onBinaryFrameReceived";
    Q_EMIT readFinished(frame);
}

void ClientConnectionManager::onReadFinished(QByteArray message)
{
    QString error;
    const std::optional<LanEnvelope::Envelope> envelope = LanEnvelope::read(message, &error);
    if (!envelope) {
        if (!error.isEmpty())
            qWarning() << "Failed to parse message, error:" << error;
        return;
    }
    const QJsonObject& object = envelope->object;
    switch (envelope->signal) {
    case LanEnvelope::SignIn:
        if (LanEnvelope::isAnswer(object) && m_observer) {
            m_observer->onClientSignIn(m_peerId);
            startHeartbeat();
        }
        break;
    case LanEnvelope::SignOut:
        stopHeartbeat();
        if (m_observer)
            m_observer->onSignedOut(object);
        break;
    case LanEnvelope::Busy:
        if (m_observer) {
            if (const QString nonce = object.value(QLatin1String("sessionNonce")).toString(); !nonce.isEmpty())
                m_observer->onBusyNonce(m_peerId, nonce.toLatin1());
            m_observer->onPeerBusy();
        }
        break;
    case LanEnvelope::Payload:
        if (m_observer)
            m_observer->onMessageFromPeer(m_peerId, LanEnvelope::payloadData(object));
        break;
    case LanEnvelope::Heartbeat:
        if (LanEnvelope::isAnswer(object)) {
            m_heartStatus = 1;
            m_heartCount = 0;
        }
        break;
    }
}

void ClientConnectionManager::onHeartTimeOut()
{
    if (m_heartStatus == -1) {
        qDebug() << "Sending initial heartbeat";
        sendHeartbeat();
        m_heartStatus = 0;
    } else if (m_heartStatus == 1) {
        qDebug() << "Heartbeat received, resetting counter";
        m_heartStatus = 0;
        m_heartCount = 0;
        sendHeartbeat();
    } else {
        qDebug() << "Heartbeat not received, count:" << m_heartCount;
        ++m_heartCount;
    }
    if (m_heartCount == 3 && m_heartStatus == 0 && m_observer) {
        qWarning() << "Heartbeat failure detected, stopping connection";
        stopHeartbeat();
        m_observer->onServerConnectionFailure(QAbstractSocket::UnknownSocketError);
    }
}

void ClientConnectionManager::onError(QAbstractSocket::SocketError error)
{
    qDebug() << "onError" << error;
    // A socket closed or replaced since the error was queued reports nothing.
    if (!m_webSocket || sender() != m_webSocket)
        return;
    if (m_observer)
        m_observer->onServerConnectionFailure(error);
}

void ClientConnectionManager::closeSocket()
{
    qDebug() << "Closing WebSocket";
    if (!m_webSocket)
        return;
    QWebSocket* socket = std::exchange(m_webSocket, nullptr);
    // Our own close is not a failure to report, and nothing read after it is an answer.
    socket->disconnect(this);
    // A sign-out (a cancelled request) is closed by the partner once it has read it; our own
    // close would end the connection before a far partner's crossing answer arrives, and the
    // reset that answer draws could overtake the sign-out.
    if (std::exchange(m_signedOut, false))
        LanSocket::awaitPartnerClose(socket, kClosingMs);
    else
        LanSocket::closeWithHandshake(socket, kClosingMs);
    qDebug() << "WebSocket closing";
}
