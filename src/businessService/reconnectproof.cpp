#include "businessService/reconnectproof.h"

#include <QRandomGenerator>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// Names what the MAC is for, so the key proves nothing else.
constexpr char kLabel[] = "reconnect of the broken session, controller to controlled\n";

}  // namespace

namespace ReconnectProof {

QByteArray newSecret()
{
    QByteArray bytes(kSecretBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), kSecretBytes / 4);
    return bytes.toHex();
}

bool isSecret(const QByteArray &hex)
{
    return hex.size() == 2 * kSecretBytes && QByteArray::fromHex(hex).toHex() == hex;
}

QByteArray make(const QByteArray &key, const QByteArray &nonce)
{
    if (!isSecret(key) || !isSecret(nonce))
        return {};
    const QByteArray rawKey = QByteArray::fromHex(key);
    const QByteArray message = QByteArray(kLabel) + QByteArray::fromHex(nonce);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), rawKey.constData(), int(rawKey.size()),
              reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()), mac, &length))
        return {};
    const QByteArray proof = QByteArray(reinterpret_cast<const char *>(mac), int(length)).toHex();
    OPENSSL_cleanse(mac, sizeof mac);
    return proof;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    return !a.isEmpty() && a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace ReconnectProof

void ReconnectGate::open()
{
    m_key = ReconnectProof::newSecret();
    m_nonce = ReconnectProof::newSecret();
}

void ReconnectGate::clear()
{
    m_key.clear();
    m_nonce.clear();
}

ReconnectGate::Check ReconnectGate::check(const QJsonObject &request)
{
    const QByteArray proof = request.value(QLatin1String("sessionProof")).toString().toLatin1();
    if (proof.isEmpty() || !isOpen())
        return Check::NoProof;
    const QByteArray nonce = request.value(QLatin1String("sessionNonce")).toString().toLatin1();
    // The nonce compared too, so that a proof made for an earlier nonce of this session fails.
    if (!ReconnectProof::sameBytes(nonce, m_nonce)
        || !ReconnectProof::sameBytes(proof, ReconnectProof::make(m_key, m_nonce)))
        return Check::Wrong;
    m_nonce = ReconnectProof::newSecret();
    return Check::Proven;
}
