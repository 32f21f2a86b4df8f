#include "businessService/mainwindowproxy.h"

#include "businessService/lanenvelope.h"

#include "businessService/mainwindowobserver.h"
#include "businessService/reconnectproof.h"
#include "businessService/sessionservices.h"
#include "businessService/sessionwindow.h"
#include "common/defaults.h"
#include "dbusConnect/loginaccountstatus.h"
#include "desktopcollect/messageprocessmanager.h"
#include "requestanswer.h"

#include <QDebug>
#include <QJsonDocument>
#include <QMutexLocker>

#include <utility>

namespace {

// The partner's handshake over the connection manager can trail its peer connection's close by a
// few milliseconds; half a second covers that without delaying a real loss noticeably.
constexpr int kIceLossGraceMs = 500;

QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString offlineText()
{
    return QObject::tr("Connection failed: the remote computer does not exist or is offline");
}

} // namespace

MainWindowProxy::MainWindowProxy(SessionWindow *mainWindow, QObject *parent)
    : QObject(parent)
    , m_strLocalIp(QString::fromStdString(getHostServer()))
    , m_pMainWindow(mainWindow)
{
    qDebug() << "MainWindowProxy constructor";
    qDebug() << "Local IP:" << m_strLocalIp;
    connect(this, &MainWindowProxy::verifyRequest, this, &MainWindowProxy::onVerifyRequest,
            Qt::QueuedConnection);
    connect(this, &MainWindowProxy::doDisconnectRemote, this, &MainWindowProxy::onDoDisconnectRemote,
            Qt::QueuedConnection);
    connect(this, &MainWindowProxy::doCloseSession, this, &MainWindowProxy::onDoCloseSession,
            Qt::QueuedConnection);
    connect(this, &MainWindowProxy::doSocketConnectionFailure, this,
            &MainWindowProxy::onDoSocketConnectionFailure, Qt::QueuedConnection);
    m_iceLossTimer.setSingleShot(true);
    m_iceLossTimer.setInterval(kIceLossGraceMs);
    connect(&m_iceLossTimer, &QTimer::timeout, this, [this] {
        if (m_bConnected && !m_bIceConnected)
            Q_EMIT doSocketConnectionFailure(true);
    });
    qDebug() << "MainWindowProxy initialized";
}

MainWindowProxy::~MainWindowProxy()
{
    qDebug() << "MainWindowProxy destructor";
    delete m_pVideoSink;
    m_pVideoSink = nullptr;
}

bool MainWindowProxy::isShareScreen()
{
    return m_bShareScreen;
}

void MainWindowProxy::registerObserver(MainWindowObserver *observer)
{
    qDebug() << "Registering MainWindowObserver";
    m_pObserver = observer;
    m_pMainWindow->registerObserver(observer);
    if (FileTransferService *files = SessionServices::fileTransfer()) {
        files->init();
        files->setObserver(observer);
    } else {
        qWarning() << "No file transfer registered: file messages will be dropped";
    }
    qDebug() << "Observer registered successfully";
}

void MainWindowProxy::emitDisconnectRemote()
{
    Q_EMIT doDisconnectRemote(false);
}

void MainWindowProxy::handlerRemoteDisconnected(const QString &peer, ExitFlag exitFlag)
{
    Q_UNUSED(peer)
    qDebug() << "remote peer disconnected" << int(exitFlag);
    if (m_pMainWindow->isSwitchModeDialogVisible())
        m_pMainWindow->closeSwitchModeDialog();
    m_pMainWindow->closeRequestDialog();
    m_pMainWindow->closeConfirmDialogs();
    Q_EMIT doDisconnectRemote(true);
}

void MainWindowProxy::handlerClientSignIn(const QString &peerId)
{
    qDebug() << "Client signed in with peer ID:" << peerId;
    m_strPeerId = peerId;
    m_bPeerSignedIn = true;
    if (!m_strSignInTarget.isEmpty() && m_strSignInTarget.contains(peerId)) {
        qDebug() << "Emitting verify request";
        Q_EMIT verifyRequest();
    } else {
        qWarning() << "No matching peer found for ID:" << peerId;
    }
}

void MainWindowProxy::handlerSignedOut(const QJsonObject &envelope)
{
    const int ack = envelope.value("ack").toInt();
    // Controlled (status 0) when the requester withdraws: the withdrawal crossed this side's
    // acceptance, the requester starts no session, so the one started here ends as a closed one.
    if (ack == 0 && m_bConnected && m_pMainWindow->getControlStatus() == 0) {
        qInfo() << "The request was withdrawn after it was allowed: ending the session";
        closeSessionIfConnected(true);
        return;
    }
    if (ack == 0) {
        bool withdrawn = false;
        QJsonParseError error;
        const QJsonDocument data = QJsonDocument::fromJson(
            QJsonDocument(envelope.value("data").toObject()).toJson(), &error);
        if (error.error == QJsonParseError::NoError && !data.isNull())
            withdrawn = data.object().value("activecancel").toBool();
        closeDialogs(withdrawn);
    } else if (ack == 1) {
        m_pMainWindow->showHomePage();
    }
    m_pMainWindow->clearCache();
    m_exitFlag = CrashExit;
    qDebug() << "local signout disconnected";
}

void MainWindowProxy::handlerPeerBusy()
{
    // The busy answer ends the request the window counts as pending: nothing of it stays to
    // be cancelled, recorded or asked about.
    m_pMainWindow->setConnectionVerified(false);
    m_pMainWindow->enableReconnectButtons();
    Q_EMIT ConnectError(tr("The computer is in remote session, please try later"));
}

void MainWindowProxy::setSignedInPeer(const QString &peerId)
{
    m_strPeerId = peerId;
    m_bPeerSignedIn = true;
}

void MainWindowProxy::emitRequestData(const QString &peerId, const QJsonObject &request)
{
    // An answer of the partner the key is for brings the nonce its next reconnect proves.
    if (request.value("ack").toInt() != 0)
        keepReconnectNonce(peerId, request.value("sessionNonce").toString().toLatin1());
    Q_EMIT handlerRequestData(peerId, request);
}

void MainWindowProxy::handlerConnectionFailure(const QString &peer, QAbstractSocket::SocketError error)
{
    qDebug() << "Connection failed, error code is" << int(error);
    m_socketError = error;

    const int code = int(error);
    const bool teardown = code == 0 || code == 5 || code == 7 || (code == -1 && !m_bIceConnected);
    if (teardown) {
        if (peer == m_strLocalIp)
            return;
        Q_EMIT switchModeEnable(true);
        closeDialogs(false);
        if (m_pObserver) {
            m_pObserver->stopHeartbeat();
            m_pObserver->releasePeerConnection();
            m_pObserver->restoreServerMode();
        }
    }

    switch (code) {
    case 7:
        if (m_pMainWindow->getControlStatus() == -1 && m_record.type == 0)
            Q_EMIT ConnectError(offlineText());
        m_pMainWindow->enableReconnectButtons();
        m_pMainWindow->resetSessionState();
        m_exitFlag = CrashExit;
        m_pMainWindow->clearCache();
        Q_EMIT doSocketConnectionFailure(true);
        stopMessagePump();
        break;
    case 0:
    case 5:
    case -1:
        if (code == -1 && m_bIceConnected)
            break;
        Q_EMIT ConnectError(offlineText());
        m_pMainWindow->enableReconnectButtons();
        m_pMainWindow->resetSessionState();
        m_exitFlag = CrashExit;
        m_pMainWindow->clearCache();
        if (code == 0)
            Q_EMIT doSocketConnectionFailure(false);
        else if (code == 5)
            Q_EMIT doSocketConnectionFailure(true);
        stopMessagePump();
        break;
    case 1:
        if (m_bConnected) {
            // The partner's socket closed without a close or disconnect message: in a running
            // session that is the partner giving the link up (its ICE failed first, or it died),
            // so this side ends it as broken too, with the reconnect that follows a break.
            const bool sessionUp = m_pMainWindow->getControlStatus() != -1;
            if (!sessionUp || m_exitFlag != CrashExit)
                m_exitFlag = DisconnectExit;
            Q_EMIT doSocketConnectionFailure(true);
        }
        break;
    case 2:
        m_exitFlag = DisconnectExit;
        Q_EMIT ConnectError(offlineText());
        if (m_bConnected)
            Q_EMIT doSocketConnectionFailure(false);
        break;
    default:
        break;
    }
}

void MainWindowProxy::createVideoSink(webrtc::VideoTrackInterface *track)
{
    if (!track)
        return;
    auto *sink = new DesktopVideoSink(track);
    delete m_pVideoSink;
    m_pVideoSink = sink;
    connect(m_pVideoSink, &DesktopVideoSink::sinkframe, this, &MainWindowProxy::updateVedioSink);
}

void MainWindowProxy::releaseVideoSink()
{
    delete m_pVideoSink;
    m_pVideoSink = nullptr;
}

void MainWindowProxy::queueUIThreadCallback(int msgId, void *data)
{
    if (m_pObserver)
        m_pObserver->handerCallbackMessage(msgId, data);
}

void MainWindowProxy::closeSessionIfConnected(bool isVisble)
{
    if (!m_bConnected)
        return;
    closeDialogs(true);
    Q_EMIT doCloseSession(isVisble);
}

void MainWindowProxy::handlerSwitchMode(const QJsonObject &request)
{
    qDebug() << "switch mode";
    Q_EMIT chooseMode(request);
}

void MainWindowProxy::handlerSwitchScreen(const QJsonObject &request)
{
    qDebug() << "switch Screen";
    Q_EMIT chooseScreen(request);
}

void MainWindowProxy::handlerScreenChange(const QJsonObject &request)
{
    qDebug() << "Screen change";
    Q_EMIT screenChange(request);
}

void MainWindowProxy::handlerWordChat(const QJsonObject &request)
{
    qDebug() << "word chat";
    Q_EMIT wordChat(request);
}

void MainWindowProxy::emitVoiceChat(const QJsonObject &request)
{
    Q_EMIT voiceChat(request);
}

void MainWindowProxy::handlerIceDisconnected()
{
    m_bIceConnected = false;
    if (m_bConnected)
        m_iceLossTimer.start();
}

void MainWindowProxy::handlerIceConnected()
{
    m_bIceConnected = true;
    m_iceLossTimer.stop();
}

void MainWindowProxy::onControlChannelOpen()
{
    // Once per session, and only the controlled side makes it.
    if (m_pMainWindow->getControlStatus() != 0 || m_sessionGate.isOpen() || !m_pObserver)
        return;
    // This computer is helped now: a key of its own as a controller has nothing left to reconnect.
    forgetReconnectKey();
    m_sessionGate.open();
    qInfo() << "Sending the session key for a reconnect of this session";
    sendControlMessage({{"msg", 16},
                        {"key", QString::fromLatin1(m_sessionGate.key())},
                        {"nonce", QString::fromLatin1(m_sessionGate.nonce())}});
}

void MainWindowProxy::handlerSessionKey(const QJsonObject &message)
{
    const QByteArray key = message.value("key").toString().toLatin1();
    const QByteArray nonce = message.value("nonce").toString().toLatin1();
    if (m_pMainWindow->getControlStatus() != 1 || !ReconnectProof::isSecret(key) || !ReconnectProof::isSecret(nonce)) {
        qWarning() << "Ignoring a session key the partner should not send here";
        return;
    }
    m_reconnectKey = key;
    m_reconnectNonce = nonce;
    m_reconnectKeyTarget = m_record.type == 0 ? m_record.connectionID : m_record.name;
    m_reconnectClock.invalidate();
    qInfo() << "Session key kept for a reconnect to" << m_reconnectKeyTarget;
}

MainWindowProxy::Proven MainWindowProxy::checkReconnectProof(const QString &peerId, const QJsonObject &request,
                                                             QByteArray *next)
{
    if (!request.value("reconnect").toBool())
        return Proven::Nothing;
    ReconnectGate *gate = nullptr;
    if (m_brokenOffGate.isOpen() && peerId == m_brokenOffGatePeer)
        gate = &m_brokenOffGate;
    else if (m_sessionGate.isOpen() && peerId == m_strPeerId && m_pMainWindow->getControlStatus() == 0)
        gate = &m_sessionGate;
    switch (gate ? gate->check(request) : ReconnectGate::Check::NoProof) {
    case ReconnectGate::Check::NoProof:
        if (gate)
            qInfo() << "Reconnect from" << peerId << "without a proof of the session";
        return Proven::Nothing;
    case ReconnectGate::Check::Wrong:
        qInfo() << "Reconnect from" << peerId << "with a proof that does not hold";
        return Proven::Nothing;
    case ReconnectGate::Check::Proven:
        break;
    }
    if (next)
        *next = gate->nonce();
    if (gate == &m_sessionGate) {
        qInfo() << "Reconnect from" << peerId << "proves the running session, which has not broken off here";
        return Proven::RunningSession;
    }
    qInfo() << "Reconnect from" << peerId << "proves the session that broke off";
    return Proven::BrokenOffSession;
}

void MainWindowProxy::keepBrokenOffGate(const QString &peerId)
{
    m_brokenOffGate = std::exchange(m_sessionGate, ReconnectGate());
    m_brokenOffGatePeer = peerId;
}

void MainWindowProxy::dropBrokenOffGate()
{
    m_brokenOffGate.clear();
    m_brokenOffGatePeer.clear();
}

void MainWindowProxy::keepReconnectNonce(const QString &peerId, const QByteArray &nonce)
{
    if (!m_reconnectKey.isEmpty() && peerId == m_reconnectKeyTarget && ReconnectProof::isSecret(nonce))
        m_reconnectNonce = nonce;
}

void MainWindowProxy::forgetReconnectKey()
{
    if (m_reconnectKey.isEmpty())
        return;
    qInfo() << "Session key for a reconnect to" << m_reconnectKeyTarget << "forgotten";
    m_reconnectKey.clear();
    m_reconnectNonce.clear();
    m_reconnectKeyTarget.clear();
    m_reconnectClock.invalidate();
}

void MainWindowProxy::forgetKeyOfEndedSession()
{
    // A session that ended without a break offers no reconnect; the end of a reconnect attempt
    // in the window leaves the key for the next one.
    if (!m_reconnectClock.isValid())
        forgetReconnectKey();
}

void MainWindowProxy::addReconnectProof(QJsonObject &request)
{
    const QString target = m_record.type == 0 ? m_record.connectionID : m_record.name;
    if (!m_reconnectKey.isEmpty() && m_reconnectClock.isValid()
        && m_reconnectClock.elapsed() >= kReconnectWindowSeconds * 1000) {
        qInfo() << "The reconnect window of the broken session is over";
        forgetReconnectKey();
    }
    if (m_reconnectKey.isEmpty() || target != m_reconnectKeyTarget || !m_reconnectClock.isValid()) {
        qInfo() << "Reconnect without a proof of the broken session: the partner will ask its user";
        return;
    }
    // The nonce stays until an answer brings the next: a request that never arrived used nothing.
    request["sessionNonce"] = QString::fromLatin1(m_reconnectNonce);
    request["sessionProof"] = QString::fromLatin1(ReconnectProof::make(m_reconnectKey, m_reconnectNonce));
}

void MainWindowProxy::enableVoice()
{
    if (m_pObserver)
        m_pObserver->enableAudio();
}

void MainWindowProxy::disableVoice()
{
    if (m_pObserver)
        m_pObserver->disableAudio();
}

void MainWindowProxy::closeDialogs(bool withdrawn)
{
    m_pMainWindow->closeConfirmDialogs();
    if (m_pMainWindow->isRequestDialogVisible()) {
        // The flag must be set before the main window handles the dialog's result.
        m_pMainWindow->setRequestWithdrawn(withdrawn);
        m_pMainWindow->closeRequestDialog();
    }
    if (m_pMainWindow->isSwitchModeDialogVisible())
        m_pMainWindow->closeSwitchModeDialog();
}

void MainWindowProxy::onRequestConnectionPeer(ConnectionRecord requestData, bool bIsControlMode)
{
    qDebug() << "Requesting connection to peer";
    m_pMainWindow->clearCache();
    m_record = requestData;
    m_record.controlMode = bIsControlMode;
    m_exitFlag = CrashExit;
    qDebug() << "Connection type:" << m_record.type << "ID:" << m_record.connectionID;
    if (m_record.type != 0)
        requestConnect(m_record);
    else
        loginToServer(m_record.connectionID);
    qDebug() << "Connection request processed";
}

void MainWindowProxy::requestConnect(const ConnectionRecord &record)
{
    if (record.connectionID.isEmpty()) {
        qDebug() << "connect ip is empty";
        return;
    }
    if (!m_bPeerSignedIn && m_pObserver) {
        m_pObserver->switchConnectManager(ConnectMode::SignalingServer);
        sendConnectRequest();
    }
}

void MainWindowProxy::loginToServer(const QString &ip)
{
    if (ip.isEmpty()) {
        qWarning() << "Cannot login - remote ID is empty";
        return;
    }
    qDebug() << "Logging in to server with ID:" << ip;
    m_strSignInTarget = ip;
    QJsonObject envelope;
    envelope["signal"] = 0;
    envelope["ack"] = 0;
    envelope["data"] = QJsonObject{{"version", LanEnvelope::kProtocolVersion}};
    if (!m_bPeerSignedIn && m_pObserver) {
        qDebug() << "Switching to local client mode and sending sign-in message";
        m_pObserver->switchConnectManager(ConnectMode::LocalClient);
        m_pObserver->sendTextToPeer(ip, indented(envelope));
    }
    qDebug() << "Login request sent";
}

void MainWindowProxy::onVerifyRequest()
{
    if (!m_pMainWindow->isConnectionVerified())
        sendConnectRequest();
}

void MainWindowProxy::sendConnectRequest()
{
    m_pMainWindow->setConnectionVerified(true);

    QJsonObject data;
    if (m_record.method == 1) {
        data["version"] = LanEnvelope::kProtocolVersion;
        data["msg"] = 0;
        data["ack"] = 0;
        data["msgtype"] = 0;
        data["mode"] = 2;
        data["username"] = m_record.name;
        data["password"] = m_record.password;
    } else {
        LoginAccountStatus &status = LoginAccountStatus::instance();
        const bool reconnect = status.getReconnect();
        if (reconnect)
            status.setReconnect(false);
        data["bIsControlMode"] = m_record.controlMode;
        data["reconnect"] = reconnect;
        if (reconnect)
            addReconnectProof(data);
        data["iSelectScreenRequest"] = status.getSelectScreenRequest();
        data["version"] = LanEnvelope::kProtocolVersion;
        data["sendChat"] = true;
        data["state"] = 3;
        data["msg"] = 0;
        data["ack"] = 0;
        data["msgtype"] = 0;
        data["mode"] = 1;
        if (m_record.type == 1)
            data["username"] = m_record.name;
        data["password"] = m_record.password;
        data["NickName"] = m_record.connectionID;
    }
    const QByteArray message = LanEnvelope::payload(data);

    if (!m_pObserver)
        return;
    if (m_record.type == 0)
        m_pObserver->sendDataToPeer(message, TransferMode::ConnectionManager);
    else if (m_record.type == 1)
        m_pObserver->sendTextToPeer(m_record.name, message);
}

void MainWindowProxy::onConnectPeer()
{
    qDebug() << "Starting peer connection";
    m_bShareScreen = false;
    // A new session: the broken one's key, a reconnect's included, is used up.
    forgetReconnectKey();
    if (m_pObserver) {
        qDebug() << "Connecting to peer via MainWindowObserver";
        m_pObserver->connectToPeer();
    }
    qDebug() << "Peer connection initiated";
}

void MainWindowProxy::onSendMessage(QString request)
{
    if (m_pObserver)
        m_pObserver->sendDataToPeer(request.toLocal8Bit(), TransferMode::ConnectionManager);
}

void MainWindowProxy::onAnswerSwitchMode(QString message)
{
    if (m_pObserver)
        m_pObserver->sendDataToPeer(message.toLocal8Bit(), TransferMode::DataChannel);
}

void MainWindowProxy::sendControlMessage(const QJsonObject &message)
{
    if (m_pObserver)
        m_pObserver->sendDataToPeer(QString::fromUtf8(indented(message)).toLocal8Bit(),
                                    TransferMode::DataChannel);
}

void MainWindowProxy::sendToManager(const QByteArray &envelope)
{
    if (m_pObserver)
        m_pObserver->sendDataToPeer(envelope, TransferMode::ConnectionManager);
}

void MainWindowProxy::onRequestSwitchMode(int mode)
{
    Q_EMIT switchModeEnable(false);
    sendControlMessage({{"msg", 3}, {"mode", mode}, {"ack", 0}});
}

void MainWindowProxy::onRequestSwitchScreen(int iScreenIndex)
{
    sendControlMessage({{"msg", 7}, {"index", iScreenIndex}, {"ack", 0}});
}

void MainWindowProxy::onScreenChange(int iScreenNum)
{
    sendControlMessage({{"msg", 8}, {"num", iScreenNum}, {"ack", 0}});
}

void MainWindowProxy::onWordChat(QString data)
{
    sendControlMessage({{"msg", 9}, {"data", data}, {"ack", 0}});
}

void MainWindowProxy::onRequestVoiceChat(int ack)
{
    sendControlMessage({{"msg", 10}, {"data", 0}, {"ack", ack}});
}

void MainWindowProxy::onCancelConnection()
{
    m_pMainWindow->setConnectionVerified(false);
    if (m_pObserver)
        m_pObserver->stopHeartbeat();
    LoginAccountStatus &status = LoginAccountStatus::instance();
    const bool activecancel = status.getActiveCancel();
    if (activecancel)
        status.setActiveCancel(false);
    sendToManager(LanEnvelope::signOut(activecancel));
    if (!m_bPeerSignedIn && m_pObserver) {
        m_pObserver->disconnectFromServer();
        m_pObserver->restoreServerMode();
    }
}

void MainWindowProxy::onServerConnectMode()
{
    if (m_pObserver)
        m_pObserver->switchConnectManager(ConnectMode::Idle);
    m_strSignInTarget.clear();
}

void MainWindowProxy::onCliclkcancelButton()
{
    onCancelConnection();
    onServerConnectMode();
    m_pMainWindow->recordCanceledRequest();
    m_bConnected = false;
}

void MainWindowProxy::onCloseSession()
{
    sendToManager(LanEnvelope::close());
    // After the send: the conductor's self-reported failure is dispatched later, by this flag,
    // and is no socket error: the session's reset must not report a request by code as failed.
    m_exitFlag = NormalExit;
    m_socketError = -1;
}

void MainWindowProxy::onDisconnectRemote()
{
    sendToManager(LanEnvelope::payload({{"msg", 6}, {"ack", 0}, {"msgtype", 4}}));
    m_exitFlag = DisconnectExit;
    m_socketError = -1;
}

void MainWindowProxy::updateVedioSink(I420BufferRef pBuffer)
{
    // After releaseVideoSink the frame is dropped.
    if (m_pVideoSink && pBuffer)
        m_pMainWindow->updateVedioSink(pBuffer.get());
}

void MainWindowProxy::stopMessagePump()
{
    MessageProcessManager::instance().stop();
}

void MainWindowProxy::onDoSocketConnectionFailure(bool isVisble)
{
    m_bIceConnected = false;
    switch (int(m_exitFlag)) {
    case DisconnectExit:
        qDebug() << "DisconnectExit";
        onDoDisconnectRemote(false);
        break;
    case CrashExit:
        qDebug() << "CrashExit";
        onDoIceConnectionFailure(isVisble);
        break;
    case NormalExit:
        qDebug() << "NormalExit";
        onDoCloseSession(false);
        break;
    case 3:
        qDebug() << "Unknown";
        closeDialogs(true);
        m_pMainWindow->resetSessionState();
        m_pMainWindow->endConnectRecord();
        break;
    default:
        break;
    }
}

void MainWindowProxy::onDoCloseSession(bool isVisble)
{
    QMutexLocker lock(&m_mutex);
    if (!m_bConnected)
        return;
    m_bConnected = false;
    m_iceLossTimer.stop();
    if (m_pObserver) {
        m_pObserver->stopHeartbeat();
        m_pObserver->releasePeerConnection();
    }
    m_pMainWindow->enableReconnectButtons();
    m_pMainWindow->closeSessionUI(isVisble, 0);
    stopMessagePump();
    m_pMainWindow->endConnectRecord();
    m_sessionGate.clear();
    forgetKeyOfEndedSession();
    m_pMainWindow->quitIfRequested();
}

void MainWindowProxy::onDoDisconnectRemote(bool isVisble)
{
    QMutexLocker lock(&m_mutex);
    if (m_pObserver)
        m_pObserver->releasePeerConnection();
    m_pMainWindow->endConnectRecord();
    m_socketError = -1;
    if (!m_bConnected)
        return;
    m_bConnected = false;
    m_iceLossTimer.stop();
    m_pMainWindow->closeVoiceWidgets();
    if (m_pObserver)
        m_pObserver->stopHeartbeat();
    m_pMainWindow->enableReconnectButtons();
    m_pMainWindow->countdownDialog(isVisble);
    m_pMainWindow->clearCache();
    m_pMainWindow->resetSessionState();
    stopMessagePump();
    m_sessionGate.clear();
    forgetKeyOfEndedSession();
    m_pMainWindow->quitIfRequested();
}

void MainWindowProxy::onDoIceConnectionFailure(bool isVisble)
{
    QMutexLocker lock(&m_mutex);
    if (!m_bConnected)
        return;
    m_bConnected = false;
    m_iceLossTimer.stop();
    closeDialogs(true);
    if (m_pObserver) {
        m_pObserver->stopHeartbeat();
        m_pObserver->releasePeerConnection();
    }
    m_pMainWindow->enableReconnectButtons();
    m_pMainWindow->closeSessionUI(isVisble, 1);
    m_socketError = -1;
    stopMessagePump();
    m_pMainWindow->endConnectRecord();
    m_sessionGate.clear();
    // The reconnect window opens with the break; a reconnect attempt's failure leaves it be.
    if (!m_reconnectKey.isEmpty() && !m_reconnectClock.isValid())
        m_reconnectClock.start();
}
