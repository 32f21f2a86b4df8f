#include "quor/dlogmanager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace Quor::Core {

namespace {

struct LogState {
    QMutex mutex;
    bool console = false;
    bool file = false;
    bool installed = false;
    QString path;
    QFile output;
};

LogState &state()
{
    static LogState s;
    return s;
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

// Caller holds the mutex.
bool ensureFileOpen(LogState &s)
{
    const QString path = s.path.isEmpty() ? defaultPath() : s.path;
    if (s.output.isOpen() && s.output.fileName() == path)
        return true;
    s.output.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    s.output.setFileName(path);
    return s.output.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray line =
        DLogManager::formatLine(type, context.category, context.function, context.file, context.line, message)
            .toUtf8()
        + '\n';
    LogState &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.console) {
        fwrite(line.constData(), 1, size_t(line.size()), stderr);
        fflush(stderr);
    }
    if (s.file && ensureFileOpen(s)) {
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
    }
}

} // namespace

void DLogManager::registerConsoleAppender() { install(&LogState::console); }

void DLogManager::registerFileAppender() { install(&LogState::file); }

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
