// Outgoing connection and the partner's answer: the request from the home page, the controller
// window's loading and first frame, reconnects.

#include "mainwindow.h"

#include <QDebug>

void MainWindow::setConnectionVerified(bool verified)
{
    m_bConnectionVerified = verified;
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

void MainWindow::onGetConnectDate(ConnectionRecord requestData)
{
    qDebug() << "onGetConnectDate: not built yet" << requestData.connectionID;
}
