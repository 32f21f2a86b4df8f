#include "common/installationsettings.h"
#include "foundation/logcapture.h"
#include "service/encryptor.h"

#include <QProcess>
#include <QtTest>

using signaling::Encryptor;

namespace {
// The reference: the openssl command-line tool on the same bytes.
QByteArray opensslEnc(const QString& cipher, const QByteArray& data, const QByteArray& key, const QByteArray& iv,
                      bool decrypt = false, bool noPad = false)
{
    QStringList args{"enc", "-" + cipher, "-K", QString::fromLatin1(key.toHex()), "-iv",
                     QString::fromLatin1(iv.toHex())};
    if (decrypt)
        args << "-d";
    if (noPad)
        args << "-nopad";
    QProcess openssl;
    openssl.start("openssl", args);
    if (!openssl.waitForStarted(10000))
        return "openssl did not start";
    openssl.write(data);
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return openssl.readAllStandardOutput();
}
}  // namespace

class TestEncryptor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchesOpenssl_data();
    void matchesOpenssl();
    void keyLengths_data();
    void keyLengths();
    void failures_data();
    void failures();
    void deterministicAndPrefixPreserving();
    void wrongKeyGivesBytesNotError();
    void cbcZeroPadding();
};

void TestEncryptor::matchesOpenssl_data()
{
    QTest::addColumn<QByteArray>("plain");
    QTest::newRow("1 byte") << QByteArray("7");
    QTest::newRow("16 bytes") << QByteArray("0123456789abcdef");
    QTest::newRow("17 bytes") << QByteArray("0123456789abcdefg");
    QTest::newRow("identification code") << QByteArray("1234567890");
    QTest::newRow("address") << QByteArray("192.168.10.27");
    QTest::newRow("non-ASCII text") << QString::fromUtf8("Gr\u00fc\u00dfe, \u4f60\u597d \U0001F600").toUtf8();
    QTest::newRow("udata JSON") << QByteArray(R"({"userId":"u-1","username":"alice"})");
}

void TestEncryptor::matchesOpenssl()
{
    QFETCH(QByteArray, plain);
    const QByteArray key = InstallationSettings::encryptionKey();
    QCOMPARE(key.size(), 16);

    const QByteArray cipher = Encryptor::aesCfb128Encrypt(plain, key, key);
    QCOMPARE(cipher.size(), plain.size());
    QCOMPARE(cipher.toHex(), opensslEnc("aes-128-cfb", plain, key, key).toHex());
    QCOMPARE(Encryptor::aesCfb128Decrypt(cipher, key, key), plain);
    QCOMPARE(opensslEnc("aes-128-cfb", cipher, key, key, true), plain);
}

void TestEncryptor::keyLengths_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("cipher");
    QTest::newRow("AES-128") << QByteArray("k123456789012345") << "aes-128-cfb";
    QTest::newRow("AES-192") << QByteArray("k12345678901234567890123") << "aes-192-cfb";
    QTest::newRow("AES-256") << QByteArray("k1234567890123456789012345678901") << "aes-256-cfb";
}

void TestEncryptor::keyLengths()
{
    QFETCH(QByteArray, key);
    QFETCH(QString, cipher);
    const QByteArray iv("vector-of-16-byt");
    const QByteArray plain("remote assistance over a LAN link");
    QCOMPARE(Encryptor::aesCfb128Encrypt(plain, key, iv).toHex(), opensslEnc(cipher, plain, key, iv).toHex());
}

void TestEncryptor::failures_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("iv");
    QTest::addColumn<QString>("warning");  // empty: none expected
    const QByteArray key("k123456789012345");
    QTest::newRow("encrypt empty") << true << QByteArray() << key << key << "Encrypt failed";
    QTest::newRow("decrypt empty") << false << QByteArray() << key << key << "";
    QTest::newRow("encrypt 15-byte vector") << true << QByteArray("abc") << key << key.left(15)
                                            << "The length of init vector must be 16";
    QTest::newRow("encrypt 17-byte vector") << true << QByteArray("abc") << key << key + "x"
                                            << "The length of init vector must be 16";
    QTest::newRow("decrypt 15-byte vector") << false << QByteArray("abc") << key << key.left(15)
                                            << "The length of init vector must be 16";
    QTest::newRow("decrypt 17-byte vector") << false << QByteArray("abc") << key << key + "x"
                                            << "The length of init vector must be 16";
    QTest::newRow("encrypt 10-byte key") << true << QByteArray("abc") << key.left(10) << key << "Init failed";
    QTest::newRow("decrypt 10-byte key") << false << QByteArray("abc") << key.left(10) << key << "Init failed";
}

void TestEncryptor::failures()
{
    QFETCH(bool, encrypt);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, iv);
    QFETCH(QString, warning);
    LogCapture log;
    const QByteArray result = encrypt ? Encryptor::aesCfb128Encrypt(data, key, iv)
                                      : Encryptor::aesCfb128Decrypt(data, key, iv);
    QVERIFY(result.isEmpty());
    if (warning.isEmpty()) {
        QVERIFY2(log.entries().isEmpty(), qPrintable(log.all()));
    } else {
        QCOMPARE(log.entries().size(), 1);
        QCOMPARE(log.entries().first().type, QtWarningMsg);
        QCOMPARE(log.entries().first().text, warning);
    }
    // The key never reaches the log.
    QVERIFY(!log.has(QString::fromLatin1(key)));
}

void TestEncryptor::deterministicAndPrefixPreserving()
{
    const QByteArray key = InstallationSettings::encryptionKey();
    const QByteArray text("10.0.0.254 and more");
    const QByteArray first = Encryptor::aesCfb128Encrypt(text, key, key);
    QCOMPARE(Encryptor::aesCfb128Encrypt(text, key, key), first);
    QCOMPARE(Encryptor::aesCfb128Encrypt(text.left(10), key, key), first.left(10));
}

void TestEncryptor::wrongKeyGivesBytesNotError()
{
    const QByteArray key("k123456789012345");
    const QByteArray other("z123456789012345");
    const QByteArray cipher = Encryptor::aesCfb128Encrypt("192.168.1.1", key, key);
    LogCapture log;
    const QByteArray wrong = Encryptor::aesCfb128Decrypt(cipher, other, other);
    QCOMPARE(wrong.size(), cipher.size());
    QVERIFY(wrong != QByteArray("192.168.1.1"));
    QVERIFY(log.entries().isEmpty());
}

void TestEncryptor::cbcZeroPadding()
{
    const QByteArray key("k123456789012345");
    const QByteArray plain("seventeen bytes!!");
    const QByteArray padded = plain + QByteArray(15, '\0');
    const QByteArray cipher = Encryptor::aesCbcEncrypt(plain, key, key);
    QCOMPARE(cipher.size(), 32);
    QCOMPARE(cipher.toHex(), opensslEnc("aes-128-cbc", padded, key, key, false, true).toHex());
    QCOMPARE(Encryptor::aesCbcDecrypt(cipher, key, key), padded);
    QCOMPARE(Encryptor::aesCbcEncrypt(padded.left(16), key, key).size(), 16);
}

QTEST_GUILESS_MAIN(TestEncryptor)
#include "tst_encryptor.moc"
