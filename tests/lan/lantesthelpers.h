#pragma once

#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTcpServer>

#include "businessService/connectmangerobserver.h"
#include "businessService/serverconnectionmanager.h"

// Records every observer call. With a server attached it also marks that server busy the way
// the engine does: busy from a begun connection until the connection ends.
class RecordingObserver : public ConnectMangerObserver {
public:
    struct Call {
        QString name;
        QString peer;
        QByteArray message;
        QJsonObject envelope;
        int value = 0;  // mode or socket error
    };
    void record(const QString& name, const QString& peer = {}, const QByteArray& message = {},
                const QJsonObject& envelope = {}, int value = 0)
    {
        calls.append(Call{name, peer, message, envelope, value});
    }

    ServerConnectionManager* server = nullptr;
    QList<Call> calls;

    int count(const QString& name) const
    {
        int n = 0;
        for (const Call& call : calls)
            n += call.name == name;
        return n;
    }
    Call last(const QString& name) const
    {
        for (auto it = calls.crbegin(); it != calls.crend(); ++it)
            if (it->name == name)
                return *it;
        return {};
    }

    bool onConnectionBegin(const QString& peerId, ConnectMode mode) override
    {
        record("onConnectionBegin", peerId, {}, {}, int(mode));
        if (server)
            server->setBusy(true);
        return true;
    }
    void onConnectionEnded(ConnectMode mode) override
    {
        record("onConnectionEnded", {}, {}, {}, int(mode));
        if (server) {
            server->setBusy(false);
            server->clearData(false);
        }
    }
    void onClientSignIn(const QString& peerId) override { record("onClientSignIn", peerId); }
    void onDisconnected() override { record("onDisconnected"); }
    void onSignedOut(const QJsonObject& envelope) override { record("onSignedOut", {}, {}, envelope); }
    void onServerSignIn(const QString& peerId) override { record("onServerSignIn", peerId); }
    void onPeerBusy() override { record("onPeerBusy"); }
    // What onRequestTurnedAway answers: the nonce for the busy answer.
    QByteArray nextNonce;
    QByteArray onRequestTurnedAway(const QString& peerId, const QJsonObject& request) override
    {
        record("onRequestTurnedAway", peerId, {}, request);
        return nextNonce;
    }
    void onPeerDisconnected(const QString& peerId) override { record("onPeerDisconnected", peerId); }
    void onMessageFromPeer(const QString& peerId, const QByteArray& message) override
    {
        record("onMessageFromPeer", peerId, message);
    }
    void onMessageSent() override { record("onMessageSent"); }
    void onServerConnectionFailure(QAbstractSocket::SocketError error) override
    {
        record("onServerConnectionFailure", {}, {}, {}, int(error));
        // The engine ends the session and frees the computer.
        if (server) {
            server->setBusy(false);
            server->clearData(false);
        }
    }
};

// A LAN server manager as the engine holds it: observed, and marked busy by its observer.
struct ObservedServer {
    RecordingObserver observer;
    ServerConnectionManager server{QString(), QWebSocketServer::NonSecureMode};
    ObservedServer()
    {
        server.registerObserver(&observer);
        observer.server = &server;
    }
};

// Free on every address, as the LAN server binds it: a port free on 127.0.0.1 alone may be held on
// 127.0.0.2 by a client of an earlier test, and the server's bind then fails.
inline quint16 freeLoopbackPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::AnyIPv4, 0);
    return probe.serverPort();
}

inline int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size();
}

// Asks the system, not the server object, whether anything listens on the TCP port.
inline bool systemListensOn(quint16 port)
{
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(port)});
    ss.waitForFinished(5000);
    return !ss.readAllStandardOutput().trimmed().isEmpty();
}
