#pragma once

#include "service/signalingdata.h"

#include <QAbstractSocket>
#include <QObject>
#include <QSslError>
#include <QTimer>

#include <memory>

class QWebSocket;

namespace signaling {

class DesktopSession;
class WebsockWork;

// The one connection to the signaling service. The object, its timers, the dispatch and every
// signal live on the GUI thread; the socket lives on the WebsockWork thread and is only touched
// there (sends are posted to it, its events come back queued).
class SignalingService : public QObject {
    Q_OBJECT
public:
    // Larger incoming frames or messages close the connection, as on the LAN sockets; a message
    // split over frames counts as a whole.
    static constexpr quint64 kMaxIncomingSize = 4 * 1024 * 1024;

    explicit SignalingService(DesktopSession* session = nullptr);
    ~SignalingService() override;

    void setDesktopSession(DesktopSession* session);

    bool connectToServer();
    bool isConnected() const;
    // True while a sign-in holds a token.
    bool isSignedIn() const { return !m_accessToken.isEmpty(); }
    // True from an attempt to open the socket that ended without reaching the server until the
    // socket next connects; a loss of a server once reached is not such an attempt.
    bool lastAttemptFailed() const { return m_bAttemptFailed; }
    void sendTextMessage(const QString& text);
    void destroy();
    void checkNetworkState();
    bool handleTextMessage(MessageType type, const QString& text);

    bool login(const LoginData& data);
    bool logout(const LogoutData& data);
    bool requestConnection(const ConnectData& data);
    bool confirmConnection(const ConfirmData& data);
    bool closeConnection(const DisconnectData& data);
    bool sendExchangeData(const ExchangeData& data);
    bool sendExchangeResponseData(const ExchangeResponseData& data);
    bool updateVerificationCode(const UpdateVerificationCodeData& data);
    bool updateID(const UpdateIDData& data);
    bool requestLastID();

    // Test access to the refresh timer's programmed interval.
    int tokenTimerInterval() const { return m_tokenTimer.interval(); }
    bool tokenTimerActive() const { return m_tokenTimer.isActive(); }
    bool heartbeatActive() const { return m_heartbeatTimer.isActive(); }

Q_SIGNALS:
    void loginFinished(signaling::ErrorCode code, signaling::LoginResponseData data);
    void logoutFinished(signaling::ErrorCode code);
    void updateVerificationCodeFinished(signaling::ErrorCode code,
                                        signaling::UpdateVerificationCodeResponseData data);
    void updateIDFinished(signaling::ErrorCode code, signaling::UpdateIDResponseData data);
    void requestLastIDFinished(signaling::ErrorCode code, signaling::RequestLastIDResponseData data);
    void requestConnectionFinished(signaling::ErrorCode code, signaling::ConfirmData data);
    void connectionRequestArrived(signaling::ConnectData data);
    void closeRequestArrived(signaling::DisconnectData data);
    bool exchangeDataArrived(signaling::ExchangeData data);
    bool exchangeResponseDataArrived(signaling::ErrorCode code, signaling::ExchangeResponseData data);
    void disconnectedFromServer();
    // A text for the socket's thread (connected there in initSocketThread).
    void textForSocket(const QString& text);

private Q_SLOTS:
    bool updateToken();
    bool heartBeat();
    void onConnected();
    void onDisonnected();
    void onError(QAbstractSocket::SocketError error);
    void onSslErrors(const QList<QSslError>& errors);
    void onTextFrameReceived(const QString& frame, bool isLastFrame);

private:
    using Handler = bool (SignalingService::*)(const QString&);

    void initSocketThread();
    void stopWorker();
    void startTokenUpdateTimer(int validitySeconds);
    // The guard shared by the plain requests: connected, token filled in, sent.
    template <typename Record, typename Builder>
    bool sendRequest(Record data, Builder build, const char* before, const char* sent);

    bool handleLoginResponse(const QString& text);
    bool handleUpdateTokenResponse(const QString& text);
    bool handleUpdateVerificationCodeResponse(const QString& text);
    bool handleConnectRequest(const QString& text);
    bool handleConfirmResponse(const QString& text);
    bool handleCloseRequest(const QString& text);
    bool handleHeartBeatResponse(const QString& text);
    bool handleExchangeData(const QString& text);
    bool handleExchangeResponseData(const QString& text);
    bool handleLogoutResponse(const QString& text);
    bool handleUpdateIDResponse(const QString& text);
    bool handleRequestLastIDResponse(const QString& text);

    std::unique_ptr<QWebSocket> m_socket;
    QString m_accessToken;
    QTimer m_tokenTimer;
    QTimer m_heartbeatTimer;
    QString m_frameBuffer;
    bool m_droppingMessage = false;  // the rest of a message found too large
    QString m_pendingMessage;
    WebsockWork* m_worker = nullptr;
    DesktopSession* m_session;
    QMetaObject::Connection m_disconnectedConnection;
    bool m_bReached = false;  // the socket connected since its last open was asked for
    bool m_bAttemptFailed = false;
};

} // namespace signaling
