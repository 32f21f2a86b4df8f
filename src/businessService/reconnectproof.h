#pragma once

#include <QByteArray>
#include <QJsonObject>

// How a reconnect shows it comes from the controller of the session that broke, without sending
// what shows it: the controlled side makes a key for each session and gives it to the controller
// over the encrypted data channel, together with a nonce; the reconnect request carries the
// nonce ("sessionNonce") and an HMAC-SHA256 of it under the key ("sessionProof"). A nonce is good
// for one proven request, whatever that request's answer; the answer carries the next nonce.
// Keys, nonces and proofs are 64 hex digits and never logged.
namespace ReconnectProof {

constexpr int kSecretBytes = 32;

// 32 bytes from the system's random source, as 64 lowercase hex digits.
QByteArray newSecret();
// 64 lowercase hex digits, as newSecret writes them.
bool isSecret(const QByteArray &hex);
// The proof of NONCE under KEY, as 64 hex digits; empty when either is not a secret.
QByteArray make(const QByteArray &key, const QByteArray &nonce);
// Compares in a time that does not depend on where the two differ; empty never matches.
bool sameBytes(const QByteArray &a, const QByteArray &b);

}  // namespace ReconnectProof

// The controlled side's half: a session's key and the one nonce a reconnect may prove it with.
class ReconnectGate
{
public:
    enum class Check {
        NoProof,  // the request carries no proof, or there is nothing to prove here
        Wrong,    // a proof that does not match the key and the nonce now given out
        Proven,   // the nonce is used up and the next one made
    };

    // A new key and nonce, for a session that starts.
    void open();
    void clear();
    bool isOpen() const { return !m_key.isEmpty(); }
    QByteArray key() const { return m_key; }
    QByteArray nonce() const { return m_nonce; }

    // Checks the request's "sessionNonce" and "sessionProof". A wrong proof leaves the nonce as
    // it is: guessing it is hopeless, and a stranger's tries must not use up the controller's.
    Check check(const QJsonObject &request);

private:
    QByteArray m_key;
    QByteArray m_nonce;
};
