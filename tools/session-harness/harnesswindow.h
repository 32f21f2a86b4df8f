#pragma once

#include "businessService/sessionwindow.h"

#include <QJsonObject>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>
#include <QString>
#include <QTextStream>

class MainWindowProxy;

// What the harness does with requests and sessions; filled from the command line.
struct HarnessOptions {
    QString answer = "control";   // listen side: control, view or decline
    QString framePath;            // controller: save the first frame here as PNG
    bool requestControl = true;   // controller: ask for control mode
    int answerDelayMs = 0;        // listen side: wait this long before answering a request
    bool answerWhenWithdrawn = false; // listen side: answer a request only once it is withdrawn
    bool echoChat = false;        // listen side: send every received chat text back
    QPoint watchPixel{-1, -1};    // controller: report each new colour of this decoded pixel
    bool reportFrames = false;    // controller: report the number of decoded frames every second
    bool sendVideo = true;        // listen side: add the screen track to accepted sessions
};

// The window side of a session without widgets: answers requests, starts and ends sessions the
// way the main window does, and prints one line per event on stdout. GUI thread only.
class HarnessWindow : public QObject, public SessionWindow
{
    Q_OBJECT
public:
    explicit HarnessWindow(const HarnessOptions &options, QObject *parent = nullptr);

    void setProxy(MainWindowProxy *proxy);
    MainWindowObserver *observer() const { return m_pObserver; }
    int sessionsEnded() const { return m_iSessionsEnded; }
    bool inSession() const { return m_bSessionStarted; }
    // The partner's data-channel traffic reached this side (input counts too).
    void noteChannelOpen();

    // Prints "<event> <details>" and flushes, so tests can follow the process line by line. The
    // same line goes to stderr, so it can be ordered against the engine's log.
    static void event(const QString &line);
    // Every later line ends with " t=<milliseconds since the epoch>" (for the benchmarks).
    static void setTimestamps(bool on);

    // SessionWindow
    void registerObserver(MainWindowObserver *observer) override;
    void setConnectionVerified(bool verified) override;
    bool isConnectionVerified() const override { return m_bConnectionVerified; }
    int getControlStatus() const override { return m_iControlStatus; }
    // A held answer stands for the request dialog: the requester's withdrawal closes it.
    bool isRequestDialogVisible() const override { return !m_heldPeer.isEmpty(); }
    bool isSwitchModeDialogVisible() const override { return false; }
    void setRequestWithdrawn(bool withdrawn) override { m_bWithdrawn = withdrawn; }
    void showHomePage() override {}
    void clearCache() override;
    void resetSessionState() override;
    void enableReconnectButtons() override {}
    void endConnectRecord() override;
    void closeSessionUI(bool showEnded, int reason) override;
    void countdownDialog(bool isVisble) override;
    void closeVoiceWidgets() override {}
    void quitIfRequested() override {}
    void closeConfirmDialogs() override {}
    void closeRequestDialog() override;
    void closeSwitchModeDialog() override {}
    void recordCanceledRequest() override {}
    void updateVedioSink(webrtc::I420BufferInterface *buffer) override;

Q_SIGNALS:
    void sendMessage(QString message);
    void connectPeer();
    // The session is up: the controller saw its first frame and its data channel is open, the
    // controlled side got the partner's first data-channel message.
    void sessionReady();
    void sessionEnded(QString how);
    void refused(int ack, int state);
    // The connect request to the partner has just been written (controller side).
    void requestSent();
    void chatReceived(QString text);

public Q_SLOTS:
    void onHandlerRequestData(QString peerId, QJsonObject message);
    void onControlMessage(QJsonObject message);
    void onConnectError(QString text);

private:
    void handleConnectRequest(const QString &peerId, QJsonObject request);
    void answerRequest(const QString &peerId, QJsonObject request);
    void verifyAccept(bool controlMode, const QString &peer);
    void startControlledSession(bool controlMode);
    void answer(QJsonObject request);
    // The controlled side's answer to the controller's "msg" 3, and the mode it grants.
    void applySwitchMode(QJsonObject message);
    void endSession(const QString &how);
    void watchPixel(const webrtc::I420BufferInterface &buffer);
    void checkChannelOpen();

    HarnessOptions m_options;
    MainWindowProxy *m_pProxy = nullptr;
    MainWindowObserver *m_pObserver = nullptr;
    bool m_bConnectionVerified = false;
    bool m_bSessionStarted = false;
    bool m_bFirstFrame = false;
    bool m_bWithdrawn = true;
    bool m_bAwaitingFirstMessage = false;
    int m_iControlStatus = -1;
    int m_iSessionsEnded = 0;
    qint64 m_frames = 0;
    QTimer m_frameReport;
    QTimer m_channelWait;
    QString m_lastPixel;
    // The size of the session's first frame: the partner's screen, which the watched pixel is on.
    QSize m_screenSize;
    QString m_heldPeer;
    QJsonObject m_heldRequest;
    QString m_latePeer;
};
