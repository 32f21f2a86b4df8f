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
    std::unique_lock<std::mutex> lock(m_statusMutex);
    return m_status;
}

void FileWorker::setStatus(Status status)
{
    qDebug() << "Setting worker status to:" << status;
    QList<QVariant> dropped;
    {
        std::unique_lock<std::mutex> lock(m_statusMutex);
        m_status = status;
        switch (status) {
        case Cancelled: {
            qDebug() << "Cancelling worker, clearing queue";
            std::lock_guard<std::mutex> queueLock(m_queueMutex);
            dropped.swap(m_jobs);
            m_statusChanged.notify_all();
            break;
        }
        case Working:
            if (!m_threadActive && !m_stopRequested) {
                // A thread that has just decided to end is let finish before the next one.
                if (isRunning())
                    wait();
                qDebug() << "Starting worker thread";
                m_threadActive = true;
                start(QThread::InheritPriority);
            }
            qDebug() << "Notifying worker thread";
            m_statusChanged.notify_all();
            break;
        case Paused:
        case Stopped:
            m_statusChanged.notify_all();
            break;
        }
    }
    if (!dropped.isEmpty())
        jobsDropped(dropped);
    qDebug() << "Worker status set successfully";
}

void FileWorker::jobsDropped(const QList<QVariant>&)
{
}

void FileWorker::wake()
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    m_statusChanged.notify_all();
}

bool FileWorker::threadActive() const
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    return m_threadActive;
}

bool FileWorker::waitForJob(QVariant* job)
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    for (;;) {
        if (m_stopRequested || m_status == Stopped)
            break;
        if (takeJob(job))
            return true;
        if (m_status == Cancelled)
            break;
        m_statusChanged.wait(lock);
    }
    return false;
}

bool FileWorker::finishThread()
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    // Work that came while the thread wound up keeps it running.
    if (!m_stopRequested && m_status != Stopped && m_status != Cancelled)
        return false;
    if (!m_stopRequested && m_status == Cancelled && queuedJobs() > 0)
        return false;
    // The thread's last touch of the worker, under the lock its next owner takes.
    m_threadActive = false;
    return true;
}

void FileWorker::onMessage(QByteArray&&)
{
}

void FileWorker::packageHead(QDataStream&, int)
{
}

bool FileWorker::addJob(QVariant&& job)
{
    std::unique_lock<std::mutex> status(m_statusMutex);
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_capacity > 0 && m_jobs.size() >= m_capacity)
        return false;
    m_jobs.append(std::move(job));
    m_statusChanged.notify_all();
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
    m_lastMark = m_link->send(bytes, mode);
    qDebug() << "Data sent successfully";
    return true;
}

bool FileWorker::waitWhilePaused(const char* logLine)
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    while (m_status == Paused && !m_stopRequested) {
        qDebug() << logLine;
        m_statusChanged.wait(lock);
    }
    return m_status == Cancelled || m_stopRequested;
}

bool FileWorker::stopThread(int waitMs)
{
    {
        std::unique_lock<std::mutex> lock(m_statusMutex);
        m_stopRequested = true;
    }
    setStatus(Cancelled);
    setStatus(Stopped);
    {
        std::unique_lock<std::mutex> lock(m_statusMutex);
        m_statusChanged.notify_all();
    }
    if (isRunning() && !wait(QDeadlineTimer(waitMs)))
        return false;
    // The thread ended: what it did is seen from here on through the lock it left last.
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return true;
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
