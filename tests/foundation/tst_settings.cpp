#include "common/appinfo.h"
#include "common/defaults.h"
#include "common/settings.h"
#include "foundation/logcapture.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void freshSetupWritesEveryKey_data();
    void freshSetupWritesEveryKey();
    void fileAndFolderAreOwnerOnly();
    void presentKeyKeepsItsValue();
    void missingKeyGetsItsDefault();
    void missingKeyReadsInvalid();
    void booleanReadsBackAsText();
    void secretsStayOutOfTheLog_data();
    void secretsStayOutOfTheLog();

private:
    QString m_file;
};

void TestSettings::initTestCase()
{
    AppInfo::apply();
    m_file = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/conf/remote.ini";
    QVERIFY2(!QFileInfo::exists(m_file), "the test needs a fresh HOME");
    Settings::instance()->doInitialSetup();
    QVERIFY(QFileInfo::exists(m_file));
}

void TestSettings::freshSetupWritesEveryKey_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");  // compared after converting to the expected's type
    QTest::newRow("port") << "Server/port" << QVariant(49214);
    QTest::newRow("userID") << "ConnectionMode/userID" << QVariant(1);
    QTest::newRow("permissions") << "ConnectionMode/permissions" << QVariant(1);
    QTest::newRow("verify") << "ConnectionMode/verify" << QVariant(0);
    QTest::newRow("account") << "ConnectionMode/account" << QVariant(QString());
    QTest::newRow("password") << "ConnectionMode/password" << QVariant(QString());
    QTest::newRow("connection") << "Security/connection" << QVariant(0);
    QTest::newRow("refreshType") << "Security/refreshType" << QVariant(0);
    QTest::newRow("securityCode") << "Security/securityCode" << QVariant(QString());
    QTest::newRow("identificationCode") << "Security/identificationCode" << QVariant(QString());
    QTest::newRow("IDExpireTime") << "ConnectionMode/IDExpireTime" << QVariant(0);
    QTest::newRow("securityCodeUpdateTime") << "Security/securityCodeUpdateTime" << QVariant(QString());
    QTest::newRow("isforcedupdate") << "ConnectionMode/isforcedupdate" << QVariant(false);
    QTest::newRow("agreement") << "ConnectionMode/agreement" << QVariant(false);
    QTest::newRow("agreementDate") << "ConnectionMode/agreementDate" << QVariant(QByteArray());
    QTest::newRow("isSafeMode") << "SafeMode/isSafeMode" << QVariant(false);
    QTest::newRow("safePassword") << "SafeMode/password" << QVariant(QString());
    QTest::newRow("allowAcceptFile") << "SafeMode/allowAcceptFile" << QVariant(true);
    QTest::newRow("allowSendFile") << "SafeMode/allowSendFile" << QVariant(false);
    QTest::newRow("ProcessPid") << "Server/ProcessPid" << QVariant(QString());
}

void TestSettings::freshSetupWritesEveryKey()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    // What a restarted program sees: the file as written, read without the running store's cache.
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    for (const char* section : {"[Server]", "[ConnectionMode]", "[Security]", "[SafeMode]"})
        QVERIFY2(text.contains(section), section);
    QCOMPARE(text.count(QRegularExpression("^[A-Za-z]+=", QRegularExpression::MultilineOption)), 20);

    const QString group = key.section('/', 0, 0);
    const QString entry = key.section('/', 1);
    const QString section = text.section("[" + group + "]", 1).section("\n[", 0, 0);
    QVERIFY2(section.contains(QRegularExpression("^" + entry + "=", QRegularExpression::MultilineOption)),
             qPrintable(key));

    const QVariant stored = Settings::instance()->value(key);
    QVERIFY(stored.isValid());
    QVariant converted = stored;
    QVERIFY(converted.convert(expected.metaType()));
    QCOMPARE(converted, expected);
}

void TestSettings::fileAndFolderAreOwnerOnly()
{
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto permissionMask = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(m_file).permissions() & permissionMask, owner);
    QCOMPARE(QFileInfo(QFileInfo(m_file).absolutePath()).permissions() & permissionMask,
             owner | QFileDevice::ExeOwner);

    // A later rewrite of the file keeps it owner-only.
    Settings::instance()->setSettings("Server/ProcessPid", "1234");
    Settings::instance()->doInitialSetup();
    QCOMPARE(QFileInfo(m_file).permissions() & permissionMask, owner);
    Settings::instance()->setSettings("Server/ProcessPid", QString());
}

void TestSettings::presentKeyKeepsItsValue()
{
    Settings::instance()->setSettings("Server/port", "abc");
    Settings::instance()->doInitialSetup();
    QCOMPARE(Settings::instance()->value("Server/port").toString(), QString("abc"));
    QCOMPARE(getServerPort(), quint16(49214));
    Settings::instance()->setSettings("Server/port", 49214);
}

void TestSettings::missingKeyGetsItsDefault()
{
    {
        QSettings byHand(m_file, QSettings::IniFormat);
        byHand.remove("SafeMode/allowAcceptFile");
        byHand.setValue("Security/connection", 1);
    }
    QVERIFY(!Settings::instance()->contains("SafeMode/allowAcceptFile"));
    Settings::instance()->doInitialSetup();
    QCOMPARE(Settings::instance()->value("SafeMode/allowAcceptFile").toBool(), true);
    QCOMPARE(Settings::instance()->value("Security/connection").toInt(), 1);
    Settings::instance()->setSettings("Security/connection", 0);
}

void TestSettings::missingKeyReadsInvalid()
{
    const QVariant value = Settings::instance()->value("Server/noSuchKey");
    QVERIFY(!value.isValid());
    QCOMPARE(value.toInt(), 0);
    QCOMPARE(value.toBool(), false);
    QCOMPARE(value.toString(), QString());
    QVERIFY(!Settings::instance()->contains("Server/noSuchKey"));
}

void TestSettings::booleanReadsBackAsText()
{
    Settings::instance()->setSettings("ConnectionMode/agreement", true);
    QCOMPARE(Settings::instance()->value("ConnectionMode/agreement").toString(), QString("true"));
    Settings::instance()->doInitialSetup();  // forces the file to disk
    QSettings restarted(m_file, QSettings::IniFormat);
    QCOMPARE(restarted.value("ConnectionMode/agreement").toString(), QString("true"));
    Settings::instance()->setSettings("ConnectionMode/agreement", false);
}

void TestSettings::secretsStayOutOfTheLog_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("secret");
    QTest::newRow("securityCode") << "Security/securityCode" << true;
    QTest::newRow("identificationCode") << "Security/identificationCode" << true;
    QTest::newRow("account password") << "ConnectionMode/password" << true;
    QTest::newRow("secure-mode password") << "SafeMode/password" << true;
    QTest::newRow("plain setting") << "Server/ProcessPid" << false;
}

void TestSettings::secretsStayOutOfTheLog()
{
    QFETCH(QString, key);
    QFETCH(bool, secret);
    const QString value = "Zq81secret";
    LogCapture log;
    Settings::instance()->setSettings(key, value);
    QCOMPARE(log.count("Setting value for"), 1);
    QVERIFY(log.has(key));
    QCOMPARE(log.has(value), !secret);
    QCOMPARE(Settings::instance()->value(key).toString(), value);
    Settings::instance()->setSettings(key, QString());
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
