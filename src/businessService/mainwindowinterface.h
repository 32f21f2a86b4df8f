#pragma once

#include <QAbstractSocket>
#include <QJsonObject>
#include <QString>

#include "businessService/exitflag.h"
#include "businessService/mainwindowobserver.h"

namespace webrtc {
class VideoTrackInterface;
}

// What the engine calls on the window side. Called from the engine's callbacks, all on the GUI
// thread (it is WebRTC's signaling thread).
class MainWindowInterface {
public:
    virtual bool isShareScreen() = 0;
    // Kept and handed to every GUI part that sends to the peer.
    virtual void registerObserver(MainWindowObserver* observer) = 0;
    virtual void emitDisconnectRemote() = 0;
    virtual void handlerRemoteDisconnected(const QString& peer, ExitFlag flag) = 0;
    virtual void handlerClientSignIn(const QString& peerId) = 0;
    virtual void handlerSignedOut(const QJsonObject& envelope) = 0;
    virtual void handlerPeerBusy() = 0;
    virtual void setSignedInPeer(const QString& peerId) = 0;
    virtual void emitRequestData(const QString& peerId, const QJsonObject& request) = 0;
    virtual void handlerConnectionFailure(const QString& peer, QAbstractSocket::SocketError error) = 0;
    virtual void createVideoSink(webrtc::VideoTrackInterface* track) = 0;
    virtual void releaseVideoSink() = 0;
    // Hands the call straight back to the observer's handerCallbackMessage.
    virtual void queueUIThreadCallback(int msgId, void* data) = 0;
    virtual void closeSessionIfConnected(bool isVisble) = 0;
    virtual void handlerSwitchMode(const QJsonObject& message) = 0;
    virtual void handlerSwitchScreen(const QJsonObject& message) = 0;
    virtual void handlerScreenChange(const QJsonObject& message) = 0;
    virtual void handlerWordChat(const QJsonObject& message) = 0;
    virtual void emitVoiceChat(const QJsonObject& message) = 0;
    virtual void handlerIceDisconnected() = 0;
    virtual void handlerIceConnected() = 0;
    virtual ~MainWindowInterface();
};
