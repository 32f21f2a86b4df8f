// Session end and connection records: the duration clock, the end paths the session engine
// drives, the reset to idle, and one record per session or unanswered request. GUI thread only.

#include "mainwindow.h"

#include "businessService/mainwindowproxy.h"
#include "common/commondata.h"
#include "common/customdialog.h"
#include "common/refreshcode.h"
#include "connectrecord/dbmanager.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/chatwidget.h"
#include "gui/connectionwidget.h"
#include "gui/controlledwidget.h"
#include "gui/controlviewmainwindow.h"
#include "gui/settingswindow.h"

#include <QAbstractSocket>
#include <QDateTime>
#include <QDebug>
#include <QStackedWidget>
#include <QStringList>
#include <QSystemTrayIcon>

QString MainWindow::durationText(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 % 60;
    const int rest = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(hours, 2, 10, QLatin1Char('0'))
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(rest, 2, 10, QLatin1Char('0'));
}

void MainWindow::startConnectTimer()
{
    if (m_connectTimer.isActive())
        return;
    m_bSkipRecord = false;
    m_iConnectSeconds = 0;
    m_connectClock.start();
    m_connectTimer.start(1000);
}

void MainWindow::onTimeoutRecord()
{
    m_iConnectSeconds = int(m_connectClock.elapsed() / 1000);
    updateConnectDuration();
}

void MainWindow::updateConnectDuration()
{
    if (m_iConnectSeconds <= 0) {
        m_connectionRecord.connectTime = QStringLiteral("--:--:--");
        return;
    }
    m_connectionRecord.connectTime = durationText(m_iConnectSeconds);
    Q_EMIT connectDurationTime(m_connectionRecord.connectTime);
}

void MainWindow::endConnectRecord()
{
    if (!m_connectTimer.isActive())
        return;
    onTimeoutRecord();  // up to the end, not to the last tick
    m_iConnectSeconds = 0;
    m_connectTimer.stop();
    DbusConnectInfo::instance().stopScreenRecord();
    if (m_bSkipRecord)
        m_bSkipRecord = false;
    else
        insertConnectRecord(QStringLiteral("connectrecoed"));
}

void MainWindow::insertConnectRecord(const QString &table)
{
    // One end is recorded once; another end is kept however soon after it falls.
    const ConnectionRecord &r = m_connectionRecord;
    const QString end = QStringList{table, r.status, QString::number(r.mode), r.connectionID,
                                    r.time.toString(Qt::ISODateWithMs), r.connectTime}
                            .join(QLatin1Char('\n'));
    if (end == m_lastRecordedEnd) {
        qInfo() << "This end was recorded already, not again:" << r.status;
        return;
    }
    m_lastRecordedEnd = end;
    if (!DBManager::instance()->insert(table, m_connectionRecord))
        return;
    if (m_pSettingsWindow) {
        m_pSettingsWindow->updateConnectionOutAndInRecord(m_connectionRecord);
        m_pSettingsWindow->setReconnectEnabled(false);
    }
}

void MainWindow::enableReconnectButtons()
{
    if (m_pSettingsWindow)
        m_pSettingsWindow->setReconnectEnabled(true);
}

void MainWindow::showHomePage()
{
    m_pStackedWidget->setCurrentWidget(m_pConnectionWidget);
}

void MainWindow::closeControlView()
{
    if (!m_pControlView || m_pMainWindowProxy->isPeerSignedIn())
        return;
    m_pControlView->hide();
    m_pControlView->deleteLater();
    m_pControlView = nullptr;
    leaveEndState("controller window closed");
}

void MainWindow::onCloseWindow()
{
    endConnectRecord();
    m_bRequestPending = false;
    m_pMainWindowProxy->releaseVideoSink();
    // A broken session has no partner left to tell: the close would go nowhere and come back as
    // a failed request with a record of its own. Otherwise at once, not queued: whoever decided
    // the close may release the peer connection, and the partner's id with it, right after this
    // returns, and a close sent then reaches nobody.
    if (m_sessionState != SessionState::ControllerBroken)
        m_pMainWindowProxy->onCloseSession();
    // Its user closed the window that showed the end: nothing shows it any more.
    leaveEndState("controller window closed");
    m_pConnectionWidget->setReconnecting(false);
    if (LoginAccountStatus::instance().getLoginState() != 0)
        m_pConnectionWidget->setConnectEnabled(true);
}

void MainWindow::onRemoteDisconnected()
{
    if (m_pControlView) {
        m_pControlView->hide();
        m_pControlView->deleteLater();
        m_pControlView = nullptr;
        show();
        raise();
    }
    leaveEndState("end shown");
    m_pConnectionWidget->setReconnecting(false);
    if (LoginAccountStatus::instance().getLoginState() != 0)
        m_pConnectionWidget->setConnectEnabled(true);
    showHomePage();
}

void MainWindow::closeSessionUI(bool showEnded, int reason)
{
    qInfo() << "Session ended:" << (reason == 1 ? "broken off" : "closed");
    if (reason == 1 && m_iControlStatus == BeControlled) {
        // Kept for the partner's automatic reconnect, with the mode the session had.
        m_strBrokenOffPeer = m_connectionRecord.connectionID;
        m_brokenOffMode = CommonData::instance()->getSwitchMode() == ControlMode ? ControlMode : ViewMode;
        m_brokenOffClock.start();
        m_pMainWindowProxy->keepBrokenOffGate(m_strBrokenOffPeer);
    }
    closeVoiceWidgets();
    // The end a controller window is about to show is the state the reset keeps: its reconnect
    // page, or its countdown (a window its user closed shows none).
    const bool noDataPage = m_pControlView && m_pControlView->currentPage() == ControlViewMainWindow::NoDataPage;
    if (m_pControlView && !noDataPage && (reason == 1 || showEnded))
        setSessionState(reason == 1 ? SessionState::ControllerBroken : SessionState::EndCountdown,
                        reason == 1 ? "connection failed" : "session closed");
    resetSessionState();
    if (m_pSystemTrayIcon)
        m_pSystemTrayIcon->setToolTip(tr("Remote Assistance"));
    if (noDataPage) {
        // The no-data page ended this session itself and says why; it stays until its Confirm.
        qInfo() << "Session closed under the no-data page";
    } else if (m_pControlView) {
        if (reason == 1) {
            m_pControlView->onNetErrorStateChanged(ControlViewMainWindow::NetworkError);
            m_pConnectionWidget->setReconnecting(true);
            m_pConnectionWidget->setConnectEnabled(false);
        } else {
            m_pControlView->showEndCountdown(showEnded);
        }
    } else {
        showHomePage();
        if (showEnded)
            sendNotification(tr("Connection ended"));
        m_pConnectionWidget->refreshForcedUpdate();
    }
    m_pControlledWidget->resetModeButton();
    clearCache();
}

void MainWindow::countdownDialog(bool showEnded)
{
    if (m_pCustomDialog->isVisible())
        closeRequestDialog();
    if (m_pMainWindowProxy->isShareScreen()) {
        if (showEnded)
            sendNotification(tr("Connection ended"));
        showHomePage();
        qInfo() << "Controlled terminal close";
    } else {
        qInfo() << "Main control terminal close";
        if (m_pControlView && m_pControlView->currentPage() != ControlViewMainWindow::NoDataPage) {
            setSessionState(SessionState::EndCountdown, "partner disconnected");
            m_pControlView->showEndCountdown(showEnded);
        }
    }
    m_pControlledWidget->resetModeButton();
    if (m_pSystemTrayIcon)
        m_pSystemTrayIcon->setToolTip(tr("Remote Assistance"));
}

void MainWindow::clearCache()
{
    qInfo() << "Clearing connection cache and resetting states";
    // The wait for this session's first frame ends with it: left running, it would close the
    // next session (a reconnect within those 15 s) before that one's first frame.
    m_firstFrameTimer.stop();
    m_bFirstFrame = false;
    m_pMainWindowProxy->setPeerSignedIn(false);
    m_bConnectionVerified = false;
    m_bSessionStarted = false;
    m_iConnected = 0;
    setGrantedMode(ViewMode);

    CommonData::instance()->setConnectType(ConnectNone);
    CommonData::instance()->setVoiceStatus(VoiceIdle);
    if (m_pSettingsWindow)
        m_pSettingsWindow->setConnectionStatus(0, -1);
    m_pConnectionWidget->setConnectState(0);
    m_pMainWindowProxy->setShareScreen(true);

    if (m_pControlView && m_pControlView->isSessionPage() && m_pMainWindowProxy->exitFlag() != CrashExit)
        closeControlView();

    releaseToolWidget();
    m_strPeerName.clear();
    m_bPeerChatEnabled = false;
    if (m_pChatWidget)
        m_pChatWidget->hide();
}

void MainWindow::resetSessionState()
{
    m_pControlledWidget->setHotkeyRegistered(false);
    closeHotkeyNotification();
    if (m_screenTimer.isActive())
        m_screenTimer.stop();
    m_bPortraitSized = false;
    if (m_iControlStatus == Controlling)
        m_pConnectionWidget->onResetWidget();
    RefreshCode::instance()->initRefreshType();
    showHomePage();

    if (m_iControlStatus == ControlNone && !m_bRequestPending) {
        const int error = m_pMainWindowProxy->socketError();
        const bool byIp = m_connectionRecord.type == 0;
        if ((error == QAbstractSocket::RemoteHostClosedError && byIp)
            || (error == QAbstractSocket::NetworkError && !byIp && !m_bRequestCanceled)) {
            m_bSkipRecord = true;
            Q_EMIT connectErrorInfo(tr("Connection failed: the remote computer does not exist or is offline"));
        }
    }
    m_bRequestPending = false;
    m_iControlStatus = ControlNone;
    // A controller window showing how its session ended keeps that state until it goes; one whose
    // reconnect failed is back at offering the next.
    const bool windowShown = m_pControlView && m_pControlView->isVisible();
    if (windowShown && m_sessionState == SessionState::OutgoingPending
        && m_pControlView->currentPage() == ControlViewMainWindow::NetErrorPage)
        setSessionState(SessionState::ControllerBroken, "reconnect attempt failed");
    else if (!(isSessionEndShown(m_sessionState) && windowShown))
        setSessionState(SessionState::Idle, "session reset");
    m_pMainWindowProxy->onServerConnectMode();
}

void MainWindow::ConnectRecordNotanswered(QString text, ConnectionRecord requestData)
{
    if (LoginAccountStatus::instance().getSelfConnect()) {
        LoginAccountStatus::instance().setSelfConnect(false);
        if (m_pControlView) {
            m_pControlView->hide();
            m_pControlView->deleteLater();
            m_pControlView = nullptr;
            leaveEndState("controller window closed");
        }
    }
    if (text == tr("Connection failed: the remote computer does not allow the connection") || m_bRequestAnswered
        || m_connectionRecord.mode == 1)
        return;
    m_connectionRecord.mode = 0;
    m_connectionRecord.connectionID = requestData.type == 1 ? QStringLiteral("Unknown") : requestData.connectionID;
    m_connectionRecord.time = QDateTime::currentDateTime();
    m_connectionRecord.status = QStringLiteral("Not answered");
    m_connectionRecord.connectTime = QStringLiteral("--:--:--");
    insertConnectRecord(QStringLiteral("connectrecoed"));
}

void MainWindow::recordCanceledRequest()
{
    m_connectionRecord = m_pMainWindowProxy->connectionRecord();
    if (m_connectionRecord.type == 1)
        m_connectionRecord.connectionID = QStringLiteral("Unknown");
    m_connectionRecord.time = QDateTime::currentDateTime();
    if (m_pConnectionWidget->isRequestTimeout()) {
        m_pConnectionWidget->setRequestTimeout(false);
        m_connectionRecord.status = QStringLiteral("Not answered");
    } else {
        m_connectionRecord.status = QStringLiteral("Canceled");
    }
    m_connectionRecord.connectTime = QStringLiteral("--:--:--");
    insertConnectRecord(QStringLiteral("connectrecoed"));
}
