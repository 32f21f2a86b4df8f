#include "businessService/lanenvelope.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <cmath>

namespace LanEnvelope {

std::optional<Envelope> read(const QByteArray& message, QString* error)
{
    error->clear();
    if (message.isEmpty())
        return std::nullopt;
    // A peer may send a C string: only the bytes before the first zero count.
    const qsizetype zero = message.indexOf('\0');
    const QByteArray text = zero < 0 ? message : message.left(zero);

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *error = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    const QJsonObject object = doc.object();
    if (object.isEmpty()) {
        *error = QStringLiteral("empty object");
        return std::nullopt;
    }

    // A missing "signal" counts as a sign-in; one of another type is not ours to guess.
    double signal = 0;  // a sign-in
    if (object.contains(QLatin1String("signal"))) {
        const QJsonValue value = object.value(QLatin1String("signal"));
        signal = value.toDouble();
        if (!value.isDouble() || std::trunc(signal) != signal) {
            *error = QStringLiteral("\"signal\" is not an integer");
            return std::nullopt;
        }
    }
    if (signal < 0 || signal > 4)
        return std::nullopt;

    if (signal == int(Payload) && object.contains(QLatin1String("data"))
        && !object.value(QLatin1String("data")).isObject()) {
        *error = QStringLiteral("payload \"data\" is not an object");
        return std::nullopt;
    }
    return Envelope{static_cast<Signal>(static_cast<int>(signal)), object};
}

QByteArray write(const QJsonObject& envelope)
{
    return QJsonDocument(envelope).toJson(QJsonDocument::Indented);
}

bool isAnswer(const QJsonObject& envelope)
{
    const QJsonValue ack = envelope.value(QLatin1String("ack"));
    return ack.isDouble() && ack.toDouble() == 1.0;
}

QByteArray answer(QJsonObject envelope)
{
    envelope.insert(QLatin1String("ack"), 1);
    return write(envelope);
}

QByteArray payloadData(const QJsonObject& envelope)
{
    return write(envelope.value(QLatin1String("data")).toObject());
}

QByteArray busy(const QByteArray& nonce)
{
    QJsonObject envelope{{QLatin1String("signal"), Busy}, {QLatin1String("data"), QString()}};
    if (!nonce.isEmpty())
        envelope.insert(QLatin1String("sessionNonce"), QString::fromLatin1(nonce));
    return write(envelope);
}

QByteArray heartbeat()
{
    return write(QJsonObject{{QLatin1String("signal"), Heartbeat}, {QLatin1String("ack"), 0}});
}

QJsonObject payloadObject(const QJsonObject& data)
{
    return QJsonObject{{QLatin1String("signal"), Payload}, {QLatin1String("data"), data}};
}

QByteArray payload(const QJsonObject& data)
{
    return write(payloadObject(data));
}

QByteArray close(bool endsSender)
{
    QJsonObject data{{QLatin1String("msg"), 1}, {QLatin1String("ack"), 0}};
    if (endsSender)
        data.insert(QLatin1String("msgtype"), 4);
    return payload(data);
}

QByteArray signOut(bool activeCancel)
{
    const QJsonObject data{{QLatin1String("activecancel"), activeCancel}, {QLatin1String("msgtype"), 4}};
    return write(QJsonObject{{QLatin1String("signal"), SignOut}, {QLatin1String("ack"), 0}, {QLatin1String("data"), data}});
}

QString addressText(const QHostAddress& address)
{
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    return isIPv4 ? QHostAddress(ipv4).toString() : address.toString();
}

}  // namespace LanEnvelope
