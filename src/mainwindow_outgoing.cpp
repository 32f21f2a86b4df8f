// Outgoing connection and the partner's answer: the request from the home page, the controller
// window's loading and first frame, reconnects.

#include "mainwindow.h"

#include "businessService/mainwindowproxy.h"
#include "common/commondata.h"
#include "gui/chatwidget.h"
#include "gui/connectionwidget.h"
#include "gui/settingswindow.h"

#include <QDebug>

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
        if (m_sessionState == SessionState::Idle)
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
}

void MainWindow::onLoadingWindow()
{
    qDebug() << "onLoadingWindow: not built yet";
}

void MainWindow::onLoadedWindow(bool bTimeout)
{
    qDebug() << "onLoadedWindow: not built yet" << bTimeout;
}

QString MainWindow::getNickNameInfo()
{
    return QString();
}

void MainWindow::onReconnectedRequest(bool cancel)
{
    qDebug() << "onReconnectedRequest: not built yet" << cancel;
}

void MainWindow::RecordReConnectFormIp(ConnectionRecord requestData)
{
    qDebug() << "RecordReConnectFormIp: not built yet" << requestData.connectionID;
}

// The home page's request: handed to the session engine, which sends it by IP or by code.
void MainWindow::onGetConnectDate(ConnectionRecord requestData)
{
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
