// Construction, the switchboard of connections, the observer registration and the destructor.
// The slots themselves live in the concern files named in mainwindow.h.

#include "mainwindow.h"

#include "businessService/clipboardservice.h"
#include "businessService/devicecontroller.h"
#include "businessService/filetransferservice.h"
#include "businessService/mainwindowproxy.h"
#include "businessService/sessionservices.h"
#include "common/commondata.h"
#include "common/customdialog.h"
#include "common/settings.h"
#include "common/switchmodedialog.h"
#include "common/tipwidget.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/dbusremotestartservice.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "gui/chatwidget.h"
#include "gui/connectionwidget.h"
#include "gui/controlledwidget.h"
#include "gui/controlviewmainwindow.h"
#include "gui/progressdialog.h"
#include "gui/usertitlebar.h"
#include "gui/voicecontrolwidget.h"
#include "gui/voicerequestdialog.h"
#include "gui/voiceswitchmodedialog.h"

#include "quor/dapplication.h"
#include "quor/ddialog.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dsysinfo.h"
#include "quor/dtitlebar.h"

#include <QDBusConnection>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>

// Resources of a static library are registered explicitly, and only from the global namespace.
static void initMainWindowResources()
{
    Q_INIT_RESOURCE(mainwindow);
}

MainWindow::MainWindow(QWidget *parent)
    : Quor::Widget::DMainWindow(parent)
    , m_pRemoteStartService(new DBusRemoteStartService())
{
    qDebug() << "MainWindow constructor start";
    initMainWindowResources();
    initDbusService();

    if (Quor::Core::DSysInfo::editionType() == Quor::Core::DSysInfo::EditionCommunity)
        CommonData::instance()->setCommunity(true);
    LoginAccountStatus::instance().setToolkitXcbPlatform(Quor::Widget::DApplication::isDXcbPlatform());

    Settings::instance()->doInitialSetup();

    DbusConnectInfo::instance().initWmWatch();
    DbusConnectInfo::instance().initRemoteRecord();

    registerSessionServices();

    initUI();
    initTitleBar();
    initSystemTray();
    m_pPrimaryScreen = QGuiApplication::primaryScreen();
    m_connectTimer.setInterval(1000);
    m_screenTimer.setInterval(10000);
    initConnections();
    m_pConnectionWidget->setInputFocus();

    setWindowFlags(windowFlags() & ~Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_MouseTracking);
    setFixedSize(800, 560);
    watchUserNotices();

    initVoiceWidgets();
    DbusConnectInfo::instance().stopRemoteRecord();
    qDebug() << "MainWindow constructor completed";
}

MainWindow::~MainWindow()
{
    qDebug() << "MainWindow destructor start";
    clearCache();
    closeControlView();
    releaseSettingsWindow();
    releaseAgreementWidget();
    auto release = [](auto *&object) {
        if (object) {
            object->deleteLater();
            object = nullptr;
        }
    };
    release(m_pCustomDialog);
    release(m_pSwitchModeDialog);
    release(m_pExitDialog);
    release(m_pRemoteStartService);
    release(m_pChatWidget);
    release(m_pTipWidget);
    release(m_pVoiceRequestDialog);
    release(m_pVoiceAnswerDialog);
    release(m_pVoiceControlWidget);
    // The engine keeps calling the registered services until the conductor is gone, which main
    // releases before this window; nothing reaches them afterwards.
    SessionServices::setDeviceControl(nullptr);
    // It has no parent: the window owns it, and the conductor that used it is gone by now.
    delete m_pMainWindowProxy;
    m_pMainWindowProxy = nullptr;
}

void MainWindow::registerSessionServices()
{
    // The engine's data channels reach the real subsystems from now on: the progress window
    // before the coordinator's first use, the clipboard before the engine's observer exists.
    ProgressDialog::install();
    FileTransferServiceAdapter::registerWithEngine();
    ClipBoardServiceAdapter::registerWithEngine();
    static DeviceControlForwarder deviceControl;
    SessionServices::setDeviceControl(&deviceControl);
}

void MainWindow::initDbusService()
{
    qDebug() << "Initializing DBus service";
    DBusRemoteStartService::registerOn(QDBusConnection::sessionBus(), m_pRemoteStartService);
}

void MainWindow::initUI()
{
    qDebug() << "Initializing main window UI components";
    qRegisterMetaType<ConnectionRecord>("ConnectionRecord");
    qRegisterMetaType<ConnectionRecord>("ConnectionRecord&");
    qRegisterMetaType<SwitchMode>("SwitchMode");

    m_pMainWindowProxy = new MainWindowProxy(this);

    m_pConnectionWidget = new ConnectionWidget(this);
    m_pControlledWidget = new ControlledWidget(this);
    m_pStackedWidget = new QStackedWidget(this);
    m_pCustomDialog = new CustomDialog(this);
    m_pSwitchModeDialog = new SwitchModeDialog(this);

    m_pStackedWidget->addWidget(m_pConnectionWidget);
    m_pStackedWidget->addWidget(m_pControlledWidget);
    m_pStackedWidget->setCurrentIndex(0);

    m_pUserTitleBar = new UserTitleBar(this);
    QPalette palette = m_pUserTitleBar->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setBrush(group, m_pUserTitleBar->backgroundRole(), QBrush(Qt::transparent, Qt::SolidPattern));
    m_pUserTitleBar->setPalette(palette);
    m_pUserTitleBar->setFixedSize(35, 35);
    if (titlebar())
        titlebar()->addWidget(m_pUserTitleBar, Qt::AlignRight);

    setCentralWidget(m_pStackedWidget);
}

void MainWindow::initConnections()
{
    qDebug() << "Setting up signal-slot connections";
    ConnectionWidget *home = m_pConnectionWidget;
    ControlledWidget *controlled = m_pControlledWidget;
    MainWindowProxy *proxy = m_pMainWindowProxy;
    LoginAccountStatus *status = &LoginAccountStatus::instance();

    connect(this, &MainWindow::connectErrorInfo, home, &ConnectionWidget::connectErrorTips);
    connect(this, &MainWindow::connectInfo, controlled, &ControlledWidget::onConnectInfo);
    connect(this, &MainWindow::notifySwitchMode, controlled, &ControlledWidget::onchangeMode);
    connect(this, &MainWindow::pauseTime, home, &ConnectionWidget::onPauseTime);
    connect(this, &MainWindow::sendMessage, proxy, &MainWindowProxy::onSendMessage, Qt::QueuedConnection);
    // The proxy starts the peer connection before the loading page appears.
    connect(this, &MainWindow::connectPeer, proxy, &MainWindowProxy::onConnectPeer, Qt::QueuedConnection);
    connect(this, &MainWindow::connectPeer, this, &MainWindow::onLoadingWindow, Qt::QueuedConnection);
    connect(this, &MainWindow::closeSession, proxy, &MainWindowProxy::onCloseSession, Qt::QueuedConnection);
    connect(this, &MainWindow::answerSwitchMode, proxy, &MainWindowProxy::onAnswerSwitchMode, Qt::QueuedConnection);
    connect(proxy, &MainWindowProxy::ConnectError, home, &ConnectionWidget::connectErrorTips);
    connect(proxy, &MainWindowProxy::handlerRequestData, this, &MainWindow::onHandlerRequestData, Qt::QueuedConnection);
    connect(proxy, &MainWindowProxy::switchModeEnable, this, &MainWindow::onSwitchModeEnable);
    connect(proxy, &MainWindowProxy::chooseMode, this, &MainWindow::onChooseMode);
    connect(proxy, &MainWindowProxy::chooseScreen, this, &MainWindow::onChooseScreen);
    connect(proxy, &MainWindowProxy::screenChange, this, &MainWindow::onScreenChange);
    connect(proxy, &MainWindowProxy::wordChat, this, &MainWindow::onWordChat);
    connect(home, &ConnectionWidget::requestConnection, this, &MainWindow::onGetConnectDate);
    connect(home, &ConnectionWidget::disconnectRemote, proxy, &MainWindowProxy::onDisconnectRemote);
    connect(home, &ConnectionWidget::cancelConnection, proxy, &MainWindowProxy::onCancelConnection);
    connect(home, &ConnectionWidget::resetServer, proxy, &MainWindowProxy::onServerConnectMode);
    connect(home, &ConnectionWidget::CliclkcancelButton, proxy, &MainWindowProxy::onCliclkcancelButton);
    connect(home, &ConnectionWidget::signalNoticeWindowShow, this, &MainWindow::notifyWindowShow);
    connect(status, &LoginAccountStatus::signalNoticeWindowIsShow, this, &MainWindow::notifyWindowShow);
    connect(controlled, &ControlledWidget::disconnectRemote, proxy, &MainWindowProxy::onDisconnectRemote);
    // The request goes out first, then the hotkey notice follows the new mode.
    connect(controlled, &ControlledWidget::requestSwitchMode, proxy, &MainWindowProxy::onRequestSwitchMode);
    connect(controlled, &ControlledWidget::requestSwitchMode, this, &MainWindow::onShowHotkeyTip);
    connect(controlled, &ControlledWidget::requestSwitchMode, this, &MainWindow::onLocalModeRequest);
    connect(Quor::Gui::DGuiApplicationHelper::instance(), &Quor::Gui::DGuiApplicationHelper::newProcessInstance,
            this, &MainWindow::onShowWidget);
    connect(&NimbraAccount::instance(), &NimbraAccount::loggedOut, this, &MainWindow::onLoggedOut);
    connect(status, &LoginAccountStatus::noticeNetWork, this, &MainWindow::onNetChange);
    DbusConnectInfo::instance().initLockServierDbus();
    connect(&DbusConnectInfo::instance(), &DbusConnectInfo::signalUserChange, this, &MainWindow::onHandleUserChange);
    connect(&m_connectTimer, &QTimer::timeout, this, &MainWindow::onTimeoutRecord);
    connect(home, &ConnectionWidget::sendShowSettingWindow, this, &MainWindow::showSettingsWindow);
    connect(m_pCustomDialog, &CustomDialog::isSelectControlMode, this, &MainWindow::onSwitechModestatus);
    connect(this, &MainWindow::connectDurationTime, controlled, &ControlledWidget::onSetconnectDurationTime);
    connect(home, &ConnectionWidget::signalsendofflineOrNoexist, this, &MainWindow::ConnectRecordNotanswered);
    connect(qApp, &QGuiApplication::screenAdded, this, &MainWindow::screenChange);
    connect(qApp, &QGuiApplication::screenRemoved, this, &MainWindow::screenChange);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &MainWindow::screenChange);
    connect(this, &MainWindow::notifySwitchMode, this, &MainWindow::notifySwitchInfo);
    connect(&m_screenTimer, &QTimer::timeout, this, &MainWindow::onTimeroutScreen);
    connect(proxy, &MainWindowProxy::voiceChat, this, &MainWindow::onVoiceChat, Qt::QueuedConnection);
    connect(this, &MainWindow::requestVoiceChat, proxy, &MainWindowProxy::onRequestVoiceChat, Qt::QueuedConnection);
}

void MainWindow::registerObserver(MainWindowObserver *observer)
{
    qDebug() << "Registering main window observer";
    m_pObserver = observer;
    if (m_pControlView)
        m_pControlView->setObserver(observer);
}
