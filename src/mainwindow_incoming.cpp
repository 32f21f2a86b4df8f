// Incoming connection requests: the checks, the request dialog and its answer.

#include "mainwindow.h"

#include "common/customdialog.h"
#include "common/switchmodedialog.h"

#include <QDebug>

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

void MainWindow::onHandlerRequestData(QString peerId, QJsonObject request)
{
    qDebug() << "onHandlerRequestData: not built yet" << peerId << request.value("msgtype");
}

void MainWindow::closeConfirmDialogs()
{
}

void MainWindow::closeRequestDialog()
{
    if (!m_pCustomDialog)
        return;
    m_pCustomDialog->stop();
    m_pCustomDialog->clearButtons();
    m_pCustomDialog->clearContents();
    m_pCustomDialog->shutDown();
}

void MainWindow::closeSwitchModeDialog()
{
    if (!m_pSwitchModeDialog)
        return;
    m_pSwitchModeDialog->stop();
    m_pSwitchModeDialog->close();
}
