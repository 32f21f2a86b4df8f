// Chat, voice and screenshots, on both sides.

#include "mainwindow.h"

#include <QDebug>

void MainWindow::initVoiceWidgets()
{
}

void MainWindow::closeVoiceWidgets()
{
}

void MainWindow::onWordChat(QJsonObject request)
{
    qDebug() << "onWordChat: not built yet";
}

void MainWindow::onOpenChatWidget() {}
void MainWindow::onStartScreenShot() {}
void MainWindow::onStartVoiceChat() {}
void MainWindow::onShowRequestVoiceChat() {}
void MainWindow::onScreenShot() {}
void MainWindow::closeVoiceTiplog() {}
void MainWindow::closeVoiceRequestlog() {}
void MainWindow::closeVoiceAnswerlog() {}
void MainWindow::onVoiceHangUp() {}
void MainWindow::onWidgetSendMessage(QString strData) {}

void MainWindow::onVoiceChat(QJsonObject request)
{
    qDebug() << "onVoiceChat: not built yet" << request.value("ack");
}

void MainWindow::clickVoiceTiplog(int index, QString text) {}
void MainWindow::clickVoiceRequestlog(int index, QString text) {}
void MainWindow::clickVoiceAnswerlog(int index, QString text) {}
