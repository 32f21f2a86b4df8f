#include "businessService/filesender.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include "businessService/filechannellink.h"

namespace {
QDateTime modificationTime(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}
}  // namespace

FileSender::FileSender(std::shared_ptr<FileChannelLink> link, QObject* parent)
    : FileWorker(std::move(link), parent)
{
    qDebug() << "FileSender constructor";
}

FileSender::~FileSender()
{
    qDebug() << "FileSender destructor";
    if (!stopThread())
        qCritical() << "File sender thread did not stop; its owner must not destroy it";
}

void FileSender::packageHead(QDataStream& out, int subtype)
{
    out << qint32(FileMessageHead::kFileType) << qint32(subtype)
        << qint32(FileMessageHead::kFromSender);
}

void FileSender::run()
{
    qDebug() << "File sender thread started";
    while (status() != Stopped) {
        QVariant taken;
        QJsonObject job;
        if (takeJob(&taken))
            job = taken.toJsonObject();
        if (job.isEmpty()) {
            msleep(10);
            continue;
        }
        const QString path = job.value("copyfilepath").toString();
        {
            QMutexLocker lock(&m_statusMutex);
            m_canReceive = false;
            m_answerArrived = false;
        }
        if (!sendFileInfo(job)) {
            qWarning() << "Failed to send file info:" << path;
            continue;
        }
        qDebug() << "File information sent successfully, waiting for peer response";
        bool accepted;
        bool cancelled;
        {
            QMutexLocker lock(&m_statusMutex);
            QDeadlineTimer deadline(kAnswerWaitMs);
            // Other wake-ups (a continue, a pause) go back to waiting for the rest of the time.
            while (!m_answerArrived && m_status != Cancelled && !m_stopRequested) {
                if (!m_statusChanged.wait(&m_statusMutex, deadline))
                    break;
            }
            cancelled = m_status == Cancelled || m_stopRequested;
            if (!m_answerArrived && !cancelled) {
                qWarning() << "Timeout waiting for peer response";
                continue;
            }
            accepted = m_answerArrived && m_canReceive && !cancelled;
        }
        if (!accepted) {
            qDebug() << "Peer rejected file:" << path;
            continue;
        }
        qDebug() << "Peer accepted file, starting transfer:" << path;
        m_modified = modificationTime(path);
        const Result result = sendFileData(path);
        sendResult(result);
        if (result != Finished)
            qWarning() << "File transfer failed with result:" << int(result);
    }
    qDebug() << "File sender thread exiting";
}

bool FileSender::sendFileInfo(const QJsonObject& job)
{
    qDebug() << "Sending file info";
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    beginMessage(out, FileInfo);
    const QString source = job.value("copyfilepath").toString();
    const QString target = job.value("pastefilepath").toString();
    const double size = job.value("copyfilesize").toDouble(0);
    const bool isDir = job.value("isdir").toBool(false);
    qDebug() << "File info - source:" << source << "destination:" << target << "size:" << size
             << "isDir:" << isDir;
    out << source << target << size << qint8(isDir ? 1 : 0);
    const bool sent = trySend(bytes, TransferMode::FileChannel);
    qDebug() << "File info send result:" << sent;
    return sent;
}

void FileSender::waitForBufferDrain()
{
    if (m_link->bufferedAmount() <= kBufferHighWater)
        return;
    QDeadlineTimer deadline(kBufferWaitMs);
    while (!deadline.hasExpired()) {
        msleep(kBufferPollMs);
        if (m_link->bufferedAmount() < kBufferHighWater)
            return;
        QMutexLocker lock(&m_statusMutex);
        if (m_status == Cancelled || m_stopRequested)
            return;
    }
}

FileWorker::Result FileSender::sendFileData(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << path << ": file opened failed";
        return QFileInfo::exists(path) ? OpenFailed : FileRemoved;
    }
    const qint64 size = file.size();
    while (QFileInfo::exists(path)) {
        waitForBufferDrain();
        QByteArray chunk = file.read(kFileChunkSize);
        if (modificationTime(path) != m_modified || (chunk.isEmpty() && size != 0)) {
            qWarning() << path << " may be modified";
            return FileModified;
        }
        if (chunk.isEmpty())
            chunk = QByteArray();  // the empty file's chunk travels as a null array
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        beginMessage(out, FileData);
        out << chunk;
        if (!trySend(bytes, TransferMode::FileChannel)) {
            qWarning() << path << " sent error";
            return SendFailed;
        }
        Q_EMIT sended(int(chunk.size()));
        qDebug() << path << " sent " << chunk.size() << "bytes";
        if (file.atEnd()) {
            qDebug() << path << " sent finished";
            return Finished;
        }
    }
    qWarning() << path << " has been removed";
    return FileRemoved;
}

bool FileSender::sendResult(int code)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    beginMessage(out, FileResult);
    out << qint32(code);
    return trySend(bytes, TransferMode::FileChannel);
}

void FileSender::onMessage(QByteArray&& message)
{
    qDebug() << "Received message from peer, size:" << message.size();
    QDataStream in(message);
    const FileMessageHead head = FileMessageHead::read(in);
    if (!head.valid() || head.peer != FileMessageHead::kFromReceiver) {
        qWarning() << "Invalid message format";
        return;
    }
    switch (head.subtype) {
    case FileInfo: {
        qint8 canReceive = 0;
        in >> canReceive;
        qDebug() << "Received file info response, canReceive:" << (canReceive != 0);
        QMutexLocker lock(&m_statusMutex);
        m_canReceive = canReceive != 0;
        m_answerArrived = true;
        m_statusChanged.wakeOne();
        break;
    }
    case Heartbeat:
        qDebug() << "Received heartbeat";
        break;
    case PauseContinue: {
        qDebug() << "Received pause/continue request";
        const Status now = status();
        if (now == Paused) {
            qInfo() << "Resuming file transfer";
            setStatus(Working);
        } else if (now == Working) {
            qInfo() << "Pausing file transfer";
            setStatus(Paused);
        }
        break;
    }
    case CancelTransfer:
        qInfo() << "Received cancel request";
        setStatus(Cancelled);
        break;
    default:
        qWarning() << "Unknown message subtype:" << head.subtype;
        break;
    }
}
