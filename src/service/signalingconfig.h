#pragma once

#include <QString>
#include <QUrl>

namespace signaling {

// Where the signaling service is and whom to trust for its certificate: installation settings
// `signalingHost`, `signalingPort` and `signalingCaFile`, each overridable by the environment
// (RA_SIGNALING_HOST, RA_SIGNALING_PORT, RA_SIGNALING_CA_FILE). Any thread.
QString serverHost();
quint16 serverPort();
QString serverCaFile();
// "wss://<host>:<port>/remoteassistant/v1/ws".
QUrl serverUrl();
extern const char* const kServerPath;

// Adds the configured CA to Qt's default TLS configuration, once per process, before the first
// socket is made. The system's own CAs stay trusted; certificate errors are never ignored.
void installServerTrust();

// The installation's AES key (and vector) for "udata".
QString encryptionKey();

// This computer's stored codes ("Security/identificationCode", "Security/securityCode").
QString storedIdentificationCode();
QString storedVerificationCode();

} // namespace signaling
