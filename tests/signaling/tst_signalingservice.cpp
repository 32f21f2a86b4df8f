// The signaling connection against an in-process secure server that plays the service by script:
// sign-in on connect, timers, frame joining, bad input from the server, certificate trust.

#include "service/signalingservice.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace signaling;
using namespace testsupport;

namespace {

// The service's worker thread logs too.
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void recordLog(QtMsgType type, const QMessageLogContext& ctx, const QString& text)
{
    {
        QMutexLocker lock(&g_logMutex);
        g_log.append(text);
    }
    if (g_previous)
        g_previous(type, ctx, text);
}

bool logContains(const QString& part)
{
    QMutexLocker lock(&g_logMutex);
    for (const QString& line : g_log)
        if (line.contains(part))
            return true;
    return false;
}

QString token(const Received& r)
{
    return r.json.value(QStringLiteral("data")).toObject().value(QStringLiteral("access_token")).toString();
}

// The relayed connect request, with `wrap` put into its base64 after every 8 characters.
QString connectRequestFrame(const QString& from, const QString& peerMessage, const QString& wrap = {})
{
    QString encoded = QString::fromLatin1(peerMessage.toUtf8().toBase64());
    if (!wrap.isEmpty())
        for (qsizetype at = encoded.size() - encoded.size() % 8; at > 0; at -= 8)
            encoded.insert(at, wrap);
    QJsonObject d;
    d.insert(QStringLiteral("connect_data"), encoded);
    d.insert(QStringLiteral("local_identifier"), from);
    d.insert(QStringLiteral("remote_identifier"), QStringLiteral("1234567890"));
    return ScriptedServer::frame(7, d);
}

} // namespace

class TestSignalingService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void signInWaitsForConnection();
    void signInAskedAsTheSocketDropsGoesOnTheNextOne();
    void tokenRefresh_data();
    void tokenRefresh();
    void heartbeatEveryTenSeconds();
    void messageSplitOverFrames();
    void wrappedBase64Decodes_data();
    void wrappedBase64Decodes();
    void messageAboveTheLimitClosesTheConnection();
    void badInputFromServer_data();
    void badInputFromServer();
    void networkCheckSignsOutKeepsSocket();
    void closeSignsOutWhenAccountGone();
    void untrustedServerIsRefused();

private:
    // A service signed in to `server`.
    std::unique_ptr<SignalingService> signedIn(ScriptedServer& server);

    std::unique_ptr<TestPki> m_pki;
    FakeSession m_session;
};

void TestSignalingService::initTestCase()
{
    qRegisterMetaType<ErrorCode>();
    qRegisterMetaType<LoginResponseData>();
    qRegisterMetaType<ConnectData>();
    m_pki = std::make_unique<TestPki>();
    QVERIFY(m_pki->ok());
    qputenv("RA_SIGNALING_HOST", "127.0.0.1");
    qputenv("RA_SIGNALING_CA_FILE", m_pki->path(QStringLiteral("ca.pem")).toLocal8Bit());
    g_previous = qInstallMessageHandler(recordLog);
}

void TestSignalingService::init()
{
    QMutexLocker lock(&g_logMutex);
    g_log.clear();
    m_session.net = kGlobalConnect;
    m_session.signedIn = true;
}

std::unique_ptr<SignalingService> TestSignalingService::signedIn(ScriptedServer& server)
{
    qputenv("RA_SIGNALING_PORT", QByteArray::number(server.port()));
    auto svc = std::make_unique<SignalingService>(&m_session);
    svc->login(LoginData{QStringLiteral("1234567890"), QStringLiteral("111111"), {QStringLiteral("7"), QStringLiteral("x")}});
    if (!waitUntil([&] { return svc->isSignedIn(); }, 10000))
        return nullptr;
    return svc;
}

void TestSignalingService::signInWaitsForConnection()
{
    ScriptedServer server(m_pki->serverTls());
    qputenv("RA_SIGNALING_PORT", QByteArray::number(server.port()));
    SignalingService svc(&m_session);
    QSignalSpy finished(&svc, &SignalingService::loginFinished);
    QVERIFY(!svc.isConnected());
    // Two sign-ins while down: only the second waits, and it leaves once.
    svc.login(LoginData{QStringLiteral("1111111111"), {}, {QStringLiteral("7"), QStringLiteral("x")}});
    svc.connectToServer();
    svc.login(LoginData{QStringLiteral("2222222222"), {}, {QStringLiteral("7"), QStringLiteral("x")}});
    QVERIFY(!svc.isConnected());
    QVERIFY(waitUntil([&] { return finished.count() == 1; }, 10000));
    QTest::qWait(1500);
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(server.received().size(), 1);
    const Received& login = server.received().first();
    QCOMPARE(login.msgType(), 1);
    QVERIFY(login.text.contains(QLatin1String("\"local_identifier\":\"2222222222\"")));
    QVERIFY2(login.atMs - server.connectedAtMs() < 1000, "the waiting sign-in left late");
    QCOMPARE(finished.first().at(0).value<ErrorCode>(), ErrorCode::Success);
    QCOMPARE(finished.first().at(1).value<LoginResponseData>().localIdentifier, QStringLiteral("1234567890"));
    QVERIFY(svc.isSignedIn());
    QVERIFY(svc.heartbeatActive());
}

void TestSignalingService::signInAskedAsTheSocketDropsGoesOnTheNextOne()
{
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    server.dropClient();
    // Asked before this thread has heard of the loss, as a retry timer or account signal can.
    QElapsedTimer t;
    t.start();
    while (svc->isConnected() && t.elapsed() < 10000)
        QThread::msleep(5);
    QVERIFY(!svc->isConnected());
    svc->login(LoginData{QStringLiteral("1234567890"), QStringLiteral("111111"), {QStringLiteral("7"), QStringLiteral("x")}});
    QVERIFY2(waitUntil([&] { return server.receivedOfType(1).size() == 2; }, 10000),
             "no sign-in on the new connection");
    QVERIFY(waitUntil([&] { return svc->isSignedIn(); }, 5000));
    QTest::qWait(1500);
    QCOMPARE(server.connectionCount(), 2);
    QCOMPARE(server.receivedOfType(1).size(), 2);
    QVERIFY(svc->heartbeatActive());
}

void TestSignalingService::tokenRefresh_data()
{
    QTest::addColumn<int>("expireIn");
    QTest::addColumn<int>("expectedMs");
    QTest::newRow("lifetime 32 s: at 2 s") << 32 << 2000;
    QTest::newRow("lifetime 31 s: at 1 s") << 31 << 1000;
    QTest::newRow("lifetime 3 s: whole") << 3 << 3000;
    QTest::newRow("lifetime 0: at once") << 0 << 0;
}

void TestSignalingService::tokenRefresh()
{
    QFETCH(int, expireIn);
    QFETCH(int, expectedMs);
    ScriptedServer server(m_pki->serverTls());
    server.setLoginAnswer(loginAnswer(expireIn));
    server.setUpdateTokenExpireIn(31);
    auto svc = signedIn(server);
    QVERIFY(svc);
    QVERIFY(waitUntil([&] { return server.receivedOfType(3).size() >= 2; }, expectedMs + 8000));
    const qint64 answeredAt = server.receivedOfType(1).first().atMs;
    const auto refreshes = server.receivedOfType(3);
    const qint64 first = refreshes.at(0).atMs - answeredAt;
    QVERIFY2(first >= expectedMs - 150 && first <= expectedMs + 1500, qPrintable(QString::number(first)));
    QCOMPARE(token(refreshes.at(0)), QStringLiteral("token-login"));
    // The answer's lifetime (31 s) arms the next refresh 1 s later, with the new token.
    const qint64 second = refreshes.at(1).atMs - refreshes.at(0).atMs;
    QVERIFY2(second >= 850 && second <= 2500, qPrintable(QString::number(second)));
    QVERIFY(token(refreshes.at(1)).startsWith(QLatin1String("token-")));
    QVERIFY(token(refreshes.at(1)) != QLatin1String("token-login"));
}

void TestSignalingService::heartbeatEveryTenSeconds()
{
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    QCOMPARE(svc->tokenTimerInterval(), 3570 * 1000);
    QVERIFY(waitUntil([&] { return server.receivedOfType(10).size() >= 2; }, 25000));
    const qint64 answeredAt = server.receivedOfType(1).first().atMs;
    const auto beats = server.receivedOfType(10);
    const qint64 first = beats.at(0).atMs - answeredAt;
    const qint64 second = beats.at(1).atMs - beats.at(0).atMs;
    QVERIFY2(first >= 9800 && first <= 11500, qPrintable(QString::number(first)));
    QVERIFY2(second >= 9800 && second <= 11500, qPrintable(QString::number(second)));
    QCOMPARE(token(beats.at(0)), QStringLiteral("token-login"));
    // Replies: a heartbeat reply changes nothing, a logout reply stops both timers.
    server.sendRaw(ScriptedServer::frame(10, {}));
    QTest::qWait(300);
    QVERIFY(svc->heartbeatActive());
    server.sendRaw(ScriptedServer::frame(14, {}));
    QVERIFY(waitUntil([&] { return !svc->heartbeatActive() && !svc->tokenTimerActive(); }, 3000));
}

void TestSignalingService::messageSplitOverFrames()
{
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    QSignalSpy arrived(svc.get(), &SignalingService::connectionRequestArrived);
    const QString peer = QStringLiteral(R"({"data":{"msg":0,"name":"Jörg"},"signal":3})");
    const QString text = connectRequestFrame(QStringLiteral("5555555555"), peer);
    server.sendRaw(text, 16); // many frames of 16 bytes
    QVERIFY(waitUntil([&] { return arrived.count() == 1; }, 5000));
    QTest::qWait(300);
    QCOMPARE(arrived.count(), 1);
    const ConnectData got = arrived.first().first().value<ConnectData>();
    QCOMPARE(got.connectData, peer);
    QCOMPARE(got.localIdentifier, QStringLiteral("5555555555"));
    // A rejected message leaves nothing behind: the next one, split too, starts clean.
    server.sendRaw(QStringLiteral("not json at all"), 4);
    server.sendRaw(text, 7);
    QVERIFY(waitUntil([&] { return arrived.count() == 2; }, 5000));
    QCOMPARE(arrived.last().first().value<ConnectData>().connectData, peer);
}

void TestSignalingService::wrappedBase64Decodes_data()
{
    QTest::addColumn<QString>("wrap");
    QTest::newRow("line feeds") << QStringLiteral("\n");
    QTest::newRow("CR LF") << QStringLiteral("\r\n");
    QTest::newRow("spaces") << QStringLiteral(" ");
    QTest::newRow("tab and characters outside the alphabet") << QStringLiteral("\t*\u00e9");
}

void TestSignalingService::wrappedBase64Decodes()
{
    QFETCH(QString, wrap);
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    QSignalSpy arrived(svc.get(), &SignalingService::connectionRequestArrived);
    const QString peer = QStringLiteral(R"({"data":{"msg":0,"NickName":"Jörg Ünal, 東京"},"signal":3})");
    server.sendRaw(connectRequestFrame(QStringLiteral("5555555555"), peer, wrap));
    QVERIFY(waitUntil([&] { return arrived.count() == 1; }, 5000));
    QCOMPARE(arrived.first().first().value<ConnectData>().connectData, peer);
}

void TestSignalingService::messageAboveTheLimitClosesTheConnection()
{
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    QSignalSpy arrived(svc.get(), &SignalingService::connectionRequestArrived);
    QSignalSpy lost(svc.get(), &SignalingService::disconnectedFromServer);
    // Split into 1 MiB frames, the message passes the limit at its fifth frame.
    const QString peer = QStringLiteral(R"({"data":{"pad":"%1"},"signal":3})").arg(QString(5 * 1024 * 1024, QLatin1Char('p')));
    server.sendRaw(connectRequestFrame(QStringLiteral("5555555555"), peer), 1024 * 1024);
    QVERIFY(waitUntil([&] { return lost.count() > 0; }, 10000));
    QVERIFY(!svc->isConnected());
    QTest::qWait(300);
    QCOMPARE(arrived.count(), 0);
}

void TestSignalingService::badInputFromServer_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged");
    QTest::newRow("not json") << "}{ definitely not json" << "Unknown msg type";
    QTest::newRow("msg_type 99") << R"({"data":{},"msg_type":99,"version":"1.1.0"})" << "Invalid message type 99";
    QTest::newRow("kind only sent") << R"({"data":{},"msg_type":1})" << "Invalid msg type 0";
    QTest::newRow("reserved kind") << R"({"data":{},"msg_type":11})" << "Invalid msg type 10";
    QTest::newRow("data not an object") << R"({"data":"x","msg_type":7,"version":"1.1.0"})"
                                        << "Parse connect request data failed";
    QTest::newRow("login answer, data an array") << R"({"code":0,"data":[],"msg_type":2})"
                                                 << "Parse login response data failed";
    // Skipping what is not base64 leaves padding before data, or a lone character at the end.
    QTest::newRow("bad base64") << R"({"data":{"connect_data":"YQ=X%%","local_identifier":"1"},"msg_type":7})"
                                << "Parse connect request data failed";
    QTest::newRow("cut base64") << R"({"data":{"connect_data":"eyJ9e","local_identifier":"1"},"msg_type":7})"
                                << "Parse connect request data failed";
    QTest::newRow("huge frame, not json") << QString(3 * 1024 * 1024, QLatin1Char('x')) << "Unknown msg type";
    QTest::newRow("huge frame, bad base64")
        << QStringLiteral(R"({"data":{"connect_data":"%1=A"},"msg_type":7})").arg(QString(3 * 1024 * 1024, QLatin1Char('A')))
        << "Parse connect request data failed";
}

void TestSignalingService::badInputFromServer()
{
    QFETCH(QString, text);
    QFETCH(QString, logged);
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    QSignalSpy arrived(svc.get(), &SignalingService::connectionRequestArrived);
    QSignalSpy lost(svc.get(), &SignalingService::disconnectedFromServer);
    QSignalSpy login(svc.get(), &SignalingService::loginFinished);
    server.sendRaw(text);
    const QString good = connectRequestFrame(QStringLiteral("5555555555"), QStringLiteral(R"({"data":{},"signal":3})"));
    server.sendRaw(good);
    QVERIFY(waitUntil([&] { return arrived.count() == 1; }, 15000));
    QVERIFY2(logContains(logged), qPrintable(logged));
    QVERIFY(svc->isConnected());
    QVERIFY(svc->isSignedIn());
    QVERIFY(svc->heartbeatActive());
    QCOMPARE(lost.count(), 0);
    QCOMPARE(login.count(), 0);
    QVERIFY(svc->requestConnection(ConnectData{}));
    QVERIFY(waitUntil([&] { return server.receivedOfType(7).size() == 1; }, 3000));
    QCOMPARE(token(server.receivedOfType(7).first()), QStringLiteral("token-login"));
}

void TestSignalingService::networkCheckSignsOutKeepsSocket()
{
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    QSignalSpy lost(svc.get(), &SignalingService::disconnectedFromServer);
    svc->checkNetworkState();
    QVERIFY(svc->isSignedIn());
    m_session.net = 1;
    svc->checkNetworkState();
    QCOMPARE(lost.count(), 1);
    QVERIFY(!svc->isSignedIn());
    QVERIFY(!svc->heartbeatActive());
    QTest::qWait(300);
    QVERIFY(svc->isConnected());
    // Requests other than the sign-in are refused while down; the look-up is sent regardless.
    QVERIFY(svc->requestLastID());
}

void TestSignalingService::closeSignsOutWhenAccountGone()
{
    ScriptedServer server(m_pki->serverTls());
    auto svc = signedIn(server);
    QVERIFY(svc);
    QVERIFY(svc->closeConnection(DisconnectData{}));
    QVERIFY(waitUntil([&] { return server.receivedOfType(9).size() == 1; }, 3000));
    QVERIFY(svc->isSignedIn());
    m_session.signedIn = false;
    QSignalSpy loggedOut(svc.get(), &SignalingService::logoutFinished);
    QVERIFY(svc->closeConnection(DisconnectData{}));
    QVERIFY(waitUntil([&] { return server.receivedOfType(14).size() == 1; }, 3000));
    QCOMPARE(server.receivedOfType(9).size(), 2);
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!svc->isSignedIn());
}

void TestSignalingService::untrustedServerIsRefused()
{
    ScriptedServer server(m_pki->serverTls(QStringLiteral("other-server")));
    qputenv("RA_SIGNALING_PORT", QByteArray::number(server.port()));
    SignalingService svc(&m_session);
    QSignalSpy lost(&svc, &SignalingService::disconnectedFromServer);
    svc.login(LoginData{QStringLiteral("1234567890"), {}, {QStringLiteral("7"), QStringLiteral("x")}});
    QVERIFY(waitUntil([&] { return lost.count() >= 1; }, 10000));
    QTest::qWait(500);
    QVERIFY(!svc.isConnected());
    QVERIFY(server.received().isEmpty());
    QVERIFY(logContains(QStringLiteral("Signaling server certificate rejected")));
    QVERIFY(logContains(QStringLiteral("Websocket error")));
}

QTEST_GUILESS_MAIN(TestSignalingService)
#include "tst_signalingservice.moc"
