// Builders and parsers of signaling messages: exact frames, received-value conversions, and the
// refusal of unusable input.

#include "common/installationsettings.h"
#include "service/signalingservicehelper.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace signaling;
using H = SignalingServiceHelper;

namespace {

QString b64(const QString& s)
{
    return QString::fromLatin1(s.toUtf8().toBase64());
}

QString env(int type, const QString& dataJson, const QString& extra = QStringLiteral("\"code\":0,"))
{
    return QStringLiteral("{%1\"data\":%2,\"msg\":\"m\",\"msg_type\":%3,\"version\":\"1.1.0\"}")
        .arg(extra, dataJson)
        .arg(type);
}

QByteArray opensslDecrypt(const QByteArray& cipher)
{
    const QByteArray hex = InstallationSettings::encryptionKey().toHex();
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("enc"), QStringLiteral("-d"), QStringLiteral("-aes-128-cfb"),
                                        QStringLiteral("-K"), QString::fromLatin1(hex), QStringLiteral("-iv"),
                                        QString::fromLatin1(hex)});
    p.waitForStarted();
    p.write(cipher);
    p.closeWriteChannel();
    p.waitForFinished();
    return p.readAllStandardOutput();
}

} // namespace

class TestSignalingHelper : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loginFrameAndUdata_data();
    void loginFrameAndUdata();
    void requestFrames_data();
    void requestFrames();
    void detectMessageType_data();
    void detectMessageType();
    void summary_data();
    void summary();
    void loginResponse();
    void iceUrls_data();
    void iceUrls();
    void relayRoundTrip();
    void confirmState_data();
    void confirmState();
    void closeRequestReceived();
    void unusableInput_data();
    void unusableInput();
    void lenientScalars();
};

void TestSignalingHelper::loginFrameAndUdata_data()
{
    QTest::addColumn<QString>("uid");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("digits") << "1001" << "alice" << QByteArray(R"({"uid":1001,"username":"alice"})");
    QTest::newRow("negative") << "-5" << "bob" << QByteArray(R"({"uid":-5,"username":"bob"})");
    QTest::newRow("letters") << "12a" << "c" << QByteArray(R"({"uid":0,"username":"c"})");
    QTest::newRow("empty") << "" << "d" << QByteArray(R"({"uid":0,"username":"d"})");
    QTest::newRow("beyond int32") << "2147483648" << "e" << QByteArray(R"({"uid":0,"username":"e"})");
    QTest::newRow("int32 max") << "2147483647" << "Zoë \"q\"" << QByteArray(R"({"uid":2147483647,"username":"Zoë \"q\""})");
}

void TestSignalingHelper::loginFrameAndUdata()
{
    QFETCH(QString, uid);
    QFETCH(QString, username);
    QFETCH(QByteArray, plain);
    QVERIFY2(InstallationSettings::encryptionKey().size() == 16, "installation settings give no key");
    LoginData d{QStringLiteral("1234567890"), QStringLiteral("111111"), {uid, username}};
    const QString frame = H::buildLoginRequest(d);
    const QString udata = H::buildUdata(d.info);
    QVERIFY(!udata.isEmpty());
    QCOMPARE(frame, QStringLiteral(R"({"data":{"local_identifier":"1234567890","local_verification_code":"111111","udata":")")
                        + udata + QStringLiteral(R"("},"msg_type":1,"version":"1.1.0"})"));
    const QByteArray cipher = QByteArray::fromBase64(udata.toLatin1());
    QCOMPARE(cipher.size(), plain.size());
    QCOMPARE(opensslDecrypt(cipher), plain);
}

void TestSignalingHelper::requestFrames_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("golden");
    const QString peer = QStringLiteral("{\"msg\":0,\"name\":\"Jörg ✓\"}");
    QTest::newRow("heartbeat") << H::buildHeartBeatRequest(QStringLiteral("t"))
                               << R"({"data":{"access_token":"t"},"msg_type":10,"version":"1.1.0"})";
    QTest::newRow("login, empty codes") << H::buildLoginRequest(LoginData{}).section(QStringLiteral("\"udata\""), 0, 0)
                                        << R"({"data":{"local_identifier":"","local_verification_code":"",)";
    QTest::newRow("update token") << H::buildUpdateTokenRequest({QStringLiteral("t")})
                                  << R"({"data":{"access_token":"t"},"msg_type":3,"version":"1.1.0"})";
    QTest::newRow("logout") << H::buildLogoutRequest({QStringLiteral("t")})
                            << R"({"data":{"access_token":"t"},"msg_type":14,"version":"1.1.0"})";
    QTest::newRow("last id") << H::buildLastIDRequest({QStringLiteral("t")})
                             << R"({"data":{"access_token":"t"},"msg_type":17,"version":"1.1.0"})";
    QTest::newRow("verification code")
        << H::buildUpdateVerificationCodeRequest({QStringLiteral("t"), QStringLiteral("99"), VerificationCodeUpdateType::Type1})
        << R"({"data":{"access_token":"t","local_verification_code":"99","type":1},"msg_type":5,"version":"1.1.0"})";
    QTest::newRow("update id")
        << H::buildUpdateIDRequest({QStringLiteral("t"), QStringLiteral("1234567890"), VerificationCodeUpdateType::Type0})
        << R"({"data":{"access_token":"t","old_local_identifier":"1234567890","type":0},"msg_type":15,"version":"1.1.0"})";
    ConnectData c;
    c.accessToken = QStringLiteral("t");
    c.connectData = peer;
    c.remoteIdentifier = QStringLiteral("2222222222");
    c.localIdentifier = QStringLiteral("1111111111");
    QTest::newRow("connect request")
        << H::buildConnectRequest(c)
        << QStringLiteral(R"({"data":{"access_token":"t","connect_data":")") + b64(peer)
               + R"(","local_identifier":"1111111111","remote_identifier":"2222222222","remote_verification_code":""},"msg_type":7,"version":"1.1.0"})";
    ConfirmData f;
    f.accessToken = QStringLiteral("t");
    f.connectData = QStringLiteral(R"({"data":"","signal":2})");
    f.localIdentifier = QStringLiteral("2222222222");
    f.remoteIdentifier = QStringLiteral("1111111111");
    f.connectState = 1;
    QTest::newRow("confirm refused")
        << H::buildConfirmResponse(f)
        << QStringLiteral(R"({"data":{"access_token":"t","connect_data":")") + b64(f.connectData)
               + R"(","connect_state":2,"local_identifier":"2222222222","refuse_reason":"","remote_identifier":"1111111111"},"msg_type":8,"version":"1.1.0"})";
    DisconnectData x;
    x.accessToken = QStringLiteral("t");
    x.localIdentifier = QStringLiteral("1");
    x.remoteIdentifier = QStringLiteral("2");
    x.connectData = QStringLiteral(R"({"data":{"activecancel":true,"msgtype":4},"signal":1})");
    QTest::newRow("close, cancel true")
        << H::buildCloseRequest(x)
        << R"({"data":{"access_token":"t","active_cancel":true,"connect_state":1,"local_identifier":"1","remote_identifier":"2"},"msg_type":9,"version":"1.1.0"})";
    x.connectData = QStringLiteral(R"({"data":{"activecancel":"true"},"signal":1})");
    x.activeCancel = true;
    QTest::newRow("close, cancel as text")
        << H::buildCloseRequest(x)
        << R"({"data":{"access_token":"t","active_cancel":false,"connect_state":1,"local_identifier":"1","remote_identifier":"2"},"msg_type":9,"version":"1.1.0"})";
    x.connectData.clear();
    QTest::newRow("close, no peer message")
        << H::buildCloseRequest(x)
        << R"({"data":{"access_token":"t","active_cancel":false,"connect_state":1,"local_identifier":"1","remote_identifier":"2"},"msg_type":9,"version":"1.1.0"})";
    ExchangeData e{{}, QStringLiteral("2"), QStringLiteral("t"), peer, QStringLiteral("1")};
    QTest::newRow("exchange data")
        << H::buildExchangeData(e)
        << QStringLiteral(R"({"data":{"access_token":"t","ice":")") + b64(peer)
               + R"(","local_identifier":"1","remote_identifier":"2"},"msg_type":12,"version":"1.1.0"})";
    ExchangeResponseData er{{}, QStringLiteral("2"), QStringLiteral("t"), peer, QStringLiteral("1")};
    QTest::newRow("exchange response")
        << H::buildExchangeResponseData(er)
        << QStringLiteral(R"({"data":{"access_token":"t","ice":")") + b64(peer)
               + R"(","local_identifier":"1","remote_identifier":"2"},"msg_type":13,"version":"1.1.0"})";
}

void TestSignalingHelper::requestFrames()
{
    QFETCH(QString, built);
    QFETCH(QString, golden);
    QCOMPARE(built, golden);
}

void TestSignalingHelper::detectMessageType_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recognised");
    QTest::addColumn<int>("kind");
    for (int wire = 1; wire <= 18; ++wire)
        QTest::addRow("wire %d", wire) << QStringLiteral("{\"msg_type\":%1}").arg(wire) << true << wire - 1;
    QTest::newRow("digits as text") << R"({"msg_type":"7"})" << true << 6;
    QTest::newRow("zero") << R"({"msg_type":0})" << false << -1;
    QTest::newRow("nineteen") << R"({"msg_type":19})" << false << -1;
    QTest::newRow("ninety-nine") << R"({"msg_type":99})" << false << -1;
    QTest::newRow("negative") << R"({"msg_type":-1})" << false << -1;
    QTest::newRow("missing") << R"({"data":{}})" << false << -1;
    QTest::newRow("not json") << "hello" << false << -1;
    QTest::newRow("array") << "[1,2]" << false << -1;
}

void TestSignalingHelper::detectMessageType()
{
    QFETCH(QString, text);
    QFETCH(bool, recognised);
    QFETCH(int, kind);
    MessageType type = MessageType::Reserved;
    if (text.contains(QLatin1String("99")))
        QTest::ignoreMessage(QtWarningMsg, "Invalid message type 99");
    QCOMPARE(H::detectMessageType(text, type), recognised);
    QCOMPARE(int(type), recognised ? kind : int(MessageType::Reserved));
}

void TestSignalingHelper::summary_data()
{
    QTest::addColumn<QString>("extra");
    QTest::addColumn<int>("code");
    QTest::newRow("code absent") << "" << 0;
    QTest::newRow("code 0") << "\"code\":0," << 0;
    QTest::newRow("code 1") << "\"code\":1," << 1;
    QTest::newRow("code 200") << "\"code\":200," << 1;
    QTest::newRow("code -1") << "\"code\":-1," << 1;
}

void TestSignalingHelper::summary()
{
    QFETCH(QString, extra);
    QFETCH(int, code);
    RequestLastIDResponseData r;
    QVERIFY(H::parseRequestLastIDResponse(
        QString(env(18, R"({"new_remote_identifier":"5"})", extra)).replace(QLatin1String("1.1.0"), QLatin1String("2.0")), r));
    QCOMPARE(int(r.summary.code), code);
    QCOMPARE(r.summary.version, QStringLiteral("2.0"));
    QCOMPARE(r.summary.msg, QStringLiteral("m"));
    QCOMPARE(r.summary.type, MessageType::RequestLastIDResponse);
    QCOMPARE(r.newRemoteIdentifier, QStringLiteral("5"));
}

void TestSignalingHelper::loginResponse()
{
    LoginResponseData r;
    QVERIFY(H::parseLoginResponse(
        env(2, R"({"access_token":"tok","expire_in":3600,"ice_password":"pw","ice_url":"turn:a,stun:b","ice_username":"un","identifier_update_time":"1700000000","local_identifier":"1234567890","local_verification_code":"654321"})",
            QStringLiteral("\"code\":1,")),
        r));
    QCOMPARE(r.summary.code, ErrorCode::Failure);
    QCOMPARE(r.accessToken, QStringLiteral("tok"));
    QCOMPARE(r.expireIn, 3600);
    QCOMPARE(r.iceUrls, QStringList({QStringLiteral("turn:a"), QStringLiteral("stun:b")}));
    QCOMPARE(r.iceUsername, QStringLiteral("un"));
    QCOMPARE(r.icePassword, QStringLiteral("pw"));
    QCOMPARE(r.localIdentifier, QStringLiteral("1234567890"));
    QCOMPARE(r.localVerificationCode, QStringLiteral("654321"));
    QCOMPARE(r.identifierUpdateTime, QStringLiteral("1700000000"));

    LoginResponseData empty;
    QVERIFY(H::parseLoginResponse(R"({"msg_type":2,"version":"1.1.0"})", empty));
    QCOMPARE(empty.summary.code, ErrorCode::Success);
    QVERIFY(empty.accessToken.isEmpty());
    QCOMPARE(empty.expireIn, 0);
    QVERIFY(empty.iceUrls.isEmpty());
}

void TestSignalingHelper::iceUrls_data()
{
    QTest::addColumn<QString>("member");
    QTest::addColumn<QStringList>("urls");
    QTest::newRow("two") << R"("ice_url":"stun:a:1,turn:b:2",)" << QStringList{"stun:a:1", "turn:b:2"};
    QTest::newRow("double comma") << R"("ice_url":"a,,b",)" << QStringList{"a", "", "b"};
    QTest::newRow("spaces kept") << R"("ice_url":" a , b",)" << QStringList{" a ", " b"};
    // No ICE servers at all: the engine's fallback must apply.
    QTest::newRow("empty") << R"("ice_url":"",)" << QStringList{};
    QTest::newRow("absent") << "" << QStringList{};
}

void TestSignalingHelper::iceUrls()
{
    QFETCH(QString, member);
    QFETCH(QStringList, urls);
    LoginResponseData r;
    QVERIFY(H::parseLoginResponse(env(2, QStringLiteral("{%1\"access_token\":\"t\"}").arg(member)), r));
    QCOMPARE(r.iceUrls, urls);
}

void TestSignalingHelper::relayRoundTrip()
{
    const QString peer = QStringLiteral("{\n    \"msg\": 2,\n    \"sdp\": \"v=0 é ✓ 😀\"\n}\n");
    ConnectData c;
    c.connectData = peer;
    c.localIdentifier = QStringLiteral("1111111111");
    c.remoteIdentifier = QStringLiteral("2222222222");
    c.remoteVerificationCode = QStringLiteral("pw");
    c.accessToken = QStringLiteral("t");
    ConnectData cr;
    QVERIFY(H::parseConnectRequest(H::buildConnectRequest(c), cr));
    QCOMPARE(cr.connectData, peer);
    QCOMPARE(cr.localIdentifier, c.localIdentifier);
    QCOMPARE(cr.remoteIdentifier, c.remoteIdentifier);
    QCOMPARE(cr.remoteVerificationCode, c.remoteVerificationCode);
    QCOMPARE(cr.accessToken, c.accessToken);
    QCOMPARE(cr.summary.type, MessageType::ConnectRequest);

    ExchangeResponseData e{{}, QStringLiteral("2"), QStringLiteral("t"), peer, QStringLiteral("1")};
    ExchangeResponseData er;
    QVERIFY(H::parseExchangeResponseData(H::buildExchangeResponseData(e), er));
    QCOMPARE(er.ice, peer);
    QCOMPARE(er.localIdentifier, QStringLiteral("1"));
    QCOMPARE(er.remoteIdentifier, QStringLiteral("2"));
    QVERIFY(er.accessToken.isEmpty());

    // A kind other than the parser's leaves the record as it was.
    ExchangeData wrong;
    wrong.ice = QStringLiteral("keep");
    QVERIFY(!H::parseExchangeData(H::buildExchangeResponseData(e), wrong));
    QCOMPARE(wrong.ice, QStringLiteral("keep"));
}

void TestSignalingHelper::confirmState_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("wire");
    QTest::addColumn<int>("readBack");
    QTest::newRow("accepted") << 0 << 1 << 0;
    QTest::newRow("refused") << 1 << 2 << 1;
    QTest::newRow("other") << 5 << 0 << 1;
}

void TestSignalingHelper::confirmState()
{
    QFETCH(int, sent);
    QFETCH(int, wire);
    QFETCH(int, readBack);
    ConfirmData c;
    c.connectState = sent;
    const QString text = H::buildConfirmResponse(c);
    QVERIFY(text.contains(QStringLiteral("\"connect_state\":%1,").arg(wire)));
    ConfirmData r;
    QVERIFY(H::parseConfirmResponse(text, r));
    QCOMPARE(r.connectState, readBack);
    ConfirmData absent;
    QVERIFY(H::parseConfirmResponse(env(8, "{}"), absent));
    QCOMPARE(absent.connectState, 1);
}

void TestSignalingHelper::closeRequestReceived()
{
    DisconnectData r;
    QVERIFY(H::parseCloseRequest(
        env(9, R"({"access_token":"t","active_cancel":true,"connect_state":1,"local_identifier":"1","remote_identifier":"2"})"), r));
    QCOMPARE(r.localIdentifier, QStringLiteral("1"));
    QCOMPARE(r.remoteIdentifier, QStringLiteral("2"));
    QVERIFY(r.activeCancel);
    QVERIFY(r.accessToken.isEmpty());
    QVERIFY(r.connectData.isEmpty());
}

void TestSignalingHelper::unusableInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("not json") << "{{nope";
    QTest::newRow("array") << "[{\"msg_type\":7}]";
    QTest::newRow("other kind") << env(12, "{}");
    QTest::newRow("no msg_type") << R"({"data":{}})";
    QTest::newRow("data not an object") << R"({"data":"x","msg_type":7})";
    QTest::newRow("data an array") << R"({"data":[1],"msg_type":7})";
    QTest::newRow("member an object") << env(7, R"({"local_identifier":{"a":1}})");
    QTest::newRow("bad base64") << env(7, R"({"connect_data":"!!!not*base64!!!","local_identifier":"1"})");
    QTest::newRow("padding before data") << env(7, R"({"connect_data":"eyJ9\neyJ=9"})");
}

void TestSignalingHelper::unusableInput()
{
    QFETCH(QString, text);
    ConnectData r;
    r.localIdentifier = QStringLiteral("untouched");
    QVERIFY(!H::parseConnectRequest(text, r));
    QCOMPARE(r.localIdentifier, QStringLiteral("untouched"));
}

void TestSignalingHelper::lenientScalars()
{
    UpdateTokenResponseData r;
    QVERIFY(H::parseUpdateTokenResponse(env(4, R"({"access_token":12345,"expire_in":"90"})"), r));
    QCOMPARE(r.accessToken, QStringLiteral("12345"));
    QCOMPARE(r.expireIn, 90);
    QVERIFY(H::parseUpdateTokenResponse(env(4, R"({"access_token":true,"expire_in":"9x"})"), r));
    QCOMPARE(r.accessToken, QStringLiteral("true"));
    QCOMPARE(r.expireIn, 0);
    QCOMPARE(H::messageToVariantMap(QStringLiteral("[1]")), QVariantMap());
    QCOMPARE(H::messageToVariantMap(QStringLiteral(R"({"a":1})")).value(QStringLiteral("a")).toInt(), 1);
}

QTEST_GUILESS_MAIN(TestSignalingHelper)
#include "tst_signalinghelper.moc"
