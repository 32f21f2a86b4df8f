#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "businessService/connectmode.h"

// What a connection manager reports to the engine. Every call comes on the GUI thread.
class ConnectMangerObserver {
public:
    // False while a session or a request runs through another manager (or with another partner):
    // the manager then answers the newcomer busy and keeps it out.
    virtual bool onConnectionBegin(const QString& peerId, ConnectMode mode) = 0;
    // The name of the session state that makes this computer busy, empty while a new request
    // may come in. Asked before a newcomer is let in; the manager's own socket stays its own.
    virtual QString busyState() const { return {}; }
    virtual void onConnectionEnded(ConnectMode mode) = 0;
    virtual void onClientSignIn(const QString& peerId) = 0;
    virtual void onDisconnected() = 0;
    // The whole sign-out envelope as received.
    virtual void onSignedOut(const QJsonObject& envelope) = 0;
    virtual void onServerSignIn(const QString& peerId) = 0;
    virtual void onPeerBusy() = 0;
    virtual void onPeerDisconnected(const QString& peerId) = 0;
    // message: the JSON text of the envelope's "data" object.
    virtual void onMessageFromPeer(const QString& peerId, const QByteArray& message) = 0;
    virtual void onMessageSent() = 0;
    // error: the socket's error, -1 after three missed LAN heartbeats, 7 for a failed signaling request.
    virtual void onServerConnectionFailure(QAbstractSocket::SocketError error) = 0;
    virtual ~ConnectMangerObserver();
};
