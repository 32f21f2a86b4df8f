#include "common/utils.h"

#include "common/usernotices.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStorageInfo>
#include <QThreadPool>
#include <QUrl>
#include <QVariantMap>

namespace {

constexpr QDir::Filters kAllEntries = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

enum class EntryKind { Listed, Folder, Skipped };

bool insideRoot(const QString& target, const QString& root)
{
    if (root == QLatin1String("/"))
        return true;
    return target == root || target.startsWith(root + QLatin1Char('/'));
}

// A link to a folder could loop or leave the copied folder; a linked file is only taken when it
// stays inside it.
EntryKind classify(const QFileInfo& entry, const QString& root)
{
    if (entry.isSymLink()) {
        if (entry.isDir() || !entry.isFile())
            return EntryKind::Skipped;
        const QString target = entry.canonicalFilePath();
        return !target.isEmpty() && insideRoot(target, root) ? EntryKind::Listed : EntryKind::Skipped;
    }
    return entry.isDir() ? EntryKind::Folder : EntryKind::Listed;
}

QString rootOf(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

void collectFiles(const QString& path, const QString& root, QFileInfoList& result)
{
    qDebug() << "Getting files in path:" << path;
    const QFileInfo info(path);
    if (info.isFile()) {
        qDebug() << "Path is a single file";
        result.append(info);
        return;
    }
    const QFileInfoList entries = QDir(path).entryInfoList(kAllEntries, QDir::Unsorted);
    const qsizetype start = result.size();
    result.append(info);
    qDebug() << "Found" << entries.size() << "entries in directory";
    for (const QFileInfo& entry : entries) {
        switch (classify(entry, root)) {
        case EntryKind::Listed:
            result.append(entry);
            break;
        case EntryKind::Folder:
            collectFiles(entry.absoluteFilePath(), root, result);
            break;
        case EntryKind::Skipped:
            qDebug() << "Skipping link that leaves the folder or points to a folder:" << entry.absoluteFilePath();
            break;
        }
    }
    qDebug() << "Total files found:" << result.size() - start;
}

qint64 sizeOf(const QString& path, const QString& root)
{
    const QFileInfo info(path);
    if (info.isFile())
        return info.size();
    qint64 total = 0;
    const QFileInfoList entries = QDir(path).entryInfoList(kAllEntries, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        switch (classify(entry, root)) {
        case EntryKind::Listed:
            total += entry.isFile() ? entry.size() : 0;
            break;
        case EntryKind::Folder:
            total += sizeOf(entry.absoluteFilePath(), root);
            break;
        case EntryKind::Skipped:
            break;
        }
    }
    return total;
}

// The one answer of the run about the desktop file manager, filled by a pool thread.
struct FileManagerAnswer {
    QMutex mutex;
    bool asked = false;
    Utils::FileManagerSupport support = Utils::FileManagerSupport::Pending;
    QString version = QStringLiteral("0.0");
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
};

FileManagerAnswer& fileManagerAnswer()
{
    static FileManagerAnswer answer;
    return answer;
}

// Runs on a pool thread: apt reads its whole package cache, which takes seconds on a busy
// machine, and prints nothing at all for a package it does not know.
void queryFileManager()
{
    qDebug() << "Getting file manager version";
    QProcess query;
    query.start(QStringLiteral("apt"), {QStringLiteral("policy"), QStringLiteral("orlet-file-manager")});
    const bool finished = query.waitForFinished(5000);
    const QString output = QString::fromUtf8(query.readAllStandardOutput());
    if (query.state() != QProcess::NotRunning) {
        query.kill();
        query.waitForFinished(1000);
    }
    if (!finished && output.isEmpty())
        qWarning() << "Failed to get file manager version - timeout";
    const Utils::FileManagerSupport support = Utils::supportFromPolicyOutput(output);
    const QString version = Utils::versionFromPolicyOutput(output);
    switch (support) {
    case Utils::FileManagerSupport::Supported:
        qInfo() << "File manager version:" << version;
        break;
    case Utils::FileManagerSupport::TooOld:
        qInfo() << "File manager version:" << version << "- too old to paste copied files";
        break;
    default:
        qInfo() << "No file manager package known: copied files are not offered";
        break;
    }

    FileManagerAnswer& answer = fileManagerAnswer();
    QList<std::pair<QPointer<QObject>, std::function<void()>>> waiting;
    {
        QMutexLocker lock(&answer.mutex);
        answer.support = support;
        if (!version.isEmpty())
            answer.version = version;
        waiting = std::move(answer.waiting);
    }
    if (waiting.isEmpty() || !QCoreApplication::instance())
        return;
    // The waiting objects live on the GUI thread; only there may their pointers be looked at.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [waiting = std::move(waiting)] {
        for (const auto& [context, then] : waiting) {
            if (context)
                then();
        }
    }, Qt::QueuedConnection);
}

}  // namespace

bool Utils::isSmbPath(const QString& path)
{
    static const QRegularExpression smb(QStringLiteral("/run/user/.+gvfs/smb-share:.*server.+share.+"));
    if (smb.match(path).hasMatch())
        return true;
    const QString decoded = QString::fromLocal8Bit(QByteArray::fromPercentEncoding(path.toLocal8Bit()));
    return smb.match(decoded).hasMatch();
}

bool Utils::spaceEnough(const QString& path, qint64 size)
{
    qDebug() << "Checking disk space for path:" << path << "file size:" << size;
    if (path.contains(QLatin1String("share=nas"))) {
        qDebug() << "NAS path, assuming enough space";
        return true;
    }
    const qint64 available = QStorageInfo(path).bytesAvailable();
    if (size < available) {
        qDebug() << "Sufficient space available:" << available;
        return true;
    }
    if (isSmbPath(path)) {
        qDebug() << "SMB path, assuming enough space";
        return true;
    }
    qWarning() << "Insufficient disk space. Available:" << available << "Needed:" << size;
    return false;
}

QFileInfoList Utils::getFilesInPath(const QString& path)
{
    QFileInfoList result;
    collectFiles(path, rootOf(path), result);
    return result;
}

qint64 Utils::dirSize(const QString& path)
{
    return sizeOf(path, rootOf(path));
}

bool Utils::makeDir(const QString& path)
{
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    if (QFileInfo(clean).isDir())
        return true;
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QDir().mkdir(clean);
    const QString parent = slash == 0 ? QStringLiteral("/") : clean.left(slash);
    const QString name = clean.mid(slash + 1);
    if (!makeDir(parent))
        return false;
    return QDir(parent).mkdir(name) || QFileInfo(clean).isDir();
}

bool Utils::saveImage(const QImage& image, const QString& path, const char* format, int quality)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, format, quality)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString Utils::rename(QString path)
{
    qDebug() << "Attempting to rename file:" << path;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) {
        qDebug() << "File doesn't exist, no rename needed";
        return path;
    }
    const QString suffix = QFileInfo(path).suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    for (int n = 1; n <= 10; ++n) {
        QString candidate = base + QLatin1Char('_') + QString::number(n);
        if (!suffix.isEmpty())
            candidate += QLatin1Char('.') + suffix;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink()) {
            qDebug() << "Renamed to:" << candidate;
            return candidate;
        }
    }
    qWarning() << "Failed to find available name after 10 attempts";
    return QString();
}

void Utils::notify(const QString& message, int expireMs)
{
    qDebug() << "Sending notification:" << message;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("x-nimbra-action-_open"), QString());
    call << QStringLiteral("velmo-remote-assistance") << uint(0) << QStringLiteral("velmo-remote-assistance")
         // A notification server may read the body as markup; names in it are the partner's.
         << QCoreApplication::translate("QObject", "Remote Assistance") << message.toHtmlEscaped() << QStringList() << hints
         << int(expireMs);
    bus.asyncCall(call);
}

void Utils::tellOnce(const QString& what, const QString& message)
{
    qWarning().noquote() << message;
    static QSet<QString> told;
    if (told.contains(what))
        return;
    told.insert(what);
    // Each asks the user to act on a file or a setting: it must still be there when they look.
    notify(message, 0);
    UserNotices::instance()->post(message);
}

QString Utils::shortPath(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home.isEmpty() || home == QLatin1String("/"))
        return clean;
    if (clean == home)
        return QStringLiteral("~");
    if (clean.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + clean.mid(home.size());
    return clean;
}

QString Utils::keepAside(const QString& path)
{
    for (int n = 1; n <= 10; ++n) {
        const QString candidate = path + QStringLiteral(".corrupt") + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink())
            continue;
        if (QFile::rename(path, candidate))
            return candidate;
        qWarning() << "Cannot move" << path << "aside to" << candidate;
        return QString();
    }
    qWarning() << "No free name to move" << path << "aside";
    return QString();
}

QString Utils::versionFromPolicyOutput(const QString& output)
{
    const qsizetype dot = output.indexOf(QLatin1Char('.'));
    if (dot <= 0)
        return QString();
    qsizetype begin = dot;
    while (begin > 0 && output.at(begin - 1).isDigit())
        --begin;
    qsizetype end = dot + 1;
    while (end < output.size() && output.at(end).isDigit())
        ++end;
    if (begin == dot || end == dot + 1)
        return QString();
    return output.mid(begin, end - begin);
}

int Utils::compareVersions(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qulonglong l = i < left.size() ? left.at(i).toULongLong() : 0;
        const qulonglong r = i < right.size() ? right.at(i).toULongLong() : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

void Utils::askFileManager()
{
    FileManagerAnswer& answer = fileManagerAnswer();
    QMutexLocker lock(&answer.mutex);
    if (answer.asked)
        return;
    answer.asked = true;
    QThreadPool::globalInstance()->start(queryFileManager);
}

Utils::FileManagerSupport Utils::fileManagerSupport()
{
    askFileManager();
    FileManagerAnswer& answer = fileManagerAnswer();
    QMutexLocker lock(&answer.mutex);
    return answer.support;
}

void Utils::whenFileManagerKnown(QObject* context, std::function<void()> then)
{
    askFileManager();
    FileManagerAnswer& answer = fileManagerAnswer();
    {
        QMutexLocker lock(&answer.mutex);
        if (answer.support == FileManagerSupport::Pending) {
            answer.waiting.append({QPointer<QObject>(context), std::move(then)});
            return;
        }
    }
    then();
}

QString Utils::fileManagerVersion()
{
    askFileManager();
    FileManagerAnswer& answer = fileManagerAnswer();
    QMutexLocker lock(&answer.mutex);
    return answer.version;
}

Utils::FileManagerSupport Utils::supportFromPolicyOutput(const QString& output)
{
    const QString version = versionFromPolicyOutput(output);
    if (version.isEmpty())
        return FileManagerSupport::NotInstalled;
    return compareVersions(version, QStringLiteral("5.6")) >= 0 ? FileManagerSupport::Supported
                                                                  : FileManagerSupport::TooOld;
}

bool Utils::supportsFileTransfer()
{
    return fileManagerSupport() == FileManagerSupport::Supported;
}

bool Utils::hasRemoteCopiedFiles()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasFormat(QStringLiteral("velmo/remote-copied-files"));
}

QStringList Utils::iterateFiles(const QString& path)
{
    QStringList files;
    QDirIterator it(path, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    return files;
}
