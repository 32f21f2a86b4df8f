#include "service/signalingservice.h"

#include "service/desktopsession.h"
#include "service/signalingconfig.h"
#include "service/signalingservicehelper.h"
#include "service/websockwork.h"

#include <QCoreApplication>
#include <QDebug>
#include <QWebSocket>

#include <map>

namespace signaling {

namespace {

// The socket takes Qt's default TLS configuration when it is made, so the configured CA has to
// be in it by then.
std::unique_ptr<QWebSocket> makeSocket()
{
    installServerTrust();
    auto socket = std::make_unique<QWebSocket>(QString(), QWebSocketProtocol::Version13);
    socket->setMaxAllowedIncomingFrameSize(SignalingService::kMaxIncomingSize);
    socket->setMaxAllowedIncomingMessageSize(SignalingService::kMaxIncomingSize);
    return socket;
}

template <typename Record>
bool parsed(bool (*parse)(const QString&, Record&), const QString& text, Record& r, const char* warning)
{
    if (parse(text, r))
        return true;
    qWarning() << warning;
    return false;
}

} // namespace

SignalingService::SignalingService(DesktopSession* session)
    : QObject(nullptr),
      m_socket(makeSocket()),
      m_session(session ? session : DesktopSession::system())
{
    initSocketThread();
    m_tokenTimer.setSingleShot(true);
    m_heartbeatTimer.setInterval(10000);
}

SignalingService::~SignalingService()
{
    if (isConnected()) {
        logout(LogoutData{});
        QWebSocket* socket = m_socket.get();
        // Blocking, so the sign-out and the close frame are handed to the network before the
        // worker's loop ends.
        QMetaObject::invokeMethod(socket, [socket] {
            socket->flush();
            socket->close(QWebSocketProtocol::CloseCodeNormal);
            socket->flush();
        }, Qt::BlockingQueuedConnection);
    }
    stopWorker();
}

void SignalingService::setDesktopSession(DesktopSession* session)
{
    m_session = session ? session : DesktopSession::system();
}

void SignalingService::stopWorker()
{
    if (!m_worker)
        return;
    Q_EMIT m_worker->stopRequested();
    m_worker->quit();
    m_worker->wait();
    delete m_worker;
    m_worker = nullptr;
}

void SignalingService::initSocketThread()
{
    stopWorker();
    m_worker = new WebsockWork(m_socket.get(), this);
    WebsockWork* worker = m_worker;
    connect(qApp, &QCoreApplication::aboutToQuit, worker, [worker] {
        Q_EMIT worker->stopRequested();
        worker->quit();
    });
    // Connected before the thread starts: a socket opened before this thread's event loop runs
    // (a sign-in during start-up) must not report its connection to nobody.
    qRegisterMetaType<QAbstractSocket::SocketError>();
    qRegisterMetaType<QList<QSslError>>();
    QWebSocket* socket = m_socket.get();
    connect(socket, &QWebSocket::connected, this, &SignalingService::onConnected, Qt::QueuedConnection);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &SignalingService::onError, Qt::QueuedConnection);
    connect(socket, &QWebSocket::sslErrors, this, &SignalingService::onSslErrors, Qt::QueuedConnection);
    connect(socket, &QWebSocket::textFrameReceived, this, &SignalingService::onTextFrameReceived,
            Qt::QueuedConnection);
    // One connection for every send rather than a functor posted per text: that functor would be
    // made on this thread and freed on either, through a count inside QtCore that
    // ThreadSanitizer cannot see.
    connect(this, &SignalingService::textForSocket, socket,
            [socket](const QString& text) { socket->sendTextMessage(text); }, Qt::QueuedConnection);
    worker->start(QThread::InheritPriority);
    connect(&m_tokenTimer, &QTimer::timeout, this, &SignalingService::updateToken);
    connect(&m_heartbeatTimer, &QTimer::timeout, this, &SignalingService::heartBeat);
}

bool SignalingService::connectToServer()
{
    const auto state = m_worker->socketState();
    qDebug() << "Current connect state is" << state;
    qDebug() << "Try to connect to signaling server";
    if (state != QAbstractSocket::UnconnectedState)
        return true;
    m_bReached = false;
    m_worker->requestSocketOpen(true);
    return true;
}

bool SignalingService::isConnected() const
{
    return m_worker && m_worker->socketState() == QAbstractSocket::ConnectedState;
}

void SignalingService::sendTextMessage(const QString& text)
{
    Q_EMIT textForSocket(text);
}

void SignalingService::destroy()
{
    qDebug() << "Destroying signaling service resources";
    m_accessToken.clear();
    m_frameBuffer.clear();
    m_pendingMessage.clear();
    m_tokenTimer.stop();
    m_heartbeatTimer.stop();
}

void SignalingService::checkNetworkState()
{
    if (m_session->networkState() != kGlobalConnect && isConnected())
        onDisonnected();
}

void SignalingService::onConnected()
{
    qInfo() << "Connected to server";
    m_bReached = true;
    m_bAttemptFailed = false;
    // A token is only good on the connection that signed in.
    if (!m_accessToken.isEmpty()) {
        qInfo() << "Dropping the access token of the previous connection";
        m_accessToken.clear();
        m_tokenTimer.stop();
        m_heartbeatTimer.stop();
    }
    if (!m_disconnectedConnection)
        m_disconnectedConnection =
            connect(m_socket.get(), &QWebSocket::disconnected, this, &SignalingService::onDisonnected);
    if (!m_pendingMessage.isEmpty()) {
        qInfo() << "Send login message";
        sendTextMessage(m_pendingMessage);
        m_pendingMessage.clear();
    }
}

void SignalingService::onDisonnected()
{
    qInfo() << "Disconnected from server";
    // A sign-in still waiting was asked after this socket went down: it belongs to the next one.
    const QString waiting = m_pendingMessage;
    destroy();
    m_pendingMessage = waiting;
    Q_EMIT disconnectedFromServer();
    disconnect(m_disconnectedConnection);
    m_disconnectedConnection = {};
}

void SignalingService::onError(QAbstractSocket::SocketError error)
{
    qWarning() << "Websocket error" << error;
    if (!m_bReached && !m_bAttemptFailed)
        qWarning() << "The signaling server cannot be reached; trying again";
    m_bAttemptFailed = m_bAttemptFailed || !m_bReached;
    Q_EMIT disconnectedFromServer();
}

void SignalingService::onSslErrors(const QList<QSslError>& errors)
{
    // Not ignored: the handshake fails and onError follows.
    for (const QSslError& e : errors)
        qWarning().noquote() << "Signaling server certificate rejected:" << e.errorString();
}

void SignalingService::onTextFrameReceived(const QString& frame, bool isLastFrame)
{
    // The socket closes on a message above the limit; frames already queued to this thread may
    // still come, and must not pile up behind it.
    // Counted in UTF-16 units, never more than the UTF-8 bytes that carried them.
    if (quint64(m_frameBuffer.size() + frame.size()) > kMaxIncomingSize) {
        if (!m_frameBuffer.isEmpty() || !frame.isEmpty())
            qWarning() << "Dropping a signaling message above" << kMaxIncomingSize << "bytes";
        m_frameBuffer.clear();
        m_frameBuffer.squeeze();
        m_droppingMessage = !isLastFrame;
        return;
    }
    if (m_droppingMessage) {
        m_droppingMessage = !isLastFrame;
        return;
    }
    m_frameBuffer.append(frame);
    if (!isLastFrame)
        return;
    const QString message = m_frameBuffer;
    m_frameBuffer.clear();
    MessageType type;
    if (!SignalingServiceHelper::detectMessageType(message, type))
        qWarning() << "Unknown msg type";
    else
        handleTextMessage(type, message);
}

bool SignalingService::handleTextMessage(MessageType type, const QString& text)
{
    static const std::map<MessageType, Handler> table = {
        {MessageType::LoginResponse, &SignalingService::handleLoginResponse},
        {MessageType::UpdateTokenResponse, &SignalingService::handleUpdateTokenResponse},
        {MessageType::UpdateVerificationCodeResponse, &SignalingService::handleUpdateVerificationCodeResponse},
        {MessageType::ConnectRequest, &SignalingService::handleConnectRequest},
        {MessageType::ConfirmResponse, &SignalingService::handleConfirmResponse},
        {MessageType::CloseRequest, &SignalingService::handleCloseRequest},
        {MessageType::HeartBeat, &SignalingService::handleHeartBeatResponse},
        {MessageType::ExchangeData, &SignalingService::handleExchangeData},
        {MessageType::ExchangeResponseData, &SignalingService::handleExchangeResponseData},
        {MessageType::Logout, &SignalingService::handleLogoutResponse},
        {MessageType::UpdateIDResponse, &SignalingService::handleUpdateIDResponse},
        {MessageType::RequestLastIDResponse, &SignalingService::handleRequestLastIDResponse},
    };
    const auto it = table.find(type);
    if (it == table.end()) {
        qWarning() << "Invalid msg type" << int(type);
        return false;
    }
    return (this->*(it->second))(text);
}

template <typename Record, typename Builder>
bool SignalingService::sendRequest(Record data, Builder build, const char* before, const char* sent)
{
    qDebug() << before;
    if (!isConnected()) {
        qWarning() << "Not connected to server";
        return false;
    }
    data.accessToken = m_accessToken;
    sendTextMessage(build(data));
    qInfo() << sent;
    return true;
}

bool SignalingService::login(const LoginData& data)
{
    qInfo() << "Starting login process";
    const QString text = SignalingServiceHelper::buildLoginRequest(data);
    qInfo() << "Login";
    if (isConnected()) {
        sendTextMessage(text);
    } else {
        m_pendingMessage = text;
        connectToServer();
    }
    return true;
}

bool SignalingService::logout(const LogoutData&)
{
    qInfo() << "Starting logout process";
    if (isConnected()) {
        qInfo() << "Logout";
        sendTextMessage(SignalingServiceHelper::buildLogoutRequest(LogoutData{m_accessToken}));
        destroy();
    } else {
        qInfo() << "Already disconnected";
    }
    Q_EMIT logoutFinished(ErrorCode::Success);
    return true;
}

bool SignalingService::requestConnection(const ConnectData& data)
{
    return sendRequest(data, &SignalingServiceHelper::buildConnectRequest, "Requesting new connection",
                       "Request connection");
}

bool SignalingService::confirmConnection(const ConfirmData& data)
{
    return sendRequest(data, &SignalingServiceHelper::buildConfirmResponse, "Confirming connection",
                       "Confirm connection");
}

bool SignalingService::closeConnection(const DisconnectData& data)
{
    if (!isConnected()) {
        qWarning() << "Not connected to server";
        return false;
    }
    qInfo() << "close connection";
    DisconnectData copy = data;
    copy.accessToken = m_accessToken;
    sendTextMessage(SignalingServiceHelper::buildCloseRequest(copy));
    if (m_session->networkState() != kGlobalConnect || !m_session->accountSignedIn())
        logout(LogoutData{});
    return true;
}

bool SignalingService::sendExchangeData(const ExchangeData& data)
{
    return sendRequest(data, &SignalingServiceHelper::buildExchangeData, "Sending exchange data",
                       "send exchange data");
}

bool SignalingService::sendExchangeResponseData(const ExchangeResponseData& data)
{
    return sendRequest(data, &SignalingServiceHelper::buildExchangeResponseData,
                       "Sending exchange response data", "send exchange response data");
}

bool SignalingService::updateVerificationCode(const UpdateVerificationCodeData& data)
{
    return sendRequest(data, &SignalingServiceHelper::buildUpdateVerificationCodeRequest,
                       "Updating verification code", "Update verification code");
}

bool SignalingService::updateID(const UpdateIDData& data)
{
    return sendRequest(data, &SignalingServiceHelper::buildUpdateIDRequest, "Updating ID code", "Update ID code");
}

bool SignalingService::updateToken()
{
    return sendRequest(UpdateTokenData{}, &SignalingServiceHelper::buildUpdateTokenRequest, "Updating token",
                       "Update token");
}

bool SignalingService::heartBeat()
{
    qDebug() << "Sending heartbeat";
    if (!isConnected()) {
        qWarning() << "Not connected to server";
        return false;
    }
    sendTextMessage(SignalingServiceHelper::buildHeartBeatRequest(m_accessToken));
    return true;
}

bool SignalingService::requestLastID()
{
    qInfo() << "request LastID";
    // Sent without a connection test: on an unconnected socket nothing leaves.
    sendTextMessage(SignalingServiceHelper::buildLastIDRequest(RequestLastIDData{m_accessToken}));
    return true;
}

void SignalingService::startTokenUpdateTimer(int validitySeconds)
{
    qInfo() << "Starting token update timer, validity time:" << validitySeconds << "seconds";
    if (validitySeconds < 0)
        return;
    const qint64 seconds = validitySeconds > 30 ? validitySeconds - 30 : validitySeconds;
    m_tokenTimer.start(int(qMin<qint64>(seconds * 1000, std::numeric_limits<int>::max())));
}

bool SignalingService::handleLoginResponse(const QString& text)
{
    LoginResponseData r;
    if (!parsed(&SignalingServiceHelper::parseLoginResponse, text, r, "Parse login response data failed"))
        return false;
    if (r.summary.code == ErrorCode::Success) {
        m_accessToken = r.accessToken;
        startTokenUpdateTimer(r.expireIn);
        m_heartbeatTimer.start();
    }
    Q_EMIT loginFinished(r.summary.code, r);
    return true;
}

bool SignalingService::handleUpdateTokenResponse(const QString& text)
{
    UpdateTokenResponseData r;
    if (!parsed(&SignalingServiceHelper::parseUpdateTokenResponse, text, r, "Parse update token response data failed"))
        return false;
    if (r.summary.code == ErrorCode::Success) {
        m_accessToken = r.accessToken;
        startTokenUpdateTimer(r.expireIn);
    }
    return true;
}

bool SignalingService::handleUpdateVerificationCodeResponse(const QString& text)
{
    UpdateVerificationCodeResponseData r;
    if (!parsed(&SignalingServiceHelper::parseUpdateVerificationCodeResponse, text, r, "Parse update verification code response data failed"))
        return false;
    Q_EMIT updateVerificationCodeFinished(r.summary.code, r);
    return true;
}

bool SignalingService::handleUpdateIDResponse(const QString& text)
{
    UpdateIDResponseData r;
    if (!parsed(&SignalingServiceHelper::parseUpdateIDResponse, text, r, "Parse update id code response data failed"))
        return false;
    if (r.summary.code == ErrorCode::Success)
        m_accessToken = r.accessToken;
    Q_EMIT updateIDFinished(r.summary.code, r);
    return true;
}

bool SignalingService::handleRequestLastIDResponse(const QString& text)
{
    RequestLastIDResponseData r;
    if (!parsed(&SignalingServiceHelper::parseRequestLastIDResponse, text, r, "Parse request last id response data failed"))
        return false;
    Q_EMIT requestLastIDFinished(r.summary.code, r);
    return true;
}

bool SignalingService::handleConnectRequest(const QString& text)
{
    ConnectData r;
    if (!parsed(&SignalingServiceHelper::parseConnectRequest, text, r, "Parse connect request data failed"))
        return false;
    Q_EMIT connectionRequestArrived(r);
    return true;
}

bool SignalingService::handleConfirmResponse(const QString& text)
{
    ConfirmData r;
    if (!parsed(&SignalingServiceHelper::parseConfirmResponse, text, r, "Parse confirm response data failed"))
        return false;
    Q_EMIT requestConnectionFinished(r.summary.code, r);
    return true;
}

bool SignalingService::handleCloseRequest(const QString& text)
{
    DisconnectData r;
    if (!parsed(&SignalingServiceHelper::parseCloseRequest, text, r, "Parse close request data failed"))
        return false;
    Q_EMIT closeRequestArrived(r);
    return true;
}

bool SignalingService::handleExchangeData(const QString& text)
{
    ExchangeData r;
    if (!parsed(&SignalingServiceHelper::parseExchangeData, text, r, "Parse exchange data failed"))
        return false;
    Q_EMIT exchangeDataArrived(r);
    return true;
}

bool SignalingService::handleExchangeResponseData(const QString& text)
{
    ExchangeResponseData r;
    if (!parsed(&SignalingServiceHelper::parseExchangeResponseData, text, r, "Parse exchange response data failed"))
        return false;
    Q_EMIT exchangeResponseDataArrived(r.summary.code, r);
    return true;
}

bool SignalingService::handleHeartBeatResponse(const QString&)
{
    return true;
}

bool SignalingService::handleLogoutResponse(const QString&)
{
    m_tokenTimer.stop();
    m_heartbeatTimer.stop();
    return true;
}

} // namespace signaling
