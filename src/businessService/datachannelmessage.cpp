#include "businessService/datachannelmessage.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <cmath>

namespace DataChannelMessage {

namespace {

QByteArray upToFirstZero(const QByteArray& bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    return zero < 0 ? bytes : bytes.left(zero);
}

// Member checks of one object: a present member must have its type (a type error), and a
// present number must lie in its range (a range error).
class Members {
public:
    Members(const QJsonObject& object, QString* why) : m_object(object), m_why(why) {}

    bool typed(const char* key, QJsonValue::Type type)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.type() == type)
            return true;
        return fail(QStringLiteral("with a member of the wrong type: \"%1\"").arg(QLatin1String(key)));
    }
    bool whole(const char* key, double min, double max)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        if (!value.isDouble())
            return fail(QStringLiteral("with a member of the wrong type: \"%1\"").arg(QLatin1String(key)));
        if (isWholeNumber(value, min, max))
            return true;
        return fail(QStringLiteral("with \"%1\" out of range: %2")
                        .arg(QLatin1String(key)).arg(value.toDouble()));
    }
    bool finiteSize(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        // 2^63 is exact as a double; a size from there on fits no 64-bit count.
        const double v = value.toDouble();
        if (value.isDouble() && std::isfinite(v) && v >= 0 && v < 9223372036854775808.0)
            return true;
        return fail(QStringLiteral("with \"%1\" not a byte count").arg(QLatin1String(key)));
    }
    // An array of whole numbers within [min, max], at most `count` of them.
    bool wholeList(const char* key, double min, double max, qsizetype count)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        if (!value.isArray())
            return fail(QStringLiteral("with a member of the wrong type: \"%1\"").arg(QLatin1String(key)));
        const QJsonArray list = value.toArray();
        if (list.size() > count)
            return fail(QStringLiteral("with %1 items in \"%2\"").arg(list.size()).arg(QLatin1String(key)));
        for (const QJsonValue& item : list) {
            if (!isWholeNumber(item, min, max))
                return fail(QStringLiteral("with an item of \"%1\" out of range").arg(QLatin1String(key)));
        }
        return true;
    }
    bool position(const char* key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined())
            return true;
        if (!value.isArray())
            return fail(QStringLiteral("with a member of the wrong type: \"%1\"").arg(QLatin1String(key)));
        const QJsonArray pos = value.toArray();
        if (pos.size() != 2)
            return fail(QStringLiteral("with \"%1\" not a pair").arg(QLatin1String(key)));
        for (const QJsonValue& part : pos) {
            const double v = part.toDouble();
            if (!part.isDouble() || !std::isfinite(v) || v < kMinPositionFraction || v > kMaxPositionFraction)
                return fail(QStringLiteral("with \"%1\" out of range: [%2, %3]")
                                .arg(QLatin1String(key))
                                .arg(pos.at(0).toDouble())
                                .arg(pos.at(1).toDouble()));
        }
        return true;
    }

private:
    bool fail(const QString& why)
    {
        if (m_why)
            *m_why = why;
        return false;
    }

    const QJsonObject& m_object;
    QString* m_why;
};

constexpr double kIntMin = -2147483648.0;
constexpr double kIntMax = 2147483647.0;
constexpr double kMaxKey = 0x01ffffff;  // Qt::Key_unknown
// More keys than a keyboard has held at once.
constexpr qsizetype kMaxHeldKeys = 64;

bool checkInput(int msg, const QJsonObject& object, QString* why)
{
    Members members(object, why);
    if (!members.typed("content", QJsonValue::Object))
        return false;
    const QJsonObject content = object.value(QLatin1String("content")).toObject();
    Members inner(content, why);
    // The handler names these values as Qt's event types, keys and orientations: a value beyond
    // those enumerations' range is not one (and converting it would be undefined).
    constexpr double kMaxEventType = 65535;    // QEvent::MaxUser
    constexpr double kMaxOrientation = 3;      // Qt::Horizontal | Qt::Vertical
    if (msg == 5)
        return inner.whole("event", 0, kMaxEventType) && inner.whole("key", 0, kMaxKey);
    return inner.whole("event", 0, kMaxEventType) && inner.whole("button", kIntMin, kIntMax)
        && inner.position("pos") && inner.whole("amount", -kMaxWheelAmount, kMaxWheelAmount)
        && inner.whole("orientation", 0, kMaxOrientation);
}

}  // namespace

bool isWholeNumber(const QJsonValue& value, double min, double max)
{
    if (!value.isDouble())
        return false;
    const double v = value.toDouble();
    return std::isfinite(v) && std::trunc(v) == v && v >= min && v <= max;
}

bool checkMembers(int msg, const QJsonObject& object, QString* why)
{
    Members members(object, why);
    switch (msg) {
    case 3:
        return members.whole("mode", 0, 1) && members.whole("ack", 0, 2);
    case 4:
    case 5:
        return checkInput(msg, object, why);
    case 7:
        return members.whole("index", 0, kMaxScreens - 1);
    case 8:
        return members.whole("num", 0, kMaxScreens);
    case 9:
        return members.typed("data", QJsonValue::String);
    case 10:
        return members.whole("ack", 0, 5);
    case 11:
        return members.typed("clipboardtext", QJsonValue::String)
            && members.typed("hadcpfiles", QJsonValue::Bool) && members.finiteSize("totalsize")
            && members.typed("cpfilenames", QJsonValue::Array) && members.whole("filecount", 0, kIntMax);
    case 12:
        return members.typed("pastepath", QJsonValue::String);
    case 14:
        return members.whole("seq", 0, kIntMax) && members.wholeList("keys", 0, kMaxKey, kMaxHeldKeys);
    case 15:
        return members.whole("seq", 0, kIntMax);
    case 13:
        return members.typed("query", QJsonValue::Bool) && members.typed("answer", QJsonValue::Bool)
            && members.typed("cansend", QJsonValue::Bool) && members.typed("canreceive", QJsonValue::Bool);
    case 16:
        return members.typed("key", QJsonValue::String) && members.typed("nonce", QJsonValue::String);
    default:
        return true;
    }
}

bool checkSetupMembers(const QJsonObject& object, QString* why)
{
    Members members(object, why);
    return members.whole("msg", kIntMin, kIntMax) && members.whole("ack", 0, 5)
        && members.whole("msgtype", 0, 4) && members.whole("mode", 0, 2) && members.whole("state", 0, 3)
        && members.whole("iSelectScreenRequest", -1, kMaxScreens - 1)
        && members.whole("selectScreenIndexReply", -1, kMaxScreens - 1)
        && members.whole("sdpMLineIndex", 0, 65535) && members.typed("sessionNonce", QJsonValue::String)
        && members.typed("sessionProof", QJsonValue::String);
}

Parsed read(const QByteArray& bytes)
{
    Parsed parsed;
    if (bytes.size() >= 4 && qFromBigEndian<qint32>(bytes.constData()) == 2) {
        if (bytes.size() < kFileMessageHead) {
            qWarning() << "Dropping a file message shorter than its head:" << bytes.size() << "bytes";
            return parsed;
        }
        parsed.kind = Kind::File;
        return parsed;
    }
    if (bytes.size() > kMaxControlMessage) {
        qWarning() << "Dropping an oversized control message of" << bytes.size() << "bytes";
        return parsed;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(upToFirstZero(bytes), &error);
    if (error.error != QJsonParseError::NoError || doc.isNull() || !doc.isObject()) {
        qDebug() << "Can't parse message.";
        return parsed;
    }
    const QJsonObject object = doc.object();
    if (object.isEmpty())
        return parsed;
    const QJsonValue msgValue = object.value(QLatin1String("msg"));
    if (!msgValue.isUndefined() && !isWholeNumber(msgValue, kIntMin, kIntMax)) {
        qWarning() << "Dropping a control message whose \"msg\" is not a number";
        return parsed;
    }
    const int msg = msgValue.toInt(0);
    QString why;
    if (!checkMembers(msg, object, &why)) {
        qWarning().noquote() << "Dropping data-channel message" << msg << why;
        return parsed;
    }
    parsed.kind = Kind::Control;
    parsed.msg = msg;
    parsed.object = object;
    return parsed;
}

}  // namespace DataChannelMessage
