#pragma once

#include <QObject>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtGui/qwindowdefs.h>

class QDBusInterface;

// Process-wide client of the desktop's D-Bus services (notifications, launcher, lock service,
// audio, network service, window-manager blur report) and the screen recorder with the
// desktop's recording indicator. GUI thread only. The constructor does no D-Bus work; each
// service is reached by the operation that needs it. Synchronous calls wait at most the bus's
// default reply time-out, and a missing service answers at once (no start-up waits for one).
class DbusConnectInfo : public QObject
{
    Q_OBJECT
public:
    static DbusConnectInfo& instance();
    ~DbusConnectInfo() override;

    void callNotifications(const QString& method, const QVariantList& args);
    void sendNotification(const QString& text);
    void openVelmoStartMenu();
    void initLockServierDbus();
    int checkMicrophone();
    void getLocalIpList(QStringList& list);
    void initWmWatch();
    QString getWmName() const { return m_strWmName; }
    void activateWindow(WId windowId);
    void initOrletDockDbus();
    int getDockHeight();
    void initManual();

    // Screen recorder.
    void startScreenRecord();
    void initRemoteRecord();
    void stopRemoteRecord();
    void checkFFmpegProcess();
    bool isRecording() const { return m_bRecording; }

    // The 25 arguments of the recorder for a primary screen of `geometry` (logical pixels) at
    // `ratio`, on `display`, in a session whose XDG_SESSION_TYPE is `sessionType`.
    static QStringList recordArguments(const QRect& geometry, qreal ratio, const QString& display,
                                       const QString& sessionType, const QString& outputFile);
    // Whether the process `pid` is a recorder of ours: ffmpeg grabbing X11 into a recording
    // file (17 digits, ".mp4") in the temporary folder. Reads /proc.
    static bool isOwnRecorder(qint64 pid);
    // The Audio1 property text to the check's result: 1 input port, 0 none, -1 not JSON.
    static int microphoneFromCards(const QString& cardsJson);
    // The audio property the check reads for the session in the environment.
    static QString microphoneProperty();
    // Appends the first IPv4 address of each connection in the network service's JSON text.
    static void appendAddresses(const QString& connectionsJson, QStringList& list);

Q_SIGNALS:
    void signalUserChange();
    void SignalFrontendWindowRectChanged();
    void SignalNotifyChangedtoTool(QString wm);
    void SignalNotifyButtontoTool();
    void signalNoticeToinitServerSocket();

public Q_SLOTS:
    void stopScreenRecord();

private Q_SLOTS:
    void onHandleUserChange(QString Userinfo);
    void onFrontendWindowRectChanged(QRect value);
    void onWMchanged();
    void onReadData();
    void onRecordFinish(int exitCode, QProcess::ExitStatus exitStatus);
    void setFFmpegcmd();

private:
    DbusConnectInfo();
    // ffmpeg did not start: not recording, the user is told.
    void recordFailed(QProcess* process);
    // Keeps the tail of ffmpeg's output and notes its first encoded frame.
    void readRecorderOutput(QProcess* process);
    // Asks ffmpeg to finish the file, once it has a frame; bounded at every step.
    void finishRecorder(QProcess* process);
    // "q", then SIGINT, then a kill that leaves the file where it is.
    void quitRecorder(QProcess* process);

    QDBusInterface* m_appInter = nullptr;
    QDBusInterface* m_lockInter = nullptr;
    QDBusInterface* m_recordInter = nullptr;
    QProcess* m_recordProcess = nullptr;
    QProcess m_pidofProcess;
    QString m_strPidOutput;
    QString m_strTempFile;
    QString m_strTempDir;
    QString m_strDesktopDir;
    QString m_strFileName;
    QString m_strWmName;
    bool m_bRecording = false;
    int m_iLastNoticeSecond = 0;
};
