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

namespace {
const QString kRecordService = QStringLiteral("com.nimbra.remoteRecord.time");
const QString kRecordPath = QStringLiteral("/com/nimbra/remoteRecord/time");
const QString kPidKey = QStringLiteral("Server/ProcessPid");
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
    if (m_recordProcess && m_recordProcess->isOpen())
        m_recordProcess->write("q");
    Q_EMIT SignalNotifyButtontoTool();
}

void DbusConnectInfo::onRecordFinish()
{
    auto* process = qobject_cast<QProcess*>(sender());
    if (!process)
        return;
    if (process == m_recordProcess && m_bRecording) {
        // ffmpeg ended before anyone stopped it: the recording is over all the same.
        qWarning() << "ffmpeg ended by itself:" << process->readAll().right(500);
        m_bRecording = false;
        stopRemoteRecord();
        Q_EMIT SignalNotifyButtontoTool();
    }
    if (process == m_recordProcess)
        Settings::instance()->setSettings(kPidKey, QString());

    const QString tempFile = process->property("tempFile").toString();
    const QString target = process->property("targetFile").toString();
    if (!QFileInfo::exists(tempFile)) {
        qWarning() << "No recording was written to" << tempFile;
        sendNotification(tr("The screen recording could not be started"));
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
