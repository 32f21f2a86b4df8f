#include "service/encryptor.h"

#include <QDebug>

#include <openssl/evp.h>

#include <memory>

namespace signaling {

namespace {
constexpr int kBlockSize = 16;

const EVP_CIPHER* cipherFor(bool cfb, int keyBytes)
{
    switch (keyBytes) {
    case 16:
        return cfb ? EVP_aes_128_cfb128() : EVP_aes_128_cbc();
    case 24:
        return cfb ? EVP_aes_192_cfb128() : EVP_aes_192_cbc();
    case 32:
        return cfb ? EVP_aes_256_cfb128() : EVP_aes_256_cbc();
    default:
        return nullptr;
    }
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
}  // namespace

QByteArray Encryptor::run(Mode mode, const QByteArray& data, const QByteArray& key, const QByteArray& iv,
                          bool encrypt)
{
    const char* failure = encrypt ? "Encrypt failed" : "Decrypt failed";
    const EVP_CIPHER* cipher = cipherFor(mode == Mode::Cfb128, int(key.size()));
    if (!cipher) {
        qWarning() << "Init failed";
        return {};
    }
    if (iv.size() != kBlockSize) {
        qWarning() << "The length of init vector must be" << kBlockSize;
        return {};
    }
    if (data.isEmpty() || (mode == Mode::Cbc && !encrypt && data.size() % kBlockSize != 0)) {
        qWarning() << failure;
        return {};
    }

    QByteArray input = data;
    if (mode == Mode::Cbc && encrypt && input.size() % kBlockSize != 0)
        input.append(kBlockSize - input.size() % kBlockSize, '\0');

    std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, keyBytes, ivBytes, encrypt ? 1 : 0) != 1) {
        qWarning() << "Init failed";
        return {};
    }
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);

    QByteArray output(input.size() + kBlockSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int finalWritten = 0;
    const bool ok =
        EVP_CipherUpdate(ctx.get(), out, &written, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size())) == 1 &&
        EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) == 1;
    output.resize(ok ? written + finalWritten : 0);
    if (output.isEmpty()) {
        qWarning() << failure;
        return {};
    }
    return output;
}

QByteArray Encryptor::aesCfb128Encrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return run(Mode::Cfb128, data, key, iv, true);
}

QByteArray Encryptor::aesCfb128Decrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    if (data.isEmpty())
        return {};
    return run(Mode::Cfb128, data, key, iv, false);
}

QByteArray Encryptor::aesCbcEncrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    return run(Mode::Cbc, data, key, iv, true);
}

QByteArray Encryptor::aesCbcDecrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv)
{
    if (data.isEmpty())
        return {};
    return run(Mode::Cbc, data, key, iv, false);
}

}  // namespace signaling
