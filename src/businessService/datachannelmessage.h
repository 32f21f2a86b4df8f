#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Sorting and checking of what arrives on the two data channels, before any handler sees it.
// Every member a handler reads must have its type, and every number the partner sends
// (positions, amounts, indices, counts, sizes) must be finite and in range before anything
// converts it: a message that breaks either rule is dropped with a log line.
// No state; any thread.
namespace DataChannelMessage {

enum class Kind { File, Control, Drop };

struct Parsed {
    Kind kind = Kind::Drop;
    int msg = 0;          // control messages: the "msg" value (0 when missing)
    QJsonObject object;   // control messages: the whole message
};

// Largest control message taken; anything bigger is not ours.
constexpr qsizetype kMaxControlMessage = 256 * 1024;
// Every file message starts with its type, subtype and peer role, 32 bits each.
constexpr qsizetype kFileMessageHead = 12;
// A pointer position is a fraction of the shown remote screen; a drag that leaves the view
// goes somewhat beyond [0, 1], nothing sent by a real view goes beyond this.
constexpr double kMaxPositionFraction = 2.0;
constexpr double kMinPositionFraction = -1.0;
// Wheel clicks of one message, screen indices and counts the partner may name.
constexpr int kMaxWheelAmount = 1000;
constexpr int kMaxScreens = 64;

// A file message (four bytes reading 2, big-endian) or a control message (JSON object text up to
// the first zero byte) that passed the checks; Kind::Drop otherwise (logged).
Parsed read(const QByteArray& bytes);

// The member checks of one control message; on false *why says which member failed.
bool checkMembers(int msg, const QJsonObject& object, QString* why);

// The same checks for a session set-up message (request and answer, description or candidate,
// handshakes) that arrives through a connection manager.
bool checkSetupMembers(const QJsonObject& object, QString* why);

// A JSON number that is whole and within [min, max]; false for any other value.
bool isWholeNumber(const QJsonValue& value, double min, double max);

}  // namespace DataChannelMessage
