#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
QMutex g_logMutex;
QStringList g_lines;
}  // namespace

LogCapture::LogCapture() = default;

void LogCapture::install()
{
    qInstallMessageHandler(&LogCapture::handler);
}

LogCapture& LogCapture::instance()
{
    static LogCapture capture;
    return capture;
}

int LogCapture::count(const QString& text) const
{
    QMutexLocker lock(&g_logMutex);
    int n = 0;
    for (const QString& line : g_lines)
        n += line.contains(text) ? 1 : 0;
    return n;
}

void LogCapture::handler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type == QtDebugMsg)  // the workers' step lines would drown the rest
        return;
    QMutexLocker lock(&g_logMutex);
    g_lines.append(msg);
    if (type == QtFatalMsg)
        abort();
}

bool LogCapture::contains(const QString& text) const
{
    QMutexLocker lock(&g_logMutex);
    for (const QString& line : g_lines)
        if (line.contains(text))
            return true;
    return false;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_logMutex);
    return g_lines;
}

void LogCapture::clear()
{
    QMutexLocker lock(&g_logMutex);
    g_lines.clear();
}

QByteArray fileMessage(qint32 subtype, qint32 peer, const std::function<void(QDataStream&)>& body)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kFileStreamVersion);
    out << qint32(2) << subtype << peer;
    if (body)
        body(out);
    return bytes;
}

QByteArray fileInfoMessage(const QString& source, const QString& target, double size, bool isDir)
{
    return fileMessage(FileInfo, 0, [&](QDataStream& out) {
        out << source << target << size << qint8(isDir ? 1 : 0);
    });
}

QByteArray dataMessage(const QByteArray& chunk)
{
    return fileMessage(FileData, 0, [&](QDataStream& out) { out << chunk; });
}

bool writeRandomFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()),
                                              block.size() / 4);
        const qint64 n = qMin<qint64>(left, block.size());
        if (f.write(block.constData(), n) != n)
            return false;
        left -= n;
    }
    return true;
}
