#include "businessService/fileworker.h"

#include <QDebug>
#include <QIODevice>

#include "businessService/filechannellink.h"

FileMessageHead FileMessageHead::read(QDataStream& in)
{
    FileMessageHead head;
    in >> head.type >> head.subtype >> head.peer;
    return head;
}

FileWorker::FileWorker(std::shared_ptr<FileChannelLink> link, QObject* parent)
    : QThread(parent), m_link(std::move(link))
{
}

FileWorker::~FileWorker()
{
    // Subclasses stop the thread in their own destructors, before their members go.
    Q_ASSERT(!isRunning());
}

FileWorker::Status FileWorker::status() const
{
    QMutexLocker lock(&m_statusMutex);
    return m_status;
}

void FileWorker::setStatus(Status status)
{
    qDebug() << "Setting worker status to:" << status;
    QMutexLocker lock(&m_statusMutex);
    m_status = status;
    switch (status) {
    case Cancelled: {
        qDebug() << "Cancelling worker, clearing queue";
        std::lock_guard<std::mutex> queueLock(m_queueMutex);
        m_jobs.clear();
        m_statusChanged.wakeOne();
        break;
    }
    case Working:
        if (!isRunning()) {
            qDebug() << "Starting worker thread";
            start(QThread::InheritPriority);
        }
        qDebug() << "Notifying worker thread";
        m_statusChanged.wakeOne();
        break;
    case Paused:
    case Stopped:
        break;
    }
    qDebug() << "Worker status set successfully";
}

void FileWorker::onMessage(QByteArray&&)
{
}

void FileWorker::packageHead(QDataStream&, int)
{
}

bool FileWorker::addJob(QVariant&& job)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_capacity > 0 && m_jobs.size() >= m_capacity)
        return false;
    m_jobs.append(std::move(job));
    return true;
}

bool FileWorker::trySend(const QByteArray& bytes, TransferMode mode)
{
    qDebug() << "Attempting to send data, size:" << bytes.size() << "mode:" << int(mode);
    if (waitWhilePaused("Worker paused, suspending thread")) {
        qWarning() << "Worker cancelled, aborting transmission";
        return false;
    }
    qDebug() << "Sending data to peer";
    m_link->send(bytes, mode);
    qDebug() << "Data sent successfully";
    return true;
}

bool FileWorker::waitWhilePaused(const char* logLine)
{
    QMutexLocker lock(&m_statusMutex);
    while (m_status == Paused && !m_stopRequested) {
        qDebug() << logLine;
        m_statusChanged.wait(&m_statusMutex);
    }
    return m_status == Cancelled || m_stopRequested;
}

bool FileWorker::stopThread(int waitMs)
{
    {
        QMutexLocker lock(&m_statusMutex);
        m_stopRequested = true;
    }
    setStatus(Cancelled);
    setStatus(Stopped);
    {
        QMutexLocker lock(&m_statusMutex);
        m_statusChanged.wakeAll();
    }
    if (!isRunning())
        return true;
    return wait(QDeadlineTimer(waitMs));
}

bool FileWorker::sendHeartbeat()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    beginMessage(out, Heartbeat);
    return trySend(bytes, TransferMode::FileChannel);
}

int FileWorker::queuedJobs() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_jobs.size();
}

bool FileWorker::takeJob(QVariant* job)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_jobs.isEmpty())
        return false;
    *job = m_jobs.takeFirst();
    return true;
}

void FileWorker::beginMessage(QDataStream& out, int subtype)
{
    out.setVersion(kFileStreamVersion);
    packageHead(out, subtype);
}

QDebug operator<<(QDebug d, FileWorker::Status status)
{
    return d << int(status);
}
