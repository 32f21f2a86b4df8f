// Mode switching ("msg" 3), the captured screen ("msg" 7), the screen count ("msg" 8), the
// controlled side's screen check and its floating tool bar. GUI thread only.
//
// On the controlled side the grant is the local user's: a received mode message can lower it to
// View at any time, but Control comes only from the request dialog, Allow in the control request
// dialog or the controlled user's own mode button. The injector reads this one state
// (CommonData's switch mode).

#include "mainwindow.h"

#include "businessService/mainwindowproxy.h"
#include "businessService/sessionservices.h"
#include "common/commondata.h"
#include "common/customdialog.h"
#include "common/switchmodedialog.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/chatwidget.h"
#include "gui/controlledwidget.h"
#include "gui/controlltoolwidget.h"
#include "gui/controlviewmainwindow.h"

#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QScreen>

namespace {

enum SwitchModeAck { SwitchRequest = 0, SwitchApplied = 1, SwitchRefused = 2, SwitchPending = 3 };

QString indentedText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace

void MainWindow::setGrantedMode(SwitchMode mode)
{
    const bool leavingControl = CommonData::instance()->getSwitchMode() == ControlMode && mode != ControlMode;
    if (CommonData::instance()->getSwitchMode() != mode)
        qInfo() << "Granted mode now" << (mode == ControlMode ? "Control" : "View");
    CommonData::instance()->setSwitchMode(mode);
    // The partner's input stops here, its releases included: what it holds down goes up now.
    if (leavingControl)
        if (DeviceControlService *input = SessionServices::deviceControl())
            input->releaseAll();
}

bool MainWindow::isControlledSide() const
{
    return m_pMainWindowProxy->isShareScreen();
}

void MainWindow::onChooseMode(QJsonObject request)
{
    if (LoginAccountStatus::instance().getLoginState() == 0) {
        qInfo() << "No network, mode message dropped";
        return;
    }
    const int ack = request.value("ack").toInt();
    const int mode = request.value("mode").toInt();
    if (ack == SwitchApplied && mode == ControlMode && isControlledSide()
        && CommonData::instance()->getSwitchMode() != ControlMode) {
        // Only the local user grants Control; an announcement that does not match is ignored.
        qWarning() << "Partner announced Control mode that this side did not grant; staying in View";
        return;
    }
    m_iLastSwitchMode = mode;
    switch (ack) {
    case SwitchApplied:
        showFloatingMessage(m_pControlView, QIcon::fromTheme(QStringLiteral("zim_info")),
                            mode == ControlMode ? tr("The remote computer turned it to control mode")
                                                : tr("The remote computer turned it to view mode"));
        if (mode != ControlMode && isControlledSide())
            setGrantedMode(ViewMode);
        Q_EMIT notifySwitchMode(mode == ControlMode ? ControlMode : ViewMode);
        break;
    case SwitchRefused:
        showFloatingMessage(m_pControlView, QIcon::fromTheme(QStringLiteral("zim_error")),
                            tr("The computer does not allow remote control"));
        if (isControlledSide())
            setGrantedMode(ViewMode);
        Q_EMIT notifySwitchMode(ViewMode);
        break;
    case SwitchRequest:
        handleSwitchModeRequest(mode, request);
        break;
    default:
        break;
    }
}

void MainWindow::handleSwitchModeRequest(int mode, QJsonObject &request)
{
    if (mode == ControlMode) {
        m_strPeerName = displayPeerName(peerName());
        const QString title = tr("Control Request");
        const QString message = tr("%1 is requesting remote control, do you allow?").arg(m_strPeerName);
        if (isControlledSide()) {
            request["ack"] = SwitchPending;
            if (m_pCustomDialog->isVisible())
                return;
            onSwitchModeEnable(false);
            m_pSwitchModeDialog->setWindowModality(Qt::ApplicationModal);
            setSwitchModeDialogText(m_pControlView, title, message);
            m_pSwitchModeDialog->start(1000);
            m_pSwitchModeDialog->onCountDownTimer();
            onChangeModeDialog(m_pSwitchModeDialog->exec() == 1);
        } else {
            showFloatingMessage(m_pControlView, QIcon::fromTheme(QStringLiteral("zim_info")),
                                tr("The remote computer turned it to control mode"));
            request["ack"] = SwitchApplied;
            Q_EMIT notifySwitchMode(ControlMode);
        }
    } else {
        request["ack"] = SwitchApplied;
        showFloatingMessage(m_pControlView, QIcon::fromTheme(QStringLiteral("zim_info")), tr("The remote computer turned it to view mode"));
        closeHotkeyNotification();
        if (isControlledSide())
            setGrantedMode(ViewMode);
        Q_EMIT notifySwitchMode(mode == ControlMode ? ControlMode : ViewMode);
    }
    if (request.value("ack").toInt() != SwitchPending)
        Q_EMIT answerSwitchMode(indentedText(request));
}

void MainWindow::onChangeModeDialog(bool isAllowed)
{
    m_pSwitchModeDialog->setProperty("widgetModel", true);
    m_pSwitchModeDialog->stop();
    m_pSwitchModeDialog->hide();
    // The session may have ended while the dialog was open.
    const bool allowed = isAllowed && m_iControlStatus == BeControlled;
    const QJsonObject answer{{"msg", 3}, {"mode", ControlMode}, {"ack", allowed ? SwitchApplied : SwitchRefused}};
    if (allowed) {
        setGrantedMode(ControlMode);
        m_pControlledWidget->setControlMode(true);
        onShowHotkeyTip(ControlMode);
        Q_EMIT notifySwitchMode(ControlMode);
    } else {
        onSwitchModeEnable(true);
    }
    Q_EMIT answerSwitchMode(indentedText(answer));
}

void MainWindow::onLocalModeRequest(SwitchMode mode)
{
    // The controlled user's own choice takes effect at once: View stops the partner's input
    // before the partner has even heard of it, Control is the user's grant.
    if (m_iControlStatus != BeControlled)
        return;
    setGrantedMode(mode);
    if (mode == ControlMode)
        m_pControlledWidget->setControlMode(true);
}

void MainWindow::sendMessageforSwitchMode(bool control)
{
    const QJsonObject message{{"msg", 3}, {"mode", control ? ControlMode : ViewMode},
                              {"ack", control ? SwitchApplied : SwitchRefused}};
    if (control) {
        onShowHotkeyTip(ControlMode);
        Q_EMIT notifySwitchMode(ControlMode);
    } else {
        onSwitchModeEnable(true);
        Q_EMIT notifySwitchMode(ViewMode);
    }
    Q_EMIT answerSwitchMode(indentedText(message));
}

void MainWindow::notifySwitchInfo(SwitchMode mode)
{
    if (mode == ViewMode && m_iControlStatus == BeControlled)
        sendNotification(tr("Turned to view mode"));
}

void MainWindow::onSwitchModeEnable(bool enable)
{
    if (m_pControlView)
        m_pControlView->setSwitchModeEnable(enable);
    if (m_pControlledWidget)
        m_pControlledWidget->setModeButtonEnabled(enable);
}

void MainWindow::onSwitechModestatus(bool status)
{
    m_bSelectedControlMode = status;
}

void MainWindow::onChooseScreen(QJsonObject request)
{
    LoginAccountStatus::instance().setScreenIndex(request.value("index").toInt());
}

void MainWindow::onScreenChange(QJsonObject request)
{
    if (m_pControlView)
        m_pControlView->setScreenNum(request.value("num").toInt());
}

int MainWindow::getScreenNum()
{
    QList<QRect> rects;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        rects << primary->geometry();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            rects << screen->geometry();
    }
    LoginAccountStatus::instance().setScreenRects(rects);
    return LoginAccountStatus::instance().getScreenCount();
}

void MainWindow::screenChange()
{
    if (!(m_iConnected == 1 && m_iControlStatus == BeControlled))
        return;
    const int count = getScreenNum();
    if (count == 1)
        LoginAccountStatus::instance().setScreenIndex(0);
    m_pMainWindowProxy->onScreenChange(count);
    if (m_pChatWidget && m_pChatWidget->isVisible()) {
        if (QScreen *primary = QGuiApplication::primaryScreen())
            m_pChatWidget->move(primary->availableGeometry().center() - m_pChatWidget->rect().center());
        m_pChatWidget->activateWindow();
    }
}

void MainWindow::onTimeroutScreen()
{
    const qsizetype before = QGuiApplication::screens().size();
    if (before <= 2)
        return;
    QProcess xrandr;
    xrandr.start(QStringLiteral("xrandr"), {});
    xrandr.waitForFinished();
    if (QGuiApplication::screens().size() != before)
        LoginAccountStatus::instance().setScreenIndex(0);
}

int MainWindow::selectScreenIndex(int index)
{
    LoginAccountStatus &status = LoginAccountStatus::instance();
    status.setScreenIndex(index >= 0 && index < status.getScreenCount() ? index : 0);
    return status.getScreenIndex();
}

void MainWindow::createToolWidget()
{
    releaseToolWidget();
    m_pToolWidget = new ControllToolWidget();
    connect(m_pToolWidget, &ControllToolWidget::openChatWidget, this, &MainWindow::onOpenChatWidget);
    connect(m_pToolWidget, &ControllToolWidget::startVoiceChat, this, &MainWindow::onStartVoiceChat);
    connect(m_pToolWidget, &ControllToolWidget::showRequestVoiceChat, this, &MainWindow::onShowRequestVoiceChat);
    connect(m_pToolWidget, &ControllToolWidget::startScreenShot, this, &MainWindow::onScreenShot);
    m_pToolWidget->show();
}

void MainWindow::releaseToolWidget()
{
    if (!m_pToolWidget)
        return;
    qInfo() << "the tool widget is delete";
    delete m_pToolWidget;
    m_pToolWidget = nullptr;
}
