#include "common/appinfo.h"
#include "common/defaults.h"
#include "common/installationsettings.h"
#include "common/settings.h"
#include "foundation/logcapture.h"

#include <QHostAddress>
#include <QProcess>
#include <QtTest>

class TestDefaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void serverPort_data();
    void serverPort();
    void stunServerUrl();
    void environmentVariable();
    void passwordCharacters_data();
    void passwordCharacters();
    void passwordErrorTexts_data();
    void passwordErrorTexts();
    void usernameVerify_data();
    void usernameVerify();
    void localPeerName();
    void hostServerWithLoopbackOnly();
    void hostServerInsideNamespace();
};

void TestDefaults::initTestCase()
{
    AppInfo::apply();
    Settings::instance()->doInitialSetup();
}

void TestDefaults::serverPort_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("port");
    // A value that is no port gives the standard one, never a chance or wrapped one.
    QTest::newRow("default") << QVariant(49214) << 49214;
    QTest::newRow("lowest") << QVariant(1) << 1;
    QTest::newRow("highest") << QVariant(65535) << 65535;
    QTest::newRow("text that is a number") << QVariant("8080") << 8080;
    QTest::newRow("above 16 bits") << QVariant(99999) << 49214;
    QTest::newRow("zero") << QVariant(0) << 49214;
    QTest::newRow("negative") << QVariant("-1") << 49214;
    QTest::newRow("not a number") << QVariant("abc") << 49214;
    QTest::newRow("empty") << QVariant(QString()) << 49214;
}

void TestDefaults::serverPort()
{
    QFETCH(QVariant, stored);
    QFETCH(int, port);
    Settings::instance()->setSettings("Server/port", stored);
    QCOMPARE(int(getServerPort()), port);
    Settings::instance()->setSettings("Server/port", 49214);
}

void TestDefaults::stunServerUrl()
{
    const std::string fromInstallation = InstallationSettings::defaultStunServerUrl();
    QVERIFY(QString::fromStdString(fromInstallation).startsWith("stun:"));
    QVERIFY(QString::fromStdString(fromInstallation).endsWith(":19302"));

    qputenv("WEBRTC_CONNECT", "");
    LogCapture log;
    QCOMPARE(getStunServerUrl(), fromInstallation);
    QVERIFY(log.has("Using default value for"));

    qputenv("WEBRTC_CONNECT", "stun:127.0.0.1:3478");
    QCOMPARE(getStunServerUrl(), std::string("stun:127.0.0.1:3478"));
    qunsetenv("WEBRTC_CONNECT");
    QCOMPARE(getStunServerUrl(), fromInstallation);
}

void TestDefaults::environmentVariable()
{
    qunsetenv("WEBRTC_SERVER");
    QCOMPARE(getServerHostDefault(), std::string("localhost"));
    qputenv("WEBRTC_SERVER", "10.1.2.3");
    LogCapture log;
    QCOMPARE(getServerHostDefault(), std::string("10.1.2.3"));
    QVERIFY(log.has("Got value for"));
    qunsetenv("WEBRTC_SERVER");
}

void TestDefaults::passwordCharacters_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("one letter") << "a" << true;
    QTest::newRow("letters and digits") << "Abc123xyz" << true;
    QTest::newRow("every special") << QString("~!@#$%^&*()[]{}\\|/?,.<>+_=:;\"'`-") << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("space") << "abc def" << false;
    QTest::newRow("accented letter") << QString::fromUtf8("caf\u00e9123") << false;
    QTest::newRow("CJK ideograph") << QString::fromUtf8("abc\u4e2d") << false;
    QTest::newRow("last CJK of range") << QString::fromUtf8("\u9fa5") << false;
    QTest::newRow("tab") << "abc\t" << false;
    QTest::newRow("euro sign") << QString::fromUtf8("abc\u20ac") << false;
}

void TestDefaults::passwordCharacters()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    QCOMPARE(passwdCharacterType(password), accepted);
}

void TestDefaults::passwordErrorTexts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << 0 << "Password cannot be empty";
    QTest::newRow("too long") << 1 << "Password must be no more than 16 characters";
    QTest::newRow("unknown 2") << 2 << "";
    QTest::newRow("unknown -1") << -1 << "";
}

void TestDefaults::passwordErrorTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(passwordErrorText(code), text);
}

void TestDefaults::usernameVerify_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("verified");
    QTest::newRow("dot after four letters") << "abcd.ef" << "abcd";
    QTest::newRow("allowed characters") << "User_01-x" << "User_01-x";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("first character bad") << "@home" << "";
}

void TestDefaults::usernameVerify()
{
    QFETCH(QString, name);
    QFETCH(QString, verified);
    ::usernameVerify(name);
    QCOMPARE(name, verified);
}

void TestDefaults::localPeerName()
{
    qputenv("USERNAME", "tester");
    const QString name = QString::fromStdString(getLocalPeerName());
    QVERIFY2(name.startsWith("tester@") && name.size() > 7, qPrintable(name));
    qunsetenv("USERNAME");
    QVERIFY(QString::fromStdString(getLocalPeerName()).startsWith("user@"));
}

// Runs this test again in a network namespace of its own, where only the loopback device exists.
void TestDefaults::hostServerWithLoopbackOnly()
{
    if (qEnvironmentVariableIsSet("RA_TEST_IN_NETNS"))
        QSKIP("already inside the namespace");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RA_TEST_IN_NETNS", "1");
    child.setProcessEnvironment(env);
    child.start("unshare", {"--net", QCoreApplication::applicationFilePath(), "hostServerInsideNamespace"});
    QVERIFY(child.waitForFinished(30000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("PASS   : TestDefaults::hostServerInsideNamespace"), output.constData());
}

void TestDefaults::hostServerInsideNamespace()
{
    if (!qEnvironmentVariableIsSet("RA_TEST_IN_NETNS"))
        QSKIP("runs inside the namespace made by hostServerWithLoopbackOnly");
    // Bring loopback up so that 127.0.0.1 is listed and must still be passed over.
    QProcess::execute("ip", {"link", "set", "lo", "up"});
    {
        LogCapture log;
        QCOMPARE(getHostServer(), std::string("127.0.0.1"));
        QVERIFY(log.has("No valid IP found, using localhost", QtWarningMsg));
    }
    // The loopback's ::1 is now listed before the IPv4 address of the new link.
    const QList<QStringList> setup{
        {"link", "add", "ra-v0", "type", "veth", "peer", "name", "ra-v1"},
        {"-6", "addr", "add", "fd00:5a::1/64", "dev", "ra-v0", "nodad"},
        {"addr", "add", "10.213.0.1/24", "dev", "ra-v0"},
        {"link", "set", "ra-v0", "up"},
        {"link", "set", "ra-v1", "up"},
    };
    for (const QStringList& args : setup)
        QCOMPARE(QProcess::execute("ip", args), 0);
    QCOMPARE(getHostServer(), std::string("10.213.0.1"));
}

QTEST_GUILESS_MAIN(TestDefaults)
#include "tst_defaults.moc"
