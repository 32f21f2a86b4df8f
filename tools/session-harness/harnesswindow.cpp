#include "harnesswindow.h"

#include "businessService/mainwindowproxy.h"
#include "businessService/lanenvelope.h"
#include "common/commondata.h"
#include "dbusConnect/loginaccountstatus.h"
#include "desktopcollect/messageprocessmanager.h"
#include "desktopcollect/webrtcadapter.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <utility>

namespace {

bool g_timestamps = false;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The local screens, primary first, as the main window's screen census records them.
int takeScreenCensus()
{
    LoginAccountStatus &status = LoginAccountStatus::instance();
    QList<QRect> rects;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        rects << primary->geometry();
    for (QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            rects << screen->geometry();
    }
    status.setScreenRects(rects);
    return status.getScreenCount();
}

} // namespace

HarnessWindow::HarnessWindow(const HarnessOptions &options, QObject *parent)
    : QObject(parent), m_options(options)
{
    m_frameReport.setInterval(1000);
    m_channelWait.setInterval(20);
    connect(&m_channelWait, &QTimer::timeout, this, &HarnessWindow::checkChannelOpen);
    connect(&m_frameReport, &QTimer::timeout, this, [this] { event(QString("frames n=%1").arg(m_frames)); });
}

void HarnessWindow::event(const QString &line)
{
    QByteArray text = line.toUtf8();
    if (g_timestamps)
        text += " t=" + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
    std::fprintf(stdout, "%s\n", text.constData());
    std::fflush(stdout);
    std::fprintf(stderr, "harness: %s\n", text.constData());
}

void HarnessWindow::setTimestamps(bool on)
{
    g_timestamps = on;
}

void HarnessWindow::setProxy(MainWindowProxy *proxy)
{
    m_pProxy = proxy;
    connect(this, &HarnessWindow::sendMessage, proxy, &MainWindowProxy::onSendMessage, Qt::QueuedConnection);
    connect(this, &HarnessWindow::connectPeer, proxy, &MainWindowProxy::onConnectPeer, Qt::QueuedConnection);
    connect(proxy, &MainWindowProxy::handlerRequestData, this, &HarnessWindow::onHandlerRequestData,
            Qt::QueuedConnection);
    connect(proxy, &MainWindowProxy::ConnectError, this, &HarnessWindow::onConnectError);
    for (auto signal : {&MainWindowProxy::chooseMode, &MainWindowProxy::chooseScreen,
                        &MainWindowProxy::screenChange, &MainWindowProxy::wordChat})
        connect(proxy, signal, this, &HarnessWindow::onControlMessage);
    connect(proxy, &MainWindowProxy::voiceChat, this, &HarnessWindow::onControlMessage, Qt::QueuedConnection);
}

void HarnessWindow::registerObserver(MainWindowObserver *observer)
{
    m_pObserver = observer;
}

void HarnessWindow::setConnectionVerified(bool verified)
{
    m_bConnectionVerified = verified;
    // The proxy marks the request verified right before it writes it.
    if (verified)
        Q_EMIT requestSent();
}

void HarnessWindow::onConnectError(QString text)
{
    event("error " + text);
}

void HarnessWindow::onControlMessage(QJsonObject message)
{
    event("message " + compact(message));
    noteChannelOpen();
    const int msg = message.value("msg").toInt();
    // As the controller's main window does: a mode the controlled user asks for is applied at
    // once and echoed as applied.
    if (msg == 3 && message.value("ack").toInt() == 0 && m_iControlStatus == 1 && m_pProxy) {
        QJsonObject applied = message;
        applied["ack"] = 1;
        event(QString("mode-applied mode=%1").arg(message.value("mode").toInt()));
        m_pProxy->onAnswerSwitchMode(QString::fromUtf8(QJsonDocument(applied).toJson(QJsonDocument::Indented)));
    }
    // The partner accepted a voice call or hung up: the local audio track follows.
    if (msg == 10 && m_pProxy) {
        const int ack = message.value("ack").toInt();
        if (ack == 1)
            m_pProxy->enableVoice();
        else if (ack == 3)
            m_pProxy->disableVoice();
    }
    if (msg == 3 && m_iControlStatus == 0)
        applySwitchMode(message);
    if (msg == 7)
        LoginAccountStatus::instance().setScreenIndex(message.value("index").toInt());
    if (msg == 9) {
        const QString text = message.value("data").toString();
        Q_EMIT chatReceived(text);
        if (m_options.echoChat && m_pProxy && m_bSessionStarted)
            m_pProxy->onWordChat(text);
    }
}

void HarnessWindow::applySwitchMode(QJsonObject message)
{
    const int ack = message.value("ack").toInt();
    const int mode = message.value("mode").toInt();
    CommonData &state = *CommonData::instance();
    switch (ack) {
    case 0: {
        // The controller asks: View is applied at once, Control as the request answer allows.
        const bool allow = mode == 0 || m_options.answer == "control";
        state.setSwitchMode(allow ? mode : 0);
        message["ack"] = allow ? 1 : 2;
        event(QString("mode %1").arg(allow ? mode : 0));
        if (m_pProxy)
            m_pProxy->onAnswerSwitchMode(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Indented)));
        break;
    }
    case 1:
        state.setSwitchMode(mode);
        event(QString("mode %1").arg(mode));
        break;
    case 2:
        state.setSwitchMode(0);
        event("mode 0");
        break;
    default:
        break;
    }
}

void HarnessWindow::onHandlerRequestData(QString peerId, QJsonObject message)
{
    if (message.isEmpty()) {
        qDebug() << "peer verify request  content is null.";
        return;
    }
    if (message.value("ack").isNull())
        return;
    const int ack = message.value("ack").toInt(0);
    const int state = message.value("state").toInt();
    if (ack != 0)
        event("answer-json " + compact(message));
    switch (ack) {
    case 0:
        handleConnectRequest(peerId, message);
        break;
    case 4:
        event(QString("answer ack=4 mode=%1 screens=%2").arg(message.value("mode").toInt())
                  .arg(message.value("ScreenNum").toString()));
        verifyAccept(message.value("mode").toInt() != 0, peerId);
        break;
    case 3:
    case 5:
        event(QString("answer ack=%1 state=%2").arg(ack).arg(state));
        if (m_pObserver)
            m_pObserver->stopHeartbeat();
        m_bConnectionVerified = false;
        clearCache();
        Q_EMIT refused(ack, state);
        break;
    default:
        break;
    }
}

void HarnessWindow::handleConnectRequest(const QString &peerId, QJsonObject request)
{
    event(QString("request peer=%1 bySignaling=%2 control=%3")
              .arg(peerId, request.contains("bySignaling") ? "true" : "false",
                   request.value("bIsControlMode").toBool() ? "true" : "false"));
    if (m_bSessionStarted) {
        request["ack"] = 5;
        request["state"] = 2;
        answer(request);
        return;
    }
    if (m_options.answerWhenWithdrawn) {
        event("holding the answer until the request is withdrawn");
        m_heldPeer = peerId;
        m_heldRequest = request;
        return;
    }
    if (m_options.answerDelayMs > 0) {
        QTimer::singleShot(m_options.answerDelayMs, this, [this, peerId, request] {
            event("answering after delay");
            answerRequest(peerId, request);
        });
        return;
    }
    answerRequest(peerId, request);
}

void HarnessWindow::closeRequestDialog()
{
    if (m_heldPeer.isEmpty())
        return;
    const QString peerId = std::exchange(m_heldPeer, QString());
    const QJsonObject request = std::exchange(m_heldRequest, QJsonObject());
    // Half a second on, once the withdrawal's queued handling has run here: for the requester
    // the answer then comes after its withdrawal, as one that crossed it does.
    QTimer::singleShot(500, this, [this, peerId, request] {
        event("answering after the withdrawal");
        m_latePeer = peerId;
        answerRequest(peerId, request);
    });
}

void HarnessWindow::answerRequest(const QString &peerId, QJsonObject request)
{
    ConnectionRecord record;
    record.type = request.contains("bySignaling") ? 1 : 0;
    record.method = request.value("mode").toInt();
    record.mode = 1;
    record.connectionID = peerId;
    m_pProxy->setConnectionRecord(record);

    if (m_options.answer == "decline") {
        request["ack"] = 3;
        request["state"] = 3;
        request["NickName"] = QString("harness");
        m_pProxy->setExitFlag(DisconnectExit);
        answer(request);
        if (m_pObserver)
            m_pObserver->stopHeartbeat();
        return;
    }
    const bool control = m_options.answer == "control";
    const int screens = takeScreenCensus();
    int screen = request.value("iSelectScreenRequest").toInt();
    if (screen >= screens || screen < 0)
        screen = 0;
    LoginAccountStatus::instance().setScreenIndex(screen);
    request["mode"] = control ? 1 : 0;
    request["ack"] = 4;
    request["state"] = 3;
    request["NickName"] = QString("harness");
    request["ScreenNum"] = QString::number(screens);
    request["selectScreenIndexReply"] = LoginAccountStatus::instance().getScreenIndex();
    request["receiveChat"] = true;
    answer(request);
    startControlledSession(control);
}

void HarnessWindow::answer(QJsonObject request)
{
    request["msgtype"] = 1;
    const QByteArray text = LanEnvelope::payload(request);
    // The withdrawal's end of the request cleared the engine's partner: a late answer names it.
    if (!m_latePeer.isEmpty() && m_pObserver) {
        m_pObserver->sendTextToPeer(std::exchange(m_latePeer, QString()), text);
        return;
    }
    Q_EMIT sendMessage(QString::fromUtf8(text));
}

void HarnessWindow::startControlledSession(bool controlMode)
{
    MessageProcessManager::instance().start(10);
    m_pProxy->setConnected(true);
    m_bSessionStarted = true;
    m_iControlStatus = 0;
    CommonData::instance()->setControlStatus(BeControlled);
    // The mode granted with the answer; the controller's mode messages change it later.
    CommonData::instance()->setSwitchMode(controlMode ? 1 : 0);
    // Without a screen track the partner's peer connection comes up with data and audio but no
    // video, as when this screen cannot be captured; clearCache restores the default.
    if (!m_options.sendVideo)
        m_pProxy->setShareScreen(false);
    event(QString("session-start role=controlled mode=%1%2")
              .arg(controlMode ? "control" : "view", m_options.sendVideo ? "" : " video=none"));
    // The controlled side is ready once the partner's first data-channel message shows that the
    // channels are open.
    m_bAwaitingFirstMessage = true;
}

void HarnessWindow::verifyAccept(bool controlMode, const QString &peer)
{
    Q_UNUSED(peer)
    MessageProcessManager::instance().start(10);
    m_pProxy->setConnected(true);
    m_bConnectionVerified = true;
    m_bSessionStarted = true;
    m_bFirstFrame = false;
    m_iControlStatus = 1;
    CommonData::instance()->setControlStatus(Controlling);
    event(QString("session-start role=controller mode=%1").arg(controlMode ? "control" : "view"));
    Q_EMIT connectPeer();
}

void HarnessWindow::watchPixel(const webrtc::I420BufferInterface &buffer)
{
    QPoint p = m_options.watchPixel;
    // A frame of reduced size (a whole change's first) shows the same screen smaller.
    if (m_screenSize.isValid() && p.x() >= 0 && (buffer.width() != m_screenSize.width() || buffer.height() != m_screenSize.height()))
        p = QPoint(int(int64_t(p.x()) * buffer.width() / m_screenSize.width()),
                   int(int64_t(p.y()) * buffer.height() / m_screenSize.height()));
    if (p.x() < 0 || p.x() >= buffer.width() || p.y() >= buffer.height())
        return;
    uint8_t argb[4];
    libyuv::I420ToARGB(buffer.DataY() + p.y() * buffer.StrideY() + p.x(), buffer.StrideY(),
                       buffer.DataU() + p.y() / 2 * buffer.StrideU() + p.x() / 2, buffer.StrideU(),
                       buffer.DataV() + p.y() / 2 * buffer.StrideV() + p.x() / 2, buffer.StrideV(), argb, 4, 1, 1);
    // Coarse steps, so coding noise on a flat colour does not count as a change.
    const QString colour = QString("%1,%2,%3").arg(argb[2] / 32).arg(argb[1] / 32).arg(argb[0] / 32);
    if (colour == m_lastPixel)
        return;
    m_lastPixel = colour;
    event(QString("pixel rgb=%1,%2,%3").arg(argb[2]).arg(argb[1]).arg(argb[0]));
}

void HarnessWindow::updateVedioSink(webrtc::I420BufferInterface *buffer)
{
    if (!buffer || !m_bConnectionVerified)
        return;
    ++m_frames;
    if (!m_bFirstFrame)
        m_screenSize = QSize(buffer->width(), buffer->height());
    watchPixel(*buffer);
    if (m_bFirstFrame)
        return;
    m_bFirstFrame = true;
    if (m_options.reportFrames)
        m_frameReport.start();
    event(QString("first-frame %1x%2").arg(buffer->width()).arg(buffer->height()));
    if (!m_options.framePath.isEmpty()) {
        QImage image(buffer->width(), buffer->height(), QImage::Format_ARGB32);
        libyuv::I420ToARGB(buffer->DataY(), buffer->StrideY(), buffer->DataU(), buffer->StrideU(),
                           buffer->DataV(), buffer->StrideV(), image.bits(), image.bytesPerLine(),
                           buffer->width(), buffer->height());
        if (!image.save(m_options.framePath, "PNG"))
            event("error cannot save " + m_options.framePath);
    }
    // What the controller sends once the session is up must not go before its channel opens,
    // which on a far link or a busy machine comes after the first frame.
    m_channelWait.start();
}

void HarnessWindow::checkChannelOpen()
{
    if (!m_bSessionStarted || !m_pObserver) {
        m_channelWait.stop();
        return;
    }
    if (!m_pObserver->dataChannelOpen())
        return;
    m_channelWait.stop();
    Q_EMIT sessionReady();
}

void HarnessWindow::noteChannelOpen()
{
    if (!m_bAwaitingFirstMessage)
        return;
    m_bAwaitingFirstMessage = false;
    Q_EMIT sessionReady();
}

void HarnessWindow::endSession(const QString &how)
{
    if (!m_bSessionStarted)
        return;
    m_bSessionStarted = false;
    m_bAwaitingFirstMessage = false;
    m_channelWait.stop();
    m_frameReport.stop();
    ++m_iSessionsEnded;
    event("session-end flag=" + how);
    Q_EMIT sessionEnded(how);
}

void HarnessWindow::closeSessionUI(bool showEnded, int reason)
{
    Q_UNUSED(showEnded)
    endSession(reason == 1 ? "CrashExit" : "NormalExit");
    resetSessionState();
    clearCache();
}

void HarnessWindow::countdownDialog(bool isVisble)
{
    Q_UNUSED(isVisble)
    endSession("DisconnectExit");
}

void HarnessWindow::endConnectRecord()
{
}

void HarnessWindow::resetSessionState()
{
    m_iControlStatus = -1;
    CommonData::instance()->setControlStatus(ControlNone);
    CommonData::instance()->setSwitchMode(0);
    if (m_pProxy)
        m_pProxy->onServerConnectMode();
    if (m_pObserver)
        m_pObserver->restoreServerMode();
}

void HarnessWindow::clearCache()
{
    if (!m_pProxy)
        return;
    m_pProxy->setShareScreen(true);
    m_pProxy->setPeerSignedIn(false);
    m_bConnectionVerified = false;
}
