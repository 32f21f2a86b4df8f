#include "service/signalingservicehelper.h"

#include "businessService/lanenvelope.h"
#include "service/encryptor.h"
#include "service/signalingconfig.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace signaling {


namespace {

// Wire tables, built before main and never changed.
const std::map<MessageType, int> kKindToWire = [] {
    std::map<MessageType, int> table;
    for (int value = 0; value <= int(MessageType::RequestLastIDResponse); ++value)
        table.emplace(MessageType(value), value + 1);
    return table;
}();
const std::map<ErrorCode, int> kCodeToWire = {{ErrorCode::Success, 0}};
const std::map<int, int> kConnectStateToWire = {{0, 1}, {1, 2}};
const std::map<VerificationCodeUpdateType, int> kUpdateTypeToWire = {
    {VerificationCodeUpdateType::Type0, 0}, {VerificationCodeUpdateType::Type1, 1}};

const QString kData = QStringLiteral("data");
const QString kMsgType = QStringLiteral("msg_type");
const QString kVersion = QStringLiteral("version");
const QString kCode = QStringLiteral("code");
const QString kMsg = QStringLiteral("msg");
const QString kAccessToken = QStringLiteral("access_token");
const QString kLocalIdentifier = QStringLiteral("local_identifier");
const QString kRemoteIdentifier = QStringLiteral("remote_identifier");
const QString kLocalVerificationCode = QStringLiteral("local_verification_code");
const QString kRemoteVerificationCode = QStringLiteral("remote_verification_code");
const QString kUdata = QStringLiteral("udata");
const QString kType = QStringLiteral("type");
const QString kOldLocalIdentifier = QStringLiteral("old_local_identifier");
const QString kNewLocalIdentifier = QStringLiteral("new_local_identifier");
const QString kNewRemoteIdentifier = QStringLiteral("new_remote_identifier");
const QString kConnectData = QStringLiteral("connect_data");
const QString kConnectState = QStringLiteral("connect_state");
const QString kRefuseReason = QStringLiteral("refuse_reason");
const QString kActiveCancel = QStringLiteral("active_cancel");
const QString kIce = QStringLiteral("ice");
const QString kExpireIn = QStringLiteral("expire_in");
const QString kIceUrl = QStringLiteral("ice_url");
const QString kIceUsername = QStringLiteral("ice_username");
const QString kIcePassword = QStringLiteral("ice_password");
const QString kIdentifierUpdateTime = QStringLiteral("identifier_update_time");

QString toText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 9.2e18)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    default:
        return {};
    }
}

qint64 toInteger(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return 0;
        return qint64(d);
    }
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::String: {
        const QString s = v.toString();
        if (s.isEmpty())
            return 0;
        for (const QChar c : s)
            if (c < u'0' || c > u'9')
                return 0;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        return ok ? n : 0;
    }
    default:
        return 0;
    }
}

bool toBoolean(const QJsonValue& v)
{
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    return false;
}

QString envelope(MessageType type, const QJsonObject& data)
{
    QJsonObject msg;
    msg.insert(kData, data);
    msg.insert(kMsgType, SignalingServiceHelper::wireNumber(type));
    msg.insert(kVersion, QString::fromLatin1(LanEnvelope::kProtocolVersion));
    // QJsonObject keeps its members sorted by key, so compact output is in ascending key order.
    return QString::fromUtf8(QJsonDocument(msg).toJson(QJsonDocument::Compact));
}

QString toBase64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// Reads the members of a received "data" object. Members holding an object or array where a
// scalar belongs, and base64 that does not decode, make the whole message unusable.
class DataReader {
public:
    explicit DataReader(const QJsonObject& data) : m_data(data) {}

    QString text(const QString& key) { return toText(scalar(key)); }
    // A number beyond the 32-bit range counts as no number.
    int integer(const QString& key)
    {
        const qint64 n = toInteger(scalar(key));
        return n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max() ? 0 : int(n);
    }
    bool boolean(const QString& key) { return toBoolean(scalar(key)); }
    bool has(const QString& key) const { return m_data.contains(key); }

    // Characters outside the base64 alphabet (line breaks, spaces, anything else) are skipped;
    // what is left must then be base64, or the message is unusable.
    QString base64Text(const QString& key)
    {
        const QString encoded = text(key);
        QByteArray alphabet;
        alphabet.reserve(encoded.size());
        for (const QChar c : encoded) {
            const char16_t u = c.unicode();
            if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')
                || u == u'+' || u == u'/' || u == u'=')
                alphabet.append(char(u));
        }
        auto result = QByteArray::fromBase64Encoding(
            alphabet, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
        // A lone character after the last whole group carries no byte: the text was cut.
        const qsizetype digits = alphabet.size() - alphabet.count('=');
        if (!result || digits % 4 == 1) {
            fail(key, "is not valid base64");
            return {};
        }
        return QString::fromUtf8(*result);
    }

    bool ok() const { return m_ok; }
    const QString& problem() const { return m_problem; }

private:
    QJsonValue scalar(const QString& key)
    {
        const QJsonValue v = m_data.value(key);
        if (v.isObject() || v.isArray()) {
            fail(key, "has the wrong type");
            return {};
        }
        return v;
    }

    void fail(const QString& key, const char* what)
    {
        if (m_ok)
            m_problem = key + QLatin1Char(' ') + QLatin1String(what);
        m_ok = false;
    }

    QJsonObject m_data;
    bool m_ok = true;
    QString m_problem;
};

struct ParseWarnings {
    const char* notObject;
    const char* summaryFailed;
};

// The steps every parser shares: JSON object, summary check against the expected kind, and the
// "data" object. On false nothing has been written to `summary` or `data`.
bool parseCommon(const QString& text, MessageType expected, const ParseWarnings& warnings,
                 Summary& summary, QJsonObject& data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << warnings.notObject
                             << (error.error != QJsonParseError::NoError ? error.errorString()
                                                                         : QStringLiteral("not an object"));
        return false;
    }
    const QJsonObject top = doc.object();
    Summary parsed;
    if (!SignalingServiceHelper::parseSummary(top.toVariantMap(), expected, parsed)) {
        qWarning().noquote() << warnings.summaryFailed;
        return false;
    }
    const QJsonValue d = top.value(kData);
    if (!d.isUndefined() && !d.isNull() && !d.isObject()) {
        qWarning().noquote() << warnings.summaryFailed << "- \"data\" is not an object";
        return false;
    }
    summary = parsed;
    data = d.toObject();
    return true;
}

bool finish(const DataReader& reader, const ParseWarnings& warnings)
{
    if (reader.ok())
        return true;
    qWarning().noquote() << warnings.notObject << reader.problem();
    return false;
}

// Common steps, then `fill` reads the kind's members; `out` is written only on success.
template <typename Record, typename Fill>
bool parseWith(const QString& text, MessageType expected, const ParseWarnings& warnings, Record& out, Fill fill)
{
    Record r;
    QJsonObject data;
    if (!parseCommon(text, expected, warnings, r.summary, data))
        return false;
    DataReader reader(data);
    fill(reader, r);
    if (!finish(reader, warnings))
        return false;
    out = r;
    return true;
}

template <typename Record>
bool parseExchangeLike(const QString& text, MessageType expected, const ParseWarnings& warnings,
                       Record& out)
{
    return parseWith(text, expected, warnings, out, [](DataReader& d, Record& r) {
        r.localIdentifier = d.text(kLocalIdentifier);
        r.remoteIdentifier = d.text(kRemoteIdentifier);
        r.ice = d.base64Text(kIce);
    });
}

template <typename Record>
QString buildExchangeLike(MessageType type, const Record& r)
{
    QJsonObject data;
    data.insert(kAccessToken, r.accessToken);
    data.insert(kIce, toBase64(r.ice));
    data.insert(kLocalIdentifier, r.localIdentifier);
    data.insert(kRemoteIdentifier, r.remoteIdentifier);
    return envelope(type, data);
}

int updateTypeToWire(VerificationCodeUpdateType type)
{
    const auto it = kUpdateTypeToWire.find(type);
    return it == kUpdateTypeToWire.end() ? 0 : it->second;
}

} // namespace

int SignalingServiceHelper::wireNumber(MessageType type)
{
    const auto it = kKindToWire.find(type);
    return it == kKindToWire.end() ? 0 : it->second;
}

int SignalingServiceHelper::wireConnectState(int connectState)
{
    const auto it = kConnectStateToWire.find(connectState);
    return it == kConnectStateToWire.end() ? 0 : it->second;
}

int SignalingServiceHelper::connectStateFromWire(int wire)
{
    for (const auto& [state, number] : kConnectStateToWire)
        if (number == wire)
            return state;
    return 1;
}

bool SignalingServiceHelper::detectMessageType(const QString& text, MessageType& type)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "Message is not a JSON object,"
                             << (error.error != QJsonParseError::NoError ? error.errorString()
                                                                         : QStringLiteral("not an object"));
        return false;
    }
    const QJsonObject obj = doc.object();
    if (!obj.contains(kMsgType)) {
        qWarning().noquote() << kMsgType << "not found";
        return false;
    }
    const quint32 number = quint32(toInteger(obj.value(kMsgType)));
    for (const auto& [kind, wire] : kKindToWire) {
        if (quint32(wire) == number) {
            type = kind;
            return true;
        }
    }
    qWarning() << "Invalid message type" << number;
    return false;
}

bool SignalingServiceHelper::parseSummary(const QVariantMap& members, MessageType expected,
                                          Summary& summary)
{
    const QJsonValue msgType = QJsonValue::fromVariant(members.value(kMsgType));
    if (!members.contains(kMsgType) || toText(msgType).isEmpty()) {
        qWarning().noquote() << kMsgType << "not found";
        return false;
    }
    const quint32 number = quint32(toInteger(msgType));
    MessageType kind = MessageType(0);
    for (const auto& [k, wire] : kKindToWire)
        if (quint32(wire) == number)
            kind = k;
    if (kind != expected) {
        qWarning() << "Message type does not match, expected" << wireNumber(expected) << "got" << number;
        return false;
    }
    summary.type = expected;
    summary.version = toText(QJsonValue::fromVariant(members.value(kVersion)));
    const quint32 code = quint32(toInteger(QJsonValue::fromVariant(members.value(kCode))));
    summary.code = ErrorCode::Failure;
    for (const auto& [value, wire] : kCodeToWire)
        if (quint32(wire) == code)
            summary.code = value;
    summary.msg = toText(QJsonValue::fromVariant(members.value(kMsg)));
    return true;
}

QVariantMap SignalingServiceHelper::messageToVariantMap(const QString& text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qInfo().noquote() << "Text is not a JSON object," << error.errorString();
        return {};
    }
    return doc.object().toVariantMap();
}

QString SignalingServiceHelper::buildUdata(const PellamIdInfo& info)
{
    bool ok = false;
    int uid = info.uid.toInt(&ok, 10);
    if (!ok)
        uid = 0;
    // "uid" sorts before "username", so the writer puts it first.
    QJsonObject udata;
    udata.insert(QStringLiteral("uid"), uid);
    udata.insert(QStringLiteral("username"), info.username);
    const QByteArray plain = QJsonDocument(udata).toJson(QJsonDocument::Compact);
    const QByteArray key = encryptionKey().toUtf8();
    const QByteArray cipher = Encryptor::aesCfb128Encrypt(plain, key, key);
    if (cipher.isEmpty())
        return {};
    return QString::fromLatin1(cipher.toBase64());
}

QString SignalingServiceHelper::buildLoginRequest(const LoginData& d)
{
    QJsonObject data;
    data.insert(kLocalIdentifier, d.localIdentifier);
    data.insert(kLocalVerificationCode, d.localVerificationCode);
    data.insert(kUdata, buildUdata(d.info));
    return envelope(MessageType::Login, data);
}

QString SignalingServiceHelper::buildUpdateTokenRequest(const UpdateTokenData& d)
{
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    return envelope(MessageType::UpdateToken, data);
}

QString SignalingServiceHelper::buildUpdateVerificationCodeRequest(const UpdateVerificationCodeData& d)
{
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    data.insert(kLocalVerificationCode, d.localVerificationCode);
    data.insert(kType, updateTypeToWire(d.type));
    return envelope(MessageType::UpdateVerificationCode, data);
}

QString SignalingServiceHelper::buildUpdateIDRequest(const UpdateIDData& d)
{
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    data.insert(kOldLocalIdentifier, d.oldLocalIdentifier);
    data.insert(kType, updateTypeToWire(d.type));
    return envelope(MessageType::UpdateID, data);
}

QString SignalingServiceHelper::buildLastIDRequest(const RequestLastIDData& d)
{
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    return envelope(MessageType::RequestLastID, data);
}

QString SignalingServiceHelper::buildConnectRequest(const ConnectData& d)
{
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    data.insert(kConnectData, toBase64(d.connectData));
    data.insert(kLocalIdentifier, d.localIdentifier);
    data.insert(kRemoteIdentifier, d.remoteIdentifier);
    data.insert(kRemoteVerificationCode, d.remoteVerificationCode);
    return envelope(MessageType::ConnectRequest, data);
}

QString SignalingServiceHelper::buildConfirmResponse(const ConfirmData& d)
{
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    data.insert(kConnectData, toBase64(d.connectData));
    data.insert(kConnectState, wireConnectState(d.connectState));
    data.insert(kLocalIdentifier, d.localIdentifier);
    data.insert(kRefuseReason, d.refuseReason);
    data.insert(kRemoteIdentifier, d.remoteIdentifier);
    return envelope(MessageType::ConfirmResponse, data);
}

QString SignalingServiceHelper::buildCloseRequest(const DisconnectData& d)
{
    const QJsonObject peer = QJsonDocument::fromJson(d.connectData.toUtf8()).object();
    const QJsonValue cancel = peer.value(kData).toObject().value(QStringLiteral("activecancel"));
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    data.insert(kActiveCancel, cancel.isBool() && cancel.toBool());
    data.insert(kConnectState, 1);
    data.insert(kLocalIdentifier, d.localIdentifier);
    data.insert(kRemoteIdentifier, d.remoteIdentifier);
    return envelope(MessageType::CloseRequest, data);
}

QString SignalingServiceHelper::buildExchangeData(const ExchangeData& d)
{
    return buildExchangeLike(MessageType::ExchangeData, d);
}

QString SignalingServiceHelper::buildExchangeResponseData(const ExchangeResponseData& d)
{
    return buildExchangeLike(MessageType::ExchangeResponseData, d);
}

QString SignalingServiceHelper::buildLogoutRequest(const LogoutData& d)
{
    QJsonObject data;
    data.insert(kAccessToken, d.accessToken);
    return envelope(MessageType::Logout, data);
}

QString SignalingServiceHelper::buildHeartBeatRequest(const QString& accessToken)
{
    QJsonObject data;
    data.insert(kAccessToken, accessToken);
    return envelope(MessageType::HeartBeat, data);
}

bool SignalingServiceHelper::parseLoginResponse(const QString& text, LoginResponseData& out)
{
    static const ParseWarnings w{"Parse login response failed, ", "Parse login response summary failed"};
    return parseWith(text, MessageType::LoginResponse, w, out, [](DataReader& d, LoginResponseData& r) {
        r.accessToken = d.text(kAccessToken);
        r.expireIn = d.integer(kExpireIn);
        const QString urls = d.text(kIceUrl);
        // An empty member means the service handed out no ICE servers at all.
        if (!urls.isEmpty())
            r.iceUrls = urls.split(QLatin1Char(','), Qt::KeepEmptyParts);
        r.iceUsername = d.text(kIceUsername);
        r.icePassword = d.text(kIcePassword);
        r.localIdentifier = d.text(kLocalIdentifier);
        r.localVerificationCode = d.text(kLocalVerificationCode);
        r.identifierUpdateTime = d.text(kIdentifierUpdateTime);
    });
}

bool SignalingServiceHelper::parseUpdateTokenResponse(const QString& text, UpdateTokenResponseData& out)
{
    static const ParseWarnings w{"Parse update token response failed, ",
                                 "Parse update token response summary failed"};
    return parseWith(text, MessageType::UpdateTokenResponse, w, out, [](DataReader& d, UpdateTokenResponseData& r) {
        r.accessToken = d.text(kAccessToken);
        r.expireIn = d.integer(kExpireIn);
    });
}

bool SignalingServiceHelper::parseUpdateVerificationCodeResponse(const QString& text,
                                                                 UpdateVerificationCodeResponseData& out)
{
    static const ParseWarnings w{"Parse update verification code response failed, ",
                                 "Parse update verification code response summary failed"};
    return parseWith(text, MessageType::UpdateVerificationCodeResponse, w, out, [](DataReader& d, UpdateVerificationCodeResponseData& r) {
        r.localVerificationCode = d.text(kLocalVerificationCode);
    });
}

bool SignalingServiceHelper::parseUpdateIDResponse(const QString& text, UpdateIDResponseData& out)
{
    static const ParseWarnings w{"Parse update id code response failed, ",
                                 "Parse update id code response summary failed"};
    return parseWith(text, MessageType::UpdateIDResponse, w, out, [](DataReader& d, UpdateIDResponseData& r) {
        r.newLocalIdentifier = d.text(kNewLocalIdentifier);
        r.accessToken = d.text(kAccessToken);
    });
}

bool SignalingServiceHelper::parseRequestLastIDResponse(const QString& text, RequestLastIDResponseData& out)
{
    static const ParseWarnings w{"Parse last id response failed, not a JSON object, ",
                                 "Parse last id response summary failed"};
    return parseWith(text, MessageType::RequestLastIDResponse, w, out, [](DataReader& d, RequestLastIDResponseData& r) {
        r.newRemoteIdentifier = d.text(kNewRemoteIdentifier);
    });
}

bool SignalingServiceHelper::parseConnectRequest(const QString& text, ConnectData& out)
{
    static const ParseWarnings w{"Parse connect request failed, ", "Parse connect request summary failed"};
    return parseWith(text, MessageType::ConnectRequest, w, out, [](DataReader& d, ConnectData& r) {
        r.accessToken = d.text(kAccessToken);
        r.connectData = d.base64Text(kConnectData);
        r.localIdentifier = d.text(kLocalIdentifier);
        r.remoteIdentifier = d.text(kRemoteIdentifier);
        r.remoteVerificationCode = d.text(kRemoteVerificationCode);
    });
}

bool SignalingServiceHelper::parseConfirmResponse(const QString& text, ConfirmData& out)
{
    static const ParseWarnings w{"Parse confirm response failed, ", "Parse confirm response summary failed"};
    return parseWith(text, MessageType::ConfirmResponse, w, out, [](DataReader& d, ConfirmData& r) {
        r.connectData = d.base64Text(kConnectData);
        r.connectState = d.has(kConnectState) ? connectStateFromWire(d.integer(kConnectState)) : 1;
        r.localIdentifier = d.text(kLocalIdentifier);
        r.refuseReason = d.text(kRefuseReason);
        r.remoteIdentifier = d.text(kRemoteIdentifier);
    });
}

bool SignalingServiceHelper::parseCloseRequest(const QString& text, DisconnectData& out)
{
    static const ParseWarnings w{"Parse close request failed, ", "Parse close request summary failed"};
    return parseWith(text, MessageType::CloseRequest, w, out, [](DataReader& d, DisconnectData& r) {
        r.activeCancel = d.boolean(kActiveCancel);
        r.localIdentifier = d.text(kLocalIdentifier);
        r.remoteIdentifier = d.text(kRemoteIdentifier);
    });
}

bool SignalingServiceHelper::parseExchangeData(const QString& text, ExchangeData& out)
{
    static const ParseWarnings w{"Parse exchange data request failed, ", "Parse exchange data summary failed"};
    return parseExchangeLike(text, MessageType::ExchangeData, w, out);
}

bool SignalingServiceHelper::parseExchangeResponseData(const QString& text, ExchangeResponseData& out)
{
    static const ParseWarnings w{"Parse exchange response data request failed, ",
                                 "Parse exchange response data summary failed"};
    return parseExchangeLike(text, MessageType::ExchangeResponseData, w, out);
}

} // namespace signaling
