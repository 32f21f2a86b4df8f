#pragma once

#include "businessService/exitflag.h"
#include "businessService/mainwindowinterface.h"
#include "businessService/reconnectproof.h"
#include "connectrecord/connectionrecord.h"
#include "desktopcollect/desktopvideosink.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

class SessionWindow;

// The one bridge between the window side and the conductor. Turns conductor calls into Qt
// signals, and window requests into peer messages and observer calls. GUI thread only, except
// that the video sink's frames arrive queued from a decoder thread.
class MainWindowProxy : public QObject, public MainWindowInterface
{
    Q_OBJECT
public:
    explicit MainWindowProxy(SessionWindow *mainWindow, QObject *parent = nullptr);
    ~MainWindowProxy() override;

    // MainWindowInterface
    bool isShareScreen() override;
    void registerObserver(MainWindowObserver *observer) override;
    void emitDisconnectRemote() override;
    void handlerRemoteDisconnected(const QString &peer, ExitFlag exitFlag) override;
    void handlerClientSignIn(const QString &peerId) override;
    void handlerSignedOut(const QJsonObject &envelope) override;
    void handlerPeerBusy() override;
    void setSignedInPeer(const QString &peerId) override;
    void emitRequestData(const QString &peerId, const QJsonObject &request) override;
    void handlerConnectionFailure(const QString &peer, QAbstractSocket::SocketError error) override;
    void createVideoSink(webrtc::VideoTrackInterface *track) override;
    void releaseVideoSink() override;
    void queueUIThreadCallback(int msgId, void *data) override;
    void closeSessionIfConnected(bool isVisble) override;
    void handlerSwitchMode(const QJsonObject &request) override;
    void handlerSwitchScreen(const QJsonObject &request) override;
    void handlerScreenChange(const QJsonObject &request) override;
    void handlerWordChat(const QJsonObject &request) override;
    void emitVoiceChat(const QJsonObject &request) override;
    void handlerIceDisconnected() override;
    void handlerIceConnected() override;

    // Plain state for the main window.
    ConnectionRecord connectionRecord() const { return m_record; }
    void setConnectionRecord(const ConnectionRecord &record) { m_record = record; }
    void setShareScreen(bool share) { m_bShareScreen = share; }
    void setPeerSignedIn(bool signedIn) { m_bPeerSignedIn = signedIn; }
    bool isPeerSignedIn() const { return m_bPeerSignedIn; }
    ExitFlag exitFlag() const { return m_exitFlag; }
    void setExitFlag(ExitFlag flag) { m_exitFlag = flag; }
    void setConnected(bool connected) { m_bConnected = connected; }
    bool isConnected() const { return m_bConnected; }
    void setIceConnected(bool connected) { m_bIceConnected = connected; }
    bool isIceConnected() const { return m_bIceConnected; }
    void setQuitRequested(bool quit) { m_bQuitRequested = quit; }
    bool isQuitRequested() const { return m_bQuitRequested; }
    int socketError() const { return m_socketError; }
    QString peerId() const { return m_strPeerId; }
    QString localIp() const { return m_strLocalIp; }
    SessionWindow *mainWindow() const { return m_pMainWindow; }
    MainWindowObserver *observer() const { return m_pObserver; }
    void enableVoice();
    void disableVoice();
    void closeDialogs(bool withdrawn);

    // The session key: a secret the controlled side makes for each session and sends over the
    // encrypted data channel once it opens, with the first nonce; the controller keeps both for
    // its reconnect to that partner, which proves the broken session with them (ReconnectProof).
    // Never logged.
    void onControlChannelOpen();
    void handlerSessionKey(const QJsonObject &message);
    // Controlled side: what a reconnect request from PEERID proves, of the running session (its
    // partner may see the break first) or of the one that broke off. A proof that holds uses its
    // nonce up, whatever the request's answer; the next nonce, for that answer, goes to *NEXT.
    enum class Proven { Nothing, RunningSession, BrokenOffSession };
    Proven checkReconnectProof(const QString &peerId, const QJsonObject &request, QByteArray *next);
    // The running session broke off: its key stays for its partner's reconnect, until dropped.
    void keepBrokenOffGate(const QString &peerId);
    void dropBrokenOffGate();
    // Controller side: the nonce an answer of PEERID brought; the reconnect window ended or a
    // session started.
    void keepReconnectNonce(const QString &peerId, const QByteArray &nonce);
    void forgetReconnectKey();

Q_SIGNALS:
    void verifyRequest();
    void handlerRequestData(QString peerId, QJsonObject request);
    void switchModeEnable(bool enable);
    void ConnectError(QString message);
    void chooseMode(QJsonObject request);
    void chooseScreen(QJsonObject request);
    void screenChange(QJsonObject request);
    void wordChat(QJsonObject request);
    void voiceChat(QJsonObject request);
    void doDisconnectRemote(bool isVisble);
    void doCloseSession(bool isVisble);
    void doSocketConnectionFailure(bool isVisble);

public Q_SLOTS:
    void onRequestConnectionPeer(ConnectionRecord requestData, bool bIsControlMode);
    void onVerifyRequest();
    void onConnectPeer();
    void onSendMessage(QString request);
    void onAnswerSwitchMode(QString message);
    void onRequestSwitchMode(int mode);
    void onRequestSwitchScreen(int iScreenIndex);
    void onScreenChange(int iScreenNum);
    void onWordChat(QString data);
    void onRequestVoiceChat(int ack);
    void onCancelConnection();
    void onServerConnectMode();
    void onCliclkcancelButton();
    void onCloseSession();
    void onDisconnectRemote();
    // The counted reference that travels with the frame is released when the slot returns.
    void updateVedioSink(I420BufferRef pBuffer);
    void onDoCloseSession(bool isVisble);
    void onDoDisconnectRemote(bool isVisble);
    void onDoIceConnectionFailure(bool isVisble);
    void onDoSocketConnectionFailure(bool isVisble);

private:
    void requestConnect(const ConnectionRecord &record);
    void loginToServer(const QString &ip);
    void sendConnectRequest();
    void addReconnectProof(QJsonObject &request);
    void forgetKeyOfEndedSession();
    void sendControlMessage(const QJsonObject &message);
    void sendToManager(const QByteArray &envelope);
    void stopMessagePump();

    bool m_bPeerSignedIn = false;
    bool m_bShareScreen = true;
    // A partner's link is up: from this side's sign-in on the partner's LAN socket (its request
    // still pending) or a session's start, until one end path took it down. The end paths read
    // and clear it so that the first of them alone runs: the state holds neither fact.
    bool m_bConnected = false;
    bool m_bIceConnected = false;
    bool m_bQuitRequested = false;
    ExitFlag m_exitFlag = CrashExit;
    QString m_strPeerId;
    QString m_strLocalIp;
    QString m_strSignInTarget;
    ConnectionRecord m_record;
    SessionWindow *m_pMainWindow = nullptr;
    MainWindowObserver *m_pObserver = nullptr;
    DesktopVideoSink *m_pVideoSink = nullptr;
    QMutex m_mutex;
    int m_socketError = -1;
    ReconnectGate m_sessionGate;
    ReconnectGate m_brokenOffGate;
    QString m_brokenOffGatePeer;
    QByteArray m_reconnectKey;
    QByteArray m_reconnectNonce;
    QString m_reconnectKeyTarget;
    // Runs from the break of the key's session: the key proves a reconnect only in its window.
    QElapsedTimer m_reconnectClock;
    // ICE "disconnected" ends the session only after this grace, so a close or disconnect
    // handshake the partner sent at the same moment still decides the end path.
    QTimer m_iceLossTimer;
};
