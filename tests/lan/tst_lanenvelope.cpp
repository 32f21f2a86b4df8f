#include <QTest>

#include "businessService/lanenvelope.h"

class TestLanEnvelope : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
    void ack_data();
    void ack();
    void writers();
    void addressText_data();
    void addressText();
};

void TestLanEnvelope::read_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("signal");  // -1: dropped
    QTest::addColumn<bool>("logged");

    QTest::newRow("empty message") << QByteArray() << -1 << false;
    QTest::newRow("not JSON") << QByteArray("hello") << -1 << true;
    QTest::newRow("JSON array") << QByteArray("[1, 2]") << -1 << true;
    QTest::newRow("empty object") << QByteArray("{}") << -1 << true;
    QTest::newRow("signal as text") << QByteArray(R"({"signal": "3", "data": {}})") << -1 << true;
    QTest::newRow("signal not whole") << QByteArray(R"({"signal": 1.5})") << -1 << true;
    QTest::newRow("signal 7 ignored") << QByteArray(R"({"signal": 7})") << -1 << false;
    QTest::newRow("signal -1 ignored") << QByteArray(R"({"signal": -1})") << -1 << false;
    QTest::newRow("payload data as text") << QByteArray(R"({"signal": 3, "data": "x"})") << -1 << true;
    QTest::newRow("no signal is a sign-in") << QByteArray(R"({"data": {"version": "1.1.0"}})") << 0 << false;
    QTest::newRow("payload without data") << QByteArray(R"({"signal": 3})") << 3 << false;
    QTest::newRow("compact busy") << QByteArray(R"({"data":"","signal":2})") << 2 << false;
    QTest::newRow("signal as 4.0") << QByteArray(R"({"signal": 4.0, "ack": 1})") << 4 << false;
    QTest::newRow("read up to a zero byte") << QByteArray("{\"signal\": 4, \"ack\": 1}\0garbage", 31) << 4 << false;
}

void TestLanEnvelope::read()
{
    QFETCH(QByteArray, message);
    QFETCH(int, signal);
    QFETCH(bool, logged);
    QString error;
    const auto envelope = LanEnvelope::read(message, &error);
    QCOMPARE(envelope ? int(envelope->signal) : -1, signal);
    QCOMPARE(!error.isEmpty(), logged);
}

void TestLanEnvelope::ack_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("answer");
    QTest::newRow("1") << QByteArray(R"({"signal": 4, "ack": 1})") << true;
    QTest::newRow("1.0") << QByteArray(R"({"signal": 4, "ack": 1.0})") << true;
    QTest::newRow("text 1") << QByteArray(R"({"signal": 4, "ack": "1"})") << false;
    QTest::newRow("0") << QByteArray(R"({"signal": 4, "ack": 0})") << false;
    QTest::newRow("missing") << QByteArray(R"({"signal": 4})") << false;
}

void TestLanEnvelope::ack()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, answer);
    QString error;
    const auto envelope = LanEnvelope::read(message, &error);
    QVERIFY(envelope);
    QCOMPARE(LanEnvelope::isAnswer(envelope->object), answer);
}

void TestLanEnvelope::writers()
{
    QCOMPARE(LanEnvelope::busy(), QByteArray("{\n    \"data\": \"\",\n    \"signal\": 2\n}\n"));
    QCOMPARE(LanEnvelope::heartbeat(), QByteArray("{\n    \"ack\": 0,\n    \"signal\": 4\n}\n"));

    QString error;
    const auto signIn = LanEnvelope::read(R"({"signal":0,"ack":0,"data":{"version":"1.1.0"},"extra":[1]})", &error);
    QVERIFY(signIn);
    QCOMPARE(LanEnvelope::answer(signIn->object),
             QByteArray("{\n    \"ack\": 1,\n    \"data\": {\n        \"version\": \"1.1.0\"\n    },\n"
                        "    \"extra\": [\n        1\n    ],\n    \"signal\": 0\n}\n"));

    const auto payload = LanEnvelope::read(R"({"signal":3,"data":{"msg":2,"sdp":"v=0"}})", &error);
    QVERIFY(payload);
    QCOMPARE(LanEnvelope::payloadData(payload->object),
             QByteArray("{\n    \"msg\": 2,\n    \"sdp\": \"v=0\"\n}\n"));
    const auto empty = LanEnvelope::read(R"({"signal":3})", &error);
    QVERIFY(empty);
    QCOMPARE(LanEnvelope::payloadData(empty->object), QByteArray("{\n}\n"));
}

void TestLanEnvelope::addressText_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("text");
    QTest::newRow("IPv4") << "192.168.1.20" << "192.168.1.20";
    QTest::newRow("IPv4-mapped IPv6") << "::ffff:1.2.3.4" << "1.2.3.4";
    QTest::newRow("IPv6 stays") << "fe80::1" << "fe80::1";
}

void TestLanEnvelope::addressText()
{
    QFETCH(QString, address);
    QFETCH(QString, text);
    QCOMPARE(LanEnvelope::addressText(QHostAddress(address)), text);
}

QTEST_GUILESS_MAIN(TestLanEnvelope)
#include "tst_lanenvelope.moc"
