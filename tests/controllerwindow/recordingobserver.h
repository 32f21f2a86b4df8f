#pragma once
// Stands in for the session engine: keeps every message the window side hands over.

#include "businessService/mainwindowobserver.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <utility>

class RecordingObserver : public MainWindowObserver
{
public:
    QList<std::pair<QByteArray, TransferMode>> sent;
    // The input checks that travel beside the input ("msg" 14), kept apart from the rest.
    QList<QJsonObject> checks;

    void sendDataToPeer(const QByteArray& data, TransferMode mode) override
    {
        const QJsonObject object = QJsonDocument::fromJson(data).object();
        if (object.value("msg").toInt() == 14)
            checks.append(object);
        else
            sent.append({data, mode});
    }
    void sendTextToPeer(const QString&, const QByteArray&) override {}
    void disconnectFromServer() override {}
    void connectToPeer() override {}
    void disconnectFromCurrentPeer() override {}
    void handerCallbackMessage(int, void*) override {}
    void releasePeerConnection() override {}
    void switchConnectManager(ConnectMode) override {}
    void setLocalServerStopped(bool) override {}
    void stopHeartbeat() override {}
    void restoreServerMode() override {}
    uint64_t fileChannelBufferedAmount() override { return 0; }
    bool dataChannelOpen() override { return true; }
    void enableAudio() override {}
    void disableAudio() override {}
};
