#include <QJsonDocument>
#include <QTest>
#include <QWebSocket>
#include <memory>
#include <vector>

#include "dbusConnect/dbusconnectinfo.h"
#include "lansettings.h"
#include "lantesthelpers.h"
#include "rawwsclient.h"

namespace {
const QByteArray kSignIn = R"({"signal":0,"ack":0,"data":{"version":"1.1.0"}})";
const QByteArray kSignInAnswer = "{\n    \"ack\": 1,\n    \"data\": {\n        \"version\": \"1.1.0\"\n    },\n    \"signal\": 0\n}\n";
const QByteArray kHeartbeat = R"({"signal":4,"ack":0})";
const QByteArray kHeartbeatAnswer = "{\n    \"ack\": 1,\n    \"signal\": 4\n}\n";
const QByteArray kBusy = "{\n    \"data\": \"\",\n    \"signal\": 2\n}\n";
const QByteArray kRequest = R"({"signal":3,"ack":0,"data":{"msg":0,"ack":0,"msgtype":0,"mode":1}})";
}

class TestLanServer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void exactFramesOfASession();
    void secondPartnerGetsBusy();
    void samePeerAddressAdmittedAgainWhenFree();
    void admittedThenBrokenReturnsToFree();
    void remoteConnectionsSwitchListening();
    void restartSignalRetriesATakenPort();
    void floodLeavesNothingBehind();
    void onlyASignInAdmits_data();
    void onlyASignInAdmits();
    void badInputLeavesSessionWorking_data();
    void badInputLeavesSessionWorking();
    void signedInSocketsKeepNobodyOut();
    void refusedRequestIsAnsweredAndClosed_data();
    void refusedRequestIsAnsweredAndClosed();
    void unadmittedSocketsAreCapped();
    void turnedAwayRequestIsChecked();

private:
    void startServer();
    // Connects from the address, waits until the server has seen it, and signs it in.
    void signIn(RawWsClient& client, const QString& from = QStringLiteral("127.0.0.1"));
    // Signs in and asks for a connection: the socket is the partner afterwards.
    void admit(RawWsClient& client, const QString& from = QStringLiteral("127.0.0.1"));

    quint16 m_port = 0;
    std::unique_ptr<ObservedServer> m_lan;
    RecordingObserver* m_observer = nullptr;
    ServerConnectionManager* m_server = nullptr;
};

void TestLanServer::init()
{
    m_lan.reset();
    m_port = freeLoopbackPort();
    setLanSettings(m_port, 0);
}

void TestLanServer::startServer()
{
    m_lan = std::make_unique<ObservedServer>();
    m_observer = &m_lan->observer;
    m_server = &m_lan->server;
    QVERIFY(m_server->isListening());
}

void TestLanServer::signIn(RawWsClient& client, const QString& from)
{
    QVERIFY(client.connectTo(m_port, from));
    client.sendFrame(kSignIn, RawWsClient::Text);
    const auto answer = client.readFrame();
    QVERIFY(answer);
    QCOMPARE(answer->payload, kSignInAnswer);
}

void TestLanServer::admit(RawWsClient& client, const QString& from)
{
    const int signIns = m_observer->count("onServerSignIn");
    const int messages = m_observer->count("onMessageFromPeer");
    signIn(client, from);
    if (QTest::currentTestFailed())
        return;
    client.sendFrame(kRequest);
    QTRY_COMPARE(m_observer->count("onMessageFromPeer"), messages + 1);
    QCOMPARE(m_observer->count("onServerSignIn"), signIns + 1);
    QCOMPARE(m_observer->last("onServerSignIn").peer, from);
    QCOMPARE(m_server->getPeerId(), from);
}

void TestLanServer::exactFramesOfASession()
{
    startServer();
    RawWsClient client;
    QVERIFY(client.connectTo(m_port));
    // A connection alone admits nobody.
    QTest::qWait(200);
    QCOMPARE(m_observer->count("onConnectionBegin"), 0);

    client.sendFrame(kSignIn, RawWsClient::Text);
    auto frame = client.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->opcode, quint8(RawWsClient::Binary));
    QVERIFY(frame->fin);
    QCOMPARE(frame->payload, kSignInAnswer);
    // A sign-in alone admits nobody either; its heartbeats are answered.
    client.sendFrame(kHeartbeat);
    frame = client.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, kHeartbeatAnswer);
    QCOMPARE(m_observer->count("onConnectionBegin"), 0);
    QCOMPARE(m_observer->count("onServerSignIn"), 0);

    client.sendFrame(kRequest);
    QTRY_COMPARE(m_observer->count("onMessageFromPeer"), 1);
    QCOMPARE(m_observer->count("onConnectionBegin"), 1);
    QCOMPARE(m_observer->last("onConnectionBegin").peer, QStringLiteral("127.0.0.1"));
    QCOMPARE(m_observer->last("onConnectionBegin").value, int(ConnectMode::LocalServer));
    QCOMPARE(m_observer->last("onServerSignIn").peer, QStringLiteral("127.0.0.1"));
    QCOMPARE(m_server->getPeerId(), QStringLiteral("127.0.0.1"));

    client.sendFrame(R"({"signal":3,"data":{"msg":2,"type":"offer"}})");
    QTRY_COMPARE(m_observer->count("onMessageFromPeer"), 2);
    QCOMPARE(m_observer->last("onMessageFromPeer").message,
             QByteArray("{\n    \"msg\": 2,\n    \"type\": \"offer\"\n}\n"));

    const QString outgoing = QStringLiteral("{\n    \"data\": {\n        \"msg\": 2\n    },\n    \"signal\": 3\n}\n");
    m_server->sendMessageToPeer(QStringLiteral("127.0.0.1"), outgoing);
    frame = client.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->opcode, quint8(RawWsClient::Binary));
    QCOMPARE(frame->payload, outgoing.toUtf8());

    client.sendFrame(R"({"signal":1,"ack":0,"data":{"activecancel":true,"msgtype":4}})");
    frame = client.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, QByteArray("{\n    \"ack\": 1,\n    \"data\": {\n        \"activecancel\": true,\n"
                                        "        \"msgtype\": 4\n    },\n    \"signal\": 1\n}\n"));
    QCOMPARE(m_observer->count("onSignedOut"), 1);
    QCOMPARE(m_observer->last("onSignedOut").envelope.value("ack").toInt(), 0);
}

void TestLanServer::secondPartnerGetsBusy()
{
    startServer();
    RawWsClient first;
    admit(first);

    for (const QString& from : {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1")}) {
        RawWsClient second;
        QVERIFY(second.connectTo(m_port, from));
        const auto frame = second.readFrame();
        QVERIFY(frame);
        QCOMPARE(frame->payload, kBusy);
        QCOMPARE(m_observer->count("onConnectionBegin"), 1);
        // The busy socket's sign-in is not heard, from another address or the partner's own:
        // it only closes that socket.
        second.sendFrame(kSignIn);
        // Nothing but the close handshake comes back.
        const auto closing = second.readFrame(500);
        QVERIFY(!closing || closing->opcode == RawWsClient::Close);
        QVERIFY(second.waitForDisconnected(5000));
        QCOMPARE(m_observer->count("onServerSignIn"), 1);
    }

    // The first partner's session is untouched.
    first.sendFrame(kHeartbeat);
    const auto frame = first.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, kHeartbeatAnswer);
}

void TestLanServer::samePeerAddressAdmittedAgainWhenFree()
{
    startServer();
    RawWsClient first;
    admit(first);
    m_server->setBusy(false);
    m_server->clearData(false);

    RawWsClient again;
    admit(again);
    QCOMPARE(m_observer->count("onConnectionBegin"), 2);
    // The new socket replaced the table entry: messages for the address go to it.
    m_server->sendMessageToPeer(QStringLiteral("127.0.0.1"), QStringLiteral(R"({"signal":3,"data":{}})"));
    const auto frame = again.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, QByteArray(R"({"signal":3,"data":{}})"));
    const auto closing = first.readFrame(300);
    QVERIFY(!closing || closing->opcode == RawWsClient::Close);
}

void TestLanServer::admittedThenBrokenReturnsToFree()
{
    startServer();
    {
        // A socket that leaves before it signed in was never the partner.
        RawWsClient client;
        QVERIFY(client.connectTo(m_port));
        client.abort();
    }
    RawWsClient next;
    admit(next, QStringLiteral("127.0.0.2"));
    QCOMPARE(m_observer->count("onConnectionBegin"), 1);
    QCOMPARE(m_observer->last("onConnectionBegin").peer, QStringLiteral("127.0.0.2"));

    // A partner that signed in and then broke is a failure of the session.
    next.abort();
    QTRY_COMPARE(m_observer->count("onServerConnectionFailure"), 1);
    QCOMPARE(m_observer->count("onConnectionEnded"), 0);
}

void TestLanServer::remoteConnectionsSwitchListening()
{
    setLanSettings(m_port, 1);
    m_lan = std::make_unique<ObservedServer>();
    m_server = &m_lan->server;
    QVERIFY(!m_server->isListening());
    QVERIFY(!systemListensOn(m_port));
    Q_EMIT DbusConnectInfo::instance().signalNoticeToinitServerSocket();
    QVERIFY(!systemListensOn(m_port));

    setLanSettings(m_port, 0);
    QVERIFY(m_server->startServer());
    QVERIFY(systemListensOn(m_port));

    // Stopping and starting again takes the same port at once.
    RawWsClient client;
    QVERIFY(client.connectTo(m_port));
    m_server->stopServer();
    QVERIFY(!systemListensOn(m_port));
    QVERIFY(m_server->startServer());
    QVERIFY(systemListensOn(m_port));
}

void TestLanServer::restartSignalRetriesATakenPort()
{
    auto blocker = std::make_unique<QTcpServer>();
    QVERIFY(blocker->listen(QHostAddress::LocalHost, m_port));
    m_lan = std::make_unique<ObservedServer>();
    QVERIFY(!m_lan->server.isListening());

    blocker.reset();
    Q_EMIT DbusConnectInfo::instance().signalNoticeToinitServerSocket();
    QVERIFY(m_lan->server.isListening());
    QVERIFY(systemListensOn(m_port));
}

void TestLanServer::floodLeavesNothingBehind()
{
    startServer();
    auto cycle = [this] {
        RawWsClient client;
        QVERIFY(client.connectTo(m_port));
        client.abort();
    };
    // The first cycle lets Qt open what it keeps open for good.
    cycle();
    QTest::qWait(300);
    const int descriptors = openDescriptorCount();

    for (int i = 0; i < 200; ++i) {
        cycle();
        if (QTest::currentTestFailed())
            return;
    }
    // Every socket closed on the server side too, and none was admitted.
    QTRY_COMPARE_WITH_TIMEOUT(openDescriptorCount(), descriptors, 10000);
    QCOMPARE(m_observer->count("onConnectionBegin"), 0);

    RawWsClient last;
    signIn(last);
}

void TestLanServer::onlyASignInAdmits_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("fin");
    // What a socket sends before any sign-in: nothing at all, or something that is not one.
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("not JSON") << QByteArray("\x01 not json") << true;
    QTest::newRow("heartbeat") << kHeartbeat << true;
    QTest::newRow("payload") << QByteArray(R"({"signal":3,"data":{"msg":0,"ack":0}})") << true;
    QTest::newRow("unfinished frame") << kSignIn << false;
}

void TestLanServer::onlyASignInAdmits()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, fin);
    startServer();
    RawWsClient hostile;
    QVERIFY(hostile.connectTo(m_port, QStringLiteral("127.0.0.2")));
    if (!first.isEmpty())
        hostile.sendFrame(first, RawWsClient::Binary, fin);
    // A complete message that is not a sign-in closes the socket at once.
    if (!first.isEmpty() && fin)
        QVERIFY(hostile.waitForDisconnected(5000));
    QCOMPARE(m_observer->count("onConnectionBegin"), 0);
    QCOMPARE(m_observer->count("onMessageFromPeer"), 0);

    // The computer is still free: a real partner is admitted and answered.
    RawWsClient partner;
    admit(partner);
    QCOMPARE(m_observer->count("onConnectionBegin"), 1);
    QCOMPARE(m_observer->last("onConnectionBegin").peer, QStringLiteral("127.0.0.1"));
    partner.sendFrame(kHeartbeat);
    const auto frame = partner.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, kHeartbeatAnswer);
}

void TestLanServer::badInputLeavesSessionWorking_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("fromSecondSocket");
    QTest::newRow("not JSON") << QByteArray("not json at all") << false;
    QTest::newRow("JSON array") << QByteArray(R"([{"signal":3}])") << false;
    QTest::newRow("signal as text") << QByteArray(R"({"signal":"3","data":{"msg":2}})") << false;
    QTest::newRow("payload data as text") << QByteArray(R"({"signal":3,"data":"x"})") << false;
    QTest::newRow("huge frame") << QByteArray(5 * 1024 * 1024, '{') << true;
}

void TestLanServer::badInputLeavesSessionWorking()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, fromSecondSocket);
    startServer();
    RawWsClient partner;
    admit(partner);
    const int calls = m_observer->calls.size();

    RawWsClient other;
    if (fromSecondSocket) {
        QVERIFY(other.connectTo(m_port, QStringLiteral("127.0.0.2")));
        QVERIFY(other.readFrame());  // busy
        other.sendFrame(message);
        QVERIFY(other.waitForDisconnected(10000));
    } else {
        partner.sendFrame(message);
    }

    partner.sendFrame(kHeartbeat);
    const auto frame = partner.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, kHeartbeatAnswer);
    QCOMPARE(m_observer->calls.size(), calls);
    QVERIFY(m_server->isListening());
    RawWsClient late;
    QVERIFY(late.connectTo(m_port, QStringLiteral("127.0.0.3")));
    QVERIFY(late.readFrame());
}

void TestLanServer::signedInSocketsKeepNobodyOut()
{
    startServer();
    // Signed in and silent, or signing in again and again: none of it holds the computer.
    RawWsClient silent;
    signIn(silent, QStringLiteral("127.0.0.2"));
    std::vector<std::unique_ptr<RawWsClient>> loop;
    for (int i = 0; i < 6; ++i) {
        loop.push_back(std::make_unique<RawWsClient>());
        signIn(*loop.back(), QStringLiteral("127.0.0.3"));
    }
    RawWsClient partner;
    admit(partner);
    QCOMPARE(m_observer->count("onConnectionBegin"), 1);
    // Now the partner holds it: a request from a signed-in socket is answered busy.
    silent.sendFrame(kRequest);
    const auto frame = silent.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, kBusy);
    QCOMPARE(m_observer->count("onConnectionBegin"), 1);
    QCOMPARE(m_server->getPeerId(), QStringLiteral("127.0.0.1"));
}

void TestLanServer::refusedRequestIsAnsweredAndClosed_data()
{
    QTest::addColumn<int>("ack");
    QTest::addColumn<int>("state");
    QTest::newRow("declined") << 3 << 3;
    QTest::newRow("not answered") << 3 << 1;
    QTest::newRow("refused before asking") << 5 << 1;
}

void TestLanServer::refusedRequestIsAnsweredAndClosed()
{
    QFETCH(int, ack);
    QFETCH(int, state);
    startServer();
    RawWsClient held;
    admit(held, QStringLiteral("127.0.0.2"));
    const QString answer = QString::fromUtf8(QJsonDocument(QJsonObject{
        {"signal", 3}, {"data", QJsonObject{{"msg", 0}, {"ack", ack}, {"state", state}, {"msgtype", 1}}}})
                                                 .toJson());
    m_server->sendMessageToPeer(QStringLiteral("127.0.0.2"), answer);
    // The answer arrives, then the server closes the socket although its client holds it open.
    const auto frame = held.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, answer.toUtf8());
    QVERIFY(held.waitForDisconnected(5000));
    QTRY_COMPARE(m_observer->count("onServerConnectionFailure"), 1);
    QVERIFY(m_server->getPeerId().isEmpty());

    RawWsClient partner;
    admit(partner);
    QCOMPARE(m_observer->count("onConnectionBegin"), 2);
}

void TestLanServer::unadmittedSocketsAreCapped()
{
    startServer();
    // Per address: the fifth socket from one address closes that address's oldest.
    std::vector<std::unique_ptr<RawWsClient>> same;
    for (int i = 0; i < 6; ++i) {
        same.push_back(std::make_unique<RawWsClient>());
        QVERIFY(same.back()->connectTo(m_port, QStringLiteral("127.0.0.2")));
        QTest::qWait(50);
    }
    QVERIFY(same[0]->waitForDisconnected(5000));
    QVERIFY(same[1]->waitForDisconnected(5000));
    for (int i = 2; i < 6; ++i)
        QVERIFY(same[i]->isConnected());

    // In all: from many addresses, the oldest go first and the newest stay.
    std::vector<std::unique_ptr<RawWsClient>> many;
    for (int i = 0; i < 40; ++i) {
        many.push_back(std::make_unique<RawWsClient>());
        QVERIFY(many.back()->connectTo(m_port, QStringLiteral("127.0.1.%1").arg(i + 1)));
        QTest::qWait(20);
    }
    QVERIFY(same[2]->waitForDisconnected(5000));
    QTRY_VERIFY(!many[3]->isConnected());
    QVERIFY(many.back()->isConnected());
    int open = 0;
    for (const auto& client : many)
        open += client->isConnected();
    for (const auto& client : same)
        open += client->isConnected();
    QVERIFY2(open <= 32, qPrintable(QString::number(open)));

    // A partner still gets in.
    RawWsClient partner;
    admit(partner);
}

// A request the server answers busy itself still reaches the engine, which uses up a proof of a
// broken session it carries; the busy answer brings the next nonce.
void TestLanServer::turnedAwayRequestIsChecked()
{
    startServer();
    RawWsClient early;
    signIn(early, QStringLiteral("127.0.0.2"));
    RawWsClient partner;
    admit(partner);
    m_observer->nextNonce = QByteArray(64, 'a');
    early.sendFrame(R"({"signal":3,"ack":0,"data":{"msg":0,"ack":0,"reconnect":true,"sessionNonce":"n","sessionProof":"p"}})");
    const auto frame = early.readFrame();
    QVERIFY(frame);
    QCOMPARE(frame->payload, QByteArray("{\n    \"data\": \"\",\n    \"sessionNonce\": \"" + QByteArray(64, 'a')
                                        + "\",\n    \"signal\": 2\n}\n"));
    QCOMPARE(m_observer->count("onRequestTurnedAway"), 1);
    const RecordingObserver::Call call = m_observer->last("onRequestTurnedAway");
    QCOMPARE(call.peer, QStringLiteral("127.0.0.2"));
    QCOMPARE(call.envelope.value("sessionProof").toString(), QStringLiteral("p"));
    QCOMPARE(m_server->getPeerId(), QStringLiteral("127.0.0.1"));
}

QTEST_GUILESS_MAIN(TestLanServer)
#include "tst_lanserver.moc"
