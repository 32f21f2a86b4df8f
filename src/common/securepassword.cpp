#include "common/securepassword.h"

#include <QByteArray>
#include <QDebug>
#include <QStringList>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "common/installationsettings.h"
#include "common/settings.h"
#include "service/encryptor.h"

namespace SecurePassword {

namespace {

const QString kKey = QStringLiteral("SafeMode/password");
const QString kScheme = QStringLiteral("pbkdf2-sha256");
// A stored value asking for more work than this is not ours (and would stall the check).
constexpr int kMaxIterations = 10000000;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray secret = password.toUtf8();
    QByteArray out(kHashBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return {};
    return out;
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    return a.size() == b.size() && !a.isEmpty() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

struct Parsed {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

bool parse(const QString& stored, Parsed* out)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    bool ok = false;
    out->iterations = parts[1].toInt(&ok);
    if (!ok || out->iterations < 1 || out->iterations > kMaxIterations)
        return false;
    auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes)
        return false;
    out->salt = *salt;
    out->hash = *hash;
    return true;
}

// The older form: base64 of the AES-CFB cipher, the installation key as key and vector.
bool matchesReversible(const QString& stored, const QString& typed)
{
    const QByteArray cipher = QByteArray::fromBase64(stored.toLatin1());
    if (cipher.isEmpty())
        return false;
    const QByteArray key = InstallationSettings::encryptionKey();
    return sameBytes(signaling::Encryptor::aesCfb128Decrypt(cipher, key, key), typed.toUtf8());
}

}  // namespace

QString hash(const QString& password)
{
    QByteArray salt(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1) {
        qWarning() << "No random salt for the secure-mode password";
        return {};
    }
    const QByteArray derived = derive(password, salt, kIterations);
    if (derived.isEmpty()) {
        qWarning() << "Secure-mode password hash failed";
        return {};
    }
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(derived.toBase64()));
}

bool isHash(const QString& stored)
{
    Parsed parsed;
    return parse(stored, &parsed);
}

bool matches(const QString& stored, const QString& typed)
{
    if (stored.isEmpty() || typed.isEmpty())
        return false;
    Parsed parsed;
    if (parse(stored, &parsed))
        return sameBytes(derive(typed, parsed.salt, parsed.iterations), parsed.hash);
    if (stored.startsWith(kScheme))
        return false;  // our form, but damaged
    return matchesReversible(stored, typed);
}

void store(const QString& password)
{
    const QString value = hash(password);
    if (value.isEmpty())
        return;
    Settings::instance()->setSettings(kKey, value);
}

bool check(const QString& typed)
{
    const QString stored = Settings::instance()->value(kKey).toString();
    if (!matches(stored, typed))
        return false;
    if (!isHash(stored)) {
        qInfo() << "Secure-mode password stored in the older form: replacing it with its hash";
        store(typed);
    }
    return true;
}

}  // namespace SecurePassword
