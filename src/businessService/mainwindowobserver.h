#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "businessService/connectmode.h"
#include "businessService/transfermode.h"

// What the window side calls on the engine. GUI thread only (the file-transfer workers' messages
// reach it through the file transfer's link, on the GUI thread).
class MainWindowObserver {
public:
    // message is read as UTF-8 text.
    virtual void sendTextToPeer(const QString& peerId, const QByteArray& message) = 0;
    virtual void disconnectFromServer() = 0;
    virtual void connectToPeer() = 0;
    virtual void disconnectFromCurrentPeer() = 0;
    virtual void handerCallbackMessage(int msgId, void* data) = 0;
    // Safe to call when no peer connection exists.
    virtual void releasePeerConnection() = 0;
    virtual void sendDataToPeer(const QByteArray& data, TransferMode mode) = 0;
    virtual void switchConnectManager(ConnectMode mode) = 0;
    // true stops this side's LAN server, false starts it.
    virtual void setLocalServerStopped(bool stop) = 0;
    virtual void stopHeartbeat() = 0;
    virtual void restoreServerMode() = 0;
    // Bytes queued on "file_channel", 0 without a channel.
    virtual uint64_t fileChannelBufferedAmount() = 0;
    // The round trips the channels' transport measured lately (webrtcadapter::transportRoundTrips):
    // the lowest of the last seconds, the median of the last round trip and its age; zero unknown.
    struct TransportRoundTrips {
        int64_t baseMs = 0;
        int64_t roundMedianMs = 0;
        int64_t ageMs = 0;
        int64_t quietMedianMs = 0;  // a path that reorders packets: the lowest round median lately
    };
    virtual TransportRoundTrips transportRoundTrips() { return {}; }
    // Whether "data_channel" takes messages: what is sent before it opens is lost. It opens a
    // round trip or two after the first frame.
    virtual bool dataChannelOpen() = 0;
    virtual void enableAudio() = 0;
    virtual void disableAudio() = 0;
    virtual ~MainWindowObserver();
};
