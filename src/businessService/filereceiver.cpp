#include "businessService/filereceiver.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "businessService/filechannellink.h"
#include "businessService/filepermissions.h"
#include "businessService/partialfiles.h"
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
    QVariant job;
    do {
        while (waitForJob(&job)) {
            const QByteArray message = job.toByteArray();
            if (!message.isEmpty())
                handle(message);
        }
        // Cancelled, or the worker is going: a file not received whole leaves nothing behind.
        if (!m_targetName.isEmpty())
            discardCurrent("the transfer ended", tr("cut off when the transfer ended"));
        qDebug() << "File receiver thread exiting";
    } while (!finishThread());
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
        const int sourceBits = readSourceBits(in);
        qDebug() << "File info - source:" << source << "destination:" << target
                 << "size:" << size << "isDir:" << (isDir != 0) << "mode:" << Qt::oct << sourceBits;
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
        onFileInfo(source, target, checked, isDir != 0, sourceBits);
        break;
    }
    case FileData: {
        qDebug() << "Processing file data";
        QByteArray chunk;
        in >> chunk;
        onFileData(chunk);
        answerTaken();
        break;
    }
    case FileResult: {
        qint32 code = 0;
        in >> code;
        qInfo() << "Received result info " << code;
        onResult(code);
        answerTaken();
        break;
    }
    case Heartbeat:
        qDebug() << "Received heartbeat";
        break;
    default:
        qWarning() << "Unknown file transfer subtype:" << head.subtype;
        break;
    }
    checkAllHandled();
}

void FileReceiver::checkAllHandled()
{
    if (!m_targetName.isEmpty() || m_link->pasteFolder().isEmpty() || !m_link->allItemsTaken())
        return;
    const quint64 paste = m_link->pasteNumber();
    if (paste == m_handledSaid)
        return;
    m_handledSaid = paste;
    qDebug() << "Every item the paste announced was handled";
    Q_EMIT announcedItemsHandled();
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

namespace {
bool unshownChar(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}
}  // namespace

bool FileReceiver::plainName(const QString& name)
{
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) { return unshownChar(c.unicode()); });
}

QString FileReceiver::shownName(const QString& name)
{
    QString shown = name;
    for (QChar& c : shown)
        if (unshownChar(c.unicode()))
            c = QChar(QChar::ReplacementCharacter);
    return shown;
}

void FileReceiver::removeLeftoverPartials(const QString& folder)
{
    PartialFiles::removeLeftovers(folder);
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

QString FileReceiver::freeName(const QString& path)
{
    QString wanted = path;
    if (wanted.size() > kMaxNameLength) {
        // Room for "_10" before the suffix; the folders before the name stay as they are.
        const int slash = wanted.lastIndexOf('/');
        const QString folder = wanted.left(slash + 1);
        const QString name = wanted.mid(slash + 1);
        const QString suffix = QFileInfo(name).suffix();
        const QString tail = suffix.isEmpty() || suffix.size() > 16 ? QString() : "." + suffix;
        const int room = kMaxNameLength - 3 - int(folder.size()) - int(tail.size());
        if (room < 1)
            return {};
        QString stem = name.left(name.size() - tail.size()).left(room);
        if (stem.size() > 0 && stem.back().isHighSurrogate())
            stem.chop(1);
        wanted = folder + stem + tail;
    }
    const QString free = Utils::rename(wanted);
    return free.size() <= kMaxNameLength ? free : QString();
}

QString FileReceiver::underPlacedItem(const QString& target)
{
    const quint64 paste = m_link->pasteNumber();
    if (paste != m_pasteSeen) {
        m_pasteSeen = paste;
        m_topLevel.clear();
    }
    const QString cleaned = QDir::cleanPath(target);
    for (auto item = m_topLevel.crbegin(); item != m_topLevel.crend(); ++item)
        if (item->isDir && cleaned.startsWith(item->announced + '/'))
            return item->placed + cleaned.mid(item->announced.size());
    return cleaned;
}

QString FileReceiver::placeInAnnouncedItems(const QString& base, const QString& target, const QString& local,
                                            bool isDir)
{
    const QString prefix = base.endsWith('/') ? base : base + '/';
    if (!local.mid(prefix.size()).contains('/')) {
        if (!m_link->takeName(local.mid(prefix.size())))
            return {};
        QString placed = local;
        if (isDir && (QFileInfo::exists(local) || QFileInfo(local).isSymLink())) {
            placed = freeName(local);
            if (placed.isEmpty()) {
                qWarning() << "No free name for the folder:" << local;
                return {};
            }
        }
        m_topLevel.append({QDir::cleanPath(target), placed, isDir});
        return placed;
    }
    for (const TopLevel& item : std::as_const(m_topLevel))
        if (item.isDir && local.startsWith(item.placed + '/'))
            return local;
    return {};
}

int FileReceiver::readSourceBits(QDataStream& in)
{
    // A sender that does not know the field ends the message before it.
    if (in.atEnd())
        return FilePermissions::kNotSaid;
    qint32 bits = FilePermissions::kNotSaid;
    in >> bits;
    if (in.status() != QDataStream::Ok || !FilePermissions::isValid(bits)) {
        qWarning() << "File info with unreadable permission bits, taken as not said";
        return FilePermissions::kNotSaid;
    }
    return bits;
}

void FileReceiver::makeFolder(const QString& path, int sourceBits)
{
    const bool existed = QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    Utils::makeDir(path);
    if (existed || sourceBits == FilePermissions::kNotSaid)
        return;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !FilePermissions::applyTo(fd, sourceBits, true))
        qWarning() << "Could not give the folder its permissions:" << path << ::strerror(errno);
    if (fd >= 0)
        ::close(fd);
}

void FileReceiver::onFileInfo(const QString& source, const QString& target, qint64 size, bool isDir, int sourceBits)
{
    qDebug() << "Processing file info for:" << source << "->" << target;
    // The previous file's outcome never came: it did not arrive.
    if (!m_targetName.isEmpty())
        discardCurrent("the next item was announced before it was whole", tr("arrived incomplete"));
    const QString pasteFolder = m_link->pasteFolder();
    if (pasteFolder.isEmpty()) {
        qWarning() << "No paste request pending, refusing:" << target;
        refuse();
        return;
    }
    // Every announcement takes one of the announced items, also one that is refused below.
    if (!m_link->takeItem()) {
        refuseUnannounced(target, "More items than the paste announced, refusing:",
                          tr("refused: not among the copied files"));
        return;
    }
    // Refused before anything is made: a name with a NUL would be cut short by the system.
    if (!holdableName(target)) {
        qWarning() << "Refusing a name the file system cannot hold:" << QString(target).replace(QChar(0), QStringLiteral("\\0"));
        Q_EMIT notArrived(shownName(target), tr("refused: a name no file can have"));
        refuse();
        return;
    }
    // The paste folder is the user's own; what the partner names below it must show as it is.
    const QString folderPrefix = pasteFolder.endsWith('/') ? pasteFolder : pasteFolder + '/';
    if (!plainName(target.startsWith(folderPrefix) ? target.mid(folderPrefix.size()) : target)) {
        qWarning() << "Refusing a name with control or bidirectional characters:" << shownName(target);
        Q_EMIT notArrived(shownName(target), tr("refused: its name has control or direction characters"));
        refuse();
        return;
    }
    const QString resolved = resolveTarget(pasteFolder, underPlacedItem(target));
    if (resolved.isEmpty() || size < 0) {
        refuseUnannounced(target, "Target outside the paste folder, refusing:",
                          tr("refused: not among the copied files"));
        return;
    }
    const QString local = placeInAnnouncedItems(QFileInfo(pasteFolder).canonicalFilePath(), target, resolved, isDir);
    if (local.isEmpty()) {
        refuseUnannounced(target, "Target outside the items announced for this paste, refusing:",
                          tr("refused: not among the copied files"));
        return;
    }
    if (!isDir && !m_link->takeBytes(size)) {
        refuseUnannounced(target, "File larger than what is left of the paste's announced total, refusing:",
                          tr("refused: larger than announced"));
        return;
    }
    if (isDir) {
        qDebug() << "Creating directory:" << local;
        makeFolder(local, sourceBits);
        Q_EMIT writed(source, local, 0);
        sendCanReceive(false);
        return;
    }
    const int slash = local.lastIndexOf('/');
    const QString parent = slash < 0 ? local : local.left(slash);
    const bool madeDir = Utils::makeDir(parent);
    const bool space = Utils::spaceEnough(parent, size);
    const QString free = freeName(local);
    const bool renamed = !free.isEmpty();
    qDebug() << "File preparation - makedir:" << madeDir << "space:" << space
             << "rename:" << renamed;
    if (madeDir && space && renamed && QFileInfo(free).isSymLink()) {
        // A dangling link passes for a free name; the file is created new, never through it.
        qWarning() << "Free name is a symbolic link, refusing:" << free;
        Q_EMIT notArrived(target, tr("refused: a link stands where it would go"));
        refuse();
        return;
    }
    if (madeDir && space && renamed) {
        qDebug() << "Ready to receive file, new name:" << free;
        closeTarget();
        m_targetName = free;
        m_tempName.clear();
        m_requested = target;
        m_targetOpened = false;
        m_source = source;
        m_size = size;
        m_sourceBits = sourceBits;
        m_written = 0;
        m_acceptedAt = std::chrono::steady_clock::now();
        m_awaitFirstChunk = true;
        sendCanReceive(true);
        return;
    }
    qWarning() << "Receiver does not support file:" << target;
    QString reason = tr("its folder could not be made");
    if (!space) {
        qWarning() << "Insufficient space for file transfer";
        Q_EMIT result(NoSpace, QString(), size, 0);
        reason = tr("not enough disk space");
    } else if (!renamed) {
        qWarning() << "Failed to rename file";
        Q_EMIT result(RenameFailed, target, size, 0);
        reason = tr("no free name for it in the folder");
    }
    Q_EMIT notArrived(target, reason);
    refuse();
}

void FileReceiver::refuseUnannounced(const QString& target, const char* why, const QString& reason)
{
    qWarning() << why << target;
    Q_EMIT notArrived(target, reason);
    refuse();
}

void FileReceiver::refuse()
{
    sendCanReceive(false);
    closeTarget();
    m_targetName.clear();
    m_tempName.clear();
    m_targetOpened = false;
    m_source = QString();
}

void FileReceiver::closeTarget()
{
    if (m_target.isOpen())
        m_target.close();
}

void FileReceiver::discardCurrent(const char* why, const QString& reason)
{
    qWarning() << "File not received whole, removing what arrived of it:" << m_targetName << "-" << why;
    closeTarget();
    if (!m_tempName.isEmpty() && ::unlink(QFile::encodeName(m_tempName).constData()) != 0 && errno != ENOENT)
        qWarning() << "Could not remove the partial file" << m_tempName << ::strerror(errno);
    Q_EMIT notArrived(m_requested, reason);
    m_targetName.clear();
    m_tempName.clear();
    m_targetOpened = false;
}

void FileReceiver::finishCurrent()
{
    if (m_written != m_size) {
        discardCurrent("its outcome came before all its bytes", tr("arrived incomplete"));
        return;
    }
    if (!m_targetOpened) {
        // No chunk came (an empty file's one chunk may be lost to nothing): make it now.
        onFileData(QByteArray());
        if (m_targetName.isEmpty())
            return;
    }
    // Written whole as this user's private file; it shows under its name with its source's bits.
    if (!FilePermissions::applyTo(m_target.handle(), m_sourceBits, false))
        qWarning() << "Could not give the received file its permissions:" << m_targetName << ::strerror(errno);
    closeTarget();
    const QByteArray from = QFile::encodeName(m_tempName);
    QString name = m_targetName;
    // The final name is taken only if still free: never over a file that appeared meanwhile.
    for (int tries = 0; tries < 3 && !name.isEmpty(); ++tries) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(name).constData(),
                        RENAME_NOREPLACE) == 0) {
            qDebug() << "File received whole:" << name;
            m_targetName.clear();
            m_tempName.clear();
            m_targetOpened = false;
            Q_EMIT arrived(m_requested);
            return;
        }
        if (errno != EEXIST)
            break;
        name = freeName(m_targetName);
    }
    qWarning() << "Could not give the received file its name:" << m_targetName << ::strerror(errno);
    discardCurrent("no free name at the end", tr("no free name for it in the folder"));
}

void FileReceiver::answerTaken()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    beginMessage(out, Heartbeat);
    trySend(bytes, TransferMode::FileChannel);
}

void FileReceiver::onFileData(const QByteArray& chunk)
{
    if (waitWhilePaused("status is pause,suspend current thread and wait to write data")) {
        qDebug() << "status is cancel,not write file ,return";
        if (!m_targetName.isEmpty())
            discardCurrent("the transfer was cancelled", tr("cut off when the transfer ended"));
        return;
    }
    const QString name = m_targetName;
    if (name.isEmpty()) {
        qWarning() << "File data without an accepted file, dropping" << chunk.size() << "bytes";
        return;
    }
    if (m_awaitFirstChunk) {
        m_awaitFirstChunk = false;
        const auto waited = std::chrono::steady_clock::now() - m_acceptedAt;
        m_roundTripMs = int(std::min<qint64>(10000, std::chrono::duration_cast<std::chrono::milliseconds>(waited).count()));
    }
    if (m_written + chunk.size() > m_size) {
        qWarning() << "Refusing file data past the announced size of" << m_size << "bytes:" << name;
        discardCurrent("more bytes came than announced", tr("refused: larger than announced"));
        return;
    }
    if (!m_target.isOpen()) {
        if (m_targetOpened) {
            // Reopening would empty or extend what was already written.
            qWarning() << "File data for a closed target, dropping" << chunk.size() << "bytes";
            return;
        }
        m_targetOpened = true;
        // Beside the target, always a new file: never through a link, never over another file.
        const int slash = name.lastIndexOf('/');
        QString temp;
        const int fd = PartialFiles::create(name.left(slash + 1), &temp);
        if (fd >= 0)
            m_tempName = temp;
        if (fd < 0 || !m_target.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                     QFileDevice::AutoCloseHandle)) {
            if (fd >= 0)
                ::close(fd);
            qWarning() << "file open failed after file data comed" << name;
            Q_EMIT result(OpenFailed, name, m_size, 0);
            discardCurrent("it could not be written", tr("it could not be written"));
            return;
        }
    }
    if (!QFileInfo::exists(m_tempName)) {
        closeTarget();
        Q_EMIT result(TargetRemoved, name, 0, 0);
        discardCurrent("it was removed while it arrived", tr("removed while it arrived"));
        setStatus(Cancelled);
        return;
    }
    const int slash = name.lastIndexOf('/');
    if (!Utils::spaceEnough(slash < 0 ? name : name.left(slash), chunk.size())) {
        Q_EMIT result(NoSpace, QString(), 0, 0);
        discardCurrent("the disk is full", tr("not enough disk space"));
        return;
    }
    if (m_target.write(chunk) != chunk.size()) {
        qWarning() << "Failed to write file data:" << name << m_target.errorString();
        Q_EMIT result(NoSpace, QString(), 0, 0);
        discardCurrent("it could not be written", tr("it could not be written"));
        return;
    }
    m_written += chunk.size();
    Q_EMIT writed(m_source, name, int(chunk.size()));
    qDebug() << "writed file: " << name << chunk.size() << " bytes";
}

void FileReceiver::onResult(int code)
{
    if (m_targetName.isEmpty())
        return;  // refused or already failed: reported then
    if (code >= FileModified && code <= SendFailed) {
        Q_EMIT result(code, m_source, m_size, m_written);
        discardCurrent("the sender could not send it whole", tr("the partner could not send it whole"));
    } else if (code == Finished) {
        finishCurrent();
    } else {
        discardCurrent("its outcome is unknown", tr("arrived incomplete"));
    }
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
