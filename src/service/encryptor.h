#pragma once

#include <QByteArray>

namespace signaling {

// AES over OpenSSL's EVP interface. Stateless; any thread. Every caller in the program uses CFB-128
// with the installation's `encryptionKey` as both key and vector and Base64-encodes the result
// itself, so the same plaintext always gives the same ciphertext (the records database compares
// ciphertexts). An empty result means failure or empty input; failures log a warning, never the key.
class Encryptor
{
public:
    // Key of 16, 24 or 32 bytes (AES-128/192/256), vector of exactly 16 bytes. Output as long as input.
    static QByteArray aesCfb128Encrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray aesCfb128Decrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv);

    // CBC with zero padding up to a multiple of 16 on encryption; decryption removes nothing and
    // needs whole blocks. Kept for completeness, unused by the program.
    static QByteArray aesCbcEncrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv);
    static QByteArray aesCbcDecrypt(const QByteArray& data, const QByteArray& key, const QByteArray& iv);

private:
    enum class Mode { Cfb128, Cbc };
    static QByteArray run(Mode mode, const QByteArray& data, const QByteArray& key, const QByteArray& iv,
                          bool encrypt);
};

}  // namespace signaling
