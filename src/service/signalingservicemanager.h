#pragma once

#include "businessService/connectionmanagerbase.h"
#include "service/signalingdata.h"

#include <QObject>

namespace signaling {

class DesktopSession;
class SignalingService;

// The connection manager of the signaling mode. Turns the engine's envelopes into signaling
// requests and relayed requests into observer calls; signs in whenever the desktop account does
// and 10 s after every loss of the server. Process-wide, GUI thread only, no locks.
class SignalingServiceManager : public QObject, public ConnectionManagerBase {
    Q_OBJECT
public:
    static SignalingServiceManager* instance();
    // The manager while it exists, else null; never makes it. For objects that may be released
    // during the process's static destruction, after the manager itself.
    static SignalingServiceManager* existing();
    ~SignalingServiceManager() override;

    void registerObserver(ConnectMangerObserver* observer) override;
    void sendMessageToPeer(const QString& peerId, const QString& message) override;
    void closeExit() override;
    QString getPeerId() override;

    bool isConnected() const;
    // An attempt to reach the server failed and none has connected since; the retries go on.
    bool serverUnreachable() const;
    LoginResponseData getLoginResponseData() const;
    void setBusy(bool busy);
    bool isBusy() const;
    bool hasPeer() const;
    void checkNetworkState();
    void updateID(VerificationCodeUpdateType type, const QString& oldId);
    void updateVerificationCode(VerificationCodeUpdateType type, const QString& code);
    bool requestLastID();

    // Replaces what the client reads of the desktop session (network state, account); for tests
    // and headless tools. Null restores the desktop's own.
    void setDesktopSession(DesktopSession* session);

Q_SIGNALS:
    void loginFinished(signaling::LoginResponseData data);
    void updateVerificationCodeFinished(signaling::UpdateVerificationCodeResponseData data);
    void updateIDFinishedToUI(signaling::UpdateIDResponseData data);
    void requestLastIDFinishedToUI(signaling::RequestLastIDResponseData data);
    void disConnectedServerNotityUI();

public Q_SLOTS:
    // Also the account's sign-out: ends the sign-in and forgets the partner.
    void onPellamIdLoggedOut();

private Q_SLOTS:
    void onPellamIdLoggedIn();
    void onLoginFinished(signaling::ErrorCode code, signaling::LoginResponseData data);
    void onLogoutFinished(signaling::ErrorCode code);
    void onUpdateVerificationCodeFinished(signaling::ErrorCode code,
                                          signaling::UpdateVerificationCodeResponseData data);
    void onUpdateIDFinished(signaling::ErrorCode code, signaling::UpdateIDResponseData data);
    void onLastIDFinished(signaling::ErrorCode code, signaling::RequestLastIDResponseData data);
    void onRequestConnectionFinished(signaling::ErrorCode code, signaling::ConfirmData data);
    void onConnectionRequestArrived(signaling::ConnectData data);
    void onExchangeDataArrived(signaling::ExchangeData data);
    void onCloseRequestArrived(signaling::DisconnectData data);
    void onDisconnectedFromServer();

private:
    SignalingServiceManager();
    void initConnection();
    void signIn();

    SignalingService* m_service;
    // Set by the engine while its connect mode carries a partner through any manager, which it
    // does before the session's state holds that partner: kept beside the state's answer.
    bool m_bBusy = false;
    ConnectMangerObserver* m_observer = nullptr;
    LoginResponseData m_loginResponseData;
    QString m_peerId;
    DesktopSession* m_session;
    // Signed out (network check, account sign-out, close) while the socket stayed open.
    bool m_bSignedOutOnOpenSocket = false;
};

} // namespace signaling
