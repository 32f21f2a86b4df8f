// The secure-mode password's stored form: salted, never the same twice, and stored values that
// are damaged or ask for absurd work match nothing.
#include <QTest>

#include "common/installationsettings.h"
#include "common/securepassword.h"
#include "common/settings.h"
#include "service/encryptor.h"

class TestSecurePassword : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saltedAndChecked();
    void damagedValuesMatchNothing_data();
    void damagedValuesMatchNothing();
    void olderFormHashedAtFirstRightCheck();
};

void TestSecurePassword::saltedAndChecked()
{
    const QString a = SecurePassword::hash(QStringLiteral("abc123"));
    const QString b = SecurePassword::hash(QStringLiteral("abc123"));
    QVERIFY(a.startsWith(QStringLiteral("pbkdf2-sha256$210000$")));
    QVERIFY(a != b);  // a fresh salt each time: equal passwords do not show
    QVERIFY(SecurePassword::isHash(a));
    QVERIFY(SecurePassword::matches(a, QStringLiteral("abc123")));
    QVERIFY(SecurePassword::matches(b, QStringLiteral("abc123")));
    for (const char* wrong : {"abc12", "abc1234", "ABC123", ""})
        QVERIFY2(!SecurePassword::matches(a, QString::fromLatin1(wrong)), wrong);
}

void TestSecurePassword::damagedValuesMatchNothing_data()
{
    QTest::addColumn<QString>("stored");
    const QString good = SecurePassword::hash(QStringLiteral("abc123"));
    const QStringList parts = good.split('$');
    QTest::newRow("empty") << QString();
    QTest::newRow("hash cut short") << good.left(good.size() - 4);
    QTest::newRow("iterations beyond reason") << QStringList{parts[0], "2147483647", parts[2], parts[3]}.join('$');
    QTest::newRow("zero iterations") << QStringList{parts[0], "0", parts[2], parts[3]}.join('$');
    QTest::newRow("iterations not a number") << QStringList{parts[0], "1e9", parts[2], parts[3]}.join('$');
    QTest::newRow("empty salt") << QStringList{parts[0], parts[1], "", parts[3]}.join('$');
    QTest::newRow("salt not base64") << QStringList{parts[0], parts[1], "*%*", parts[3]}.join('$');
    QTest::newRow("extra part") << good + "$x";
    QTest::newRow("other scheme") << QStringList{"pbkdf2-md5", parts[1], parts[2], parts[3]}.join('$');
}

void TestSecurePassword::damagedValuesMatchNothing()
{
    QFETCH(QString, stored);
    QVERIFY(!SecurePassword::matches(stored, QStringLiteral("abc123")));
    QVERIFY(!SecurePassword::isHash(stored));
}

void TestSecurePassword::olderFormHashedAtFirstRightCheck()
{
    Settings::instance()->doInitialSetup();
    const QByteArray key = InstallationSettings::encryptionKey();
    const QString older = QString::fromLatin1(
        signaling::Encryptor::aesCfb128Encrypt(QByteArray("abc123"), key, key).toBase64());
    Settings::instance()->setSettings(QStringLiteral("SafeMode/password"), older);

    QVERIFY(!SecurePassword::check(QStringLiteral("abc12")));
    QCOMPARE(Settings::instance()->value(QStringLiteral("SafeMode/password")).toString(), older);
    QVERIFY(SecurePassword::check(QStringLiteral("abc123")));
    const QString now = Settings::instance()->value(QStringLiteral("SafeMode/password")).toString();
    QVERIFY(SecurePassword::isHash(now));
    QVERIFY(SecurePassword::check(QStringLiteral("abc123")));
    QVERIFY(!SecurePassword::check(QStringLiteral("abc1234")));

    Settings::instance()->setSettings(QStringLiteral("SafeMode/password"), QString());
    QVERIFY(!SecurePassword::check(QStringLiteral("abc123")));
}

QTEST_GUILESS_MAIN(TestSecurePassword)
#include "tst_securepassword.moc"
