#include "common/installationsettings.h"
#include "foundation/logcapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestInstallationSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void shippedFileIsValid();
    void load_data();
    void load();
    void environmentOverridesLookup();
};

void TestInstallationSettings::shippedFileIsValid()
{
    const InstallationSettings::Values values = InstallationSettings::load(InstallationSettings::locate());
    QCOMPARE(values.encryptionKey.size(), 16);
    QCOMPARE(InstallationSettings::encryptionKey(), values.encryptionKey);
    QVERIFY(QString::fromStdString(values.defaultStunServerUrl).startsWith("stun:"));
}

void TestInstallationSettings::load_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("warning");
    QTest::newRow("valid") << QByteArray("encryptionKey=ABCDEFGHIJKLMNOP\ndefaultStunServerUrl=stun:127.0.0.1:19302\n")
                           << QByteArray("ABCDEFGHIJKLMNOP") << "";
    QTest::newRow("short key") << QByteArray("encryptionKey=ABC\ndefaultStunServerUrl=stun:127.0.0.1:19302\n")
                               << QByteArray() << "encryptionKey must be 16 ASCII characters";
    QTest::newRow("non-ASCII key")
        << QString::fromUtf8("encryptionKey=ABCDEFGHIJKLMN\u00e9\ndefaultStunServerUrl=stun:h:19302\n").toUtf8()
        << QByteArray() << "encryptionKey must be 16 ASCII characters";
    QTest::newRow("no STUN server") << QByteArray("encryptionKey=ABCDEFGHIJKLMNOP\n") << QByteArray("ABCDEFGHIJKLMNOP")
                                    << "defaultStunServerUrl is missing";
}

void TestInstallationSettings::load()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, key);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    QFile file(dir.filePath("installation.conf"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    LogCapture log;
    const InstallationSettings::Values values = InstallationSettings::load(file.fileName());
    QCOMPARE(values.encryptionKey, key);
    if (warning.isEmpty())
        QVERIFY2(log.entries().isEmpty(), qPrintable(log.all()));
    else
        QVERIFY2(log.has(warning, QtWarningMsg), qPrintable(log.all()));
    QVERIFY(!log.has("ABCDEFGHIJKLMNOP"));
}

void TestInstallationSettings::environmentOverridesLookup()
{
    const QString shipped = InstallationSettings::locate();
    qputenv("REMOTE_ASSISTANCE_INSTALLATION_FILE", "/nonexistent/remote-assistance.conf");
    QCOMPARE(InstallationSettings::locate(), QString("/nonexistent/remote-assistance.conf"));
    LogCapture log;
    QVERIFY(InstallationSettings::load(InstallationSettings::locate()).encryptionKey.isEmpty());
    QVERIFY(log.has("Installation settings file not found:", QtWarningMsg));
    qunsetenv("REMOTE_ASSISTANCE_INSTALLATION_FILE");
    QCOMPARE(InstallationSettings::locate(), shipped);
}

QTEST_GUILESS_MAIN(TestInstallationSettings)
#include "tst_installationsettings.moc"
