// The screen recorder of DbusConnectInfo: ffmpeg grabs the local X display into an MP4 file in
// the temporary folder; when it exits the file moves to the desktop folder. GUI thread only.

#include "dbusConnect/dbusconnectinfo.h"

#include "common/settings.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>

namespace {
const QString kRecordService = QStringLiteral("com.nimbra.remoteRecord.time");
const QString kRecordPath = QStringLiteral("/com/nimbra/remoteRecord/time");
const QString kPidKey = QStringLiteral("Server/ProcessPid");

// Bounds of the finish, generous for a busy machine: a stop that comes before ffmpeg encoded its
// first frame waits for that frame (a file without one does not play); after "q" ffmpeg flushes
// its encoder and writes the index; SIGINT makes it do the same where "q" went unread.
constexpr int kFirstFrameWaitMs = 15000;
constexpr int kQuitWaitMs = 20000;
constexpr int kInterruptWaitMs = 10000;
// Enough of ffmpeg's output to explain a failure in the log.
constexpr qsizetype kOutputTail = 2000;

// Per-process finish state, kept as properties so that an older recorder can still be finishing
// while a new one runs.
const char* const kFramesProperty = "framesWritten";
const char* const kStopProperty = "stopRequested";
const char* const kGivenUpProperty = "givenUp";
const char* const kTailProperty = "outputTail";

// ffmpeg's progress lines ("frame=  123 fps=...") say how many frames it has encoded.
int lastFrameCount(const QString& output)
{
    static const QRegularExpression frame(QStringLiteral("frame=\\s*(\\d+)"));
    int count = -1;
    for (QRegularExpressionMatchIterator it = frame.globalMatch(output); it.hasNext();)
        count = it.next().captured(1).toInt();
    return count;
}
}  // namespace

void DbusConnectInfo::initRemoteRecord()
{
    qDebug() << "Initializing remote record DBus";
    if (m_recordInter)
        return;
    qDebug() << "Creating new remote record DBus interface";
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_recordInter = new QDBusInterface(kRecordService, kRecordPath, kRecordService, bus);
    if (m_recordInter->isValid()) {
        qInfo() << "Remote record DBus connection established";
        bus.connect(kRecordService, kRecordPath, kRecordService, QStringLiteral("closerecord"), this,
                    SLOT(stopScreenRecord()));
    } else {
        qWarning() << "Remote record DBus connection failed";
    }
}

void DbusConnectInfo::stopRemoteRecord()
{
    if (m_recordInter)
        m_recordInter->asyncCall(QStringLiteral("onStop"));
}

void DbusConnectInfo::startScreenRecord()
{
    qDebug() << "Starting screen recording";
    if (!m_bRecording) {
        m_strTempDir = QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0);
        m_strDesktopDir = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
        setFFmpegcmd();
        return;
    }
    qDebug() << "Recording already in progress";
    const int now = int(QDateTime::currentSecsSinceEpoch());
    if (now > m_iLastNoticeSecond) {
        m_iLastNoticeSecond = now;
        sendNotification(tr("The recording is in process already"));
    } else {
        qDebug() << "Recording throttled - too frequent";
    }
}

QStringList DbusConnectInfo::recordArguments(const QRect& geometry, qreal ratio, const QString& display,
                                             const QString& sessionType, const QString& outputFile)
{
    const QString size = QStringLiteral("%1*%2").arg(int(geometry.width() * ratio)).arg(int(geometry.height() * ratio));
    QString input;
    if (sessionType.contains(QLatin1String("wayland")))
        input = QStringLiteral(":") + QStringLiteral("%1.0").arg(QString(display).remove(QLatin1Char(':')));
    else
        input = display + QStringLiteral("+%1,%2").arg(geometry.left()).arg(geometry.top());
    return {"-video_size", size, "-framerate", "24", "-probesize", "24M", "-thread_queue_size", "64",
            "-f", "x11grab", "-i", input, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "23",
            "-preset", "ultrafast", "-vsync", "passthrough", "-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2",
            outputFile};
}

void DbusConnectInfo::setFFmpegcmd()
{
    m_recordProcess = new QProcess(this);
    m_recordProcess->setProcessChannelMode(QProcess::MergedChannels);
    QProcess* process = m_recordProcess;
    // Connected for the whole life of the process, so that an ffmpeg that ends on its own (no
    // display, disk full) also ends the recording; the file is handled when it has exited.
    connect(process, &QProcess::finished, this, &DbusConnectInfo::onRecordFinish);
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && process == m_recordProcess)
            recordFailed(process);
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] { readRecorderOutput(process); });

    if (m_recordInter)
        m_recordInter->call(QStringLiteral("onStart"));

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    m_strFileName = QStringLiteral("%1.%2").arg(stamp, QStringLiteral("mp4"));
    m_strTempFile = QDir(m_strTempDir).filePath(m_strFileName);
    QFile::remove(m_strTempFile);
    // Each process keeps its own paths: a new recording may start before the last ffmpeg exited.
    process->setProperty("tempFile", m_strTempFile);
    process->setProperty("targetFile", QDir(m_strDesktopDir).filePath(m_strFileName));

    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QRect();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QStringList args = recordArguments(geometry, ratio, qEnvironmentVariable("DISPLAY"),
                                             qEnvironmentVariable("XDG_SESSION_TYPE"), m_strTempFile);
    const QString program = QStringLiteral("ffmpeg");
    m_bRecording = true;
    process->start(program, args, QIODevice::ReadWrite);
    qInfo() << program << args;
    if (process != m_recordProcess || !m_bRecording)
        return;  // failed at once; recordFailed() has run
    if (process->error() != QProcess::UnknownError) {
        recordFailed(process);
        return;
    }
    Settings::instance()->setSettings(kPidKey, QString::number(process->processId()));
}

void DbusConnectInfo::recordFailed(QProcess* process)
{
    if (!m_bRecording)
        return;
    qWarning() << "Start ffmpeg record failed: " << process->errorString();
    m_bRecording = false;
    stopRemoteRecord();
    Settings::instance()->setSettings(kPidKey, QString());
    sendNotification(tr("The screen recording could not be started"));
    Q_EMIT SignalNotifyButtontoTool();
}

void DbusConnectInfo::stopScreenRecord()
{
    if (!m_bRecording)
        return;
    if (m_recordInter)
        m_recordInter->call(QStringLiteral("onStop"));
    m_bRecording = false;
    if (m_recordProcess && m_recordProcess->isOpen() && m_recordProcess->state() != QProcess::NotRunning)
        finishRecorder(m_recordProcess);
    Q_EMIT SignalNotifyButtontoTool();
}

void DbusConnectInfo::readRecorderOutput(QProcess* process)
{
    QString tail = process->property(kTailProperty).toString() + QString::fromLocal8Bit(process->readAll());
    if (tail.size() > kOutputTail)
        tail = tail.right(kOutputTail);
    process->setProperty(kTailProperty, tail);
    if (process->property(kFramesProperty).toBool() || lastFrameCount(tail) <= 0)
        return;
    process->setProperty(kFramesProperty, true);
    if (process->property(kStopProperty).toBool())
        quitRecorder(process);
}

void DbusConnectInfo::finishRecorder(QProcess* process)
{
    process->setProperty(kStopProperty, true);
    if (process->property(kFramesProperty).toBool()) {
        quitRecorder(process);
        return;
    }
    qDebug() << "Stopping the recording once ffmpeg has encoded its first frame";
    QTimer::singleShot(kFirstFrameWaitMs, process, [this, process] {
        if (!process->property(kFramesProperty).toBool()) {
            qWarning() << "ffmpeg encoded no frame within" << kFirstFrameWaitMs << "ms; stopping it all the same";
            quitRecorder(process);
        }
    });
}

void DbusConnectInfo::quitRecorder(QProcess* process)
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->write("q");
    QTimer::singleShot(kQuitWaitMs, process, [this, process] {
        if (process->state() == QProcess::NotRunning)
            return;
        qWarning() << "ffmpeg did not finish within" << kQuitWaitMs << "ms of \"q\"; interrupting it";
        ::kill(pid_t(process->processId()), SIGINT);
        QTimer::singleShot(kInterruptWaitMs, process, [this, process] {
            if (process->state() == QProcess::NotRunning)
                return;
            qWarning() << "ffmpeg did not finish after SIGINT either; killing it";
            process->setProperty(kGivenUpProperty, true);
            process->kill();
        });
    });
}

void DbusConnectInfo::onRecordFinish(int exitCode, QProcess::ExitStatus exitStatus)
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    readRecorderOutput(process);
    const QString output = process->property(kTailProperty).toString();
    if (process == m_recordProcess && m_bRecording) {
        // ffmpeg ended before anyone stopped it: the recording is over all the same.
        qWarning() << "ffmpeg ended by itself:" << output.right(500);
        m_bRecording = false;
        stopRemoteRecord();
        Q_EMIT SignalNotifyButtontoTool();
    }
    if (process == m_recordProcess)
        Settings::instance()->setSettings(kPidKey, QString());

    const QString tempFile = process->property("tempFile").toString();
    const QString target = process->property("targetFile").toString();
    if (!QFileInfo::exists(tempFile) || lastFrameCount(output) <= 0) {
        qWarning() << "No recording was written to" << tempFile << "exit code" << exitCode;
        QFile::remove(tempFile);
        sendNotification(tr("The screen recording could not be started"));
        return;
    }
    // A recorder that was killed or crashed left a file without its index: not a recording.
    if (exitStatus != QProcess::NormalExit || process->property(kGivenUpProperty).toBool()) {
        qWarning() << "ffmpeg did not finish the recording" << tempFile << ":" << output.right(500);
        sendNotification(tr("The screen recording could not be finished. What was written is at %1").arg(tempFile));
        return;
    }
    if (QFile::rename(tempFile, target) && QFileInfo::exists(target)) {
        sendNotification(tr("Saved to %1").arg(target));
    } else {
        qWarning() << "Could not move the recording to" << target;
        sendNotification(tr("The recording could not be moved to the desktop. It is at %1").arg(tempFile));
    }
}

void DbusConnectInfo::checkFFmpegProcess()
{
    connect(&m_pidofProcess, &QProcess::readyReadStandardOutput, this, &DbusConnectInfo::onReadData,
            Qt::UniqueConnection);
    m_pidofProcess.setReadChannel(QProcess::StandardOutput);
    m_pidofProcess.start(QStringLiteral("pidof"), {QStringLiteral("ffmpeg")});
}

bool DbusConnectInfo::isOwnRecorder(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> args = cmdline.readAll().split('\0');
    if (!args.isEmpty() && args.last().isEmpty())
        args.removeLast();
    if (args.size() < 2 || QFileInfo(QString::fromLocal8Bit(args.first())).fileName() != QLatin1String("ffmpeg"))
        return false;
    const int format = args.indexOf("-f");
    if (format < 0 || args.value(format + 1) != "x11grab")
        return false;
    static const QRegularExpression name(QStringLiteral("^\\d{17}\\.mp4$"));
    const QFileInfo output(QString::fromLocal8Bit(args.last()));
    const QString tempDir = QStandardPaths::standardLocations(QStandardPaths::TempLocation).value(0);
    return name.match(output.fileName()).hasMatch()
           && QDir(output.absolutePath()) == QDir(tempDir);
}

void DbusConnectInfo::onReadData()
{
    m_strPidOutput = QString::fromLocal8Bit(m_pidofProcess.readAllStandardOutput()).remove(QLatin1Char('\n'));
    const QString stored = Settings::instance()->value(kPidKey).toString();
    if (stored.isEmpty())
        return;
    bool ok = false;
    const qint64 pid = stored.toLongLong(&ok);
    if (!ok || pid <= 0 || !m_strPidOutput.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(stored))
        return;
    // The stored ID may since have gone to an unrelated process that happens to be named ffmpeg.
    if (!isOwnRecorder(pid)) {
        qDebug() << "Process" << pid << "is not a recorder of ours; left alone";
        return;
    }
    QProcess::startDetached(QStringLiteral("kill"), {QStringLiteral("-9"), stored});
    QTimer::singleShot(20, this, [this] { Q_EMIT signalNoticeToinitServerSocket(); });
}
