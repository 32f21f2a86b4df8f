#pragma once

#include "service/signalingdata.h"

#include <QVariantMap>

namespace signaling {

// Stateless builders and parsers of signaling messages. Builders always return the complete
// compact JSON text (members in ascending key order); parsers log a warning and return false,
// leaving the record untouched, when the text cannot be used. Safe on any thread.
class SignalingServiceHelper {
public:
    SignalingServiceHelper() = delete;

    static bool detectMessageType(const QString& text, MessageType& type);
    static bool parseSummary(const QVariantMap& members, MessageType expected, Summary& summary);
    static QVariantMap messageToVariantMap(const QString& text);

    static int wireNumber(MessageType type);
    static int wireConnectState(int connectState);
    static int connectStateFromWire(int wire);

    static QString buildLoginRequest(const LoginData& data);
    static QString buildUdata(const PellamIdInfo& info);
    static QString buildUpdateTokenRequest(const UpdateTokenData& data);
    static QString buildUpdateVerificationCodeRequest(const UpdateVerificationCodeData& data);
    static QString buildUpdateIDRequest(const UpdateIDData& data);
    static QString buildLastIDRequest(const RequestLastIDData& data);
    static QString buildConnectRequest(const ConnectData& data);
    static QString buildConfirmResponse(const ConfirmData& data);
    static QString buildCloseRequest(const DisconnectData& data);
    static QString buildExchangeData(const ExchangeData& data);
    static QString buildExchangeResponseData(const ExchangeResponseData& data);
    static QString buildLogoutRequest(const LogoutData& data);
    static QString buildHeartBeatRequest(const QString& accessToken);

    static bool parseLoginResponse(const QString& text, LoginResponseData& out);
    static bool parseUpdateTokenResponse(const QString& text, UpdateTokenResponseData& out);
    static bool parseUpdateVerificationCodeResponse(const QString& text,
                                                    UpdateVerificationCodeResponseData& out);
    static bool parseUpdateIDResponse(const QString& text, UpdateIDResponseData& out);
    static bool parseRequestLastIDResponse(const QString& text, RequestLastIDResponseData& out);
    static bool parseConnectRequest(const QString& text, ConnectData& out);
    static bool parseConfirmResponse(const QString& text, ConfirmData& out);
    static bool parseCloseRequest(const QString& text, DisconnectData& out);
    static bool parseExchangeData(const QString& text, ExchangeData& out);
    static bool parseExchangeResponseData(const QString& text, ExchangeResponseData& out);
};

} // namespace signaling
