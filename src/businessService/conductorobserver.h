#pragma once

#include "businessService/connectionmanagerbase.h"
#include "businessService/connectmangerobserver.h"
#include "businessService/heldmessages.h"
#include "businessService/mainwindowobserver.h"
#include "desktopcollect/webrtcadapter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QSet>
#include <QString>

class ClientConnectionManager;
class MainWindowProxy;
class ServerConnectionManager;
namespace signaling {
class SignalingServiceManager;
}

// The ids passed through the window side's queueUIThreadCallback.
enum UiCallbackId {
    CallbackPeerClosed = 2,
    CallbackSendMessage = 3,
    CallbackTrackAdded = 4,
    CallbackTrackRemoved = 5,
};

// The centre of the session engine: owns the peer-connection factory, the one peer connection
// with its tracks and data channels, and the LAN managers; chooses which connection manager
// carries the set-up and routes everything between them and the window side.
// Built and used on the GUI thread, which is WebRTC's signaling thread; it takes no locks.
// The file workers never reach it: their messages come through the file transfer's link on
// the GUI thread, so only this thread touches the channel pointers.
class ConductorObserver : public webrtc::PeerConnectionObserver,
                          public webrtc::CreateSessionDescriptionObserver,
                          public ConnectMangerObserver,
                          public webrtc::DataChannelObserver,
                          public MainWindowObserver
{
public:
    explicit ConductorObserver(MainWindowProxy *proxy);
    ~ConductorObserver() override;

    // Ends everything the conductor holds and lets go of every process-wide object it uses:
    // the managers, the file transfer's way to the peer, the video sink, the peer connection
    // and its factory. Call it before the event loop's objects go (the main window, the proxy,
    // the singletons); a pending WebRTC operation may keep the conductor itself alive past that
    // point, and it then touches nothing. Idempotent; the destructor calls it too. GUI thread.
    void shutdown();

    // MainWindowObserver
    void sendTextToPeer(const QString &peerId, const QByteArray &message) override;
    void disconnectFromServer() override;
    void connectToPeer() override;
    void disconnectFromCurrentPeer() override;
    void handerCallbackMessage(int msgId, void *data) override;
    void releasePeerConnection() override;
    void sendDataToPeer(const QByteArray &data, TransferMode mode) override;
    void switchConnectManager(ConnectMode mode) override;
    void setLocalServerStopped(bool stop) override;
    void stopHeartbeat() override;
    void restoreServerMode() override;
    uint64_t fileChannelBufferedAmount() override;
    TransportRoundTrips transportRoundTrips() override;
    bool dataChannelOpen() override;
    void enableAudio() override;
    void disableAudio() override;

    // ConnectMangerObserver
    bool onConnectionBegin(const QString &peerId, ConnectMode mode) override;
    QString busyState() const override;
    void onConnectionEnded(ConnectMode mode) override;
    void onClientSignIn(const QString &peerId) override;
    void onDisconnected() override;
    void onSignedOut(const QJsonObject &envelope) override;
    void onServerSignIn(const QString &peerId) override;
    void onPeerBusy() override;
    QByteArray onRequestTurnedAway(const QString &peerId, const QJsonObject &request) override;
    void onBusyNonce(const QString &peerId, const QByteArray &nonce) override;
    void onPeerDisconnected(const QString &peerId) override;
    void onMessageFromPeer(const QString &peerId, const QByteArray &message) override;
    void onMessageSent() override;
    void onServerConnectionFailure(QAbstractSocket::SocketError error) override;

    // webrtc::PeerConnectionObserver
    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState state) override;
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface> channel) override;
    void OnRenegotiationNeeded() override;
    void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState state) override;
    // Only noted for the set-up's timestamps (DTLS is up when the state is connected).
    void OnConnectionChange(webrtc::PeerConnectionInterface::PeerConnectionState state) override;
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState state) override;
    void OnIceCandidate(const webrtc::IceCandidateInterface *candidate) override;
    // A configured STUN or TURN server that gave no candidate (refused, unreachable): logged
    // once per server and session, by its URL; the credentials are never in it.
    void OnIceCandidateError(const std::string &address, int port, const std::string &url, int errorCode,
                             const std::string &errorText) override;
    void OnIceConnectionReceivingChange(bool receiving) override;
    void OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                    const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>> &streams) override;
    void OnRemoveTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver) override;

    // webrtc::CreateSessionDescriptionObserver
    void OnSuccess(webrtc::SessionDescriptionInterface *desc) override;
    void OnFailure(webrtc::RTCError error) override;

    // webrtc::DataChannelObserver (both channels)
    void OnStateChange() override;
    void OnMessage(const webrtc::DataBuffer &buffer) override;
    void OnBufferedAmountChange(uint64_t previous) override;

    // Observed state, for the window side and tests.
    ConnectMode connectMode() const { return m_connectMode; }
    QString peerId() const { return m_strPeerId; }
    bool hasPeerConnection() const { return m_peerConnection != nullptr; }
    ClientConnectionManager *clientManager() const { return m_pClientManager; }
    ServerConnectionManager *serverManager() const { return m_pServerManager; }

private:
    // Forwards one manager's events to the conductor, remembering which manager spoke, so that
    // set-up messages are taken only from the current manager.
    class ManagerTap;

    bool initializePeerConnection();
    bool createPeerConnection(bool dtls);
    // False when the screen this side shares cannot be captured.
    bool addTracks();
    // Starts or stops sending the local voice: while no call is up nothing is captured or encoded.
    void setVoiceSending(bool on);
    // The screen's highest bit rate on its sender (see webrtcadapter::setScreenSenderRates).
    void applyScreenSenderRates();
    bool reinitializePeerConnectionForLoopback();
    void deletePeerConnection();
    void sendToCurrentManager(const QByteArray &message);
    void handlerIceCandidateMessage(const QString &peerId, const QJsonObject &message);
    void sendMessageByDataChannel(const QByteArray &bytes);
    void sendMsgByFileChannel(const QByteArray &bytes);
    // Control messages said from the session's acceptance until its data channel opened, sent
    // in order once it is open (within the hold's bounds).
    void sendHeldMessages();
    void dropHeldMessages();
    void sendEcho(const QString &peerId, QJsonObject message);
    void createOffer();
    void resetFileTransfer(bool interrupted = false);
    void routeMessageFromPeer(ConnectionManagerBase *source, const QString &peerId,
                              const QByteArray &message);
    static bool isAcceptance(const QByteArray &message);
    void answerLateAcceptance(const QString &peerId);

    bool m_bLoopback = false;
    QString m_strPeerId;
    // The code the last request by code went to.
    QString m_strAskedByCode;
    ConnectMode m_connectMode = ConnectMode::Idle;
    QQueue<QString *> m_pendingMessages;
    // The ICE servers whose failure this session's log already names.
    QSet<QString> m_iceServerFaults;
    MainWindowProxy *m_pProxy = nullptr;
    ClientConnectionManager *m_pClientManager = nullptr;
    ServerConnectionManager *m_pServerManager = nullptr;
    signaling::SignalingServiceManager *m_pSignalingManager = nullptr;
    ConnectionManagerBase *m_pCurrentManager = nullptr;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> m_peerConnection;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> m_peerConnectionFactory;
    rtc::scoped_refptr<webrtc::DataChannelInterface> m_dataChannel;
    rtc::scoped_refptr<webrtc::DataChannelInterface> m_fileChannel;
    HeldMessages m_heldForDataChannel;
    QElapsedTimer m_holdClock;  // when each held message was said
    bool m_bAudioEnabled = false;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> m_audioTrack;
    rtc::scoped_refptr<webrtc::AudioDeviceModule> m_audioDeviceModule;

    std::unique_ptr<ManagerTap> m_clientTap;
    std::unique_ptr<ManagerTap> m_serverTap;
    std::unique_ptr<ManagerTap> m_signalingTap;
    bool m_bShutDown = false;
};
