#pragma once
// The controller's session window: the remote screen in the renderer, a loading page before the
// first frame, a no-data page when none came, the connection-trouble pages with their reconnect
// countdown, the end countdown, and the session tools in the title bar. The main window creates
// it for an outgoing session, wires its signals and deletes it when the session is over; a
// reconnect re-uses it after resetState. GUI thread only.
//
// The page stack's order is fixed: 0 loading (also the end countdown), 1 renderer, 2 unstable,
// 3 disconnected, 4 connect-failed, 5 no data.

#include "common/switchmode.h"
#include "quor/dmainwindow.h"

#include <QList>
#include <QMetaType>
#include <QRect>
#include <QTimer>
#include <QWidget>

class CCloseDlg;
class FramelessButton;
class MainWindowObserver;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class VideoRenderWidgetOpengl;
class VoiceControlWidget;
class screenSelectWidget;
namespace Quor::Widget {
class DButtonBox;
class DButtonBoxButton;
class DFrame;
class DIconButton;
class DLabel;
class DProgressBar;
class DSpinner;
class DSuggestButton;
class DTitlebar;
}

class ControlViewMainWindow : public Quor::Widget::DMainWindow
{
    Q_OBJECT
public:
    enum AbnormalState : int {
        ConnectFailed = 0,
        NetworkError = 1,
        NetworkUnstable = 2,
    };
    Q_ENUM(AbnormalState)

    enum Page : int {
        LoadingPage = 0,
        VideoPage = 1,
        UnstablePage = 2,
        NetErrorPage = 3,
        ConnectFailedPage = 4,
        NoDataPage = 5,
    };

    explicit ControlViewMainWindow(QWidget* parent = nullptr);
    ~ControlViewMainWindow() override;

    void setObserver(MainWindowObserver* observer);
    void startLoading();
    void showVideoPage();
    void showNoDataPage();
    void showEndCountdown(bool show);
    void resetState();
    bool isSessionPage() const;
    bool isReconnecting() const;
    VideoRenderWidgetOpengl* getVideoRenderWidgetOpengl() const { return m_pVideoRenderWidgetOpengl; }

    // Session tools (title bar).
    void setSwitchModeEnable(bool enable);
    void setScreenNum(int count);
    void updateVoiceButton();
    void setChatButtonActive(bool active);
    void startVoiceControl(const QString& name);
    void stopVoiceControl();

    // How the session was reached: 1 identification code, 0 IP address, -1 not set. The main
    // window sets it before each loading phase; the reconnect checks read it.
    int m_iConnectType = -1;

    // For tests and the main window's floating messages.
    int currentPage() const;
    int reconnectCount() const { return m_iReconnectCount; }
    int endCountdown() const { return m_iEndCountdown; }
    bool isEndCountdownRunning() const { return m_endTimer.isActive(); }
    int mode() const { return m_iMode; }
    QString statusText() const;
    QString netErrorText() const;
    bool isInputNoticeShown() const;
    QString reconnectButtonText() const;
    Quor::Widget::DFrame* toolFrame() const { return m_pToolFrame; }
    CCloseDlg* closeDialog() const { return m_pCloseDlg; }
    screenSelectWidget* screenChooser() const { return m_pScreenSelectWidget; }
    VoiceControlWidget* voiceBar() const { return m_pVoiceControl; }

Q_SIGNALS:
    void closeWindow();
    void requestSwitchMode(SwitchMode mode);
    void remoteDisconnected();
    void requestSelectScreen(int iScreenIndex);
    void reconnectRequest(bool cancel);
    void openChatWidget();
    void startVoiceChat();
    void showRequestVoiceChat();
    void startScreenShot();
    void hangupvoice();

public Q_SLOTS:
    void maxMinWindow();
    void controlButtonClicked();
    void viewButtonClicked();
    void onNotifySwitchMode(SwitchMode mode);
    void onSelectScreen(int iScreenIndex);
    void onTimeout();
    void screenButtonClicked();
    void onNetErrorStateChanged(ControlViewMainWindow::AbnormalState state);
    void onButtonClickedChat();
    void onvoiceButtonClicked();
    void onButtonClickedScreenShot();
    void onButtonClickedScreenRecord();
    void onReconnectTimeout();
    void onReconnectCanceled();
    void onReconnectConfirmed();
    void onProTimeout();
    void onReconnectfailed();
    void onFrontRectChanged();
    void resetButtonRecordStatus();
    void onControlVoiceHangup();
    // The partner stopped answering the input sent (true) or answers again: a notice over the
    // picture, which stays shown.
    void onInputTrouble(bool trouble);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void initCentralWidget();
    void initConnect();
    void initTitleBar();
    // The three connection-trouble pages, in their stack order.
    void initTroublePages();
    Quor::Widget::DFrame* buildNoDataPage();
    void showNetErrorPage();
    void setNetErrorText(const QString& text);
    void setReconnectCountText(int seconds);
    void closeCloseDialog();
    void setCurrentPage(QWidget* page);
    void leaveFullScreen();
    // In full screen the title bar is hidden; the pointer resting at the top edge brings it back.
    void checkTopEdge();

    Quor::Widget::DSuggestButton* m_pReconnectButton = nullptr;
    Quor::Widget::DLabel* m_pNetErrorLabel = nullptr;
    bool m_bFullScreen = false;
    bool m_bVideoShown = false;
    bool m_bCenterPending = false;
    int m_iEndCountdown = 3;
    int m_iMode = ViewMode;
    VideoRenderWidgetOpengl* m_pVideoRenderWidgetOpengl = nullptr;
    QVBoxLayout* m_pCentralLayout = nullptr;
    QList<Quor::Widget::DButtonBoxButton*> m_modeButtons;
    Quor::Widget::DTitlebar* m_pTitlebar = nullptr;
    Quor::Widget::DFrame* m_pToolFrame = nullptr;
    Quor::Widget::DButtonBoxButton* m_pControlButton = nullptr;
    Quor::Widget::DButtonBoxButton* m_pViewButton = nullptr;
    Quor::Widget::DIconButton* m_pScreenButton = nullptr;
    Quor::Widget::DIconButton* m_pChatButton = nullptr;
    Quor::Widget::DIconButton* m_pVoiceButton = nullptr;
    Quor::Widget::DIconButton* m_pScreenshotButton = nullptr;
    Quor::Widget::DIconButton* m_pRecordButton = nullptr;
    VoiceControlWidget* m_pVoiceControl = nullptr;
    FramelessButton* m_pFullScreenButton = nullptr;
    Quor::Widget::DFrame* m_pLoadingPage = nullptr;
    Quor::Widget::DLabel* m_pStatusLabel = nullptr;
    Quor::Widget::DSpinner* m_pSpinner = nullptr;
    QStackedWidget* m_pStackedWidget = nullptr;
    QTimer m_endTimer;
    QRect m_frontRect{0, 0, -1, -1};
    screenSelectWidget* m_pScreenSelectWidget = nullptr;
    int m_iScreenNum = 0;
    Quor::Widget::DFrame* m_pUnstablePage = nullptr;
    Quor::Widget::DFrame* m_pNetErrorPage = nullptr;
    Quor::Widget::DFrame* m_pConnectFailedPage = nullptr;
    Quor::Widget::DProgressBar* m_pProgressBar = nullptr;
    Quor::Widget::DFrame* m_pNoDataPage = nullptr;
    QTimer m_progressTimer;
    int m_iProgressCount = 10;
    QTimer m_reconnectTimer;
    int m_iReconnectCount = 0;
    CCloseDlg* m_pCloseDlg = nullptr;
    bool m_bWasMaximized = false;
    bool m_bVoiceActive = false;
    Quor::Widget::DLabel* m_pInputNotice = nullptr;
    QTimer m_edgeTimer;
    int m_iEdgeRestTicks = 0;
};

Q_DECLARE_METATYPE(ControlViewMainWindow::AbnormalState)

// The window's central widget. Mouse moves that reach it are also delivered to whichever other
// child of the window lies under the pointer, so the title bar's tools and the pages keep their
// hover state while the pointer crosses the window's margins.
class CentralWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CentralWidget(QWidget* parent);
    ~CentralWidget() override;

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
};
