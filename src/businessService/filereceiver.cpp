#include "businessService/filereceiver.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <climits>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include "businessService/filechannellink.h"
#include "common/utils.h"

FileReceiver::FileReceiver(std::shared_ptr<FileChannelLink> link, QObject* parent)
    : FileWorker(std::move(link), parent)
{
    qDebug() << "FileReceiver constructor";
}

FileReceiver::~FileReceiver()
{
    qDebug() << "FileReceiver destructor";
    if (!stopThread())
        qCritical() << "File receiver thread did not stop; its owner must not destroy it";
}

void FileReceiver::packageHead(QDataStream& out, int subtype)
{
    out << qint32(FileMessageHead::kFileType) << qint32(subtype)
        << qint32(FileMessageHead::kFromReceiver);
}

QString FileReceiver::srcPath() const
{
    QMutexLocker lock(&m_pathsMutex);
    return m_srcPath;
}

QString FileReceiver::dstPath() const
{
    QMutexLocker lock(&m_pathsMutex);
    return m_dstPath;
}

void FileReceiver::onMessage(QByteArray&& message)
{
    qDebug() << "Received file transfer message, size:" << message.size();
    QDataStream in(message);
    const FileMessageHead head = FileMessageHead::read(in);
    if (!head.valid() || head.peer != FileMessageHead::kFromSender) {
        qWarning() << "Invalid file transfer message type:" << head.type
                   << "subtype:" << head.subtype << "peer:" << head.peer;
        return;
    }
    // Only a paste this side asked for is served; anything else would wait in the queue and be
    // taken for the next paste.
    if (m_link->pasteFolder().isEmpty()) {
        qWarning() << "No paste request pending, dropping file message of subtype" << head.subtype;
        return;
    }
    qDebug() << "Adding file transfer job to queue";
    addJob(QVariant(std::move(message)));
}

void FileReceiver::run()
{
    qDebug() << "File receiver thread started";
    while (status() != Stopped) {
        QVariant job;
        QByteArray message;
        if (takeJob(&job))
            message = job.toByteArray();
        if (message.isEmpty()) {
            msleep(10);
            continue;
        }
        handle(message);
    }
    closeTarget();
    qDebug() << "File receiver thread exiting";
}

void FileReceiver::handle(const QByteArray& message)
{
    qDebug() << "Processing file transfer data, size:" << message.size();
    QDataStream in(message);
    const FileMessageHead head = FileMessageHead::read(in);
    qDebug() << "File transfer message type:" << head.type << "subtype:" << head.subtype
             << "peer:" << head.peer;
    switch (head.subtype) {
    case FileInfo: {
        qDebug() << "Received file info";
        QString source;
        QString target;
        double size = 0;
        qint8 isDir = 0;
        in >> source >> target >> size >> isDir;
        qDebug() << "File info - source:" << source << "destination:" << target
                 << "size:" << size << "isDir:" << (isDir != 0);
        {
            QMutexLocker lock(&m_pathsMutex);
            m_srcPath = source;
            m_dstPath = target;
        }
        const qint64 checked = checkedSize(size);
        if (checked < 0) {
            qWarning() << "Refusing file with invalid size:" << size << target;
            refuse();
            break;
        }
        onFileInfo(source, target, checked, isDir != 0);
        break;
    }
    case FileData: {
        qDebug() << "Processing file data";
        QByteArray chunk;
        in >> chunk;
        onFileData(chunk);
        break;
    }
    case FileResult: {
        qint32 code = 0;
        in >> code;
        qInfo() << "Received result info " << code;
        onResult(code);
        break;
    }
    case Heartbeat:
        qDebug() << "Received heartbeat";
        break;
    default:
        qWarning() << "Unknown file transfer subtype:" << head.subtype;
        break;
    }
}

qint64 FileReceiver::checkedSize(double size)
{
    // 2^63 is exact as a double; anything from there on does not fit a qint64.
    if (!std::isfinite(size) || size < 0 || size >= 9223372036854775808.0)
        return -1;
    return qint64(size);
}

bool FileReceiver::holdableName(const QString& path)
{
    if (path.contains(QChar(0)))
        return false;
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= PATH_MAX)
        return false;
    for (const QByteArray& component : native.split('/'))
        if (component.size() > NAME_MAX)
            return false;
    return true;
}

QString FileReceiver::resolveTarget(const QString& pasteFolder, const QString& target)
{
    if (pasteFolder.isEmpty() || target.isEmpty() || !QDir::isAbsolutePath(target))
        return {};
    const QString base = QFileInfo(pasteFolder).canonicalFilePath();
    if (base.isEmpty() || !QFileInfo(base).isDir())
        return {};
    // ".." is resolved on the text, and only the cleaned path is used from here on, so a
    // symbolic link before a ".." cannot lead the later file operations elsewhere.
    QString existing = QDir::cleanPath(target);
    QStringList rest;
    while (!QFileInfo::exists(existing)) {
        if (QFileInfo(existing).isSymLink())
            return {};  // dangling link: creating through it would land wherever it points
        const int slash = existing.lastIndexOf('/');
        if (slash < 0)
            return {};
        rest.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? QStringLiteral("/") : existing.left(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return {};
    QString resolved = canonical;
    if (!rest.isEmpty())
        resolved = (canonical.endsWith('/') ? canonical : canonical + '/') + rest.join('/');
    const QString prefix = base.endsWith('/') ? base : base + '/';
    if (!resolved.startsWith(prefix) || resolved.size() == prefix.size())
        return {};
    return resolved;
}

void FileReceiver::onFileInfo(const QString& source, const QString& target, qint64 size, bool isDir)
{
    qDebug() << "Processing file info for:" << source << "->" << target;
    const QString pasteFolder = m_link->pasteFolder();
    if (pasteFolder.isEmpty()) {
        qWarning() << "No paste request pending, refusing:" << target;
        refuse();
        return;
    }
    // Refused before anything is made: a name with a NUL would be cut short by the system.
    if (!holdableName(target)) {
        qWarning() << "Refusing a name the file system cannot hold:" << QString(target).replace(QChar(0), QStringLiteral("\\0"));
        refuse();
        return;
    }
    const QString local = resolveTarget(pasteFolder, target);
    if (local.isEmpty() || size < 0) {
        qWarning() << "Target outside the paste folder, refusing:" << target;
        refuse();
        return;
    }
    if (isDir) {
        qDebug() << "Creating directory:" << local;
        Utils::makeDir(local);
        Q_EMIT writed(source, local, 0);
        sendCanReceive(false);
        return;
    }
    const int slash = local.lastIndexOf('/');
    const QString parent = slash < 0 ? local : local.left(slash);
    const bool madeDir = Utils::makeDir(parent);
    const bool space = Utils::spaceEnough(parent, size);
    const QString freeName = Utils::rename(local);
    const bool renamed = !freeName.isEmpty() && freeName.size() <= kMaxNameLength;
    qDebug() << "File preparation - makedir:" << madeDir << "space:" << space
             << "rename:" << renamed;
    if (madeDir && space && renamed && QFileInfo(freeName).isSymLink()) {
        // A dangling link passes for a free name; the file is created new, never through it.
        qWarning() << "Free name is a symbolic link, refusing:" << freeName;
        refuse();
        return;
    }
    if (madeDir && space && renamed) {
        qDebug() << "Ready to receive file, new name:" << freeName;
        sendCanReceive(true);
        closeTarget();
        m_targetName = freeName;
        m_targetOpened = false;
        m_source = source;
        m_size = size;
        m_written = 0;
        return;
    }
    qWarning() << "Receiver does not support file:" << target;
    if (!space) {
        qWarning() << "Insufficient space for file transfer";
        Q_EMIT result(NoSpace, QString(), size, 0);
    } else if (!renamed) {
        qWarning() << "Failed to rename file";
        Q_EMIT result(RenameFailed, target, size, 0);
    }
    refuse();
}

void FileReceiver::refuse()
{
    sendCanReceive(false);
    closeTarget();
    m_targetName.clear();
    m_targetOpened = false;
    m_source = QString();
}

void FileReceiver::closeTarget()
{
    if (m_target.isOpen())
        m_target.close();
}

void FileReceiver::onFileData(const QByteArray& chunk)
{
    if (waitWhilePaused("status is pause,suspend current thread and wait to write data")) {
        qDebug() << "status is cancel,not write file ,return";
        return;
    }
    const QString name = m_targetName;
    if (name.isEmpty()) {
        qWarning() << "File data without an accepted file, dropping" << chunk.size() << "bytes";
        return;
    }
    if (!m_target.isOpen()) {
        if (m_targetOpened) {
            // Reopening would empty or extend what was already written.
            qWarning() << "File data for a closed target, dropping" << chunk.size() << "bytes";
            return;
        }
        m_targetOpened = true;
        // Always a new file: never through a link, never over a file that appeared meanwhile.
        const QByteArray native = QFile::encodeName(name);
        const int fd = ::open(native.constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 || !m_target.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                     QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            qWarning() << "file open failed after file data comed" << name;
            Q_EMIT result(OpenFailed, name, m_size, 0);
            return;
        }
    }
    if (!QFileInfo::exists(name)) {
        closeTarget();
        Q_EMIT result(TargetRemoved, name, 0, 0);
        setStatus(Cancelled);
        return;
    }
    const int slash = name.lastIndexOf('/');
    if (!Utils::spaceEnough(slash < 0 ? name : name.left(slash), chunk.size())) {
        closeTarget();
        Q_EMIT result(NoSpace, QString(), 0, 0);
        return;
    }
    if (m_target.write(chunk) != chunk.size()) {
        qWarning() << "Failed to write file data:" << name << m_target.errorString();
        closeTarget();
        Q_EMIT result(NoSpace, QString(), 0, 0);
        return;
    }
    m_written += chunk.size();
    Q_EMIT writed(m_source, name, int(chunk.size()));
    qDebug() << "writed file: " << name << chunk.size() << " bytes";
}

void FileReceiver::onResult(int code)
{
    if (code >= FileModified && code <= SendFailed)
        Q_EMIT result(code, m_source, m_size, m_written);
    closeTarget();
    // Chunks after the outcome belong to no file.
    m_targetName.clear();
    m_targetOpened = false;
}

void FileReceiver::sendCanReceive(bool canReceive)
{
    qDebug() << "Sending canReceive response:" << canReceive;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    beginMessage(out, FileInfo);
    out << qint8(canReceive ? 1 : 0);
    trySend(bytes, TransferMode::FileChannel);
    qDebug() << "CanReceive response sent";
}
