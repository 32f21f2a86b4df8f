#include <QTest>
#include <QThread>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

#include "businessService/clientconnectionmanager.h"
#include "lansettings.h"
#include "lantesthelpers.h"

namespace {
const QString kSignIn = QStringLiteral("{\n    \"ack\": 0,\n    \"data\": {\n        \"version\": \"1.1.0\"\n    },\n    \"signal\": 0\n}\n");

// A stand-in LAN server that records what arrives and sends what the test tells it to.
struct StandInServer {
    QWebSocketServer server{QString(), QWebSocketServer::NonSecureMode};
    QWebSocket* peer = nullptr;
    QList<QByteArray> binary;
    int textMessages = 0;
    QList<QAbstractSocket::SocketError> errors;

    bool listen(quint16 port)
    {
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            peer->setParent(&server); // ours to free, with the server
            QObject::connect(peer, &QWebSocket::binaryMessageReceived, [this](const QByteArray& m) { binary.append(m); });
            QObject::connect(peer, &QWebSocket::textMessageReceived, [this] { ++textMessages; });
            QObject::connect(peer, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error),
                             [this](QAbstractSocket::SocketError e) { errors.append(e); });
        });
        return server.listen(QHostAddress::LocalHost, port);
    }
};

// A client that has sent its sign-in to the stand-in server.
struct SignedInClient {
    StandInServer stand;
    RecordingObserver observer;
    ClientConnectionManager client;

    bool start(quint16 port)
    {
        if (!stand.listen(port))
            return false;
        client.registerObserver(&observer);
        client.sendMessageToPeer(QStringLiteral("127.0.0.1"), kSignIn);
        return QTest::qWaitFor([this] { return stand.binary.size() == 1; }, 5000);
    }
};
}

class TestLanClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void envelopesBothWays();
    void answersThatDoNotCount();
    void refusedConnectionIsAFailure();
    void answerBeforeTheCloseThatFollows();
    void withdrawalCrossingAnAnswer();
    void sendsWithoutObserverAndReconnectsAfterCloseExit();
    void clientAgainstServerManager();

private:
    quint16 m_port = 0;
};

void TestLanClient::init()
{
    m_port = freeLoopbackPort();
    setLanSettings(m_port, 0);
}

void TestLanClient::envelopesBothWays()
{
    SignedInClient fixture;
    QVERIFY(fixture.start(m_port));
    auto& [stand, observer, client] = fixture;
    QCOMPARE(stand.binary.first(), kSignIn.toUtf8());
    QCOMPARE(stand.textMessages, 0);
    QCOMPARE(client.getPeerId(), QStringLiteral("127.0.0.1"));

    stand.peer->sendBinaryMessage(R"({"signal":0,"ack":1,"data":{"version":"1.1.0"}})");
    QTRY_COMPARE(observer.count("onClientSignIn"), 1);
    QCOMPARE(observer.last("onClientSignIn").peer, QStringLiteral("127.0.0.1"));

    // Text frames are read as well; the observer gets the "data" object's indented text.
    stand.peer->sendTextMessage(R"({"signal":3,"data":{"msg":2,"sdp":"v=0"}})");
    QTRY_COMPARE(observer.count("onMessageFromPeer"), 1);
    QCOMPARE(observer.last("onMessageFromPeer").message, QByteArray("{\n    \"msg\": 2,\n    \"sdp\": \"v=0\"\n}\n"));

    stand.peer->sendBinaryMessage(R"({"data":"","signal":2})");
    QTRY_COMPARE(observer.count("onPeerBusy"), 1);

    stand.peer->sendBinaryMessage(R"({"signal":1,"ack":0,"data":{"activecancel":true,"msgtype":4}})");
    QTRY_COMPARE(observer.count("onSignedOut"), 1);
    QCOMPARE(observer.last("onSignedOut").envelope.value("data").toObject().value("msgtype").toInt(), 4);

    // Bad input changes nothing.
    const int calls = observer.calls.size();
    for (const QByteArray& bad : {QByteArray("nope"), QByteArray("[]"), QByteArray(R"({"signal":"3"})"),
                                  QByteArray(R"({"signal":7})")})
        stand.peer->sendBinaryMessage(bad);
    QTest::qWait(200);
    QCOMPARE(observer.calls.size(), calls);

    client.closeExit();
    QTRY_VERIFY(stand.peer->state() == QAbstractSocket::UnconnectedState);
    QCOMPARE(observer.count("onServerConnectionFailure"), 0);
}

void TestLanClient::answersThatDoNotCount()
{
    SignedInClient fixture;
    QVERIFY(fixture.start(m_port));
    auto& [stand, observer, client] = fixture;

    stand.peer->sendBinaryMessage(R"({"signal":0,"ack":0,"data":{}})");
    stand.peer->sendBinaryMessage(R"({"signal":0,"ack":"1","data":{}})");
    QTest::qWait(3500);
    // No sign-in, so no heartbeat either.
    QCOMPARE(observer.count("onClientSignIn"), 0);
    QCOMPARE(stand.binary.size(), 1);
}

void TestLanClient::refusedConnectionIsAFailure()
{
    RecordingObserver observer;
    ClientConnectionManager client;
    client.registerObserver(&observer);
    client.sendMessageToPeer(QStringLiteral("127.0.0.1"), kSignIn);
    QTRY_COMPARE(observer.count("onServerConnectionFailure"), 1);
    QCOMPARE(observer.last("onServerConnectionFailure").value, int(QAbstractSocket::ConnectionRefusedError));
}

// A partner that answers and drops the socket at once: the answer is handled before the close.
void TestLanClient::answerBeforeTheCloseThatFollows()
{
    SignedInClient fixture;
    QVERIFY(fixture.start(m_port));
    auto& [stand, observer, client] = fixture;
    stand.peer->sendBinaryMessage(R"({"signal":3,"data":{"msg":0,"ack":3}})");
    stand.peer->flush();
    stand.peer->abort();
    // A busy client: both reach its socket before it reads again.
    QThread::msleep(300);
    QTRY_COMPARE(observer.count("onServerConnectionFailure"), 1);
    QCOMPARE(observer.count("onMessageFromPeer"), 1);
    int answer = -1, failure = -1;
    for (int i = 0; i < observer.calls.size(); ++i) {
        if (observer.calls.at(i).name == QLatin1String("onMessageFromPeer"))
            answer = i;
        else if (observer.calls.at(i).name == QLatin1String("onServerConnectionFailure"))
            failure = i;
    }
    QVERIFY2(answer < failure, "the close was handled before the answer that came before it");
}

void TestLanClient::withdrawalCrossingAnAnswer()
{
    SignedInClient fixture;
    QVERIFY(fixture.start(m_port));
    auto& [stand, observer, client] = fixture;
    const QByteArray cancel = R"({"signal":1,"ack":0,"data":{"activecancel":false,"msgtype":4}})";
    client.sendMessageToPeer(QStringLiteral("127.0.0.1"), QString::fromUtf8(cancel));
    client.closeExit();
    QTRY_COMPARE(stand.binary.size(), 2);
    QCOMPARE(stand.binary.last(), cancel);
    // A far partner's answer, crossing the cancel, comes later; the partner then closes.
    QTest::qWait(300);
    QVERIFY2(stand.peer->state() == QAbstractSocket::ConnectedState,
             "the client ended the connection before its partner had answered and closed");
    stand.peer->sendBinaryMessage(R"({"signal":3,"data":{"msg":0,"ack":4}})");
    stand.peer->close();
    QTRY_VERIFY(stand.peer->state() == QAbstractSocket::UnconnectedState);
    QVERIFY2(stand.errors.isEmpty(), "the partner's answer met a reset");
    QTest::qWait(200);
    QCOMPARE(observer.count("onMessageFromPeer"), 0);
    QCOMPARE(observer.count("onServerConnectionFailure"), 0);
}

void TestLanClient::sendsWithoutObserverAndReconnectsAfterCloseExit()
{
    StandInServer stand;
    QVERIFY(stand.listen(m_port));
    ClientConnectionManager client;
    client.sendMessageToPeer(QStringLiteral("127.0.0.1"), kSignIn);
    QTRY_COMPARE(stand.binary.size(), 1);
    stand.peer->sendBinaryMessage(R"({"signal":3,"data":{}})");
    stand.peer->sendBinaryMessage(R"({"signal":0,"ack":1,"data":{}})");
    QTest::qWait(200);

    QWebSocket* first = stand.peer;
    client.closeExit();
    QTRY_VERIFY(first->state() == QAbstractSocket::UnconnectedState);
    client.sendMessageToPeer(QStringLiteral("127.0.0.1"), QStringLiteral(R"({"signal":3,"data":{"msg":0}})"));
    QTRY_COMPARE(stand.binary.size(), 2);
    QVERIFY(stand.peer != first);
    QCOMPARE(stand.binary.last(), QByteArray(R"({"signal":3,"data":{"msg":0}})"));
}

void TestLanClient::clientAgainstServerManager()
{
    ObservedServer lan;
    RecordingObserver& serverSide = lan.observer;
    ServerConnectionManager& server = lan.server;
    RecordingObserver clientSide;
    ClientConnectionManager client;
    client.registerObserver(&clientSide);

    client.sendMessageToPeer(QStringLiteral("127.0.0.1"), kSignIn);
    QTRY_COMPARE(clientSide.count("onClientSignIn"), 1);
    // The connection begins with the request, not the sign-in.
    QCOMPARE(serverSide.count("onConnectionBegin"), 0);

    client.sendMessageToPeer(QStringLiteral("127.0.0.1"), QStringLiteral(R"({"signal":3,"data":{"msg":0}})"));
    QTRY_COMPARE(serverSide.count("onMessageFromPeer"), 1);
    QCOMPARE(serverSide.count("onConnectionBegin"), 1);
    QCOMPARE(serverSide.last("onServerSignIn").peer, QStringLiteral("127.0.0.1"));
    server.sendMessageToPeer(QStringLiteral("127.0.0.1"), QStringLiteral(R"({"signal":3,"data":{"msg":1}})"));
    QTRY_COMPARE(clientSide.count("onMessageFromPeer"), 1);
    QCOMPARE(serverSide.last("onMessageFromPeer").message, QByteArray("{\n    \"msg\": 0\n}\n"));
    QCOMPARE(clientSide.last("onMessageFromPeer").message, QByteArray("{\n    \"msg\": 1\n}\n"));

    // The signed-in peer going away is a failure on the server side.
    client.stopHeartbeat();
    client.closeExit();
    QTRY_COMPARE(serverSide.count("onServerConnectionFailure"), 1);
    QCOMPARE(clientSide.count("onServerConnectionFailure"), 0);
}

QTEST_GUILESS_MAIN(TestLanClient)
#include "tst_lanclient.moc"
