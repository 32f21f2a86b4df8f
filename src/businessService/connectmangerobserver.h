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
    // A connection request the manager answers busy itself, before the window sees it: a proof
    // of a broken session it carries is used up all the same. Returns the nonce the busy answer
    // brings the partner as "sessionNonce" (empty: none).
    virtual QByteArray onRequestTurnedAway(const QString& peerId, const QJsonObject& request)
    {
        Q_UNUSED(peerId) Q_UNUSED(request) return {};
    }
    // The nonce a busy answer of the partner brought, for this side's next reconnect to it.
    virtual void onBusyNonce(const QString& peerId, const QByteArray& nonce) { Q_UNUSED(peerId) Q_UNUSED(nonce) }
    virtual void onPeerDisconnected(const QString& peerId) = 0;
    // message: the JSON text of the envelope's "data" object.
    virtual void onMessageFromPeer(const QString& peerId, const QByteArray& message) = 0;
    virtual void onMessageSent() = 0;
    // error: the socket's error, -1 after three missed LAN heartbeats, 7 for a failed signaling request.
    virtual void onServerConnectionFailure(QAbstractSocket::SocketError error) = 0;
    virtual ~ConnectMangerObserver();
};
