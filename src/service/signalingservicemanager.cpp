#include "service/signalingservicemanager.h"

#include "service/desktopsession.h"
#include "service/signalingconfig.h"
#include "service/signalingservice.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>

namespace signaling {

namespace {

const char* const kBusyText = "the remote computer is busy, please try again later";

QJsonObject envelopeData(const QJsonObject& envelope)
{
    return envelope.value(QStringLiteral("data")).toObject();
}

QByteArray compact(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

SignalingServiceManager* g_liveManager = nullptr;

} // namespace

SignalingServiceManager* SignalingServiceManager::instance()
{
    static SignalingServiceManager manager;
    return &manager;
}

SignalingServiceManager* SignalingServiceManager::existing()
{
    return g_liveManager;
}

SignalingServiceManager::SignalingServiceManager()
    : QObject(nullptr), m_service(new SignalingService), m_session(DesktopSession::system())
{
    qInfo() << "Creating SignalingServiceManager";
    initConnection();
    g_liveManager = this;
}

SignalingServiceManager::~SignalingServiceManager()
{
    g_liveManager = nullptr;
    // The service lives until the process ends; its worker stops at aboutToQuit.
    qInfo() << "Destroying SignalingServiceManager";
}

void SignalingServiceManager::initConnection()
{
    qDebug() << "Initializing signal-slot connections";
    connect(m_service, &SignalingService::loginFinished, this, &SignalingServiceManager::onLoginFinished);
    connect(m_service, &SignalingService::logoutFinished, this, &SignalingServiceManager::onLogoutFinished);
    connect(m_service, &SignalingService::updateVerificationCodeFinished, this,
            &SignalingServiceManager::onUpdateVerificationCodeFinished);
    connect(m_service, &SignalingService::updateIDFinished, this, &SignalingServiceManager::onUpdateIDFinished);
    connect(m_service, &SignalingService::requestLastIDFinished, this, &SignalingServiceManager::onLastIDFinished);
    connect(m_service, &SignalingService::requestConnectionFinished, this,
            &SignalingServiceManager::onRequestConnectionFinished);
    connect(m_service, &SignalingService::connectionRequestArrived, this,
            &SignalingServiceManager::onConnectionRequestArrived);
    connect(m_service, &SignalingService::exchangeDataArrived, this, &SignalingServiceManager::onExchangeDataArrived);
    connect(m_service, &SignalingService::closeRequestArrived, this, &SignalingServiceManager::onCloseRequestArrived);
    connect(m_service, &SignalingService::disconnectedFromServer, this,
            &SignalingServiceManager::onDisconnectedFromServer);
    setDesktopSession(nullptr);
}

void SignalingServiceManager::setDesktopSession(DesktopSession* session)
{
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = session ? session : DesktopSession::system();
    m_service->setDesktopSession(m_session);
    connect(m_session, &DesktopSession::accountLoggedIn, this, &SignalingServiceManager::onPellamIdLoggedIn);
    connect(m_session, &DesktopSession::accountLoggedOut, this, &SignalingServiceManager::onPellamIdLoggedOut);
}

void SignalingServiceManager::registerObserver(ConnectMangerObserver* observer)
{
    qDebug() << "Registering connection manager observer";
    m_observer = observer;
}

void SignalingServiceManager::sendMessageToPeer(const QString& peerId, const QString& message)
{
    qDebug() << "Sending message to peer:" << peerId << "message length:" << message.size();
    m_peerId = peerId;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(message.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning() << "Message format error";
        return;
    }
    const QJsonObject envelope = doc.object();
    const int signal = envelope.value(QStringLiteral("signal")).toInt();
    if (signal != 3 && signal != 1) {
        qDebug() << "Not signal data, ignore";
        return;
    }
    const QJsonObject data = envelopeData(envelope);
    const QString ownCode = m_loginResponseData.localIdentifier;
    switch (data.value(QStringLiteral("msgtype")).toInt(-1)) {
    case 0: {
        qInfo() << "Requesting connection to peer";
        ConnectData r;
        r.connectData = message;
        r.remoteIdentifier = data.value(QStringLiteral("username")).toVariant().toString();
        r.remoteVerificationCode = data.value(QStringLiteral("password")).toVariant().toString();
        r.localIdentifier = ownCode;
        m_service->requestConnection(r);
        break;
    }
    case 1: {
        ConfirmData r;
        r.localIdentifier = ownCode;
        r.remoteIdentifier = m_peerId;
        r.connectData = message;
        const bool accepted = data.value(QStringLiteral("ack")).toInt() == 4;
        r.connectState = accepted ? 0 : 1;
        m_service->confirmConnection(r);
        if (!accepted && m_observer)
            m_observer->onConnectionEnded(ConnectMode::SignalingServer);
        break;
    }
    case 2: {
        qDebug() << "Exchanging data with peer, message length:" << message.size();
        ExchangeData r;
        r.localIdentifier = ownCode;
        r.remoteIdentifier = m_peerId;
        r.ice = message;
        m_service->sendExchangeData(r);
        break;
    }
    case 3: {
        ExchangeResponseData r;
        r.localIdentifier = ownCode;
        r.remoteIdentifier = m_peerId;
        r.ice = message;
        m_service->sendExchangeResponseData(r);
        break;
    }
    case 4: {
        DisconnectData r;
        r.localIdentifier = ownCode;
        r.remoteIdentifier = m_peerId;
        r.connectData = message;
        m_service->closeConnection(r);
        break;
    }
    default:
        break;
    }
}

void SignalingServiceManager::closeExit()
{
    qInfo() << "Closing and cleaning up signaling service manager";
    qDebug() << "Clear";
    m_bBusy = false;
    m_peerId.clear();
}

QString SignalingServiceManager::getPeerId()
{
    return m_peerId;
}

bool SignalingServiceManager::isConnected() const
{
    return m_service->isConnected();
}

bool SignalingServiceManager::serverUnreachable() const
{
    return m_service->lastAttemptFailed();
}

LoginResponseData SignalingServiceManager::getLoginResponseData() const
{
    return m_loginResponseData;
}

void SignalingServiceManager::setBusy(bool busy)
{
    m_bBusy = busy;
}

bool SignalingServiceManager::isBusy() const
{
    return m_bBusy;
}

bool SignalingServiceManager::hasPeer() const
{
    return !m_peerId.isEmpty();
}

void SignalingServiceManager::checkNetworkState()
{
    const bool wasSignedIn = m_service->isSignedIn();
    m_service->checkNetworkState();
    if (wasSignedIn && !m_service->isSignedIn()) {
        m_bSignedOutOnOpenSocket = true;
    } else if (m_bSignedOutOnOpenSocket && m_session->networkState() == kGlobalConnect && m_service->isConnected()) {
        // The socket stayed open through the outage: nothing else would sign in again.
        qInfo() << "Network is back, signing in to the signaling server again";
        signIn();
    }
}

void SignalingServiceManager::updateID(VerificationCodeUpdateType type, const QString& oldId)
{
    qInfo() << "Updating ID with type:" << int(type);
    UpdateIDData r;
    r.oldLocalIdentifier = oldId;
    r.type = type;
    m_service->updateID(r);
}

void SignalingServiceManager::updateVerificationCode(VerificationCodeUpdateType type, const QString& code)
{
    UpdateVerificationCodeData r;
    r.localVerificationCode = code;
    r.type = type;
    m_service->updateVerificationCode(r);
}

bool SignalingServiceManager::requestLastID()
{
    return m_service->requestLastID();
}

void SignalingServiceManager::onPellamIdLoggedIn()
{
    qInfo() << "Pellam ID login detected, checking signaling server connection";
    if (m_service->isConnected()) {
        // A sign-out on the open socket (account or network) is the one case where a sign-in is
        // still owed; a network sign-out waits for the network to come back.
        if (!m_bSignedOutOnOpenSocket || m_service->isSignedIn() || m_session->networkState() != kGlobalConnect) {
            qInfo() << "Recieve pellamID logged in signal, and signaling server has already connected";
            return;
        }
    }
    signIn();
}

void SignalingServiceManager::signIn()
{
    const PellamIdInfo account = m_session->account();
    if (account.uid.isEmpty()) {
        qWarning() << "Uid is empty";
        return;
    }
    m_bSignedOutOnOpenSocket = false;
    LoginData r;
    r.localIdentifier = storedIdentificationCode();
    r.localVerificationCode = storedVerificationCode();
    r.info = account;
    m_service->login(r);
}

void SignalingServiceManager::onPellamIdLoggedOut()
{
    qInfo() << "Pellam ID logged out, cleaning up";
    qInfo() << "PellamID logged out";
    m_service->logout(LogoutData{});
    m_peerId.clear();
}

void SignalingServiceManager::onLoginFinished(ErrorCode code, LoginResponseData data)
{
    if (code != ErrorCode::Success) {
        qWarning() << "Login failed, error code" << int(code);
        return;
    }
    qInfo() << "Signed in to the signaling server";
    // Busy stays as it is: a session or request outlives a sign-in again.
    m_bSignedOutOnOpenSocket = false;
    m_loginResponseData = data;
    Q_EMIT loginFinished(m_loginResponseData);
}

void SignalingServiceManager::onLogoutFinished(ErrorCode)
{
    qInfo() << "Logout from signaling server";
    // A sign-out never closes the socket, so no loss of the server will sign in again.
    if (m_service->isConnected())
        m_bSignedOutOnOpenSocket = true;
}

void SignalingServiceManager::onUpdateVerificationCodeFinished(ErrorCode code,
                                                               UpdateVerificationCodeResponseData data)
{
    if (code != ErrorCode::Success) {
        qWarning() << "Update verification code failed, error code" << int(code);
        return;
    }
    qInfo() << "Update verification code success";
    Q_EMIT updateVerificationCodeFinished(data);
}

void SignalingServiceManager::onUpdateIDFinished(ErrorCode code, UpdateIDResponseData data)
{
    if (code != ErrorCode::Success) {
        qWarning() << "Update id code failed, error code" << int(code);
        return;
    }
    m_loginResponseData.localIdentifier = data.newLocalIdentifier;
    qInfo() << "Update id code success";
    Q_EMIT updateIDFinishedToUI(data);
}

void SignalingServiceManager::onLastIDFinished(ErrorCode code, RequestLastIDResponseData data)
{
    if (code != ErrorCode::Success) {
        qWarning() << "request last id failed, error code" << int(code);
        return;
    }
    qInfo() << "request last id success";
    Q_EMIT requestLastIDFinishedToUI(data);
}

void SignalingServiceManager::onRequestConnectionFinished(ErrorCode code, ConfirmData data)
{
    qInfo() << "Connection request finished with code:" << int(code);
    if (data.summary.msg == QLatin1String(kBusyText)) {
        if (m_observer)
            m_observer->onPeerBusy();
        return;
    }
    if (code != ErrorCode::Success) {
        qWarning() << "Request connection failed, error code" << int(code);
        if (m_observer)
            m_observer->onServerConnectionFailure(QAbstractSocket::NetworkError);
        return;
    }
    qInfo() << "Request connection success";
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.connectData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "Message format error," << error.errorString();
        return;
    }
    if (!m_observer)
        return;
    if (doc.object().value(QStringLiteral("signal")).toInt() == 2) {
        if (const QString nonce = doc.object().value(QStringLiteral("sessionNonce")).toString(); !nonce.isEmpty())
            m_observer->onBusyNonce(data.remoteIdentifier, nonce.toLatin1());
        m_observer->onPeerBusy();
    }
    else
        m_observer->onMessageFromPeer(data.remoteIdentifier, compact(envelopeData(doc.object())));
}

void SignalingServiceManager::onConnectionRequestArrived(ConnectData data)
{
    qInfo() << "Is busy:" << (m_bBusy ? "true" : "false");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.connectData.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "Connection request message format error," << error.errorString();
        return;
    }
    if (!m_observer)
        return;
    // The session's state says whether this computer is busy, before any partner is taken in.
    const QString state = m_observer->busyState();
    if (!state.isEmpty())
        qInfo() << "Request through the signaling service answered busy: state" << state;
    if (!state.isEmpty() || !m_peerId.isEmpty() || m_bBusy
        || !m_observer->onConnectionBegin(data.localIdentifier, ConnectMode::SignalingServer)) {
        ConfirmData r;
        r.localIdentifier = m_loginResponseData.localIdentifier;
        r.remoteIdentifier = data.localIdentifier;
        r.connectState = 1;
        QJsonObject busy;
        busy.insert(QStringLiteral("signal"), 2);
        busy.insert(QStringLiteral("data"), QString());
        const QByteArray nonce = m_observer->onRequestTurnedAway(data.localIdentifier, envelopeData(doc.object()));
        if (!nonce.isEmpty())
            busy.insert(QStringLiteral("sessionNonce"), QString::fromLatin1(nonce));
        r.connectData = QString::fromUtf8(compact(busy));
        m_service->confirmConnection(r);
        return;
    }
    QJsonObject request = envelopeData(doc.object());
    request.insert(QStringLiteral("bySignaling"), true);
    m_observer->onMessageFromPeer(data.localIdentifier, QJsonDocument(request).toJson(QJsonDocument::Indented));
}

void SignalingServiceManager::onExchangeDataArrived(ExchangeData data)
{
    qDebug() << "Exchange data arrived from:" << data.localIdentifier;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.ice.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "Exchange data message format error," << error.errorString();
        return;
    }
    if (m_observer)
        m_observer->onMessageFromPeer(data.localIdentifier, compact(envelopeData(doc.object())));
}

void SignalingServiceManager::onCloseRequestArrived(DisconnectData data)
{
    qInfo() << "Close request arrived";
    if (data.remoteIdentifier.isEmpty() || !m_observer)
        return;
    QJsonObject msg;
    msg.insert(QStringLiteral("msg"), 6);
    msg.insert(QStringLiteral("ack"), 0);
    msg.insert(QStringLiteral("msgtype"), 4);
    msg.insert(QStringLiteral("activecancel"), data.activeCancel);
    m_observer->onMessageFromPeer(data.remoteIdentifier, QJsonDocument(msg).toJson(QJsonDocument::Indented));
}

void SignalingServiceManager::onDisconnectedFromServer()
{
    qInfo() << "Disconnected from the signaling server, trying to reconnect";
    QTimer::singleShot(10000, Qt::CoarseTimer, this, &SignalingServiceManager::onPellamIdLoggedIn);
    Q_EMIT disConnectedServerNotityUI();
}

} // namespace signaling
