// Chat, voice and screenshots, on both sides.

#include "mainwindow.h"

#include "businessService/mainwindowproxy.h"
#include "common/commondata.h"
#include "common/tipwidget.h"
#include "common/utils.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "gui/chatwidget.h"
#include "gui/controlltoolwidget.h"
#include "gui/controlviewmainwindow.h"
#include "gui/settingswindow.h"
#include "gui/videorenderwidgetopengl.h"
#include "gui/voicecontrolwidget.h"
#include "gui/voicerequestdialog.h"
#include "gui/voiceswitchmodedialog.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

namespace {

// "ack" of the voice message ("msg" 10).
enum VoiceAck {
    VoiceAckRequest = 0,
    VoiceAckAccepted = 1,
    VoiceAckDeclined = 2,
    VoiceAckHungUp = 3,
    VoiceAckCanceled = 4,
    VoiceAckNotAnswered = 5,
};

// Pop-ups of a session open in the middle of the primary screen's free area.
void centreOnPrimary(QWidget *widget)
{
    if (QScreen *primary = QGuiApplication::primaryScreen())
        widget->move(primary->availableGeometry().center() - widget->rect().center());
}

void showActive(QWidget *widget)
{
    widget->show();
    widget->raise();
    widget->activateWindow();
    widget->setFocus();
}

} // namespace

void MainWindow::initVoiceWidgets()
{
    if (!m_pTipWidget)
        m_pTipWidget = new TipWidget(this);
    if (!m_pVoiceRequestDialog) {
        m_pVoiceRequestDialog = new VoiceRequestDialog(this);
        connect(m_pVoiceRequestDialog, &VoiceRequestDialog::buttonClicked, this, &MainWindow::clickVoiceRequestlog);
        connect(m_pVoiceRequestDialog, &VoiceRequestDialog::closed, this, &MainWindow::closeVoiceRequestlog);
    }
    if (!m_pVoiceAnswerDialog) {
        m_pVoiceAnswerDialog = new VoiceSwitchModeDialog(this);
        connect(m_pVoiceAnswerDialog, &VoiceSwitchModeDialog::buttonClicked, this, &MainWindow::clickVoiceAnswerlog);
        connect(m_pVoiceAnswerDialog, &VoiceSwitchModeDialog::closed, this, &MainWindow::closeVoiceAnswerlog);
    }
    if (!m_pVoiceControlWidget) {
        m_pVoiceControlWidget = new VoiceControlWidget(1);
        connect(m_pVoiceControlWidget, &VoiceControlWidget::hangupvoice, this, &MainWindow::onVoiceHangUp);
    }
}

void MainWindow::showTipWidget(const QString &text)
{
    m_pTipWidget->setTipData(text);
    m_pTipWidget->setCloseWord(tr("Close", "button"));
    m_pTipWidget->show();
    m_pTipWidget->raise();
    m_pTipWidget->activateWindow();
}

void MainWindow::setChatButtonsActive(bool active)
{
    if (m_pControlView)
        m_pControlView->setChatButtonActive(active);
    if (m_pToolWidget)
        m_pToolWidget->setChatButtonActive(active);
}

void MainWindow::resetChatButtons()
{
    setChatButtonsActive(false);
}

void MainWindow::onOpenChatWidget()
{
    if (!m_bPeerChatEnabled) {
        showTipWidget(tr("The app version of the other party is too low to support this function. Please ask him to "
                         "upgrade and then try again."));
        setChatButtonsActive(false);
        return;
    }
    if (!m_pChatWidget) {
        m_pChatWidget = new ChatWidget();
        m_pChatWidget->setTitleName(m_strPeerName);
        connect(m_pChatWidget, &ChatWidget::sendMainSignal, this, &MainWindow::onWidgetSendMessage);
        connect(m_pChatWidget, &ChatWidget::hideSignal, this, &MainWindow::resetChatButtons);
    }
    if (!m_pChatWidget->isVisible()) {
        centreOnPrimary(m_pChatWidget);
        m_pChatWidget->show();
    }
    m_pChatWidget->activateWindow();
    setChatButtonsActive(true);
}

void MainWindow::onWordChat(QJsonObject request)
{
    const QString text = request.value("data").toString();
    onOpenChatWidget();
    if (m_pChatWidget)
        m_pChatWidget->recNewsData(text);
}

void MainWindow::onWidgetSendMessage(QString strData)
{
    m_pMainWindowProxy->onWordChat(strData);
}

// The controller's screenshot is the next remote frame, written by the renderer; it is announced
// once the file is on disk (onControllerScreenShotSaved).
void MainWindow::onStartScreenShot()
{
    if (!m_pControlView)
        return;
    QString path;
    if (!takeScreenShotPath(path))
        return;
    m_pControlView->getVideoRenderWidgetOpengl()->startScreenShot(path);
}

void MainWindow::onControllerScreenShotSaved(const QString &path, bool ok)
{
    if (ok) {
        sendNotification(tr("Screenshot saved: %1").arg(path));
    } else {
        qWarning() << "Screenshot could not be saved to" << path;
        sendNotification(tr("The screenshot could not be saved: %1").arg(path));
    }
}

void MainWindow::onStartVoiceChat()
{
    if (!m_bPeerChatEnabled) {
        resetVoiceButtons();
        showTipWidget(tr("The app version of the other party is too low to support this function. Please ask him to "
                         "upgrade and then try again."));
        return;
    }
    if (DbusConnectInfo::instance().checkMicrophone() != 1) {
        const int now = int(QDateTime::currentSecsSinceEpoch());
        if (now > m_iLastVoiceRequestTime) {
            m_iLastVoiceRequestTime = now;
            resetVoiceButtons();
            sendNotification(tr("No microphone detected"));
        }
        return;
    }
    if (m_pVoiceRequestDialog->isVisible()) {
        showActive(m_pVoiceRequestDialog);
        return;
    }
    centreOnPrimary(m_pVoiceRequestDialog);
    m_pVoiceRequestDialog->start(1000);
    showActive(m_pVoiceRequestDialog);
    CommonData::instance()->setVoiceStatus(VoiceRequesting);
    CommonData::instance()->setVoiceRequest(true);
    Q_EMIT requestVoiceChat(VoiceAckRequest);
    resetVoiceButtons();
}

void MainWindow::onShowRequestVoiceChat()
{
    if (CommonData::instance()->getVoiceRequest()) {
        if (m_pVoiceRequestDialog->isVisible()) {
            m_pVoiceRequestDialog->show();
            m_pVoiceRequestDialog->raise();
            m_pVoiceRequestDialog->activateWindow();
        }
        return;
    }
    if (m_pSettingsWindow && m_pSettingsWindow->isVisible())
        m_pSettingsWindow->close();
    closeAgreementWidget();
    showActive(m_pVoiceAnswerDialog);
}

void MainWindow::showVoiceAnswerDialog()
{
    m_pVoiceAnswerDialog->setMessage(tr("%1 is asking for a voice chat...").arg(m_strPeerName));
    centreOnPrimary(m_pVoiceAnswerDialog);
    m_pVoiceAnswerDialog->start(1000);
    showActive(m_pVoiceAnswerDialog);
    if (m_pSettingsWindow && m_pSettingsWindow->isVisible())
        m_pSettingsWindow->close();
    closeAgreementWidget();
}

void MainWindow::startVoiceCall()
{
    if (m_iControlStatus == Controlling) {
        if (m_pControlView)
            m_pControlView->startVoiceControl(m_strPeerId);
        return;
    }
    m_pVoiceControlWidget->start(m_strPeerName, 1000);
    m_pVoiceControlWidget->show();
    m_pVoiceControlWidget->setFocus();
}

void MainWindow::stopVoiceCall()
{
    if (m_iControlStatus == Controlling) {
        if (m_pControlView)
            m_pControlView->stopVoiceControl();
        return;
    }
    m_pVoiceControlWidget->stop();
    m_pVoiceControlWidget->close();
}

void MainWindow::onVoiceChat(QJsonObject request)
{
    CommonData *data = CommonData::instance();
    switch (request.value("ack").toInt()) {
    case VoiceAckRequest:
        data->setVoiceStatus(VoiceRequesting);
        data->setVoiceRequest(false);
        showVoiceAnswerDialog();
        break;
    case VoiceAckAccepted:
        // The microphone opens only for a call this side asked for and still waits on.
        if (!(data->getVoiceStatus() == VoiceRequesting && data->getVoiceRequest())) {
            qWarning() << "Dropping a voice acceptance this side did not ask for";
            break;
        }
        data->setVoiceStatus(VoiceTalking);
        m_pVoiceRequestDialog->setPeerAnswered(true);
        m_pVoiceRequestDialog->close();
        m_pMainWindowProxy->enableVoice();
        startVoiceCall();
        break;
    case VoiceAckDeclined:
        data->setVoiceStatus(VoiceIdle);
        m_pVoiceRequestDialog->setPeerAnswered(false);
        m_pVoiceRequestDialog->close();
        sendNotification(tr("Voice call rejected, please try later"));
        break;
    case VoiceAckHungUp:
        data->setVoiceStatus(VoiceIdle);
        m_pMainWindowProxy->disableVoice();
        stopVoiceCall();
        sendNotification(tr("Chat ended"));
        break;
    case VoiceAckCanceled:
    case VoiceAckNotAnswered:
        data->setVoiceStatus(VoiceIdle);
        if (m_pVoiceAnswerDialog->isVisible()) {
            m_pVoiceAnswerDialog->setNeedAnswer(false);
            if (request.value("ack").toInt() == VoiceAckCanceled)
                sendNotification(tr("Voice call canceled"));
            m_pVoiceAnswerDialog->stop();
            m_pVoiceAnswerDialog->close();
        }
        break;
    default:
        break;
    }
    resetVoiceButtons();
}

void MainWindow::clickVoiceRequestlog(int index, QString text)
{
    Q_UNUSED(index)
    Q_UNUSED(text)
    m_pVoiceRequestDialog->close();
}

void MainWindow::closeVoiceRequestlog()
{
    if (!m_pVoiceRequestDialog->isActive() || m_pVoiceRequestDialog->isPeerAnswered())
        return;
    int ack = VoiceAckCanceled;
    if (m_pVoiceRequestDialog->isTimeout()) {
        sendNotification(tr("Not answered, please try later"));
        ack = VoiceAckNotAnswered;
    }
    CommonData::instance()->setVoiceStatus(VoiceIdle);
    Q_EMIT requestVoiceChat(ack);
    resetVoiceButtons();
}

void MainWindow::clickVoiceAnswerlog(int index, QString text)
{
    Q_UNUSED(text)
    m_pVoiceAnswerDialog->stop();
    if (index == 1) {
        CommonData::instance()->setVoiceStatus(VoiceTalking);
        Q_EMIT requestVoiceChat(VoiceAckAccepted);
        startVoiceCall();
        m_pMainWindowProxy->enableVoice();
    } else {
        m_pVoiceAnswerDialog->close();
    }
    resetVoiceButtons();
}

void MainWindow::closeVoiceAnswerlog()
{
    if (!m_pVoiceAnswerDialog->isActive() || !m_pVoiceAnswerDialog->needAnswer())
        return;
    if (!m_pVoiceAnswerDialog->isTimeout() && CommonData::instance()->getVoiceStatus() == VoiceRequesting) {
        CommonData::instance()->setVoiceStatus(VoiceIdle);
        Q_EMIT requestVoiceChat(VoiceAckDeclined);
    }
    resetVoiceButtons();
}

void MainWindow::onVoiceHangUp()
{
    m_pMainWindowProxy->disableVoice();
    CommonData::instance()->setVoiceStatus(VoiceIdle);
    Q_EMIT requestVoiceChat(VoiceAckHungUp);
    resetVoiceButtons();
}

void MainWindow::resetVoiceButtons()
{
    if (m_iControlStatus == Controlling && m_pControlView)
        m_pControlView->updateVoiceButton();
    else if (m_iControlStatus == BeControlled && m_pToolWidget)
        m_pToolWidget->updateVoiceButton();
}

void MainWindow::closeVoiceWidgets()
{
    resetVoiceButtons();
    m_pMainWindowProxy->disableVoice();
    if (m_pTipWidget->isVisible())
        m_pTipWidget->close();
    // Inactive first, so that these closes send no answer to the partner.
    if (m_pVoiceRequestDialog->isVisible()) {
        m_pVoiceRequestDialog->setActive(false);
        m_pVoiceRequestDialog->close();
    }
    if (m_pVoiceAnswerDialog->isVisible()) {
        m_pVoiceAnswerDialog->setActive(false);
        m_pVoiceAnswerDialog->stop();
        m_pVoiceAnswerDialog->close();
    }
    if (m_pVoiceControlWidget->isVisible()) {
        m_pVoiceControlWidget->stop();
        m_pVoiceControlWidget->close();
    }
    if (m_pControlView)
        m_pControlView->stopVoiceControl();
}

void MainWindow::closeVoiceTiplog() {}
void MainWindow::clickVoiceTiplog(int index, QString text) {}

// The controlled side's screenshot: this computer's primary screen, announced only once the file
// is on disk.
void MainWindow::onScreenShot()
{
    QString path;
    if (!takeScreenShotPath(path))
        return;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap picture =
        screen ? screen->grabWindow(0, 0, 0, screen->geometry().width(), screen->geometry().height()) : QPixmap();
    // Quality 100 is "no compression" to Qt's PNG writer; its default level keeps the same pixels.
    if (!picture.isNull() && Utils::saveImage(picture.toImage(), path, "PNG", -1)) {
        sendNotification(tr("Screenshot saved: %1").arg(path));
    } else {
        qWarning() << "Screenshot could not be saved to" << path;
        sendNotification(tr("The screenshot could not be saved: %1").arg(path));
    }
}

bool MainWindow::takeScreenShotPath(QString &path)
{
    const int now = int(QDateTime::currentSecsSinceEpoch());
    if (now <= m_iLastScreenShotTime) {
        qInfo() << "Less than 1s from last screenshot";
        return false;
    }
    m_iLastScreenShotTime = now;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QDir().mkpath(desktop);
    path = desktop + QLatin1Char('/') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))
           + QStringLiteral(".png");
    return true;
}
