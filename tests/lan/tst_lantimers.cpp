// Protocol timers of both LAN ends, measured with tolerant bounds.
#include <QElapsedTimer>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

#include "businessService/clientconnectionmanager.h"
#include "lansettings.h"
#include "lantesthelpers.h"
#include "rawwsclient.h"

namespace {
const QByteArray kSignIn = R"({"signal":0,"ack":0,"data":{"version":"1.1.0"}})";
const QByteArray kHeartbeat = R"({"signal":4,"ack":0})";
const QByteArray kConnectRequest = R"({"signal":3,"data":{"msg":0,"ack":0,"msgtype":0}})";
const QByteArray kHeartbeatOnWire = "{\n    \"ack\": 0,\n    \"signal\": 4\n}\n";
}

// Connects from the address and signs in; with `request`, asks for a connection right after,
// as the LAN client does.
void signIn(RawWsClient& client, quint16 port, const QString& from, bool request)
{
    QVERIFY(client.connectTo(port, from));
    client.sendFrame(kSignIn);
    QVERIFY(client.readFrame());
    if (request)
        client.sendFrame(kConnectRequest);
}

class TestLanTimers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void clientHeartbeatsAndFailsOnThirdMissedTick();
    void serverFailsAfterThreeSilentTicks();
    void silentSocketClosedAfterAMinute();
    void signedInWithoutRequestClosedAfterTenSeconds();

private:
    quint16 m_port = 0;
};

void TestLanTimers::init()
{
    m_port = freeLoopbackPort();
    setLanSettings(m_port, 0);
}

void TestLanTimers::clientHeartbeatsAndFailsOnThirdMissedTick()
{
    // A stand-in LAN server that answers the first three heartbeats and then falls silent.
    QWebSocketServer server(QString(), QWebSocketServer::NonSecureMode);
    QVERIFY(server.listen(QHostAddress::LocalHost, m_port));
    QList<qint64> heartbeatTimes;
    QElapsedTimer clock;
    QWebSocket* peer = nullptr;
    connect(&server, &QWebSocketServer::newConnection, this, [&] {
        peer = server.nextPendingConnection();
        peer->setParent(&server); // ours to free, with the server
        connect(peer, &QWebSocket::binaryMessageReceived, this, [&](const QByteArray& message) {
            if (message.contains("\"version\"")) {
                clock.start();
                peer->sendBinaryMessage(R"({"signal":0,"ack":1,"data":{"version":"1.1.0"}})");
                return;
            }
            QCOMPARE(message, kHeartbeatOnWire);
            heartbeatTimes.append(clock.elapsed());
            if (heartbeatTimes.size() <= 3)
                peer->sendBinaryMessage(R"({"signal":4,"ack":1})");
        });
    });

    RecordingObserver observer;
    ClientConnectionManager client;
    client.registerObserver(&observer);
    client.sendMessageToPeer(QStringLiteral("127.0.0.1"), QString::fromUtf8(kSignIn));
    QTRY_COMPARE(observer.count("onClientSignIn"), 1);

    QTRY_COMPARE_WITH_TIMEOUT(observer.count("onServerConnectionFailure"), 1, 30000);
    const qint64 failedAt = clock.elapsed();
    QCOMPARE(observer.last("onServerConnectionFailure").value, int(QAbstractSocket::UnknownSocketError));
    // One heartbeat at a time: the silent server saw exactly one unanswered heartbeat.
    QCOMPARE(heartbeatTimes.size(), 4);
    qint64 previous = 0;
    for (qint64 at : heartbeatTimes) {
        QVERIFY2(at - previous >= 2500 && at - previous <= 4500, qPrintable(QString::number(at - previous)));
        previous = at;
    }
    const qint64 silentFor = failedAt - heartbeatTimes.last();
    QVERIFY2(silentFor >= 8500 && silentFor <= 12500, qPrintable(QString::number(silentFor)));
}

void TestLanTimers::serverFailsAfterThreeSilentTicks()
{
    ObservedServer lan;
    RecordingObserver& observer = lan.observer;

    RawWsClient client;
    signIn(client, m_port, QStringLiteral("127.0.0.1"), true);

    // Heartbeats every 2 s keep the watch quiet...
    QElapsedTimer clock;
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(2000);
        client.sendFrame(kHeartbeat);
        QVERIFY(client.readFrame());
        clock.start();
    }
    QCOMPARE(observer.count("onServerConnectionFailure"), 0);

    // ...and their absence fails the connection on the third tick that saw none.
    QTRY_COMPARE_WITH_TIMEOUT(observer.count("onServerConnectionFailure"), 1, 20000);
    const qint64 silentFor = clock.elapsed();
    QVERIFY2(silentFor >= 8500 && silentFor <= 12500, qPrintable(QString::number(silentFor)));
    QCOMPARE(observer.last("onServerConnectionFailure").value, int(QAbstractSocket::UnknownSocketError));
}

void TestLanTimers::silentSocketClosedAfterAMinute()
{
    ObservedServer lan;
    RecordingObserver& observer = lan.observer;

    QElapsedTimer clock;
    clock.start();
    RawWsClient silent;
    QVERIFY(silent.connectTo(m_port));

    // A silent socket holds nothing: a partner meanwhile is admitted, and another one then
    // answered busy; the busy one is closed at its own minute.
    RawWsClient partner;
    signIn(partner, m_port, QStringLiteral("127.0.0.2"), true);
    QTRY_COMPARE(observer.count("onConnectionBegin"), 1);
    RawWsClient waiting;
    QVERIFY(waiting.connectTo(m_port, QStringLiteral("127.0.0.3")));
    QVERIFY(waiting.readFrame());

    QVERIFY(silent.waitForDisconnected(70000));
    const qint64 closedAt = clock.elapsed();
    QVERIFY2(closedAt >= 59000 && closedAt <= 66000, qPrintable(QString::number(closedAt)));
    QVERIFY(waiting.waitForDisconnected(5000));
    QVERIFY(partner.isConnected());
    QCOMPARE(observer.count("onConnectionEnded"), 0);
}

void TestLanTimers::signedInWithoutRequestClosedAfterTenSeconds()
{
    ObservedServer lan;
    RecordingObserver& observer = lan.observer;

    RawWsClient idle;
    signIn(idle, m_port, QStringLiteral("127.0.0.1"), false);
    QElapsedTimer clock;
    clock.start();
    // Signed in, it holds nothing: no connection has begun.
    QCOMPARE(observer.count("onConnectionBegin"), 0);
    // Heartbeats alone do not keep it: only a connection request does.
    QTest::qWait(4000);
    idle.sendFrame(kHeartbeat);
    QVERIFY(idle.readFrame());

    QVERIFY(idle.waitForDisconnected(15000));
    const qint64 closedAt = clock.elapsed();
    QVERIFY2(closedAt >= 9000 && closedAt <= 13000, qPrintable(QString::number(closedAt)));
    QCOMPARE(observer.count("onConnectionBegin"), 0);
    QCOMPARE(observer.count("onServerConnectionFailure"), 0);

    RawWsClient next;
    signIn(next, m_port, QStringLiteral("127.0.0.2"), true);
    QTRY_COMPARE(observer.count("onConnectionBegin"), 1);
    QCOMPARE(observer.last("onConnectionBegin").peer, QStringLiteral("127.0.0.2"));
}

QTEST_GUILESS_MAIN(TestLanTimers)
#include "tst_lantimers.moc"
