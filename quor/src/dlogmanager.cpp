#include "quor/dlogmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <atomic>
#include <cstdio>

namespace Quor::Core {

namespace {

struct LogState {
    QMutex mutex;
    bool console = false;
    bool file = false;
    bool installed = false;
    // Set as the application object goes: Qt's own statics (the locale that writes the time)
    // go soon after, while a thread may still log.
    bool quitting = false;
    std::atomic<bool> debug = false;
    qint64 maxFileSize = DLogManager::kDefaultMaxFileSize;
    QString path;
    QFile output;
};

// Never destroyed: a thread may still log while the program quits.
LogState &state()
{
    static LogState *s = new LogState;
    return *s;
}

const char *levelName(int type)
{
    switch (type) {
    case QtDebugMsg:
        return "Debug";
    case QtInfoMsg:
        return "Info";
    case QtWarningMsg:
        return "Warning";
    case QtCriticalMsg:
        return "Error";
    case QtFatalMsg:
        return "Fatal";
    default:
        return "Unknown";
    }
}

QString defaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.cache");
    const QString name = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("application")
                                                                       : QCoreApplication::applicationName();
    return dir + QLatin1Char('/') + name + QStringLiteral(".log");
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Caller holds the mutex. The log is the user's own: no one else may read it, also when an
// older run left it readable by the group.
bool ensureFileOpen(LogState &s)
{
    const QString path = s.path.isEmpty() ? defaultPath() : s.path;
    if (s.output.isOpen() && s.output.fileName() == path)
        return true;
    s.output.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    s.output.setFileName(path);
    if (!s.output.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, kOwnerOnly))
        return false;
    s.output.setPermissions(kOwnerOnly);
    return true;
}

// Caller holds the mutex and has the file open: a file that the line would take past the bound
// becomes the one old file kept, and the line starts a new one.
void rotateIfFull(LogState &s, qint64 lineSize)
{
    if (s.output.size() == 0 || s.output.size() + lineSize <= s.maxFileSize)
        return;
    const QString path = s.output.fileName();
    s.output.close();
    const QString old = path + QStringLiteral(".1");
    QFile::remove(old);
    QFile::rename(path, old);
    QFile::setPermissions(old, kOwnerOnly);
    ensureFileOpen(s);
}

int rank(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 4;
    }
    return 4;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (!DLogManager::isWritten(type))
        return;
    LogState &s = state();
    // Formatted under the lock, so that no line is half made when the application goes.
    QMutexLocker lock(&s.mutex);
    if (s.quitting)
        return;
    const QByteArray line =
        DLogManager::formatLine(type, context.category, context.function, context.file, context.line, message)
            .toUtf8()
        + '\n';
    if (s.console) {
        fwrite(line.constData(), 1, size_t(line.size()), stderr);
        fflush(stderr);
    }
    if (s.file && ensureFileOpen(s)) {
        rotateIfFull(s, line.size());
        s.output.write(line);
        s.output.flush();
    }
}

void install(bool LogState::*which)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.*which = true;
    if (!s.installed) {
        s.installed = true;
        qInstallMessageHandler(messageHandler);
        // A line that comes after the application object has gone is dropped.
        qAddPostRoutine([] {
            LogState &s = state();
            QMutexLocker lock(&s.mutex);
            s.quitting = true;
        });
    }
}

} // namespace

void DLogManager::registerConsoleAppender() { install(&LogState::console); }

void DLogManager::registerFileAppender() { install(&LogState::file); }

void DLogManager::setDebugEnabled(bool enabled) { state().debug = enabled; }

bool DLogManager::isWritten(QtMsgType type) { return rank(type) >= (state().debug ? 0 : 1); }

void DLogManager::setMaxFileSize(qint64 bytes)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.maxFileSize = bytes;
}

QString DLogManager::getlogFilePath()
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    return s.path.isEmpty() ? defaultPath() : s.path;
}

void DLogManager::setlogFilePath(const QString &logFilePath)
{
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    s.path = logFilePath;
}

QString DLogManager::formatLine(int type, const char *category, const char *function, const char *file, int line,
                                const QString &message)
{
    QString text = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd, hh:mm:ss.zzz"));
    text += QStringLiteral(" [%1] ").arg(QLatin1String(levelName(type)), -7);
    if (category && qstrcmp(category, "default") != 0)
        text += QStringLiteral("[%1] ").arg(QString::fromUtf8(category));
    const QString fileName = file ? QFileInfo(QString::fromUtf8(file)).fileName() : QString();
    text += QStringLiteral("[%1 %2:%3] ")
                .arg(function ? QString::fromUtf8(function) : QStringLiteral("<unknown>"),
                     fileName.isEmpty() ? QStringLiteral("<unknown>") : fileName)
                .arg(line);
    return text + message;
}

} // namespace Quor::Core
