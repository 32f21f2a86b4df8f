// One computer's signaling manager, driven by line commands on stdin; every observer call and
// manager signal is printed as one line on stdout. Used by the two-process tests.
//
// Commands: login | logout | send <peer> <envelope json> | busy <0|1> | closeexit | updateid |
//           lastid | net <state> | quit
// Events:   loggedin <code> | begin <peer> <mode> | message <peer> <compact json> | peerbusy |
//           failure <error> | ended <mode> | updateid <code> | lastid <code> | lost

#include "businessService/connectmangerobserver.h"
#include "service/signalingservicemanager.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace signaling;

namespace {

void emitLine(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class PrintingObserver : public ConnectMangerObserver {
public:
    bool onConnectionBegin(const QString& peerId, ConnectMode mode) override
    {
        emitLine(QStringLiteral("begin %1 %2").arg(peerId).arg(int(mode)));
        return true;
    }
    void onConnectionEnded(ConnectMode mode) override { emitLine(QStringLiteral("ended %1").arg(int(mode))); }
    void onClientSignIn(const QString&) override { emitLine(QStringLiteral("clientsignin")); }
    void onDisconnected() override { emitLine(QStringLiteral("disconnected")); }
    void onSignedOut(const QJsonObject&) override { emitLine(QStringLiteral("signedout")); }
    void onServerSignIn(const QString&) override { emitLine(QStringLiteral("serversignin")); }
    void onPeerBusy() override { emitLine(QStringLiteral("peerbusy")); }
    void onPeerDisconnected(const QString&) override { emitLine(QStringLiteral("peerdisconnected")); }
    void onMessageFromPeer(const QString& peerId, const QByteArray& message) override
    {
        const QByteArray compact = QJsonDocument::fromJson(message).toJson(QJsonDocument::Compact);
        emitLine(QStringLiteral("message %1 %2").arg(peerId, QString::fromUtf8(compact)));
    }
    void onMessageSent() override {}
    void onServerConnectionFailure(QAbstractSocket::SocketError error) override
    {
        emitLine(QStringLiteral("failure %1").arg(int(error)));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    testsupport::FakeSession session;
    session.info = {args.value(1, QStringLiteral("1001")), args.value(2, QStringLiteral("alice"))};

    SignalingServiceManager* manager = SignalingServiceManager::instance();
    manager->setDesktopSession(&session);
    PrintingObserver observer;
    manager->registerObserver(&observer);
    QObject::connect(manager, &SignalingServiceManager::loginFinished, [](const LoginResponseData& d) {
        emitLine(QStringLiteral("loggedin %1 %2").arg(d.localIdentifier, d.iceUrls.join(QLatin1Char(','))));
    });
    QObject::connect(manager, &SignalingServiceManager::updateIDFinishedToUI,
                     [](const UpdateIDResponseData& d) { emitLine(QStringLiteral("updateid ") + d.newLocalIdentifier); });
    QObject::connect(manager, &SignalingServiceManager::requestLastIDFinishedToUI, [](const RequestLastIDResponseData& d) {
        emitLine(QStringLiteral("lastid ") + d.newRemoteIdentifier);
    });
    QObject::connect(manager, &SignalingServiceManager::disConnectedServerNotityUI, [] { emitLine(QStringLiteral("lost")); });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, int(n));
        int nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            const QString cmd = line.section(QLatin1Char(' '), 0, 0);
            if (cmd == QLatin1String("login")) {
                session.signedIn = true;
                Q_EMIT session.accountLoggedIn();
            } else if (cmd == QLatin1String("logout")) {
                session.signedIn = false;
                Q_EMIT session.accountLoggedOut();
                emitLine(QStringLiteral("haspeer %1").arg(manager->hasPeer()));
            } else if (cmd == QLatin1String("send")) {
                manager->sendMessageToPeer(line.section(QLatin1Char(' '), 1, 1), line.section(QLatin1Char(' '), 2));
            } else if (cmd == QLatin1String("busy")) {
                manager->setBusy(line.section(QLatin1Char(' '), 1, 1) == QLatin1String("1"));
                // Said back so a test's next request cannot overtake the change.
                emitLine(QStringLiteral("busy %1").arg(line.section(QLatin1Char(' '), 1, 1)));
            } else if (cmd == QLatin1String("closeexit")) {
                manager->closeExit();
            } else if (cmd == QLatin1String("updateid")) {
                manager->updateID(VerificationCodeUpdateType::Type0, manager->getLoginResponseData().localIdentifier);
            } else if (cmd == QLatin1String("lastid")) {
                manager->requestLastID();
            } else if (cmd == QLatin1String("net")) {
                session.net = line.section(QLatin1Char(' '), 1, 1).toInt();
                manager->checkNetworkState();
                emitLine(QStringLiteral("net %1 connected=%2").arg(session.net).arg(manager->isConnected()));
            } else if (cmd == QLatin1String("quit")) {
                app.quit();
            }
        }
    });
    emitLine(QStringLiteral("ready"));
    return app.exec();
}
