#pragma once

#include "businessService/sessionwindow.h"
#include "common/switchmode.h"
#include "connectrecord/connectionrecord.h"
#include "sessionstate.h"

#include "quor/dmainwindow.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QIcon>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

class ChatWidget;
class ConnectionWidget;
class ControllToolWidget;
class ControlledWidget;
class ControlViewMainWindow;
class CustomDialog;
class DBusRemoteStartService;
class MainWindowObserver;
class MainWindowProxy;
class QCloseEvent;
class QScreen;
class QShowEvent;
class QStackedWidget;
class SettingsWindow;
class SwitchModeDialog;
class TipWidget;
class UserTitleBar;
class ViewAgreenMentWidget;
class VoiceControlWidget;
class VoiceRequestDialog;
class VoiceSwitchModeDialog;
namespace Quor::Widget {
class DDialog;
}

// The application's one main window and the coordinator of every request and session on both
// sides. One class, its members spread over files by concern:
//   mainwindow.cpp            construction, the switchboard of connections, getters, destructor
//   mainwindow_shell.cpp      title bar, tray, showing and hiding, notifications, quitting
//   mainwindow_state.cpp      the session state machine (setSessionState)
//   mainwindow_outgoing.cpp   outgoing connection and the partner's answer
//   mainwindow_incoming.cpp   incoming requests
//   mainwindow_sessionend.cpp session end and connection records
//   mainwindow_mode.cpp       mode switching and remote screens
//   mainwindow_tools.cpp      chat, voice and screenshots
// Everything runs on the GUI thread. main creates one instance without a parent.
class MainWindow : public Quor::Widget::DMainWindow, public SessionWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    MainWindowProxy *getMainWindowProxy() const { return m_pMainWindowProxy; }
    QSystemTrayIcon *getSystemTrayIcon() const { return m_pSystemTrayIcon; }
    CustomDialog *getCustomDialog() const { return m_pCustomDialog; }
    SwitchModeDialog *getSwitchModeDialog() const { return m_pSwitchModeDialog; }
    bool getSelectedMode() const { return m_bSelectedControlMode; }

    // The state machine (mainwindow_state.cpp). Every change of state goes through
    // setSessionState; `why` is a short text for the log. A move the table does not allow is
    // refused and logged, and returns false.
    SessionState sessionState() const { return m_sessionState; }
    bool setSessionState(SessionState next, const char *why);

    // SessionWindow: what the session engine calls. The bodies live in the concern files.
    void registerObserver(MainWindowObserver *observer) override;
    void setConnectionVerified(bool verified) override;              // outgoing
    bool isConnectionVerified() const override { return m_bConnectionVerified; }
    int getControlStatus() const override { return m_iControlStatus; }
    QString busyState() const override;
    bool isRequestDialogVisible() const override;                    // incoming
    bool isSwitchModeDialogVisible() const override;                 // incoming
    void setRequestWithdrawn(bool withdrawn) override;               // incoming
    void showHomePage() override;                                    // session end
    void clearCache() override;                                      // session end
    void resetSessionState() override;                               // session end
    void enableReconnectButtons() override;                          // session end
    void endConnectRecord() override;                                // session end
    void closeSessionUI(bool showEnded, int reason) override;        // session end
    void countdownDialog(bool isVisble) override;                    // session end
    void closeVoiceWidgets() override;                               // tools
    void quitIfRequested() override;                                 // shell
    void closeConfirmDialogs() override;                             // incoming
    void closeRequestDialog() override;                              // incoming
    void closeSwitchModeDialog() override;                           // incoming
    void recordCanceledRequest() override;                           // session end
    void updateVedioSink(webrtc::I420BufferInterface *buffer) override; // outgoing

    // Shell (mainwindow_shell.cpp).
    void sendNotification(const QString &body);
    void sendHotkeyNotification(const QString &body);
    void closeHotkeyNotification();
    void showFloatingMessage(QWidget *window, const QIcon &icon, const QString &text);
    // Messages that ask the user to mend a file or setting: in a window of their own, beside
    // the main window whenever it shows, until the user closes it.
    void watchUserNotices();
    void onUserNotice(const QString &text);
    void openUserNotices();
    Quor::Widget::DDialog *userNoticeDialog() const;
    void showSettingsWindow();
    void showAgreementWidget();
    void closeAgreementWidget();
    void closeAboutDialog(QWidget *parent);
    void exitSession(bool force);
    // A quit signal (SIGTERM, SIGINT, SIGHUP): Exit without its question, a running session
    // closed as Close closes it; the program is gone within a few seconds whatever the end awaits.
    void quitOnSignal();

Q_SIGNALS:
    void sendMessage(QString request);
    void connectPeer();
    void connectErrorInfo(QString message);
    void connectInfo(QString message);
    void pauseTime();
    void closeSession();
    void notifySwitchMode(SwitchMode mode);
    void answerSwitchMode(QString message);
    void connectDurationTime(QString time);
    void requestVoiceChat(int ack);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    // Shell (mainwindow_shell.cpp).
    void onTrayActivated(QSystemTrayIcon::ActivationReason ireason);
    void onQuitAction();
    void onNetChange();
    void onHandleUserChange();
    void onShowHotkeyTip(SwitchMode mode);
    void onLoggedOut();
    void onSwitchchange();
    void onIpSwitchchange();
    void onIdSwitchchange();
    void onShowWidget();
    void notifyWindowShow(bool IsShow);

    // Outgoing connection (mainwindow_outgoing.cpp).
    void onLoadingWindow();
    void onLoadedWindow(bool bTimeout = true);
    QString getNickNameInfo();
    void onReconnectedRequest(bool cancel);
    void RecordReConnectFormIp(ConnectionRecord requestData);
    void onGetConnectDate(ConnectionRecord requestData);

    // Requests and answers from the partner: answers in mainwindow_outgoing.cpp, requests in
    // mainwindow_incoming.cpp; the dispatch itself lives in mainwindow_incoming.cpp.
    void onHandlerRequestData(QString peerId, QJsonObject request);

    // Session end and records (mainwindow_sessionend.cpp).
    void onCloseWindow();
    void onRemoteDisconnected();
    void onTimeoutRecord();
    void ConnectRecordNotanswered(QString text, ConnectionRecord requestData);

    // Mode and screens (mainwindow_mode.cpp).
    void onChooseMode(QJsonObject request);
    void onChooseScreen(QJsonObject request);
    void onScreenChange(QJsonObject request);
    void onSwitchModeEnable(bool enable);
    void onChangeModeDialog(bool isAllowed);
    void onSwitechModestatus(bool status);
    int getScreenNum();
    void notifySwitchInfo(SwitchMode mode);
    void onTimeroutScreen();
    void screenChange();

    // Chat, voice and screenshots (mainwindow_tools.cpp).
    void onWordChat(QJsonObject request);
    void onOpenChatWidget();
    void onStartScreenShot();
    void onStartVoiceChat();
    void onShowRequestVoiceChat();
    void onScreenShot();
    void closeVoiceTiplog();
    void closeVoiceRequestlog();
    void closeVoiceAnswerlog();
    void onVoiceHangUp();
    void onWidgetSendMessage(QString strData);
    void onVoiceChat(QJsonObject request);
    void clickVoiceTiplog(int index, QString text);
    void clickVoiceRequestlog(int index, QString text);
    void clickVoiceAnswerlog(int index, QString text);

private:
    // Construction (mainwindow.cpp).
    void initDbusService();
    void initUI();
    void initConnections();
    void registerSessionServices();

    // Shell (mainwindow_shell.cpp).
    void initTitleBar();
    void initSystemTray();
    void createSettingsWindow();
    void releaseSettingsWindow();
    void releaseAgreementWidget();
    bool execExitDialog(const QString &exitText, const QString &cancelText, const QString &title,
                        const QString &message, const QString &iconName, const QString &objectName);
    void resetPagesForQuit();
    // Exit: with a request or session up it is ended first, after the user's yes when `ask`.
    void beginQuit(bool ask);

    // Session end (mainwindow_sessionend.cpp).
    void closeControlView();

    // Mode and screens (mainwindow_mode.cpp).
    void releaseToolWidget();

    // Chat, voice and screenshots (mainwindow_tools.cpp).
    void initVoiceWidgets();

    // Members, in the order the constructor sets them up.
    bool m_bConnectionVerified = false;
    bool m_bSessionStarted = false;
    bool m_bRequestPending = false;
    bool m_bSelectedControlMode = false;
    bool m_bRequestAnswered = false;
    bool m_bRequestCanceled = false;
    bool m_bPortraitSized = false;
    bool m_bSkipRecord = false;
    int m_iConnectSeconds = 0;
    int m_iConnected = 0;
    int m_iControlStatus = -1;
    QString m_strRequestPeer;
    QTimer m_connectTimer;
    QElapsedTimer m_connectClock;  // the duration: a busy machine delays and drops timer ticks
    Quor::Widget::DDialog *m_pExitDialog = nullptr;
    QPointer<Quor::Widget::DDialog> m_pUserNoticeDialog;
    QStringList m_userNoticesShown;    // in the open notice dialog
    QStringList m_userNoticesPending;  // told while the window was hidden
    ConnectionRecord m_connectionRecord;
    MainWindowObserver *m_pObserver = nullptr;
    SettingsWindow *m_pSettingsWindow = nullptr;
    ControlViewMainWindow *m_pControlView = nullptr;
    QStackedWidget *m_pStackedWidget = nullptr;
    ConnectionWidget *m_pConnectionWidget = nullptr;
    ControlledWidget *m_pControlledWidget = nullptr;
    MainWindowProxy *m_pMainWindowProxy = nullptr;
    QSystemTrayIcon *m_pSystemTrayIcon = nullptr;
    UserTitleBar *m_pUserTitleBar = nullptr;
    CustomDialog *m_pCustomDialog = nullptr;
    SwitchModeDialog *m_pSwitchModeDialog = nullptr;
    QScreen *m_pPrimaryScreen = nullptr;
    ControllToolWidget *m_pToolWidget = nullptr;
    ViewAgreenMentWidget *m_pAgreementWidget = nullptr;
    QTimer m_screenTimer;
    ChatWidget *m_pChatWidget = nullptr;
    bool m_bPeerChatEnabled = false;
    QString m_strPeerName;
    DBusRemoteStartService *m_pRemoteStartService = nullptr;
    TipWidget *m_pTipWidget = nullptr;
    VoiceRequestDialog *m_pVoiceRequestDialog = nullptr;
    VoiceSwitchModeDialog *m_pVoiceAnswerDialog = nullptr;
    QString m_strPeerId;
    VoiceControlWidget *m_pVoiceControlWidget = nullptr;
    int m_iLastScreenShotTime = 0;
    int m_iLastVoiceRequestTime = 0;
    QString m_lastRecordedEnd;  // the last end written to the history (insertConnectRecord)
    int m_iLastSwitchMode = 0;
    bool m_bFirstFrame = false;
    QString m_strBrokenOffPeer;

    // The state machine's one variable (mainwindow_state.cpp).
    SessionState m_sessionState = SessionState::Idle;
    // The controller window that showed the end is gone: from an end state back to idle.
    void leaveEndState(const char *why);
    // The disconnected page offers its Reconnect, or a reconnect pressed there is on its way.
    bool isReconnectShown() const;

    // Members added by the concern files go below, each under its file's name.
    // -- mainwindow_outgoing.cpp --
    // The wait for the partner's first frame; restarted by each loading phase, so a wait left
    // from an earlier session never judges the current one.
    QTimer m_firstFrameTimer;
    void handlePartnerAnswer(const QString &peerId, const QJsonObject &answer);
    void verifyAccept(bool controlMode, const QString &peer, int screenCount);
    void handleRequestAnswer(int state);
    void handlePeerUnavailable(int state);
    void createControlView();
    // -- mainwindow_incoming.cpp --
public:
    // The peer id of the pending incoming request.
    QString peerName() const;
    // A peer id or name as shown: past 32 characters its first 15, "..." and its last 14.
    static QString displayPeerName(const QString &name);

private:
    void handleConnectRequest(const QString &peerId, const QJsonObject &request);
    void sendRequestAnswer(QJsonObject answer);
    bool checkRequest(const QString &peerId, QJsonObject &request, bool proven);
    // Whether the request proves the session that broke off here; the next nonce into ANSWER.
    bool checkReconnectProof(const QString &peerId, const QJsonObject &request, QJsonObject &answer);
    // The break is used up; true when it was within the reconnect window.
    bool takeBrokenOffSession();
    int execRequestDialog(bool byCode, bool unasked);
    void setRequestDialogText(QWidget *window, const QString &title, const QString &message);
    void setSwitchModeDialogText(QWidget *window, const QString &title, const QString &message);
    void acceptRequest(const QString &peerId, QJsonObject &request, int screenIndex, bool controlMode);
    void startControlledSession(const QString &peerId, bool controlMode);
    void recordRefusedRequest(const QString &peerId, QJsonObject &request, bool byCode, int result);
    bool rejectBlacklisted(const QString &peerId, QJsonObject &request);
    void setPeerName(const QString &peer);
    void closeNamedDialogs();
    // The broken-off partner's automatic reconnect was let in without the dialog.
    bool m_bReconnectAccepted = false;
    // What a refused address may still cost: its refusals made without asking within a short
    // time keep one record, and after a few refused dialogs a minute it is refused unasked.
    struct RefusedPeer {
        qint64 lastUnasked = -1;       // ms on m_refusalClock
        QList<qint64> refusedDialogs;  // ms on m_refusalClock, the last minute's
    };
    QHash<QString, RefusedPeer> m_refusedPeers;
    QElapsedTimer m_refusalClock;
    RefusedPeer &refusedPeer(const QString &peerId);
    void recordUnaskedRefusal(const QString &peerId);

    // -- mainwindow_sessionend.cpp --
public:
    // "hh:mm:ss" of a session length; the hours keep growing past 99.
    static QString durationText(int seconds);

private:
    void startConnectTimer();
    void updateConnectDuration();
    void insertConnectRecord(const QString &table);
    // The mode of the controlled session that broke off, for its partner's automatic reconnect,
    // and the time since the break: the reconnect goes without asking only within the window.
    SwitchMode m_brokenOffMode = ViewMode;
    QElapsedTimer m_brokenOffClock;

    // -- mainwindow_mode.cpp --
private:
    // The mode the controlled user has granted; the input injector reads it.
    void setGrantedMode(SwitchMode mode);
    bool isControlledSide() const;
    void handleSwitchModeRequest(int mode, QJsonObject &request);
    void sendMessageforSwitchMode(bool control);
    int selectScreenIndex(int index);
    void createToolWidget();

private Q_SLOTS:
    // The controlled user asked for a mode (the mode button or Ctrl+Q).
    void onLocalModeRequest(SwitchMode mode);

private:
    // -- mainwindow_tools.cpp --
    void showTipWidget(const QString &text);
    void setChatButtonsActive(bool active);
    void resetChatButtons();
    void resetVoiceButtons();
    void showVoiceAnswerDialog();
    // The bar of a running call: the controller window's own, or the floating one.
    void startVoiceCall();
    void stopVoiceCall();
    // The screenshot guard (at most one a second) and the file it goes to on the Desktop; false
    // within the same second as the last one.
    bool takeScreenShotPath(QString &path);
    // The controller's renderer wrote (or failed to write) the screenshot asked for.
    void onControllerScreenShotSaved(const QString &path, bool ok);
};
