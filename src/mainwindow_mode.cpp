// Mode switching and remote screens, on both sides.

#include "mainwindow.h"

#include <QDebug>

void MainWindow::onChooseMode(QJsonObject request)
{
    qDebug() << "onChooseMode: not built yet" << request.value("mode");
}

void MainWindow::onChooseScreen(QJsonObject request)
{
    qDebug() << "onChooseScreen: not built yet" << request.value("index");
}

void MainWindow::onScreenChange(QJsonObject request)
{
    qDebug() << "onScreenChange: not built yet" << request.value("num");
}

void MainWindow::onSwitchModeEnable(bool enable)
{
}

void MainWindow::onChangeModeDialog(bool isAllowed)
{
}

void MainWindow::onSwitechModestatus(bool status)
{
    m_bSelectedControlMode = status;
}

int MainWindow::getScreenNum()
{
    return 1;
}

void MainWindow::notifySwitchInfo(SwitchMode mode)
{
}

void MainWindow::onTimeroutScreen()
{
}

void MainWindow::screenChange()
{
}

void MainWindow::releaseToolWidget()
{
}
