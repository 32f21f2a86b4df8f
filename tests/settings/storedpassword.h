#pragma once

// The secure-mode password as "remote.ini" holds it, judged from outside the program: the hash
// form, a PBKDF2-HMAC-SHA256 that the openssl tool recomputes from the typed password, and
// nothing that the installation key decrypts into the password.

#include <QByteArray>
#include <QProcess>
#include <QSettings>
#include <QString>
#include <QStringList>

#include "common/installationsettings.h"
#include "common/settings.h"
#include "service/encryptor.h"

inline QString passwordOnDisk()
{
    QSettings file(Settings::instance()->filePath(), QSettings::IniFormat);
    return file.value(QStringLiteral("SafeMode/password")).toString();
}

// The older form the program used to write: base64 of the AES-CFB cipher under the
// installation key as key and vector.
inline QString reversibleForm(const QString& password)
{
    const QByteArray key = InstallationSettings::encryptionKey();
    return QString::fromLatin1(signaling::Encryptor::aesCfb128Encrypt(password.toUtf8(), key, key).toBase64());
}

// Empty when `stored` is a salted hash of `password` that hides it; else what is wrong.
inline QString hashProblem(const QString& stored, const QString& password)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return QStringLiteral("not of the hash form: ") + stored;
    const int iterations = parts[1].toInt();
    if (iterations < 200000)
        return QStringLiteral("only %1 iterations").arg(iterations);
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
    if (salt.size() < 16 || hash.size() != 32)
        return QStringLiteral("salt of %1 bytes, hash of %2").arg(salt.size()).arg(hash.size());

    QProcess kdf;
    kdf.start(QStringLiteral("openssl"),
              {QStringLiteral("kdf"), QStringLiteral("-keylen"), QStringLiteral("32"), QStringLiteral("-kdfopt"),
               QStringLiteral("digest:SHA256"), QStringLiteral("-kdfopt"),
               QStringLiteral("hexpass:") + QString::fromLatin1(password.toUtf8().toHex()), QStringLiteral("-kdfopt"),
               QStringLiteral("hexsalt:") + QString::fromLatin1(salt.toHex()), QStringLiteral("-kdfopt"),
               QStringLiteral("iter:%1").arg(iterations), QStringLiteral("PBKDF2")});
    if (!kdf.waitForFinished(60000))
        return QStringLiteral("openssl kdf did not finish");
    const QByteArray expected = kdf.readAllStandardOutput().trimmed().replace(':', "").toLower();
    if (expected != hash.toHex())
        return QStringLiteral("hash %1 is not PBKDF2 of the password (%2)")
            .arg(QString::fromLatin1(hash.toHex()), QString::fromLatin1(expected));

    // Decrypting what is stored with the installation key gives nothing of the password.
    const QByteArray key = InstallationSettings::encryptionKey();
    for (const QByteArray& part : {QByteArray::fromBase64(stored.toLatin1()), hash, salt}) {
        const QByteArray plain = signaling::Encryptor::aesCfb128Decrypt(part, key, key);
        if (plain.contains(password.toUtf8().left(3)))
            return QStringLiteral("the installation key decrypts part of the password");
    }
    return {};
}
