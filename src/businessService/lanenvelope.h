#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <optional>

// The small JSON object {"signal", "ack", "data"} in which every set-up message travels between
// the LAN client and server (and inside signaling requests). Writers lay it out as indented JSON.
namespace LanEnvelope {

enum Signal : int {
    SignIn = 0,
    SignOut = 1,
    Busy = 2,
    Payload = 3,
    Heartbeat = 4,
};

// Larger incoming WebSocket frames or messages close the socket that sent them.
constexpr quint64 kMaxIncomingSize = 4 * 1024 * 1024;

struct Envelope {
    Signal signal;
    QJsonObject object;  // the envelope as received
};

// Reads one received message. Returns nothing for a message to drop; *error then holds the
// reason when the drop deserves a log line (it stays empty for an empty message or an unknown
// "signal" value, which are ignored quietly).
std::optional<Envelope> read(const QByteArray& message, QString* error);

// Indented JSON, UTF-8.
QByteArray write(const QJsonObject& envelope);

// "ack" counts as an answer only when it is the JSON number 1.
bool isAnswer(const QJsonObject& envelope);

// The received object itself with "ack" set to 1, written out.
QByteArray answer(QJsonObject envelope);

// The "data" object of a payload as indented JSON text (an empty object when missing).
QByteArray payloadData(const QJsonObject& envelope);

// With NONCE, the busy answer carries it as "sessionNonce" (a reconnect's next proof).
QByteArray busy(const QByteArray& nonce = {});
QByteArray heartbeat();

// The version of the set-up messages this program writes, in its sign-ins and requests.
inline constexpr char kProtocolVersion[] = "1.1.0";
// A set-up message: the payload envelope around DATA.
QJsonObject payloadObject(const QJsonObject& data);
QByteArray payload(const QJsonObject& data);
// The close of a request or session ("msg" 1): the partner ends its side and echoes it. With
// ENDSSENDER its "msgtype" 4 makes the sending conductor end its own side at once; without it
// the close only tells a partner that started a session this side never joined.
QByteArray close(bool endsSender = true);
// The sign-out that withdraws a pending request; ACTIVECANCEL when its user cancelled it.
QByteArray signOut(bool activeCancel);

// Plain dotted IPv4 text of a peer address; an IPv4-mapped IPv6 address loses its prefix.
QString addressText(const QHostAddress& address);

}  // namespace LanEnvelope
