#pragma once

// Message kinds, result codes and the plain value records exchanged with the signaling service.
// Every record is copyable and travels by value through signals.

#include <QMetaType>
#include <QString>
#include <QStringList>

namespace signaling {

// The wire "msg_type" is always the value plus one.
enum class MessageType : int {
    Login = 0,
    LoginResponse = 1,
    UpdateToken = 2,
    UpdateTokenResponse = 3,
    UpdateVerificationCode = 4,
    UpdateVerificationCodeResponse = 5,
    ConnectRequest = 6,
    ConfirmResponse = 7,
    CloseRequest = 8,
    HeartBeat = 9,
    Reserved = 10,
    ExchangeData = 11,
    ExchangeResponseData = 12,
    Logout = 13,
    UpdateID = 14,
    UpdateIDResponse = 15,
    RequestLastID = 16,
    RequestLastIDResponse = 17,
};

enum class ErrorCode : int {
    Success = 0,
    Failure = 1,
};

enum class VerificationCodeUpdateType : int {
    Type0 = 0,
    Type1 = 1,
};

struct Summary {
    MessageType type = MessageType::Login;
    QString version;
    ErrorCode code = ErrorCode::Success;
    QString msg;
};

struct PellamIdInfo {
    QString uid;
    QString username;
};

struct LoginData {
    QString localIdentifier;
    QString localVerificationCode;
    PellamIdInfo info;
};

struct LogoutData {
    QString accessToken;
};

struct UpdateTokenData {
    QString accessToken;
};

struct RequestLastIDData {
    QString accessToken;
};

struct UpdateVerificationCodeData {
    QString accessToken;
    QString localVerificationCode;
    VerificationCodeUpdateType type = VerificationCodeUpdateType::Type0;
};

struct UpdateIDData {
    QString accessToken;
    QString oldLocalIdentifier;
    VerificationCodeUpdateType type = VerificationCodeUpdateType::Type0;
};

struct LoginResponseData {
    Summary summary;
    QString accessToken;
    int expireIn = 0;
    QStringList iceUrls;
    QString iceUsername;
    QString icePassword;
    QString localIdentifier;
    QString localVerificationCode;
    QString identifierUpdateTime;
};

struct UpdateTokenResponseData {
    Summary summary;
    QString accessToken;
    int expireIn = 0;
};

struct UpdateVerificationCodeResponseData {
    Summary summary;
    QString localVerificationCode;
};

struct UpdateIDResponseData {
    Summary summary;
    QString newLocalIdentifier;
    QString accessToken;
};

struct RequestLastIDResponseData {
    Summary summary;
    QString newRemoteIdentifier;
};

struct ConnectData {
    Summary summary;
    QString accessToken;
    QString connectData;
    QString remoteIdentifier;
    QString remoteVerificationCode;
    QString localIdentifier;
};

struct ConfirmData {
    Summary summary;
    QString localIdentifier;
    QString accessToken;
    int connectState = 0;
    QString connectData;
    QString refuseReason;
    QString remoteIdentifier;
};

struct DisconnectData {
    Summary summary;
    QString accessToken;
    QString remoteIdentifier;
    QString localIdentifier;
    QString connectData;
    bool activeCancel = false;
};

struct ExchangeData {
    Summary summary;
    QString remoteIdentifier;
    QString accessToken;
    QString ice;
    QString localIdentifier;
};

struct ExchangeResponseData {
    Summary summary;
    QString remoteIdentifier;
    QString accessToken;
    QString ice;
    QString localIdentifier;
};

} // namespace signaling

Q_DECLARE_METATYPE(signaling::MessageType)
Q_DECLARE_METATYPE(signaling::ErrorCode)
Q_DECLARE_METATYPE(signaling::VerificationCodeUpdateType)
Q_DECLARE_METATYPE(signaling::LoginResponseData)
Q_DECLARE_METATYPE(signaling::UpdateTokenResponseData)
Q_DECLARE_METATYPE(signaling::UpdateVerificationCodeResponseData)
Q_DECLARE_METATYPE(signaling::UpdateIDResponseData)
Q_DECLARE_METATYPE(signaling::RequestLastIDResponseData)
Q_DECLARE_METATYPE(signaling::ConnectData)
Q_DECLARE_METATYPE(signaling::ConfirmData)
Q_DECLARE_METATYPE(signaling::DisconnectData)
Q_DECLARE_METATYPE(signaling::ExchangeData)
Q_DECLARE_METATYPE(signaling::ExchangeResponseData)
