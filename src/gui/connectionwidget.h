#pragma once

#include "common/commondata.h"
#include "connectrecord/connectionrecord.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dpalette.h"
#include "service/signalingdata.h"

#include <QStringList>
#include <QTimer>
#include <QWidget>

class IntroductionWidget;
class LineEditWidget;
class QAbstractButton;
class QPushButton;
class QStackedWidget;
class UserAgreementWidget;

namespace Quor::Widget {
class DButtonBox;
class DButtonBoxButton;
class DComboBox;
class DFrame;
class DIconButton;
class DLabel;
class DSpinner;
}

// Why a pending outgoing request ends; each reason leaves the page as its own signal.
enum ExitStatus : int {
    RemoteDisconnect = 0,  // disconnectRemote
    ConnectionCancel = 1,  // cancelConnection
    ButtonCancel = 2,      // CliclkcancelButton
};

// The home page: the introduction panel on the left; on the right the end-user agreement until it
// is accepted, then the "Get Help" page (own addresses and identification code), the "Give Help"
// page (the connect box) or the page for remote assistance switched off. The page never talks to a
// peer: requests, cancels and disconnects leave it as signals the main window routes, outcomes come
// back as slot calls. GUI thread only.
//
// The code lives in three files by concern: connectionwidget.cpp (layout, pages, agreement gate,
// theme), connectionwidget_addresses.cpp (own addresses and identification code) and
// connectionwidget_connect.cpp (the connect box).
class ConnectionWidget : public QWidget
{
    Q_OBJECT
public:
    // What the connect button does when pressed; kept here rather than read back from its
    // caption, which translations change.
    enum class ButtonState { Connect, Reconnect, SignIn, Pending };

    explicit ConnectionWidget(QWidget* parent = nullptr);
    ~ConnectionWidget() override;

    void setConnectClicked(bool clicked) { m_bConnectClicked = clicked; }
    bool isConnectClicked() const { return m_bConnectClicked; }
    void setRequestTimeout(bool timeout) { m_bRequestTimeout = timeout; }
    bool isRequestTimeout() const { return m_bRequestTimeout; }
    int inputType() const { return m_inputType; }
    void setInputType(const int& type) { m_inputType = static_cast<ConnnectionType>(type); }
    void setConnectState(bool connected);
    void setConnectEnabled(bool enabled);
    void setReconnecting(bool reconnecting) { m_bReconnecting = reconnecting; }
    bool isReconnecting() const { return m_bReconnecting; }
    void setInputFocus();
    QStringList localIpList() const { return m_localIpList; }
    void setLastIp(const QString& ip) { m_strLastIp = ip; }
    QString lastIp() const { return m_strLastIp; }
    static bool isDigits(const QString& text);
    // The request countdown's tick (1000 ms); the page's tests run the same countdown faster.
    // Read at each request; 0 or less restores the second.
    static void setCountdownTickMs(int ms);

    // Called by the main window.
    void onNetconnectError(bool cancel);
    void reconnectFromRecord(const ConnectionRecord& record);
    void onNetStateChanged();
    void updateIpSwitch(bool cancelPending);
    void updateIdSwitch(bool cancelPending);
    void updateRemoteSwitch(bool cancelPending);
    void refreshForcedUpdate();

    ButtonState buttonState() const { return m_buttonState; }
    // The seconds the identification code stays valid; -1 after a reset while counting.
    int remainingCodeTime() const { return m_iRemainEffecTime; }

Q_SIGNALS:
    void requestConnection(ConnectionRecord requestData);
    void cancelConnection();
    void resetServer();
    void disconnectRemote();
    void sendShowSettingWindow();
    void signalsendofflineOrNoexist(QString text, ConnectionRecord requestData);
    void CliclkcancelButton();
    void signalNoticeWindowShow(bool status);

public Q_SLOTS:
    void connectErrorTips(QString text);
    void onResetWidget();
    void onPauseTime();
    void recordConnection(ConnectionRecord requestData);
    void onSignalingServerLoggedIn(signaling::LoginResponseData loginResponseData);
    void onCancelConnect(ExitStatus status);
    void onUpdateID();

private Q_SLOTS:
    void connectionButton();
    void onInputEditChanged(QString strPar);
    void TimerCancelCount();
    void clickErrorLabel(QString strData);
    void idEffectTimeOut();
    void onUpdateIDFinishedToUI(signaling::UpdateIDResponseData updateIDResponseData);
    void onRequestLastIDFinishedToUI(signaling::RequestLastIDResponseData lastIDResponseData);
    void onDisConnectedServerNotityUI();
    void TimerGetIpCount();
    void OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType);
    void onUserAgreementComfirm();
    void slotDbusServiceProvideWidget(QString peerId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Layout, pages, agreement gate (connectionwidget.cpp).
    void init();
    void initConnections();
    void initGetHelpPage();
    void initGiveHelpPage();
    void initDisabledPage();
    void showAgreementPage();
    void ClickButtonBoxGetorPro(QAbstractButton* button);
    void showHelpPage(bool giveHelp);
    void updateGiveHelpText();
    void setLabelColors();
    static void setTextColor(QWidget* widget, const QColor& color);

    // Own addresses and identification code (connectionwidget_addresses.cpp).
    void onAccountLoggedIn();
    void updateIdWidget();
    void updateIpWidget();
    void loadIpList();
    static void collectInterfaceAddresses(QStringList& list);
    void resetCodeDisplay();
    static QString formatCode(const QString& code);
    static QString formatRemainTime(int seconds);
    void ClickidCopyButton();
    void ClickipCopyButton();
    void stopIpTimer();
    void setCodeTip(const QString& text);

    // The connect box (connectionwidget_connect.cpp).
    void classifyInput();
    static bool isIpAddress(const QString& text);
    bool validateInput();
    void ipConnectionMethod();
    void connectByCode();
    void buildCodeRecord(const QString& code);
    void retrieveData(const ConnectionRecord& record);
    void cancleConnect(ExitStatus status, bool failed);
    void resetConnectErrorStatus(const QString& text);
    void ipErrorTips();
    void updateConnectBox();
    void signIn();
    void onAccountLoggedOut();
    bool signInStateApplies(const QString& text) const;
    void enterSignInState();
    void setButtonState(ButtonState state, int count = 0);
    void setStatusText(const QString& text, const QColor& color);
    void stopCountdown();
    QString inputText() const;
    QColor tipColor() const;

    // Page (connectionwidget.cpp).
    Quor::Gui::DPalette m_palette;
    bool m_bCommunity = false;
    UserAgreementWidget* m_pUserAgreementWidget = nullptr;
    IntroductionWidget* m_pIntroduction = nullptr;
    QStackedWidget* m_pRightStack = nullptr;
    Quor::Widget::DFrame* m_pHomeFrame = nullptr;
    Quor::Widget::DButtonBox* m_pButtonBox = nullptr;
    Quor::Widget::DButtonBoxButton* m_pGetHelpButton = nullptr;
    Quor::Widget::DButtonBoxButton* m_pGiveHelpButton = nullptr;
    QStackedWidget* m_pHelpStack = nullptr;
    QWidget* m_pGetHelpPage = nullptr;
    QWidget* m_pGiveHelpPage = nullptr;
    QWidget* m_pDisabledPage = nullptr;
    Quor::Widget::DLabel* m_pGetHelpTitle = nullptr;
    Quor::Widget::DLabel* m_pGiveHelpTitle = nullptr;
    Quor::Widget::DLabel* m_pIpCaption = nullptr;
    Quor::Widget::DLabel* m_pCodeCaption = nullptr;
    Quor::Widget::DLabel* m_pEnableTipLabel = nullptr;
    QColor m_textColor;

    // Addresses and code (connectionwidget_addresses.cpp).
    QWidget* m_pIpRow = nullptr;
    Quor::Widget::DLabel* m_pIpLabel = nullptr;
    Quor::Widget::DComboBox* m_pIpComboBox = nullptr;
    Quor::Widget::DIconButton* m_pIpCopyButton = nullptr;
    Quor::Widget::DLabel* m_pIpTipLabel = nullptr;
    QWidget* m_pCodeRow = nullptr;
    Quor::Widget::DLabel* m_pCodeLabel = nullptr;
    Quor::Widget::DIconButton* m_pCodeCopyButton = nullptr;
    Quor::Widget::DIconButton* m_pRefreshButton = nullptr;
    Quor::Widget::DLabel* m_pCodeTipLabel = nullptr;
    int m_iRemainEffecTime = 0;
    QTimer m_idTimer;
    bool m_bCodeShown = false;
    QStringList m_localIpList{QStringLiteral("0.0.0.0"), QStringLiteral("127.0.0.1")};
    QStringList m_shownIps;  // the addresses on screen, to refresh them whenever they change
    int m_iLastIpCount = 0;
    bool m_bIpShown = false;
    QTimer m_ipTimer;
    int m_iIpTimerCount = 0;

    // Connect box (connectionwidget_connect.cpp).
    LineEditWidget* m_pLineEdit = nullptr;
    QPushButton* m_pConnectButton = nullptr;
    Quor::Widget::DSpinner* m_pSpinner = nullptr;
    Quor::Widget::DLabel* m_pStatusLabel = nullptr;
    ButtonState m_buttonState = ButtonState::Connect;
    ConnnectionType m_inputType = ConnectNone;
    ConnectionRecord m_connectRecord;
    QString m_strLastIp;
    QTimer m_countDown;
    int m_iCancelCount = 0;
    bool m_bHistoryRequest = false;
    bool m_bConnectAfterRefresh = false;
    bool m_bConnectClicked = false;
    bool m_bRequestTimeout = false;
    bool m_bReconnecting = false;
    int m_iConnectState = 0;
    QString m_strSignInTip;
    bool m_bNetworkErrorShown = false;
    // The page itself ended the last request (cancel or time-out); the engine's report of the
    // closed connection that follows is not an error of the user's.
    bool m_bRequestEnded = false;
};

Q_DECLARE_METATYPE(ExitStatus)
