// Chat, voice and screenshots, on both sides.

#include "mainwindow.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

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
    if (!picture.isNull() && picture.save(path, nullptr, 100)) {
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
