#include "businessService/conductorobserver.h"

#include "businessService/clientconnectionmanager.h"
#include "businessService/datachannelmessage.h"
#include "businessService/mainwindowproxy.h"
#include "businessService/lanenvelope.h"
#include "businessService/serverconnectionmanager.h"
#include "businessService/sessionservices.h"
#include "businessService/sessionwindow.h"
#include "common/commondata.h"
#include "common/defaults.h"
#include "desktopcollect/desktopvideocapturer.h"
#include "requestanswer.h"
#include "service/signalingservicemanager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QtEndian>

#include <utility>

namespace {

// Largest message either channel sends: the maximum message size a partner's SCTP transport
// announces by default.
constexpr qsizetype kMaxChannelMessage = 256 * 1024;

QJsonObject parseObject(const QByteArray &bytes, bool *ok)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    *ok = error.error == QJsonParseError::NoError && !doc.isNull() && doc.isObject();
    return doc.object();
}

QByteArray upToFirstZero(const QByteArray &bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

std::string toStd(const QString &text)
{
    return text.toUtf8().toStdString();
}

// The track source that owns the screen capturer: releasing the source stops the capture loop.
class CapturerTrackSource : public webrtc::VideoTrackSource
{
public:
    static rtc::scoped_refptr<CapturerTrackSource> create(std::unique_ptr<DesktopVideoCapturer> capturer)
    {
        return rtc::make_ref_counted<CapturerTrackSource>(std::move(capturer));
    }

    explicit CapturerTrackSource(std::unique_ptr<DesktopVideoCapturer> capturer)
        : webrtc::VideoTrackSource(/*remote=*/false)
        , m_capturer(std::move(capturer))
    {
    }

    // A screen: the encoder keeps its resolution (text stays readable) and never drops frames
    // asking for a smaller picture, which this source would not give.
    bool is_screencast() const override { return true; }

protected:
    rtc::VideoSourceInterface<webrtc::VideoFrame> *source() override { return m_capturer.get(); }

private:
    std::unique_ptr<DesktopVideoCapturer> m_capturer;
};

class DummySetSessionDescriptionObserver : public webrtc::SetSessionDescriptionObserver
{
public:
    static rtc::scoped_refptr<DummySetSessionDescriptionObserver> create()
    {
        return rtc::make_ref_counted<DummySetSessionDescriptionObserver>();
    }
    void OnSuccess() override { qDebug() << "enter OnSuccess"; }
    void OnFailure(webrtc::RTCError error) override
    {
        qDebug() << "OnFailure" << ": " << error.message();
    }
};

} // namespace

class ConductorObserver::ManagerTap : public ConnectMangerObserver
{
public:
    ManagerTap(ConductorObserver *conductor, ConnectionManagerBase *source)
        : m_conductor(conductor), m_source(source) {}

    bool onConnectionBegin(const QString &peerId, ConnectMode mode) override { return m_conductor->onConnectionBegin(peerId, mode); }
    QString busyState() const override { return m_conductor->busyState(); }
    void onConnectionEnded(ConnectMode mode) override { m_conductor->onConnectionEnded(mode); }
    void onClientSignIn(const QString &peerId) override { m_conductor->onClientSignIn(peerId); }
    void onDisconnected() override { m_conductor->onDisconnected(); }
    void onSignedOut(const QJsonObject &envelope) override { m_conductor->onSignedOut(envelope); }
    void onServerSignIn(const QString &peerId) override { m_conductor->onServerSignIn(peerId); }
    void onPeerBusy() override { m_conductor->onPeerBusy(); }
    void onPeerDisconnected(const QString &peerId) override { m_conductor->onPeerDisconnected(peerId); }
    void onMessageFromPeer(const QString &peerId, const QByteArray &message) override
    {
        m_conductor->routeMessageFromPeer(m_source, peerId, message);
    }
    void onMessageSent() override { m_conductor->onMessageSent(); }
    void onServerConnectionFailure(QAbstractSocket::SocketError error) override
    {
        m_conductor->onServerConnectionFailure(error);
    }

private:
    ConductorObserver *m_conductor;
    ConnectionManagerBase *m_source;
};

ConductorObserver::ConductorObserver(MainWindowProxy *proxy)
    : m_pProxy(proxy)
{
    qDebug() << "ConductorObserver constructor";
    m_pProxy->registerObserver(this);

    m_pServerManager = new ServerConnectionManager(QString(), QWebSocketServer::NonSecureMode, nullptr);
    m_pClientManager = new ClientConnectionManager(nullptr);
    m_pSignalingManager = signaling::SignalingServiceManager::instance();

    m_serverTap = std::make_unique<ManagerTap>(this, m_pServerManager);
    m_clientTap = std::make_unique<ManagerTap>(this, m_pClientManager);
    m_signalingTap = std::make_unique<ManagerTap>(this, m_pSignalingManager);
    m_pServerManager->registerObserver(m_serverTap.get());
    m_pClientManager->registerObserver(m_clientTap.get());
    m_pSignalingManager->registerObserver(m_signalingTap.get());

    m_connectMode = ConnectMode::Idle;
    m_pCurrentManager = m_pServerManager;
    m_holdClock.start();
    qDebug() << "ConductorObserver initialized with default connect mode: Idle";
}

ConductorObserver::~ConductorObserver()
{
    qDebug() << "ConductorObserver destructor";
    shutdown();
}

void ConductorObserver::shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    qDebug() << "Shutting down the conductor";
    // Deleted here rather than later: after the event loop has ended a deferred deletion never
    // runs, and the managers' sockets and requests would outlive the process's orderly end.
    if (m_pClientManager) {
        qDebug() << "Closing and deleting client connection manager";
        m_pClientManager->registerObserver(nullptr);
        m_pClientManager->closeExit();
        delete m_pClientManager;
        m_pClientManager = nullptr;
    }
    if (m_pServerManager) {
        qDebug() << "Closing and deleting server connection manager";
        m_pServerManager->registerObserver(nullptr);
        m_pServerManager->closeExit();
        delete m_pServerManager;
        m_pServerManager = nullptr;
    }
    // The manager is a function-local static: gone already when this runs at static destruction.
    if (m_pSignalingManager && m_pSignalingManager == signaling::SignalingServiceManager::existing()) {
        m_pSignalingManager->registerObserver(nullptr);
        m_pSignalingManager->closeExit();
    }
    m_pSignalingManager = nullptr;
    m_pCurrentManager = nullptr;
    // The file workers must no longer reach this object.
    if (FileTransferService *files = SessionServices::fileTransfer())
        files->setObserver(nullptr);
    // The sink leaves its track while the track's threads still run.
    if (m_pProxy)
        m_pProxy->releaseVideoSink();
    if (m_dataChannel)
        m_dataChannel->UnregisterObserver();
    if (m_fileChannel)
        m_fileChannel->UnregisterObserver();
    m_audioDeviceModule = nullptr;
    m_audioTrack = nullptr;
    m_fileChannel = nullptr;
    m_dataChannel = nullptr;
    m_heldForDataChannel.clear();
    m_peerConnection = nullptr;
    m_peerConnectionFactory = nullptr;
    m_pendingMessages.clear();
}

// ---- MainWindowObserver ----------------------------------------------------------------------

void ConductorObserver::sendTextToPeer(const QString &peerId, const QByteArray &message)
{
    if (m_bShutDown)
        return;
    if (!m_pCurrentManager)
        return;
    m_strPeerId = peerId;
    // Kept past the request's end, which clears the peer: its acceptance may still come.
    if (m_pCurrentManager == m_pSignalingManager)
        m_strAskedByCode = peerId;
    m_pCurrentManager->sendMessageToPeer(peerId, QString::fromUtf8(message));
}

void ConductorObserver::disconnectFromServer()
{
    if (m_bShutDown)
        return;
    if (!m_pCurrentManager)
        return;
    qDebug() << "client disconect from server";
    if (m_pCurrentManager != m_pServerManager)
        m_pCurrentManager->closeExit();
}

void ConductorObserver::connectToPeer()
{
    if (m_strPeerId.isEmpty()) {
        qDebug() << "remote peer is null.";
        return;
    }
    if (m_peerConnection) {
        qDebug() << "We only support connecting to one peer at a time";
        return;
    }
    webrtcadapter::trace("caller-setup-start");
    if (!initializePeerConnection()) {
        qDebug() << "Failed to initialize PeerConnection: ";
        return;
    }
    webrtcadapter::trace("caller-setup-end");

    webrtc::DataChannelInit init;
    init.reliable = true;
    init.ordered = true;
    auto control = m_peerConnection->CreateDataChannelOrError("data_channel", &init);
    if (control.ok()) {
        m_dataChannel = control.MoveValue();
        m_dataChannel->RegisterObserver(this);
    } else {
        qWarning() << "Failed to create data channel:" << control.error().message();
    }
    auto files = m_peerConnection->CreateDataChannelOrError("file_channel", nullptr);
    if (files.ok()) {
        m_fileChannel = files.MoveValue();
        m_fileChannel->RegisterObserver(this);
    } else {
        qWarning() << "Failed to create file channel:" << files.error().message();
    }
    createOffer();
}

void ConductorObserver::createOffer()
{
    m_peerConnection->CreateOffer(this, webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
}

void ConductorObserver::disconnectFromCurrentPeer()
{
    qDebug() << "enter disconnectFromCurrentPeer()";
    deletePeerConnection();
}

void ConductorObserver::handerCallbackMessage(int msgId, void *data)
{
    qDebug() << "UIThreadCallback" << msgId;
    switch (msgId) {
    case CallbackPeerClosed:
        if (!m_bShutDown)
            deletePeerConnection();
        break;
    case CallbackSendMessage:
        if (m_bShutDown)
            break;
        if (data)
            m_pendingMessages.enqueue(static_cast<QString *>(data));
        if (!m_pendingMessages.isEmpty()) {
            QString *text = m_pendingMessages.dequeue();
            m_pCurrentManager->sendMessageToPeer(m_strPeerId, *text);
        }
        break;
    case CallbackTrackAdded: {
        auto *track = static_cast<webrtc::MediaStreamTrackInterface *>(data);
        if (track && track->kind() == webrtc::MediaStreamTrackInterface::kVideoKind)
            m_pProxy->createVideoSink(static_cast<webrtc::VideoTrackInterface *>(track));
        if (track)
            track->Release();
        break;
    }
    case CallbackTrackRemoved: {
        auto *track = static_cast<webrtc::MediaStreamTrackInterface *>(data);
        if (track)
            track->Release();
        break;
    }
    default:
        break;
    }
}

void ConductorObserver::releasePeerConnection()
{
    deletePeerConnection();
}

void ConductorObserver::sendDataToPeer(const QByteArray &data, TransferMode mode)
{
    switch (mode) {
    case TransferMode::DataChannel:
        sendMessageByDataChannel(data);
        break;
    case TransferMode::FileChannel:
        sendMsgByFileChannel(data);
        break;
    case TransferMode::ConnectionManager: {
        sendToCurrentManager(data);
        bool ok = false;
        const QJsonObject envelope = parseObject(upToFirstZero(data), &ok);
        // A close, cancel or disconnect ends the local session without waiting for the echo.
        if (ok && envelope.value("data").toObject().value("msgtype").toInt(-1) == 4
            && !m_strPeerId.isEmpty())
            onServerConnectionFailure(QAbstractSocket::NetworkError);
        break;
    }
    default:
        break;
    }
}

void ConductorObserver::switchConnectManager(ConnectMode mode)
{
    if (m_bShutDown)
        return;
    qDebug() << "Switching connect manager to mode:" << int(mode);
    qDebug() << "Switching mode from" << int(m_connectMode) << "to" << int(mode);
    m_connectMode = mode;
    switch (mode) {
    case ConnectMode::LocalClient:
        qDebug() << "Setting up local client mode";
        m_pCurrentManager = m_pClientManager;
        m_pServerManager->setBusy(true);
        m_pServerManager->clearData(false);
        m_pSignalingManager->closeExit();
        m_pSignalingManager->setBusy(true);
        break;
    case ConnectMode::LocalServer:
        qDebug() << "Setting up local server mode";
        m_pCurrentManager = m_pServerManager;
        m_pServerManager->setBusy(true);
        m_pClientManager->closeExit();
        m_pSignalingManager->closeExit();
        m_pSignalingManager->setBusy(true);
        break;
    case ConnectMode::SignalingServer:
        qDebug() << "Setting up signaling server mode";
        m_pCurrentManager = m_pSignalingManager;
        m_pSignalingManager->setBusy(true);
        m_pServerManager->setBusy(true);
        m_pServerManager->clearData(false);
        m_pClientManager->closeExit();
        break;
    default:
        qDebug() << "Setting up idle mode";
        m_pSignalingManager->setBusy(false);
        m_pSignalingManager->closeExit();
        m_pServerManager->setBusy(false);
        m_pServerManager->clearData(false);
        m_pClientManager->closeExit();
        break;
    }
    qDebug() << "Connect manager switched successfully";
}

void ConductorObserver::setLocalServerStopped(bool stop)
{
    if (m_bShutDown)
        return;
    if (stop)
        m_pServerManager->closeExit();
    else
        m_pServerManager->startServer();
}

void ConductorObserver::stopHeartbeat()
{
    if (m_bShutDown)
        return;
    m_pClientManager->stopHeartbeat();
    m_pServerManager->stopHeartbeat();
}

void ConductorObserver::restoreServerMode()
{
    if (m_bShutDown)
        return;
    // Listening for LAN partners is the idle state: nothing runs any more.
    m_connectMode = ConnectMode::Idle;
    m_pCurrentManager = m_pServerManager;
    m_pServerManager->clearData(true);
    m_pServerManager->setBusy(false);
}

uint64_t ConductorObserver::fileChannelBufferedAmount()
{
    return m_fileChannel ? m_fileChannel->buffered_amount() : 0;
}

MainWindowObserver::TransportRoundTrips ConductorObserver::transportRoundTrips()
{
    const webrtcadapter::TransportRoundTrips trips = webrtcadapter::transportRoundTrips();
    return {trips.baseMs, trips.roundMedianMs, trips.ageMs, trips.quietMedianMs};
}

bool ConductorObserver::dataChannelOpen()
{
    return m_dataChannel && m_dataChannel->state() == webrtc::DataChannelInterface::kOpen;
}

void ConductorObserver::enableAudio()
{
    if (m_bAudioEnabled)
        return;
    if (m_audioTrack) {
        m_audioTrack->set_enabled(true);
        setVoiceSending(true);
    }
    m_bAudioEnabled = true;
}

void ConductorObserver::disableAudio()
{
    if (!m_bAudioEnabled)
        return;
    if (m_audioTrack) {
        m_audioTrack->set_enabled(false);
        setVoiceSending(false);
    }
    m_bAudioEnabled = false;
}

// ---- ConnectMangerObserver -------------------------------------------------------------------

bool ConductorObserver::onConnectionBegin(const QString &peerId, ConnectMode mode)
{
    qDebug() << "Connection begin with peer:" << peerId << "mode:" << int(mode);
    // The mode is Idle only while no session and no request runs, on either side; whatever a
    // manager itself went through meanwhile (a sign-in again, a network change) changes nothing.
    if (m_connectMode != ConnectMode::Idle && (mode != m_connectMode || peerId != m_strPeerId)) {
        qInfo() << "Busy: a request through mode" << int(mode) << "while mode" << int(m_connectMode)
                << "carries a session or request";
        return false;
    }
    m_strPeerId = peerId;
    switchConnectManager(mode);
    return true;
}

QString ConductorObserver::busyState() const
{
    SessionWindow *window = m_pProxy ? m_pProxy->mainWindow() : nullptr;
    return window ? window->busyState() : QString();
}

void ConductorObserver::onConnectionEnded(ConnectMode mode)
{
    qDebug() << "Connection ended, previous mode:" << int(mode);
    switchConnectManager(ConnectMode::Idle);
}

void ConductorObserver::onClientSignIn(const QString &peerId)
{
    qDebug() << "enter onSignedIn";
    m_strPeerId = peerId;
    m_pServerManager->setBusy(true);
    m_pProxy->setConnected(true);
    m_pProxy->setIceConnected(false);
    m_pProxy->setExitFlag(CrashExit);
    m_pProxy->handlerClientSignIn(peerId);
}

void ConductorObserver::onDisconnected()
{
    qDebug() << "enter onDisconnected()";
    m_pProxy->emitDisconnectRemote();
}

void ConductorObserver::onSignedOut(const QJsonObject &envelope)
{
    m_pProxy->handlerSignedOut(envelope);
    switchConnectManager(ConnectMode::Idle);
}

void ConductorObserver::onServerSignIn(const QString &peerId)
{
    qDebug() << "enter onPeerConnected";
    m_strPeerId = peerId;
    m_pProxy->setConnected(true);
    m_pProxy->setIceConnected(false);
    m_pProxy->setExitFlag(CrashExit);
    m_pProxy->setSignedInPeer(peerId);
}

void ConductorObserver::onPeerBusy()
{
    m_pProxy->handlerPeerBusy();
    switchConnectManager(ConnectMode::Idle);
}

QByteArray ConductorObserver::onRequestTurnedAway(const QString &peerId, const QJsonObject &request)
{
    QByteArray next;
    if (m_pProxy)
        m_pProxy->checkReconnectProof(peerId, request, &next);
    return next;
}

void ConductorObserver::onBusyNonce(const QString &peerId, const QByteArray &nonce)
{
    if (m_pProxy)
        m_pProxy->keepReconnectNonce(peerId, nonce);
}

void ConductorObserver::onPeerDisconnected(const QString &peerId)
{
    qDebug() << "enter onPeerDisconnected";
    if (peerId == m_strPeerId) {
        qDebug() << "remote peer disconnected";
        m_pProxy->handlerRemoteDisconnected(peerId, CrashExit);
    }
}

void ConductorObserver::onMessageSent()
{
    handerCallbackMessage(CallbackSendMessage, nullptr);
}

void ConductorObserver::onServerConnectionFailure(QAbstractSocket::SocketError error)
{
    qDebug() << "onServerConnectionFailure";
    stopHeartbeat();
    m_pProxy->handlerConnectionFailure(m_strPeerId, error);
    switchConnectManager(ConnectMode::Idle);
}

void ConductorObserver::routeMessageFromPeer(ConnectionManagerBase *source, const QString &peerId,
                                             const QByteArray &message)
{
    // Answers, set-up data and handshakes count only from the manager that carries the session.
    if (source != m_pCurrentManager) {
        if (source == m_pSignalingManager && m_connectMode == ConnectMode::Idle && !m_strAskedByCode.isEmpty()
            && peerId == m_strAskedByCode && isAcceptance(message)) {
            answerLateAcceptance(peerId);
            return;
        }
        qWarning() << "Dropping a set-up message from a connection manager that is not in use";
        return;
    }
    onMessageFromPeer(peerId, message);
}

bool ConductorObserver::isAcceptance(const QByteArray &message)
{
    bool ok = false;
    const QJsonObject object = parseObject(message, &ok);
    return ok && object.value("msg").toInt(-1) == 0 && object.value("ack").toInt() == AckAccepted;
}

// The partner last asked by code accepted after this side withdrew the request (cancelled, or its
// wait ran out): it has started a session that nobody joins unless it is told the session is closed.
void ConductorObserver::answerLateAcceptance(const QString &peerId)
{
    qInfo() << "Late acceptance: telling the partner the session is closed";
    m_strAskedByCode.clear();
    m_pSignalingManager->sendMessageToPeer(peerId, QString::fromUtf8(LanEnvelope::close()));
    // Sending made the partner the manager's peer again; it is nobody's partner now.
    m_pSignalingManager->closeExit();
}

void ConductorObserver::sendEcho(const QString &peerId, QJsonObject message)
{
    if (m_bShutDown)
        return;
    message["ack"] = 1;
    QJsonObject envelope = LanEnvelope::payloadObject(message);
    envelope.insert("msgtype", 4);
    m_pCurrentManager->sendMessageToPeer(peerId, QString::fromUtf8(LanEnvelope::write(envelope)));
}

void ConductorObserver::onMessageFromPeer(const QString &peerId, const QByteArray &message)
{
    if (message.isEmpty() || peerId != m_strPeerId) {
        qDebug() << "";
        return;
    }
    bool ok = false;
    QJsonObject object = parseObject(message, &ok);
    if (!ok) {
        qDebug() << "Can't parse message.";
        return;
    }
    if (object.isEmpty())
        return;
    QString why;
    if (!DataChannelMessage::checkSetupMembers(object, &why)) {
        qWarning().noquote() << "Dropping set-up message" << object.value("msg").toDouble() << why;
        return;
    }

    switch (object.value("msg").toInt(0)) {
    case 0:
        m_pProxy->emitRequestData(peerId, object);
        break;
    case 1:
        if (object.value("ack").toInt(0) == 0) {
            sendEcho(peerId, object);
            m_pProxy->closeSessionIfConnected(true);
        } else {
            m_pProxy->closeSessionIfConnected(false);
        }
        switchConnectManager(ConnectMode::Idle);
        break;
    case 2:
        handlerIceCandidateMessage(peerId, object);
        break;
    case 6: {
        const int ack = object.value("ack").toInt(0);
        if (ack == 0) {
            sendEcho(peerId, object);
            m_pProxy->mainWindow()->setRequestWithdrawn(object.value("activecancel").toBool(false));
            m_pProxy->handlerRemoteDisconnected(peerId, CrashExit);
        } else if (ack == 1) {
            m_pProxy->emitDisconnectRemote();
        }
        switchConnectManager(ConnectMode::Idle);
        break;
    }
    default:
        break;
    }
}

// ---- Peer connection -------------------------------------------------------------------------

bool ConductorObserver::initializePeerConnection()
{
    if (m_bShutDown)
        return false;
    qDebug() << "Initializing peer connection";
    if (m_peerConnectionFactory || m_peerConnection) {
        qWarning() << "Peer connection already initialized";
        return false;
    }
    m_audioDeviceModule = webrtcadapter::createAudioDeviceModule();
    m_peerConnectionFactory = webrtcadapter::createPeerConnectionFactory(m_audioDeviceModule);
    if (!m_peerConnectionFactory) {
        qWarning() << "Failed to initialize PeerConnectionFactory";
        deletePeerConnection();
        return false;
    }
    qDebug() << "Creating peer connection";
    if (!createPeerConnection(true)) {
        qWarning() << "CreatePeerConnection failed";
        deletePeerConnection();
        return false;
    }
    qDebug() << "Adding tracks to peer connection";
    if (!addTracks()) {
        // A session without the picture would show the partner nothing, with no word why.
        // Told while the partner is still known: the teardown forgets it.
        qWarning() << "The screen cannot be captured: ending the session";
        m_pProxy->onDisconnectRemote();
        deletePeerConnection();
        return false;
    }
    qDebug() << "Peer connection initialized successfully";
    return m_peerConnection != nullptr;
}

bool ConductorObserver::createPeerConnection(bool dtls)
{
    if (!m_peerConnectionFactory || m_peerConnection) {
        qDebug() << "Failed create peer connection.";
        return false;
    }
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    webrtcadapter::setDtlsSrtp(config, dtls);
    webrtcadapter::configureForScreenSession(config);

    webrtc::PeerConnectionInterface::IceServer server;
    const signaling::LoginResponseData login = m_pSignalingManager->getLoginResponseData();
    QStringList urls;
    for (const QString &url : login.iceUrls) {
        if (!url.isEmpty())
            urls << url;
    }
    if (!urls.isEmpty()) {
        for (const QString &url : urls)
            server.urls.push_back(toStd(url));
        server.username = toStd(login.iceUsername);
        server.password = toStd(login.icePassword);
    } else {
        server.uri = getStunServerUrl();
    }
    config.servers.push_back(server);
    m_iceServerFaults.clear();

    auto result = m_peerConnectionFactory->CreatePeerConnectionOrError(
        config, webrtc::PeerConnectionDependencies(this));
    if (!result.ok()) {
        qWarning() << "CreatePeerConnection error:" << result.error().message();
        return false;
    }
    m_peerConnection = result.MoveValue();
    webrtcadapter::setScreenBitrates(m_peerConnection.get());
    return m_peerConnection != nullptr;
}

bool ConductorObserver::addTracks()
{
    if (!m_peerConnection || !m_peerConnection->GetSenders().empty())
        return true;

    webrtc::RtpTransceiverInit transceiverInit;
    transceiverInit.stream_ids = {"stream_id"};
    transceiverInit.send_encodings.resize(3);

    if (m_pProxy->isShareScreen()) {
        std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
        if (!capturer) {
            qWarning() << "OpenVideoCaptureDevice failed";
            return false;
        }
        rtc::scoped_refptr<CapturerTrackSource> source = CapturerTrackSource::create(std::move(capturer));
        auto track = m_peerConnectionFactory->CreateVideoTrack("video_label", source.get());
        auto added = m_peerConnection->AddTrack(track, {"stream_id"});
        if (!added.ok())
            qDebug() << "Failed to add video track to PeerConnection: " << added.error().message();
    } else {
        transceiverInit.direction = webrtc::RtpTransceiverDirection::kRecvOnly;
        auto added = m_peerConnection->AddTransceiver(cricket::MEDIA_TYPE_VIDEO, transceiverInit);
        if (!added.ok())
            qDebug() << "Failed to add video track to PeerConnection: " << added.error().message();
    }
    webrtcadapter::preferPlainScreenCodecs(m_peerConnectionFactory.get(), m_peerConnection.get());

    rtc::scoped_refptr<webrtc::AudioSourceInterface> audioSource =
        m_peerConnectionFactory->CreateAudioSource(cricket::AudioOptions());
    m_audioTrack = m_peerConnectionFactory->CreateAudioTrack("audio_label", audioSource.get());
    if (m_audioTrack) {
        auto added = m_peerConnection->AddTrack(m_audioTrack, {"stream_id"});
        if (!added.ok())
            qDebug() << "Failed to add audio track to PeerConnection: " << added.error().message();
        // Voice stays off until the user starts a call.
        m_audioTrack->set_enabled(false);
        setVoiceSending(false);
    }
    return true;
}

void ConductorObserver::setVoiceSending(bool on)
{
    webrtcadapter::setVoiceCaptureEnabled(on);
    if (!m_peerConnection || !m_audioTrack)
        return;
    // Before the first negotiation the sender has no encodings yet; OnSignalingChange applies
    // the state again once it has.
    for (const auto &sender : m_peerConnection->GetSenders()) {
        if (sender->track() != m_audioTrack)
            continue;
        webrtc::RtpParameters parameters = sender->GetParameters();
        for (webrtc::RtpEncodingParameters &encoding : parameters.encodings)
            encoding.active = on;
        const webrtc::RTCError error = sender->SetParameters(parameters);
        if (!error.ok())
            qWarning() << "Could not" << (on ? "start" : "stop") << "sending the voice:" << error.message();
    }
}

bool ConductorObserver::reinitializePeerConnectionForLoopback()
{
    m_bLoopback = true;
    std::vector<rtc::scoped_refptr<webrtc::RtpSenderInterface>> senders;
    if (m_peerConnection)
        senders = m_peerConnection->GetSenders();
    m_peerConnection = nullptr;
    if (!createPeerConnection(false))
        return false;
    for (const auto &sender : senders) {
        qDebug() << "re init peerconnect loopback, add track";
        m_peerConnection->AddTrack(sender->track(), sender->stream_ids());
    }
    createOffer();
    return m_peerConnection != nullptr;
}

void ConductorObserver::resetFileTransfer(bool interrupted)
{
    if (FileTransferService *files = SessionServices::fileTransfer()) {
        if (interrupted)
            files->interruptAll();
        else
            files->cancelAll();
        files->setSessionActive(0);
        files->setKeepSyncChoice(false);
        files->setSyncEnabled(false);
    }
}

void ConductorObserver::deletePeerConnection()
{
    qDebug() << "Deleting peer connection";
    m_pProxy->releaseVideoSink();
    // A paste cut by the session's end names what did not arrive, however the session ended.
    resetFileTransfer(/*interrupted=*/true);
    if (ClipBoardService *clipboard = SessionServices::clipBoard())
        clipboard->clearRemoteFiles();
    // Nothing the partner pressed may stay held down on this desktop.
    if (DeviceControlService *input = SessionServices::deviceControl())
        input->releaseAll();

    dropHeldMessages();
    if (m_dataChannel) {
        m_dataChannel->UnregisterObserver();
        m_dataChannel = nullptr;
    }
    if (m_fileChannel) {
        m_fileChannel->UnregisterObserver();
        m_fileChannel = nullptr;
    }
    m_peerConnection = nullptr;
    m_peerConnectionFactory = nullptr;
    webrtcadapter::setVoiceCaptureEnabled(false);
    m_strPeerId.clear();
    m_bLoopback = false;
    m_pendingMessages.clear();
    qDebug() << "Peer connection deleted successfully";
}

void ConductorObserver::sendToCurrentManager(const QByteArray &message)
{
    QString text = QString::fromUtf8(upToFirstZero(message));
    // The window side calls back at once, so the text outlives its use.
    m_pProxy->queueUIThreadCallback(CallbackSendMessage, &text);
}

void ConductorObserver::handlerIceCandidateMessage(const QString &peerId, const QJsonObject &message)
{
    if (m_peerConnection && peerId != m_strPeerId) {
        qDebug() << "Received a message from unknown peer while already in a conversation with a different peer.";
        return;
    }
    if (!m_peerConnection) {
        // Only a partner whose request this side accepted may make it capture and connect.
        if (m_pProxy->mainWindow()->getControlStatus() != 0) {
            qWarning() << "Dropping session set-up from" << peerId << "before its request was accepted";
            return;
        }
        webrtcadapter::trace("callee-setup-start");
        if (!initializePeerConnection()) {
            qDebug() << "Failed to initialize our PeerConnection instance";
            return;
        }
        webrtcadapter::trace("callee-setup-end");
    }
    m_pProxy->handlerClientSignIn(peerId);
    if (message.isEmpty())
        return;

    const std::string type = toStd(message.value("type").toString());
    if (!type.empty()) {
        if (type == "offer-loopback") {
            if (!reinitializePeerConnectionForLoopback()) {
                qDebug() << "Failed to initialize our PeerConnection instance";
                deletePeerConnection();
            }
            return;
        }
        const absl::optional<webrtc::SdpType> sdpType = webrtc::SdpTypeFromString(type);
        if (!sdpType) {
            qDebug() << "Unknown SDP type: " << QString::fromStdString(type);
            return;
        }
        const QJsonValue sdpValue = message.value("sdp");
        if (sdpValue.isNull()) {
            qDebug() << "Can't parse received session description message.";
            return;
        }
        const std::string sdp = toStd(sdpValue.toString());
        if (sdp.empty())
            return;
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::SessionDescriptionInterface> description =
            webrtc::CreateSessionDescription(*sdpType, sdp, &error);
        if (!description) {
            qDebug() << "Can't parse received session description message.";
            return;
        }
        webrtcadapter::trace("remote-description", type.c_str());
        m_peerConnection->SetRemoteDescription(DummySetSessionDescriptionObserver::create().get(),
                                               description.release());
        applyScreenSenderRates();
        if (*sdpType == webrtc::SdpType::kOffer)
            m_peerConnection->CreateAnswer(this, webrtc::PeerConnectionInterface::RTCOfferAnswerOptions());
        return;
    }

    const QJsonValue mid = message.value("sdpMid");
    const QJsonValue index = message.value("sdpMLineIndex");
    const QJsonValue line = message.value("candidate");
    if (mid.isNull() || index.isNull() || line.isNull()) {
        qDebug() << "Can't parse received message.";
        return;
    }
    webrtc::SdpParseError error;
    std::unique_ptr<webrtc::IceCandidateInterface> candidate(webrtc::CreateIceCandidate(
        toStd(mid.toString()), index.toInt(), toStd(line.toString()), &error));
    if (!candidate) {
        qDebug() << "Can't parse received candidate message.";
        return;
    }
    if (!m_peerConnection)
        return;
    webrtcadapter::trace("remote-candidate", candidate->candidate().type().c_str());
    // Queued behind the descriptions still being applied: a candidate that overtakes a slow
    // answer (a busy machine) is used once the answer is done instead of being dropped. The
    // callback runs on this (the signaling) thread and needs nothing of this object.
    m_peerConnection->AddIceCandidate(std::move(candidate), [](webrtc::RTCError error) {
        if (!error.ok())
            qDebug() << "Failed to apply the received candidate:" << error.message();
    });
}

// ---- webrtc::PeerConnectionObserver ----------------------------------------------------------

void ConductorObserver::OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state)
{
    qDebug() << " OnSignalingChange" << int(state);
    if (state == webrtc::PeerConnectionInterface::kStable && m_audioTrack)
        setVoiceSending(m_audioTrack->enabled());
}

void ConductorObserver::applyScreenSenderRates()
{
    // A sender has its encodings only once a description is applied (not yet when the signaling
    // state changes); a call before that is a no-op, and a later one changes nothing.
    if (!m_peerConnection)
        return;
    for (const auto &sender : m_peerConnection->GetSenders())
        webrtcadapter::setScreenSenderRates(sender.get());
}

void ConductorObserver::OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel)
{
    if (!channel)
        return;
    rtc::scoped_refptr<webrtc::DataChannelInterface> &slot =
        channel->label() == "file_channel" ? m_fileChannel : m_dataChannel;
    if (slot)
        slot->UnregisterObserver();
    slot = channel;
    slot->RegisterObserver(this);
    // A channel the partner opened may be open already: no state change would tell.
    sendHeldMessages();
    if (dataChannelOpen())
        m_pProxy->onControlChannelOpen();
}

void ConductorObserver::OnRenegotiationNeeded()
{
    qDebug() << "OnRenegotiationNeeded";
}

void ConductorObserver::OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state)
{
    qDebug() << " OnIceConnectionChange" << int(state);
    webrtcadapter::trace("ice-state", std::to_string(int(state)).c_str());
    if (state == webrtc::PeerConnectionInterface::kIceConnectionConnected) {
        applyScreenSenderRates();
        stopHeartbeat();
        m_pProxy->setExitFlag(CrashExit);
        m_pProxy->handlerIceConnected();
    } else if (state == webrtc::PeerConnectionInterface::kIceConnectionDisconnected) {
        m_pProxy->handlerIceDisconnected();
        // A moment's loss holds the transfers; the session's end cancels them.
        if (FileTransferService *files = SessionServices::fileTransfer())
            files->setLinkUp(false);
    }
    if (state == webrtc::PeerConnectionInterface::kIceConnectionConnected
        || state == webrtc::PeerConnectionInterface::kIceConnectionCompleted) {
        if (FileTransferService *files = SessionServices::fileTransfer())
            files->setLinkUp(true);
    }
}

void ConductorObserver::OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state)
{
    webrtcadapter::trace("connection-state", std::to_string(int(state)).c_str());
}

void ConductorObserver::OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state)
{
    qDebug() << " OnIceGatheringChange" << int(state);
    webrtcadapter::trace("ice-gathering", std::to_string(int(state)).c_str());
}

void ConductorObserver::OnIceCandidateError(const std::string &address, int port, const std::string &url,
                                            int errorCode, const std::string &errorText)
{
    Q_UNUSED(address)
    Q_UNUSED(port)
    const QString server = QString::fromStdString(url);
    if (m_iceServerFaults.contains(server))
        return;
    m_iceServerFaults.insert(server);
    qWarning().noquote() << "ICE server" << server << "gave no candidate:" << errorCode
                         << QString::fromStdString(errorText);
}

void ConductorObserver::OnIceConnectionReceivingChange(bool receiving)
{
    qDebug() << " OnIceConnectionReceivingChange" << (receiving ? "true" : "false");
}

void ConductorObserver::OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                                   const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>> &)
{
    qDebug() << "enter OnAddTrack";
    if (m_pProxy && receiver)
        m_pProxy->queueUIThreadCallback(CallbackTrackAdded, receiver->track().release());
}

void ConductorObserver::OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver)
{
    qDebug() << "enter OnRemoveTrack";
    if (m_pProxy && receiver)
        m_pProxy->queueUIThreadCallback(CallbackTrackRemoved, receiver->track().release());
}

void ConductorObserver::OnIceCandidate(const webrtc::IceCandidateInterface *candidate)
{
    if (m_bLoopback) {
        if (!m_peerConnection || !m_peerConnection->AddIceCandidate(candidate))
            qDebug() << "Failed to apply the received candidate";
        return;
    }
    webrtcadapter::trace("local-candidate", candidate->candidate().type().c_str());
    std::string line;
    if (!candidate->ToString(&line)) {
        qDebug() << "Failed to serialize candidate";
        return;
    }
    const QJsonObject data{{"msg", 2},
                           {"msgtype", 2},
                           {"sdpMid", QString::fromStdString(candidate->sdp_mid())},
                           {"sdpMLineIndex", candidate->sdp_mline_index()},
                           {"candidate", QString::fromStdString(line)}};
    sendToCurrentManager(LanEnvelope::payload(data));
}

// ---- webrtc::CreateSessionDescriptionObserver ------------------------------------------------

void ConductorObserver::OnSuccess(webrtc::SessionDescriptionInterface *desc)
{
    std::unique_ptr<webrtc::SessionDescriptionInterface> owned(desc);
    std::string sdp;
    owned->ToString(&sdp);
    const std::string type = owned->type();
    webrtcadapter::trace("local-description", type.c_str());
    if (m_peerConnection)
        m_peerConnection->SetLocalDescription(DummySetSessionDescriptionObserver::create().get(),
                                              owned.release());
    applyScreenSenderRates();
    if (m_bLoopback) {
        webrtc::SdpParseError error;
        std::unique_ptr<webrtc::SessionDescriptionInterface> answer =
            webrtc::CreateSessionDescription(webrtc::SdpType::kAnswer, sdp, &error);
        if (answer && m_peerConnection)
            m_peerConnection->SetRemoteDescription(DummySetSessionDescriptionObserver::create().get(),
                                                   answer.release());
        return;
    }
    const QJsonObject data{{"msg", 2},
                           {"msgtype", 2},
                           {"type", QString::fromStdString(type)},
                           {"sdp", QString::fromStdString(sdp)}};
    sendToCurrentManager(LanEnvelope::payload(data));
}

void ConductorObserver::OnFailure(webrtc::RTCError error)
{
    qDebug() << "OnFailure: " << error.message();
}

// ---- webrtc::DataChannelObserver -------------------------------------------------------------

void ConductorObserver::OnStateChange()
{
    qDebug() << "OnStateChange";
    sendHeldMessages();
    if (dataChannelOpen())
        m_pProxy->onControlChannelOpen();
}

void ConductorObserver::OnBufferedAmountChange(uint64_t)
{
    // Either channel's; the file transfer reads the file channel's amount itself. Send() may
    // call this from inside itself: the file transfer only reads here, it never sends.
    if (FileTransferService *files = SessionServices::fileTransfer())
        files->fileChannelBufferedAmountChanged();
}

void ConductorObserver::sendMessageByDataChannel(const QByteArray &bytes)
{
    if (m_bShutDown)
        return;
    // The library closes a channel for good when a message exceeds what the partner accepts.
    if (bytes.size() > kMaxChannelMessage) {
        qWarning() << "Not sending an oversized control message of" << bytes.size() << "bytes";
        return;
    }
    bool ok = false;
    const QJsonObject object = parseObject(upToFirstZero(bytes), &ok);
    const int msg = ok ? object.value("msg").toInt(0) : 0;
    // A close or disconnect does not wait: the local session ends whether it reaches the partner or not.
    const bool ending = msg == 1 || msg == 6;
    // The session's first moments: accepted, but its channel not open yet. The side that
    // answered makes its peer connection only when the partner's offer comes, a round trip
    // later; then the channel opens a few round trips after that.
    const bool agreed = !m_peerConnection && m_pProxy->mainWindow()->getControlStatus() != ControlNone;
    const bool connecting = m_peerConnection
                            && (!m_dataChannel || m_dataChannel->state() == webrtc::DataChannelInterface::kConnecting);
    if ((agreed || connecting) && !ending) {
        // What is said now is said once the channel opens, in order.
        if (!m_heldForDataChannel.hold(bytes, msg, m_holdClock.elapsed()))
            qDebug() << "Not holding message" << msg << "past the hold's bound";
        else if (HeldMessages::isInput(msg))
            qDebug() << "Data channel not open yet, holding input message" << msg;
        else
            qInfo() << (m_peerConnection ? "Data channel not open yet" : "No peer connection yet") << "- holding message"
                    << msg << "of" << bytes.size() << "bytes";
        return;
    }
    sendHeldMessages();
    if (m_dataChannel
        && m_dataChannel->Send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(bytes.constData(), bytes.size()), true)))
        return;
    qWarning() << "Message" << msg << "of" << bytes.size() << "bytes could not be sent: the data channel is"
               << (m_dataChannel ? "not open" : "not there");
    if (msg == 1)
        m_pProxy->closeSessionIfConnected(true);
    else if (msg == 6)
        m_pProxy->emitDisconnectRemote();
}

void ConductorObserver::sendHeldMessages()
{
    if (m_heldForDataChannel.isEmpty() || !dataChannelOpen())
        return;
    const QList<QByteArray> held = m_heldForDataChannel.release(m_holdClock.elapsed());
    qInfo() << "Data channel open, sending" << held.size() << "held message(s)";
    for (const QByteArray &bytes : held) {
        if (!m_dataChannel->Send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(bytes.constData(), bytes.size()), true)))
            qWarning() << "A held message of" << bytes.size() << "bytes could not be sent";
    }
}

void ConductorObserver::dropHeldMessages()
{
    m_heldForDataChannel.clear();
}

void ConductorObserver::sendMsgByFileChannel(const QByteArray &bytes)
{
    webrtc::DataChannelInterface *channel = m_fileChannel.get();
    if (!channel)
        return;
    if (bytes.size() > kMaxChannelMessage) {
        qWarning() << "Not sending an oversized file message of" << bytes.size() << "bytes";
        return;
    }
    if (!channel->Send(webrtc::DataBuffer(rtc::CopyOnWriteBuffer(bytes.constData(), bytes.size()), true)))
        qDebug() << "file channel send failed";
}

void ConductorObserver::OnMessage(const webrtc::DataBuffer &buffer)
{
    const QByteArray bytes(reinterpret_cast<const char *>(buffer.data.data()), qsizetype(buffer.data.size()));
    const DataChannelMessage::Parsed parsed = DataChannelMessage::read(bytes);
    if (parsed.kind == DataChannelMessage::Kind::File) {
        if (FileTransferService *files = SessionServices::fileTransfer()) {
            QByteArray copy = bytes;
            files->onMessage(copy);
        } else {
            qWarning() << "No file transfer registered; dropping a file message of" << bytes.size() << "bytes";
        }
        return;
    }
    if (parsed.kind == DataChannelMessage::Kind::Drop)
        return;
    const QJsonObject &object = parsed.object;
    switch (parsed.msg) {
    case 3:
        m_pProxy->handlerSwitchMode(object);
        break;
    case 7:
        m_pProxy->handlerSwitchScreen(object);
        break;
    case 8:
        m_pProxy->handlerScreenChange(object);
        break;
    case 9:
        m_pProxy->handlerWordChat(object);
        break;
    case 10:
        m_pProxy->emitVoiceChat(object);
        break;
    case 4:
    case 5: {
        DeviceControlService *input = SessionServices::deviceControl();
        if (!input) {
            qWarning() << "No device controller registered; dropping input message";
            break;
        }
        const QJsonObject content = object.value("content").toObject();
        if (parsed.msg == 4)
            input->handlerMouseMessage(content);
        else
            input->handlerKeyboardMessage(content);
        break;
    }
    case 14: {
        // The controller's input check: answered at once, ahead of the input still waiting to be
        // injected, so the controller learns that its input arrives; a controller that never
        // sends one is never answered.
        const int seq = object.value("seq").toInt();
        sendMessageByDataChannel(QJsonDocument(QJsonObject{{"msg", 15}, {"seq", seq}}).toJson(QJsonDocument::Compact));
        if (DeviceControlService *input = SessionServices::deviceControl())
            input->handlerHeldMessage(object);
        break;
    }
    case 15:
        if (InputAnswerService *answers = SessionServices::inputAnswers())
            answers->onInputAnswer(object.value("seq").toInt());
        break;
    case 16:
        m_pProxy->handlerSessionKey(object);
        break;
    case 11:
    case 12:
    case 13:
        if (ClipBoardService *clipboard = SessionServices::clipBoard())
            clipboard->onMessage(object);
        else
            qWarning() << "No clipboard registered; dropping message" << parsed.msg;
        break;
    default:
        qDebug() << "Ignoring data-channel message" << parsed.msg;
        break;
    }
}
