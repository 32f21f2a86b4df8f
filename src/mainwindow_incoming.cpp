// Incoming connection requests: the checks, the request dialog, the answer, the records of
// refused requests and the start of the controlled session. GUI thread only.

#include "mainwindow.h"
#include "requestanswer.h"

#include "businessService/clipboard.h"
#include "businessService/filetransfer.h"
#include "businessService/mainwindowobserver.h"
#include "businessService/mainwindowproxy.h"
#include "businessService/lanenvelope.h"
#include "common/commondata.h"
#include "common/customdialog.h"
#include "common/settings.h"
#include "common/switchmodedialog.h"
#include "connectrecord/dbmanager.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "desktopcollect/messageprocessmanager.h"
#include "gui/chatwidget.h"
#include "gui/connectionwidget.h"
#include "gui/controlledwidget.h"
#include "gui/controlviewmainwindow.h"
#include "gui/settingswindow.h"
#include "gui/usertitlebar.h"
#include "service/signalingservicemanager.h"

#include "quor/ddialog.h"
#include "quor/dtitlebar.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QStackedWidget>
#include <QSystemTrayIcon>

namespace {

constexpr auto kAgreementResource = ":/agreement/resource/agreement_CN.txt";
constexpr int kMaxBlockedCount = 101;
// Refusals of one address without asking that follow each other this closely keep one record.
constexpr qint64 kRefusalFoldMs = 10 * 1000;
// Dialogs one address may have refused within a minute before it is refused without asking.
constexpr int kMaxRefusedDialogsPerMinute = 3;
constexpr qint64 kMinuteMs = 60 * 1000;

// Moves `dialog` so that it is centred on `window`'s geometry, or on the primary screen's.
void centreDialog(QWidget *dialog, QWidget *window)
{
    QRect area = window ? window->geometry() : QRect();
    if (!window) {
        if (QScreen *screen = QGuiApplication::primaryScreen())
            area = screen->geometry();
    }
    const QRect own = dialog->geometry();
    dialog->move((area.left() + area.right()) / 2 - own.width() / 2,
                 (area.top() + area.bottom()) / 2 - own.height() / 2);
}

// The answer to a request its controller took back (state 2 means busy with "ack" 5).
bool isWithdrawal(const QJsonObject &answer)
{
    return answer.value("ack").toInt() == AckRefused && answer.value("state").toInt() == StateWithdrawn;
}

} // namespace

bool MainWindow::isRequestDialogVisible() const
{
    return m_pCustomDialog && m_pCustomDialog->isVisible();
}

bool MainWindow::isSwitchModeDialogVisible() const
{
    return m_pSwitchModeDialog && m_pSwitchModeDialog->isVisible();
}

void MainWindow::setRequestWithdrawn(bool withdrawn)
{
    if (m_pCustomDialog)
        m_pCustomDialog->m_bActiveCancel = withdrawn;
}

QString MainWindow::displayPeerName(const QString &name)
{
    if (name.size() <= 32)
        return name;
    return name.left(15) + QStringLiteral("...") + name.right(14);
}

void MainWindow::handleConnectRequest(const QString &peerId, const QJsonObject &request)
{
    QJsonObject answer = request;
    answer.remove("sessionNonce");
    answer.remove("sessionProof");
    // Before anything answers the request: a proof that holds uses its nonce up whatever the
    // answer, and the answer brings the next one.
    const bool proven = checkReconnectProof(peerId, request, answer);
    // One request at a time, as the state says: a second one while the dialog is up, a request
    // of this side's own is pending, a session runs or its controller window offers the
    // reconnect is turned away as busy and leaves the pending request's or the session's
    // record, partner and input kind as they are.
    const bool busy = isSessionBusy(m_sessionState);
    if (busy)
        qInfo() << "Request while a request or a session is up: answering busy (state"
                << sessionStateName(m_sessionState) << ")";
    if (busy || !setSessionState(SessionState::IncomingCheck, "incoming request")) {
        answer["ack"] = AckRefusedBeforeAsking;
        answer["state"] = StateBusy;
        sendRequestAnswer(answer);
        return;
    }
    m_bPeerChatEnabled = false;
    m_connectionRecord = ConnectionRecord();
    m_connectionRecord.type = request.contains("bySignaling") ? 1 : 0;
    m_connectionRecord.method = request.value("mode").toInt();
    m_connectionRecord.time = QDateTime::currentDateTime();
    m_connectionRecord.mode = 1;
    m_connectionRecord.connectionID = peerId;
    if (checkRequest(peerId, answer, proven))
        sendRequestAnswer(answer);
    if (m_sessionState == SessionState::IncomingCheck || m_sessionState == SessionState::IncomingDialog)
        setSessionState(SessionState::Idle, isWithdrawal(answer) ? "request withdrawn" : "request refused");
}

bool MainWindow::checkReconnectProof(const QString &peerId, const QJsonObject &request, QJsonObject &answer)
{
    QByteArray next;
    const MainWindowProxy::Proven proven = m_pMainWindowProxy->checkReconnectProof(peerId, request, &next);
    if (!next.isEmpty())
        answer["sessionNonce"] = QString::fromLatin1(next);
    return proven == MainWindowProxy::Proven::BrokenOffSession && peerId == m_strBrokenOffPeer;
}

void MainWindow::sendRequestAnswer(QJsonObject answer)
{
    // An accepted request starts a session of its own keys.
    if (answer.value("ack").toInt() == AckAccepted)
        answer.remove("sessionNonce");
    answer["msgtype"] = 1;
    Q_EMIT sendMessage(QString::fromUtf8(LanEnvelope::payload(answer)));
}

bool MainWindow::checkRequest(const QString &peerId, QJsonObject &request, bool proven)
{
    Settings *settings = Settings::instance();
    const bool connectionsOff = settings->value("Security/connection").toBool();
    if (titlebar())
        titlebar()->clearFocus();
    const bool byCode = m_connectionRecord.type == 1;
    m_pMainWindowProxy->setConnectionRecord(m_connectionRecord);

    const QString version = request.value("version").toString();
    const int screenRequest = request.value("iSelectScreenRequest").toInt();
    m_bRequestPending = true;
    m_connectionRecord.mode = 1;
    m_bPeerChatEnabled = request.value("sendChat").toBool();

    const QString message = tr("%1 is requesting a remote connection, allow it?").arg(displayPeerName(peerId));
    auto refuseBeforeAsking = [&](int state) {
        request["ack"] = AckRefusedBeforeAsking;
        request["state"] = state;
        m_pMainWindowProxy->setExitFlag(DisconnectExit);
        return true;
    };

    if (settings->value("ConnectionMode/agreement").toString() != QLatin1String("true")
        || settings->value("ConnectionMode/agreementDate").toByteArray()
               != LoginAccountStatus::instance().getFileMd5(kAgreementResource)) {
        qInfo() << "Request refused: the end-user agreement is not accepted";
        return refuseBeforeAsking(StateNotAnswered);
    }
    if (byCode && !NimbraAccount::instance().isLoggedIn) {
        qInfo() << "Request by code refused: the account is not signed in";
        return refuseBeforeAsking(StateNotAnswered);
    }
    const bool ipAllowed = !byCode && settings->value("ConnectionMode/permissions").toBool() && !connectionsOff;
    const bool codeAllowed = byCode && settings->value("ConnectionMode/userID").toBool() && !connectionsOff;
    if (ipAllowed && rejectBlacklisted(peerId, request))
        return true;
    if (!ipAllowed && !codeAllowed) {
        qInfo() << "Request refused: connections of this kind are switched off";
        return refuseBeforeAsking(StateNotAnswered);
    }
    // The broken session's own controller comes back in its window however often others at its
    // address were refused; past the window it is asked like anyone.
    const bool unasked = proven && takeBrokenOffSession();
    if (!unasked && refusedPeer(peerId).refusedDialogs.size() >= kMaxRefusedDialogsPerMinute) {
        qInfo() << "Request refused without asking: this address was refused" << kMaxRefusedDialogsPerMinute
                << "times within a minute";
        m_connectionRecord.status = QStringLiteral("Rejected");
        m_bRequestAnswered = true;
        recordUnaskedRefusal(peerId);
        if (m_pObserver)
            m_pObserver->stopHeartbeat();
        return refuseBeforeAsking(StateNotAnswered);
    }
    setPeerName(peerId);

    m_pCustomDialog->setProperty("widgetModel", true);
    setRequestDialogText(this, tr("Remote Connection Request"), message);
    m_bRequestAnswered = false;
    m_bRequestCanceled = false;
    m_bSelectedControlMode = false;
    m_pCustomDialog->setRequestContent(!byCode);
    if (version != QLatin1String(LanEnvelope::kProtocolVersion))
        m_pCustomDialog->forceControlMode();
    m_pCustomDialog->start(1000);
    m_pCustomDialog->onCountDownTimer();
    m_pCustomDialog->setCloseReason();

    int result = 0;
    if (byCode && !signaling::SignalingServiceManager::instance()->isConnected())
        qInfo() << "Request by code while the signaling service is down: declined";
    else
        result = execRequestDialog(byCode, unasked);

    m_pCustomDialog->clearButtons();
    const bool accepted = (result == 2 && !byCode) || (result == 1 && byCode);
    if (accepted) {
        CommonData::instance()->setConnectType(byCode ? ConnectBySignaling : ConnectByIp);
        acceptRequest(peerId, request, screenRequest, m_bSelectedControlMode);
    } else {
        recordRefusedRequest(peerId, request, byCode, result);
    }
    m_pCustomDialog->clearButtons();
    m_pCustomDialog->clearContents(true);
    m_pCustomDialog->shutDown();
    return true;
}

bool MainWindow::takeBrokenOffSession()
{
    const bool inWindow = m_brokenOffClock.isValid() && m_brokenOffClock.elapsed() < kReconnectWindowSeconds * 1000;
    // Once: this reconnect uses the break up, in the window or not.
    m_strBrokenOffPeer.clear();
    m_pMainWindowProxy->dropBrokenOffGate();
    if (!inWindow)
        qInfo() << "Reconnect" << m_brokenOffClock.elapsed() / 1000 << "s after the break, past the"
                << kReconnectWindowSeconds << "s window: asking the user";
    return inWindow;
}

int MainWindow::execRequestDialog(bool byCode, bool unasked)
{
    m_bReconnectAccepted = false;
    if (unasked) {
        qInfo() << "Reconnect of the session that broke off: accepted without asking";
        m_bReconnectAccepted = true;
        return byCode ? 1 : 2;
    }
    if (m_pChatWidget) {
        m_pChatWidget->deleteLater();
        m_pChatWidget = nullptr;
    }
    if (byCode)
        Settings::instance()->setSettings("ConnectionMode/isforcedupdate", true);
    setSessionState(SessionState::IncomingDialog, "asking the user");
    return m_pCustomDialog->exec();
}

void MainWindow::setRequestDialogText(QWidget *window, const QString &title, const QString &message)
{
    m_pCustomDialog->setTitle(title);
    m_pCustomDialog->setMessage(message);
    centreDialog(m_pCustomDialog, window);
}

void MainWindow::setSwitchModeDialogText(QWidget *window, const QString &title, const QString &message)
{
    m_pSwitchModeDialog->setTitle(title);
    m_pSwitchModeDialog->setMessage(message);
    centreDialog(m_pSwitchModeDialog, window);
}

void MainWindow::acceptRequest(const QString &peerId, QJsonObject &request, int screenIndex, bool controlMode)
{
    // The state first: a session the state cannot hold is answered busy and nothing of it starts.
    if (!setSessionState(SessionState::Controlled, "request allowed")) {
        request["ack"] = AckRefusedBeforeAsking;
        request["state"] = StateBusy;
        m_pMainWindowProxy->setExitFlag(DisconnectExit);
        return;
    }
    closeNamedDialogs();
    // Only an allowed request makes its kind the home page's: a refused one leaves this side's
    // own reconnect going the way its last session went.
    m_pConnectionWidget->setInputType(m_connectionRecord.type);
    m_connectionRecord.status = QStringLiteral("Connected");
    m_pCustomDialog->stop();
    if (m_pControlView) {
        m_pControlView->hide();
        m_pControlView->deleteLater();
        m_pControlView = nullptr;
    }
    startConnectTimer();
    // The mode is the controlled user's: the one ticked in the dialog, or for the automatic
    // reconnect the one the broken session had, whatever the request claims.
    const bool control = m_bReconnectAccepted ? m_brokenOffMode == ControlMode : controlMode;
    request["mode"] = control ? ControlMode : ViewMode;
    request["ack"] = AckAccepted;
    request["state"] = StateDeclined;
    request["NickName"] = getNickNameInfo();
    request["ScreenNum"] = QString::number(getScreenNum());
    request["selectScreenIndexReply"] = selectScreenIndex(screenIndex);
    request["receiveChat"] = true;
    m_bRequestAnswered = true;
    startControlledSession(peerId, control);
}

void MainWindow::startControlledSession(const QString &peerId, bool controlMode)
{
    MessageProcessManager::instance().start(10);
    m_pMainWindowProxy->setConnected(true);
    m_bSessionStarted = true;
    m_iConnected = 1;
    m_strBrokenOffPeer.clear();
    m_pMainWindowProxy->dropBrokenOffGate();
    m_bReconnectAccepted = false;

    CommonData::instance()->setVoiceStatus(VoiceIdle);
    if (m_pSettingsWindow)
        m_pSettingsWindow->setConnectionStatus(1, 0);
    m_pConnectionWidget->setConnectState(1);
    Settings::instance()->setSettings("ConnectionMode/isforcedupdate", true);
    sendNotification(tr("Connected with %1 successfully").arg(peerId));

    setGrantedMode(controlMode ? ControlMode : ViewMode);
    if (controlMode) {
        Q_EMIT notifySwitchMode(ControlMode);
        if (LoginAccountStatus::instance().isToolkitXcbPlatform()) {
            sendHotkeyNotification(tr("Press %1 to exit the control mode").arg(QStringLiteral("Ctrl + Q")));
            m_pControlledWidget->setHotkeyRegistered(true);
        }
        m_pControlledWidget->setControlMode(true);
    } else {
        Q_EMIT notifySwitchMode(ViewMode);
    }

    m_strPeerName = displayPeerName(peerId);
    Q_EMIT connectInfo(tr("Remote connecting to %1").arg(m_strPeerName));
    m_pStackedWidget->setCurrentWidget(m_pControlledWidget);
    m_iControlStatus = BeControlled;
    FileTransfer::instance()->setControlStatus(BeControlled);
    FileTransfer::instance()->setSessionActive(1);

    m_screenTimer.start(10000);
    if (m_pSystemTrayIcon) {
        m_pSystemTrayIcon->setToolTip(tr("Remote connecting to %1").arg(m_strPeerName));
        m_pSystemTrayIcon->setVisible(true);
    }
    createToolWidget();
    hide();
    if (qEnvironmentVariable("XDG_SESSION_TYPE").contains(QLatin1String("wayland")))
        ClipBoard::instance()->clearRemoteFiles();
}

void MainWindow::recordRefusedRequest(const QString &peerId, QJsonObject &request, bool byCode, int result)
{
    m_bRequestAnswered = true;
    m_pCustomDialog->stop();
    if (!byCode && result == 0 && !m_pCustomDialog->getClickESCStatus()) {
        m_connectionRecord.status = QStringLiteral("Blocked");
        request["ack"] = AckRefused;
        request["state"] = StateDeclined;
        BlackList entry;
        entry.connectionID = peerId;
        entry.interceptTime = 1;
        if (DBManager::instance()->insert(QStringLiteral("blacklist"), entry) && m_pSettingsWindow)
            m_pSettingsWindow->updateConnectionBlackedRecord(entry);
    } else if (m_pCustomDialog->countdown() == 0) {
        m_connectionRecord.status = QStringLiteral("Not answered");
        request["ack"] = AckRefused;
        request["state"] = StateNotAnswered;
        request["NickName"] = getNickNameInfo();
    } else if (result == -1 && m_pCustomDialog->getCloseReason()) {
        m_connectionRecord.status = QStringLiteral("Canceled");
        request["ack"] = AckRefused;
        request["state"] = StateWithdrawn;
        m_bRequestCanceled = true;
        sendNotification(m_pCustomDialog->m_bActiveCancel
                             ? tr("The remote computer has canceled the connection request")
                             : tr("Connection failed, please try to connect again"));
    } else {
        m_connectionRecord.status = QStringLiteral("Rejected");
        request["ack"] = AckRefused;
        request["state"] = StateDeclined;
        request["NickName"] = getNickNameInfo();
    }
    m_connectionRecord.connectionID = peerId;
    m_connectionRecord.connectTime = QStringLiteral("--:--:--");
    insertConnectRecord(QStringLiteral("connectrecoed"));
    // Only what the user refused counts toward the address's limit: a request its sender took
    // back, or whose link went, was not refused by anyone.
    if (!m_bRequestCanceled)
        refusedPeer(peerId).refusedDialogs.append(m_refusalClock.elapsed());
    m_pMainWindowProxy->setExitFlag(DisconnectExit);
    if (m_pObserver)
        m_pObserver->stopHeartbeat();
}

MainWindow::RefusedPeer &MainWindow::refusedPeer(const QString &peerId)
{
    if (!m_refusalClock.isValid())
        m_refusalClock.start();
    const qint64 now = m_refusalClock.elapsed();
    // Forget what is past both bounds, so the table stays as small as the last minute's refusals.
    for (auto it = m_refusedPeers.begin(); it != m_refusedPeers.end();) {
        QList<qint64> &dialogs = it->refusedDialogs;
        while (!dialogs.isEmpty() && now - dialogs.first() >= kMinuteMs)
            dialogs.removeFirst();
        if (dialogs.isEmpty() && (it->lastUnasked < 0 || now - it->lastUnasked >= kRefusalFoldMs))
            it = m_refusedPeers.erase(it);
        else
            ++it;
    }
    return m_refusedPeers[peerId];
}

void MainWindow::recordUnaskedRefusal(const QString &peerId)
{
    m_connectionRecord.connectTime = QStringLiteral("--:--:--");
    m_connectionRecord.connectionID = peerId;
    RefusedPeer &peer = refusedPeer(peerId);
    const bool repeated = peer.lastUnasked >= 0 && m_refusalClock.elapsed() - peer.lastUnasked < kRefusalFoldMs;
    // The time of the last one, so that a steady stream stays one record however long it runs.
    peer.lastUnasked = m_refusalClock.elapsed();
    if (repeated) {
        qInfo() << "Refused again within" << kRefusalFoldMs / 1000 << "s: kept as the one record";
        return;
    }
    insertConnectRecord(QStringLiteral("connectrecoed"));
}

bool MainWindow::rejectBlacklisted(const QString &peerId, QJsonObject &request)
{
    const int count = m_pSettingsWindow ? m_pSettingsWindow->getBlackTimes(peerId) : -1;
    if (count < 0)
        return false;
    if (count < kMaxBlockedCount) {
        BlackList entry;
        entry.connectionID = peerId;
        entry.interceptTime = count + 1;
        if (DBManager::instance()->update(QStringLiteral("blacklist"), entry) && m_pSettingsWindow) {
            m_pSettingsWindow->removeBlackItem(peerId);
            m_pSettingsWindow->updateConnectionBlackedRecord(entry);
        }
    }
    qInfo() << "Request from a blacklisted address refused";
    m_connectionRecord.status = QStringLiteral("Blocked");
    request["ack"] = AckRefused;
    request["state"] = StateDeclined;
    request["NickName"] = getNickNameInfo();
    m_bRequestAnswered = true;
    recordUnaskedRefusal(peerId);
    m_pMainWindowProxy->setExitFlag(DisconnectExit);
    if (m_pObserver)
        m_pObserver->stopHeartbeat();
    return true;
}

void MainWindow::setPeerName(const QString &peer)
{
    m_strRequestPeer = peer;
}

QString MainWindow::peerName() const
{
    return m_strRequestPeer;
}

void MainWindow::closeRequestDialog()
{
    m_pCustomDialog->stop();
    m_pCustomDialog->clearButtons();
    m_pCustomDialog->clearContents(true);
    m_pCustomDialog->shutDown();
}

void MainWindow::closeSwitchModeDialog()
{
    m_pSwitchModeDialog->stop();
    m_pSwitchModeDialog->close();
}

void MainWindow::closeConfirmDialogs()
{
    if (m_pExitDialog && m_pExitDialog->isVisible()) {
        m_pExitDialog->close();
        m_pMainWindowProxy->setQuitRequested(false);
    }
    if (m_pUserTitleBar)
        m_pUserTitleBar->closeExitDialog();
    m_pControlledWidget->closeConfirmDialog();
}

void MainWindow::closeNamedDialogs()
{
    for (QDialog *dialog : findChildren<QDialog *>()) {
        if (dialog->isVisible() && dialog->objectName() == QLatin1String("closedialog"))
            dialog->close();
    }
}

void MainWindow::onHandlerRequestData(QString peerId, QJsonObject request)
{
    if (m_pUserTitleBar)
        m_pUserTitleBar->closeExitDialog();
    if (request.isEmpty()) {
        qDebug() << "peer verify request  content is null.";
        return;
    }
    if (request.value("ack").isNull())
        return;
    const int ack = request.value("ack").toInt();
    // A request leaves a pending request's or a running session's state alone until it has
    // been checked (handleConnectRequest), so nothing is taken from it here.
    if (ack == 0) {
        handleConnectRequest(peerId, request);
        return;
    }
    handlePartnerAnswer(peerId, request);
}
