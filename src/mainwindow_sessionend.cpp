// Session end and connection records: every way a session or request ends, back to idle.

#include "mainwindow.h"

#include "gui/controlviewmainwindow.h"

#include <QDebug>
#include <QStackedWidget>

void MainWindow::showHomePage()
{
    m_pStackedWidget->setCurrentIndex(0);
}

void MainWindow::clearCache()
{
    m_bSessionStarted = false;
}

void MainWindow::resetSessionState()
{
    qDebug() << "resetSessionState: not built yet";
}

void MainWindow::enableReconnectButtons()
{
}

void MainWindow::endConnectRecord()
{
    qDebug() << "endConnectRecord: not built yet";
}

void MainWindow::closeSessionUI(bool showEnded, int reason)
{
    qDebug() << "closeSessionUI: not built yet" << showEnded << reason;
}

void MainWindow::countdownDialog(bool isVisble)
{
}

void MainWindow::recordCanceledRequest()
{
    qDebug() << "recordCanceledRequest: not built yet";
}

void MainWindow::closeControlView()
{
    if (!m_pControlView)
        return;
    m_pControlView->hide();
    m_pControlView->deleteLater();
    m_pControlView = nullptr;
}

void MainWindow::onCloseWindow()
{
    qDebug() << "onCloseWindow: not built yet";
}

void MainWindow::onRemoteDisconnected()
{
    qDebug() << "onRemoteDisconnected: not built yet";
}

void MainWindow::onTimeoutRecord()
{
}

void MainWindow::ConnectRecordNotanswered(QString text, ConnectionRecord requestData)
{
    qDebug() << "ConnectRecordNotanswered: not built yet" << text << requestData.connectionID;
}
