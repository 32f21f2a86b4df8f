// Outgoing connection and the partner's answer: the request from the home page, the controller
// window's loading and first frame, reconnects.

#include "mainwindow.h"
#include "requestanswer.h"

#include "businessService/clipboard.h"
#include "businessService/filetransfer.h"
#include "businessService/mainwindowobserver.h"
#include "businessService/mainwindowproxy.h"
#include "businessService/lanenvelope.h"
#include "common/commondata.h"
#include "common/settings.h"
#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "desktopcollect/messageprocessmanager.h"
#include "gui/cclosedlg.h"
#include "gui/chatwidget.h"
#include "gui/connectionwidget.h"
#include "gui/controlledwidget.h"
#include "gui/controlviewmainwindow.h"
#include "gui/settingswindow.h"
#include "gui/videorenderwidgetopengl.h"
#include "gui/viewagreenmentwidget.h"

#include "quor/dtitlebar.h"

#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>

namespace {
// How long the controller waits for the partner's first frame.
constexpr int kFirstFrameWaitMs = 15000;

// Tells a partner that accepted that this side starts no session with it. Sent at once: it must
// go out while the partner is still the engine's peer.
void closeUnjoinedSession(MainWindowProxy *proxy)
{
    // No session of this side ends with it.
    proxy->onSendMessage(QString::fromUtf8(LanEnvelope::close(/*endsSender=*/false)));
}
} // namespace

// The session engine, when it sends the connect request (true) and when a pending request is
// cancelled (false).
void MainWindow::setConnectionVerified(bool verified)
{
    qInfo() << "Setting connection verified:" << (verified ? "true" : "false");
    m_bConnectionVerified = verified;
    m_iConnected = verified ? 1 : 0;
    m_pConnectionWidget->setConnectState(verified);
    if (m_pSettingsWindow)
        m_pSettingsWindow->setConnectionStatus(verified ? 1 : 0, verified ? m_iControlStatus : -1);
    if (verified) {
        // Pending since Connect; a request by code starts here.
        setSessionState(SessionState::OutgoingPending, "connect request sent");
        return;
    }
    CommonData *shared = CommonData::instance();
    shared->setVoiceStatus(VoiceIdle);
    shared->setControlStatus(ControlNone);
    shared->setConnectType(-1);
    if (m_sessionState == SessionState::OutgoingPending)
        setSessionState(SessionState::Idle, "pending request cancelled");
}

void MainWindow::updateVedioSink(webrtc::I420BufferInterface *buffer)
{
    if (!m_bFirstFrame) {
        // Once a session, not for every frame: each line is formatted and written.
        qDebug() << "Updating video sink with buffer:" << (buffer ? "valid" : "null");
        m_bFirstFrame = true;
        onLoadedWindow(false);
    }
    if (!m_pControlView || !m_bConnectionVerified || !buffer)
        return;
    // The renderer may read the planes while this call lasts; it keeps its own reference after.
    const rtc::scoped_refptr<webrtc::I420BufferInterface> hold(buffer);
    VideoRenderWidgetOpengl *renderer = m_pControlView->getVideoRenderWidgetOpengl();
    renderer->slotShowYuv(buffer);
    renderer->saveScreenShot(buffer);

    // A portrait partner screen is drawn no wider than its proportions allow at full height.
    QScreen *screen = m_pPrimaryScreen ? m_pPrimaryScreen : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int width = area.right() - area.left() + 1;
    const int height = area.bottom() - area.top() + 1;
    if (buffer->height() > buffer->width() && !m_bPortraitSized) {
        renderer->setMaximumSize(buffer->width() * height / buffer->height(), height);
        m_bPortraitSized = true;
    } else if (buffer->width() > buffer->height() && m_bPortraitSized) {
        renderer->setMaximumSize(width, height);
        m_bPortraitSized = false;
    }
}

void MainWindow::onLoadingWindow()
{
    if (m_pSettingsWindow && m_pSettingsWindow->isVisible())
        m_pSettingsWindow->close();
    if (m_pAgreementWidget && m_pAgreementWidget->isVisible())
        closeAgreementWidget();
    if (!m_pControlView)
        return;
    m_pControlView->m_iConnectType = m_pConnectionWidget->inputType();
    m_pControlView->startLoading();
    m_pControlView->show();
    if (!m_firstFrameTimer.isSingleShot()) {
        m_firstFrameTimer.setSingleShot(true);
        m_firstFrameTimer.setTimerType(Qt::CoarseTimer);
        connect(&m_firstFrameTimer, &QTimer::timeout, this, [this] { onLoadedWindow(true); });
    }
    m_firstFrameTimer.start(kFirstFrameWaitMs);
}

void MainWindow::onLoadedWindow(bool bTimeout)
{
    if (!m_pControlView) {
        show();
        raise();
        return;
    }
    if (bTimeout && m_bFirstFrame)
        return;
    if (m_bFirstFrame) {
        m_pControlView->showVideoPage();
        if (m_sessionState == SessionState::ControllerLoading)
            setSessionState(SessionState::ControllerVideo, "first frame");
    } else if (m_iConnected == 1) {
        qWarning() << "No frame from the partner within" << kFirstFrameWaitMs << "ms; closing the session";
        onCloseWindow();
        m_pControlView->showNoDataPage();
        m_pConnectionWidget->onResetWidget();
        showHomePage();
        if (m_bSessionStarted && m_pSystemTrayIcon)
            m_pSystemTrayIcon->setToolTip(tr("Remote Assistance"));
        if (m_pObserver)
            m_pObserver->releasePeerConnection();
    } else {
        show();
        raise();
        return;
    }
    if (m_pSystemTrayIcon)
        m_pSystemTrayIcon->setVisible(true);
}

QString MainWindow::getNickNameInfo()
{
    const AccountUserInfo &info = NimbraAccount::instance().userInfo;
    if (!info.nickname.isEmpty())
        return info.nickname;
    return QStringLiteral("****") + info.userId.right(4);
}

void MainWindow::onReconnectedRequest(bool cancel)
{
    if (!cancel) {
        // One attempt at a time: a press while one is under way starts nothing.
        if (m_sessionState == SessionState::OutgoingPending) {
            qInfo() << "Reconnect pressed while a request is under way: ignored";
            return;
        }
        if (!setSessionState(SessionState::OutgoingPending, "reconnect started"))
            return;
    }
    // Given up: the broken session's key proves nothing any more.
    if (cancel)
        m_pMainWindowProxy->forgetReconnectKey();
    m_pConnectionWidget->onNetconnectError(cancel);
    if (cancel && m_sessionState == SessionState::ControllerBroken)
        setSessionState(SessionState::EndCountdown, "reconnect given up");
}

void MainWindow::RecordReConnectFormIp(ConnectionRecord requestData)
{
    if (requestData.type == 0 && LoginAccountStatus::instance().getLoginState() != 0 && m_iConnected == 0)
        m_pConnectionWidget->reconnectFromRecord(requestData);
    if (m_pSettingsWindow) {
        m_pSettingsWindow->setReconnectEnabled(false);
        m_pSettingsWindow->close();
    }
}

// An answer ("ack" 3, 4 or 5) counts only while a request of ours is pending, and only from the
// partner it went to: an unasked "ack" 4 would otherwise make this computer a controller, and a
// stray 3 or 5 would tear down a running session's state.
void MainWindow::handlePartnerAnswer(const QString &peerId, const QJsonObject &answer)
{
    const int ack = answer.value("ack").toInt();
    if (ack != AckRefused && ack != AckAccepted && ack != AckRefusedBeforeAsking) {
        qInfo() << "Answer with an unknown ack ignored:" << ack;
        return;
    }
    // A request by code went to the partner's code (the record's name); one by IP address to the
    // peer that signed in on the LAN socket.
    const ConnectionRecord asked = m_pMainWindowProxy->connectionRecord();
    const QString askedPeer = asked.type == 1 ? asked.name : m_pMainWindowProxy->peerId();
    if (m_sessionState != SessionState::OutgoingPending || askedPeer.isEmpty() || peerId != askedPeer) {
        qWarning() << "Unasked answer" << ack << "from" << peerId << "dropped (state"
                   << sessionStateName(m_sessionState) << ")";
        // A late acceptance from the partner last asked: that partner has started its session.
        if (ack == AckAccepted && !m_bSessionStarted && !askedPeer.isEmpty() && peerId == askedPeer) {
            qInfo() << "Late acceptance: telling the partner the session is closed";
            closeUnjoinedSession(m_pMainWindowProxy);
        }
        return;
    }
    const int mode = answer.value("mode").toInt();
    const int state = answer.value("state").toInt();
    const int screenCount = answer.value("ScreenNum").toString().toInt();
    LoginAccountStatus::instance().setSelectScreenRequest(answer.value("selectScreenIndexReply").toInt());
    m_bPeerChatEnabled = answer.value("receiveChat").toBool();
    m_connectionRecord.type = answer.contains("bySignaling") ? 1 : 0;
    const bool peerIdKept = state != StateDeclined
                            && (ack == AckAccepted || (ack == AckRefused && state == 0));
    m_connectionRecord.connectionID =
        m_connectionRecord.type == 0 || peerIdKept ? peerId : answer.value("NickName").toString();

    switch (ack) {
    case AckRefused:
        handleRequestAnswer(state);
        break;
    case AckAccepted:
        verifyAccept(mode != 0, m_connectionRecord.connectionID, screenCount);
        break;
    case AckRefusedBeforeAsking:
        handlePeerUnavailable(state);
        break;
    }
}

void MainWindow::verifyAccept(bool controlMode, const QString &peer, int screenCount)
{
    // The state first: a session it cannot hold starts nothing here, and the partner that
    // started one is told it is closed.
    if (!setSessionState(SessionState::ControllerLoading, "request accepted")) {
        closeUnjoinedSession(m_pMainWindowProxy);
        return;
    }
    Q_EMIT pauseTime();
    MessageProcessManager::instance().start(10);
    m_pMainWindowProxy->setConnected(true);
    m_bConnectionVerified = true;
    m_strBrokenOffPeer.clear();
    m_pMainWindowProxy->dropBrokenOffGate();

    m_connectionRecord.time = QDateTime::currentDateTime();
    m_connectionRecord.mode = 0;
    m_connectionRecord.status = QStringLiteral("Connected");

    createControlView();
    m_pControlView->setScreenNum(screenCount);
    m_strPeerId = peer;
    startConnectTimer();
    // Queued: the peer connection starts and the loading page shows after this call returns.
    Q_EMIT connectPeer();

    m_bSessionStarted = true;
    m_iConnected = 1;
    CommonData::instance()->setVoiceStatus(VoiceIdle);
    CommonData::instance()->setConnectType(m_connectionRecord.type);
    if (m_pSettingsWindow)
        m_pSettingsWindow->setConnectionStatus(1, 1);
    m_pConnectionWidget->setConnectState(1);

    m_strPeerName = displayPeerName(peer);
    Q_EMIT connectInfo(tr("Remote connecting to %1").arg(m_strPeerName));
    m_pStackedWidget->setCurrentWidget(m_pControlledWidget);
    Settings::instance()->setSettings("ConnectionMode/isforcedupdate", true);

    sendMessageforSwitchMode(controlMode);
    m_iLastSwitchMode = controlMode ? ControlMode : ViewMode;

    m_iControlStatus = Controlling;
    FileTransfer::instance()->setControlStatus(Controlling);
    FileTransfer::instance()->setSessionActive(1);

    m_pConnectionWidget->setReconnecting(false);
    m_pConnectionWidget->setConnectEnabled(true);
    m_bPortraitSized = false;
    if (titlebar())
        titlebar()->clearFocus();
    close();
    if (m_pSystemTrayIcon)
        m_pSystemTrayIcon->setToolTip(tr("Remote connecting to %1").arg(peer));
    if (qEnvironmentVariable("XDG_SESSION_TYPE").contains(QLatin1String("wayland")))
        ClipBoard::instance()->clearRemoteFiles();
}

void MainWindow::handleRequestAnswer(int state)
{
    if (m_pObserver)
        m_pObserver->stopHeartbeat();
    m_bConnectionVerified = false;
    m_connectionRecord.time = QDateTime::currentDateTime();
    m_connectionRecord.mode = 0;
    m_connectionRecord.connectTime = QStringLiteral("--:--:--");
    // A withdrawn request (state 2) was recorded by this side when it withdrew.
    if (state != StateWithdrawn) {
        m_connectionRecord.status =
            state == StateNotAnswered ? QStringLiteral("Not answered") : QStringLiteral("Rejected");
        Q_EMIT connectErrorInfo(tr("Connection failed: the remote computer does not allow the connection"));
        insertConnectRecord(QStringLiteral("connectrecoed"));
    }
    clearCache();
    setSessionState(SessionState::Idle, "request refused");
    if (m_pControlView) {
        // Its close question may be open, with the window's own code under it on the stack:
        // the question is closed and the window goes once that code has returned.
        if (QDialog *question = m_pControlView->closeDialog(); question && question->isVisible())
            question->reject();
        m_pControlView->hide();
        m_pControlView->deleteLater();
        m_pControlView = nullptr;
        m_pConnectionWidget->setReconnecting(false);
        m_pConnectionWidget->setConnectEnabled(true);
        show();
        raise();
    }
}

void MainWindow::handlePeerUnavailable(int state)
{
    m_bConnectionVerified = false;
    if (m_pObserver)
        m_pObserver->stopHeartbeat();
    // "BUSY" is a key: the home page shows its own text for it.
    Q_EMIT connectErrorInfo(state == StateBusy
                                ? QStringLiteral("BUSY")
                                : tr("Connection failed: the remote computer does not exist or is offline"));
    clearCache();
    setSessionState(SessionState::Idle, "partner unavailable");
}

void MainWindow::createControlView()
{
    if (m_pControlView) {
        m_pControlView->resetState();
        return;
    }
    m_pControlView = new ControlViewMainWindow();
    m_pControlView->setObserver(m_pObserver);
    ControlViewMainWindow *view = m_pControlView;
    MainWindowProxy *proxy = m_pMainWindowProxy;
    connect(view, &ControlViewMainWindow::closeWindow, this, &MainWindow::onCloseWindow);
    connect(this, &MainWindow::notifySwitchMode, view, &ControlViewMainWindow::onNotifySwitchMode);
    connect(view, &ControlViewMainWindow::requestSwitchMode, proxy, &MainWindowProxy::onRequestSwitchMode);
    connect(view, &ControlViewMainWindow::requestSelectScreen, proxy, &MainWindowProxy::onRequestSwitchScreen);
    connect(view, &ControlViewMainWindow::remoteDisconnected, this, &MainWindow::onRemoteDisconnected);
    connect(view, &ControlViewMainWindow::reconnectRequest, this, &MainWindow::onReconnectedRequest);
    connect(view, &ControlViewMainWindow::openChatWidget, this, &MainWindow::onOpenChatWidget);
    connect(view, &ControlViewMainWindow::startScreenShot, this, &MainWindow::onStartScreenShot);
    connect(view, &ControlViewMainWindow::startVoiceChat, this, &MainWindow::onStartVoiceChat);
    connect(view, &ControlViewMainWindow::showRequestVoiceChat, this, &MainWindow::onShowRequestVoiceChat);
    connect(view, &ControlViewMainWindow::hangupvoice, this, &MainWindow::onVoiceHangUp);
    connect(view->getVideoRenderWidgetOpengl(), &VideoRenderWidgetOpengl::screenShotSaved, this,
            &MainWindow::onControllerScreenShotSaved);
}

// The home page's request: handed to the session engine, which sends it by IP or by code.
void MainWindow::onGetConnectDate(ConnectionRecord requestData)
{
    // The request is pending from here, its sign-in on the partner's socket included: a request
    // that arrives meanwhile finds this side busy. A reconnect is pending since its press.
    if (!setSessionState(SessionState::OutgoingPending, "connecting")) {
        m_pConnectionWidget->onResetWidget();
        return;
    }
    m_bFirstFrame = false;
    m_pMainWindowProxy->onRequestConnectionPeer(requestData, m_iLastSwitchMode == ControlMode);
    if (requestData.userInitiated && m_pChatWidget) {
        // A new partner: the earlier session's chat goes.
        m_pChatWidget->deleteLater();
        m_pChatWidget = nullptr;
    }
    m_bRequestAnswered = false;
    m_connectionRecord = requestData;
    if (m_pConnectionWidget->isConnectClicked()) {
        m_pConnectionWidget->setConnectClicked(false);
        closeControlView();
    }
}
