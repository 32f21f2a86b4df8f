// The window's shell: title bar and its menu, tray icon, showing and hiding, the settings window
// and the agreement viewer, desktop notifications, window-wide reactions, and quitting.

#include "mainwindow.h"

#include "businessService/mainwindowproxy.h"
#include "common/customdialog.h"
#include "common/usernotices.h"
#include "connectrecord/dbmanager.h"
#include "connectrecord/blackdialog.h"
#include "connectrecord/blacklistwidget.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/connectionwidget.h"
#include "gui/controlledwidget.h"
#include "gui/controlviewmainwindow.h"
#include "gui/settingswindow.h"
#include "gui/usertitlebar.h"
#include "gui/viewagreenmentwidget.h"

#include "quor/daboutdialog.h"
#include "quor/dapplication.h"
#include "quor/ddialog.h"
#include "quor/dfloatingmessage.h"
#include "quor/dmessagemanager.h"
#include "quor/dtitlebar.h"
#include "quor/dwarningbutton.h"
#include "quor/dwidgetutil.h"

#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QVariantMap>

namespace {
const QString kAppName = QStringLiteral("velmo-remote-assistance");
constexpr int kQuitDelayMs = 50;
constexpr int kUserNoticeWidth = 600;
// How long a quit asked for by a signal waits for the session's end; the desktop that sent it
// kills what is still there a little later.
constexpr int kSignalQuitLimitMs = 3000;

// exit(), not quit(): Qt's quit() first asks every visible window to close, and the main window's
// close only hides it, so the quit would be refused.
void quitNow()
{
    QCoreApplication::exit(0);
}
constexpr uint kHotkeyNoticeId = 1;
}  // namespace

void MainWindow::initTitleBar()
{
    Quor::Widget::DTitlebar *bar = titlebar();
    if (!bar)
        return;
    qDebug() << "Initializing title bar";
    bar->setIcon(QIcon::fromTheme(kAppName));
    bar->setFixedHeight(50);
    bar->setTitle(QString());

    auto *menu = new QMenu(bar);
    bar->setMenu(menu);
    QAction *settings = menu->addAction(tr("Settings"));
    QAction *agreement = menu->addAction(tr("Agreement"));
    menu->addSeparator();
    bar->setQuitMenuVisible(false);
    QAction *exit = menu->addAction(tr("Exit"));

    createSettingsWindow();
    connect(settings, &QAction::triggered, this, &MainWindow::showSettingsWindow);
    connect(agreement, &QAction::triggered, this, &MainWindow::showAgreementWidget);
    connect(exit, &QAction::triggered, this, &MainWindow::onQuitAction);

    setAccessibleName(QStringLiteral("mainWindow"));
    bar->setAccessibleName(QStringLiteral("titlebar"));
    menu->setAccessibleName(QStringLiteral("titlebar_menu"));
    if (auto *option = findChild<Quor::Widget::DWindowOptionButton *>())
        option->setAccessibleName(QStringLiteral("optionButton"));
}

void MainWindow::initSystemTray()
{
    qDebug() << "Initializing system tray";
    m_pSystemTrayIcon = new QSystemTrayIcon(this);
    m_pSystemTrayIcon->setToolTip(tr("Remote Assistance"));
    m_pSystemTrayIcon->setIcon(QIcon::fromTheme(kAppName));
    connect(m_pSystemTrayIcon, &QSystemTrayIcon::activated, this, &MainWindow::onTrayActivated);
    m_pSystemTrayIcon->setVisible(true);

    // No parent: a tray menu is a top-level popup; the tray icon does not own its menu.
    auto *menu = new QMenu();
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    QAction *exit = menu->addAction(tr("Exit"));
    connect(exit, &QAction::triggered, this, &MainWindow::onQuitAction);
    m_pSystemTrayIcon->setContextMenu(menu);
}

void MainWindow::onTrayActivated(QSystemTrayIcon::ActivationReason ireason)
{
    qDebug() << "System tray activated with reason:" << int(ireason);
    if (ireason != QSystemTrayIcon::Trigger)
        return;
    if (!isVisible()) {
        showNormal();
    } else if (!isMinimized()) {
        showMinimized();
    } else {
        showNormal();
        hide();
        show();
    }
}

void MainWindow::onShowWidget()
{
    qDebug() << "Showing main window, activating and raising";
    activateWindow();
    raise();
    show();
    if (m_pSystemTrayIcon)
        m_pSystemTrayIcon->setVisible(true);
}

void MainWindow::notifyWindowShow(bool IsShow)
{
    if (!IsShow) {
        // A process started over D-Bus that cannot serve its request goes away, but never under
        // a running session or request: that would end it without a close handshake or record.
        const LoginAccountStatus &status = LoginAccountStatus::instance();
        if (m_iConnected != 0 || m_bRequestPending || isRequestDialogVisible() || status.getConnectStatus() != 0
            || status.getRequesting()) {
            qInfo() << "MainWindow::notifyWindowShow quit refused: a session or request is up";
            return;
        }
        qInfo() << "MainWindow::notifyWindowShow quit";
        quitNow();
        return;
    }
    m_pConnectionWidget->setReconnecting(isReconnectShown());
    if (isVisible()) {
        if (isMinimized())
            return;
        if (m_pSettingsWindow)
            m_pSettingsWindow->close();
        closeAgreementWidget();
        closeAboutDialog(this);
        return;
    }
    show();
    raise();
}

void MainWindow::showEvent(QShowEvent *event)
{
    Quor::Widget::DTitlebar *bar = titlebar();
    QWidget *menuButton = bar ? bar->findChild<Quor::Widget::DWindowOptionButton *>() : nullptr;
    const bool avatarFocused = m_pUserTitleBar && m_pUserTitleBar->hasFocus();
    const bool menuFocused = menuButton && menuButton->hasFocus();
    if (bar && (avatarFocused || menuFocused)) {
        if (m_pUserTitleBar)
            m_pUserTitleBar->clearFocus();
        if (menuButton)
            menuButton->clearFocus();
        bar->setFocus(Qt::OtherFocusReason);
    }
    Quor::Widget::DMainWindow::showEvent(event);
    // Once the window is up, so the notice opens over it.
    if (!m_userNoticesPending.isEmpty())
        QTimer::singleShot(0, this, &MainWindow::openUserNotices);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing never quits: the window goes to the tray whatever a session is doing.
    hide();
    closeAboutDialog(this);
    if (m_pSystemTrayIcon)
        m_pSystemTrayIcon->setVisible(true);
    event->ignore();
}

void MainWindow::closeAboutDialog(QWidget *parent)
{
    auto *app = Quor::Widget::DApplication::instance();
    if (!app)
        return;
    Quor::Widget::DAboutDialog *about = app->aboutDialog();
    if (about && about->parentWidget() == parent)
        about->close();
}

void MainWindow::releaseSettingsWindow()
{
    if (!m_pSettingsWindow)
        return;
    m_pSettingsWindow->close();
    m_pSettingsWindow->deleteLater();
    m_pSettingsWindow = nullptr;
}

void MainWindow::createSettingsWindow()
{
    releaseSettingsWindow();
    m_pSettingsWindow = new SettingsWindow(this);
    m_pSettingsWindow->hide();
    SettingsWindow *settings = m_pSettingsWindow;

    connect(settings, &SettingsWindow::callOutRequestConnection, this, &MainWindow::RecordReConnectFormIp);
    connect(settings, &SettingsWindow::serverStateChanged, settings, [this](bool state) {
        if (m_pObserver)
            m_pObserver->setLocalServerStopped(state);
    }, Qt::DirectConnection);
    connect(this, &MainWindow::connectErrorInfo, settings, [this, settings] {
        if (isReconnectShown())
            return;
        if (settings->isVisible())
            settings->close();
    });
    connect(settings, &SettingsWindow::noticesetPosition, this, [this, settings] {
        QWidget *dialog = settings->blacklistPage() ? settings->blacklistPage()->getBlackDialog() : nullptr;
        if (!dialog)
            return;
        const QRect area = geometry();
        dialog->move((area.left() + area.right()) / 2 - dialog->width() / 2,
                     (area.top() + area.bottom()) / 2 - dialog->height() / 2);
        if (auto *input = dialog->findChild<QLineEdit *>())
            input->setFocus(Qt::OtherFocusReason);
    });
    connect(settings, &SettingsWindow::noticePermissChange, this, &MainWindow::onSwitchchange);
    connect(settings, &SettingsWindow::noticeIPPermissChange, this, &MainWindow::onIpSwitchchange);
    connect(settings, &SettingsWindow::noticeIDPermissChange, this, &MainWindow::onIdSwitchchange);
}

void MainWindow::showSettingsWindow()
{
    if (!m_pSettingsWindow)
        createSettingsWindow();
    // The history's reconnect buttons work only while no request or session is up.
    m_pSettingsWindow->setReconnectEnabled(m_iConnected != 1);
    Quor::Widget::moveToCenter(m_pSettingsWindow);
    m_pSettingsWindow->show();
    m_pSettingsWindow->raise();
}

void MainWindow::showAgreementWidget()
{
    if (!m_pAgreementWidget)
        m_pAgreementWidget = new ViewAgreenMentWidget(this);
    Quor::Widget::moveToCenter(m_pAgreementWidget);
    m_pAgreementWidget->initArgeenLanguage();
    m_pAgreementWidget->show();
    m_pAgreementWidget->raise();
}

void MainWindow::closeAgreementWidget()
{
    if (m_pAgreementWidget && m_pAgreementWidget->isVisible())
        m_pAgreementWidget->close();
}

void MainWindow::releaseAgreementWidget()
{
    if (!m_pAgreementWidget)
        return;
    m_pAgreementWidget->close();
    m_pAgreementWidget->deleteLater();
    m_pAgreementWidget = nullptr;
}

namespace {
QList<QVariant> notifyArguments(uint replacesId, const QString &body, int expiryMs)
{
    const QVariantMap hints{{QStringLiteral("x-nimbra-action-_open"), QString()}};
    // The server may read the body as markup; the partner's name and file names are text.
    return {kAppName, replacesId, kAppName, MainWindow::tr("Remote Assistance"), body.toHtmlEscaped(), QStringList(),
            hints, expiryMs};
}
}  // namespace

void MainWindow::sendNotification(const QString &body)
{
    DbusConnectInfo::instance().callNotifications(QStringLiteral("Notify"), notifyArguments(0, body, 3000));
}

void MainWindow::sendHotkeyNotification(const QString &body)
{
    DbusConnectInfo::instance().callNotifications(QStringLiteral("Notify"),
                                                  notifyArguments(kHotkeyNoticeId, body, 30000));
}

void MainWindow::closeHotkeyNotification()
{
    DbusConnectInfo::instance().callNotifications(QStringLiteral("CloseNotification"), QVariantList{QVariant(kHotkeyNoticeId)});
}

void MainWindow::watchUserNotices()
{
    // Most are told while the program starts, before this window exists.
    m_userNoticesPending = UserNotices::instance()->messages();
    connect(UserNotices::instance(), &UserNotices::posted, this, &MainWindow::onUserNotice);
}

void MainWindow::onUserNotice(const QString &text)
{
    m_userNoticesPending << text;
    if (isVisible())
        openUserNotices();
}

Quor::Widget::DDialog *MainWindow::userNoticeDialog() const
{
    return m_pUserNoticeDialog.data();
}

void MainWindow::openUserNotices()
{
    if (m_userNoticesPending.isEmpty() || !isVisible())
        return;
    if (!m_pUserNoticeDialog) {
        m_userNoticesShown.clear();
        auto *dialog = new Quor::Widget::DDialog(this);
        dialog->setObjectName(QStringLiteral("userNoticeDialog"));
        dialog->setAccessibleName(QStringLiteral("userNoticeDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setIcon(QIcon::fromTheme(QStringLiteral("zim_warning")));
        dialog->setTextFormat(Qt::PlainText);
        dialog->setWordWrapMessage(true);
        // Wide enough for a path on a line of its own.
        dialog->setFixedWidth(kUserNoticeWidth);
        dialog->addButton(tr("OK", "button"), true);
        m_pUserNoticeDialog = dialog;
    }
    m_userNoticesShown << m_userNoticesPending;
    m_userNoticesPending.clear();
    m_pUserNoticeDialog->setMessage(m_userNoticesShown.join(QStringLiteral("\n\n")));
    m_pUserNoticeDialog->adjustSize();
    m_pUserNoticeDialog->show();
    m_pUserNoticeDialog->raise();
}

void MainWindow::showFloatingMessage(QWidget *window, const QIcon &icon, const QString &text)
{
    if (!window)
        return;
    Quor::Widget::DMessageManager::instance()->setContentMargens(window, QMargins(0, 0, 0, 50));
    Quor::Widget::DMessageManager::instance()->sendMessage(window, icon, text);
}

void MainWindow::onShowHotkeyTip(SwitchMode mode)
{
    if (!LoginAccountStatus::instance().isToolkitXcbPlatform())
        return;
    if (mode == ControlMode && m_iControlStatus == 0) {
        sendHotkeyNotification(tr("Press %1 to exit the control mode").arg(QStringLiteral("Ctrl + Q")));
        m_pControlledWidget->setHotkeyRegistered(true);
        m_pControlledWidget->setControlMode(true);
    } else {
        closeHotkeyNotification();
    }
}

void MainWindow::onNetChange()
{
    const int state = LoginAccountStatus::instance().getLoginState();
    m_pUserTitleBar->networkChange();
    m_pConnectionWidget->onNetStateChanged();
    m_pControlledWidget->closeConfirmDialog();
    if (m_pExitDialog && m_pExitDialog->isVisible())
        m_pExitDialog->close();
    // The controlled side's tool bar stays: a session the network change ends takes it away on
    // its end path, and one that goes on keeps its chat, voice, screenshot and recording.
    if (state != 0) {
        // A request by code has two buttons (Decline, Allow); by IP address three. Only the
        // first needs the internet.
        if (state == 1 && isRequestDialogVisible() && m_pCustomDialog->buttonCount() == 2)
            closeRequestDialog();
        return;
    }
    if (isSwitchModeDialogVisible())
        closeSwitchModeDialog();
    if (isRequestDialogVisible())
        closeRequestDialog();
    DbusConnectInfo::instance().stopScreenRecord();
}

void MainWindow::onLoggedOut()
{
    if (m_pConnectionWidget->inputType() == 1 && m_iControlStatus != -1)
        m_pMainWindowProxy->onDisconnectRemote();
}

void MainWindow::onSwitchchange()
{
    m_pConnectionWidget->updateRemoteSwitch(m_iConnected == 1 && m_iControlStatus == -1);
}

void MainWindow::onIpSwitchchange()
{
    m_pConnectionWidget->updateIpSwitch(m_iConnected == 1 && m_iControlStatus == -1);
}

void MainWindow::onIdSwitchchange()
{
    m_pConnectionWidget->updateIdSwitch(m_iConnected == 1 && m_iControlStatus == -1);
}

void MainWindow::resetPagesForQuit()
{
    m_pConnectionWidget->onResetWidget();
    m_pControlledWidget->resetModeButton();
}

void MainWindow::onQuitAction()
{
    qInfo() << "Exit chosen";
    // A second Exit while the question is open opens no second question.
    if (m_pExitDialog && m_pExitDialog->isVisible())
        return;
    beginQuit(/*ask=*/true);
}

void MainWindow::beginQuit(bool ask)
{
    m_pMainWindowProxy->setQuitRequested(true);
    if (m_pMainWindowProxy->isPeerSignedIn() || m_bConnectionVerified || isRequestDialogVisible()) {
        exitSession(!ask);
        return;
    }
    resetPagesForQuit();
    quitIfRequested();
}

void MainWindow::exitSession(bool force)
{
    if (!force) {
        const bool exit = execExitDialog(tr("Exit", "button"), tr("Cancel", "button"), QString(),
                                         tr("Once exit, you will not be able to control the remote computer"),
                                         QStringLiteral("zim_warning"), QStringLiteral("closedialog"));
        if (!exit) {
            m_pMainWindowProxy->setQuitRequested(false);
            return;
        }
    }
    if (isRequestDialogVisible()) {
        // The request then ends as not answered.
        m_pCustomDialog->clearButtons();
        m_pCustomDialog->clearContents();
        m_pCustomDialog->setCountdown(0);
        m_pCustomDialog->close();
    } else if (m_iConnected == 1 && m_iControlStatus != -1) {
        endConnectRecord();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window != this && window != m_pControlView && window->isVisible())
                window->close();
        }
        resetPagesForQuit();
        // The application quits when the engine reports the end of the session.
        Q_EMIT closeSession();
        return;
    } else if (m_iConnected == 1 && m_iControlStatus == -1) {
        recordCanceledRequest();
    }
    resetPagesForQuit();
    quitIfRequested();
}

bool MainWindow::execExitDialog(const QString &exitText, const QString &cancelText, const QString &title,
                                const QString &message, const QString &iconName, const QString &objectName)
{
    if (m_pExitDialog)
        m_pExitDialog->deleteLater();
    m_pExitDialog = new Quor::Widget::DDialog(this);
    m_pExitDialog->setIcon(QIcon::fromTheme(iconName));
    m_pExitDialog->setTitle(title);
    m_pExitDialog->setMessage(message);
    m_pExitDialog->addButton(cancelText);
    m_pExitDialog->insertButton(1, new Quor::Widget::DWarningButton(exitText, m_pExitDialog));
    m_pExitDialog->setObjectName(objectName);
    return m_pExitDialog->exec() == 1;
}

void MainWindow::quitIfRequested()
{
    if (!m_pMainWindowProxy->isQuitRequested())
        return;
    m_pMainWindowProxy->setQuitRequested(false);
    qInfo() << "Quitting";
    DBManager::instance()->closeDB();
    QTimer::singleShot(kQuitDelayMs, qApp, quitNow);
}

void MainWindow::onHandleUserChange()
{
    exitSession(true);
    DBManager::instance()->closeDB();
    QTimer::singleShot(kQuitDelayMs, qApp, quitNow);
}

void MainWindow::quitOnSignal()
{
    QTimer::singleShot(kSignalQuitLimitMs, qApp, [] {
        qWarning() << "The session did not end in time: quitting without it";
        quitNow();
    });
    // The question the user has open is answered as Exit.
    if (m_pExitDialog && m_pExitDialog->isVisible()) {
        m_pExitDialog->done(1);
        return;
    }
    beginQuit(/*ask=*/false);
}
