#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QList>
#include <QMutex>
#include <QThread>
#include <QVariant>

#include <memory>
#include <condition_variable>
#include <mutex>

#include "businessService/transfermode.h"

class FileChannelLink;

// Kinds of file-channel messages (second field of the head).
enum FileMessageSubtype : qint32 {
    FileInfo = 2,
    FileData = 3,
    FileResult = 4,
    Heartbeat = 5,
    PauseContinue = 6,
    CancelTransfer = 7,
};

// The first 12 bytes of every file-channel message.
struct FileMessageHead {
    qint32 type = 0;
    qint32 subtype = 0;
    qint32 peer = 0;

    static constexpr qint32 kFileType = 2;
    static constexpr qint32 kFromSender = 0;
    static constexpr qint32 kFromReceiver = 1;

    // Reads the head from the stream; missing bytes read as 0.
    static FileMessageHead read(QDataStream& in);
    bool valid() const { return type == kFileType && subtype != -1; }
};

constexpr int kFileStreamVersion = QDataStream::Qt_6_0;  // stream version 17
constexpr qint64 kFileChunkSize = 51200;

// Thread base of the sending and the receiving worker: a status with the mutex and wait
// condition that guard it, a job queue with its own lock, and the gated send. Only the worker's
// own thread waits on the condition. Lock order: status mutex, then queue lock.
class FileWorker : public QThread {
public:
    enum Status { Paused = 0, Stopped = 1, Cancelled = 2, Working = 3 };
    enum Result {
        FileModified = 0,
        FileRemoved = 1,
        OpenFailed = 2,
        SendFailed = 3,
        Finished = 4,
        RenameFailed = 5,
        NoSpace = 6,
        TargetRemoved = 7,
    };

    explicit FileWorker(std::shared_ptr<FileChannelLink> link, QObject* parent = nullptr);
    ~FileWorker() override;

    Status status() const;
    virtual void setStatus(Status status);
    virtual void onMessage(QByteArray&& message);
    virtual void packageHead(QDataStream& out, int subtype);
    virtual bool addJob(QVariant&& job);
    virtual bool trySend(const QByteArray& bytes, TransferMode mode);

    // Cancels, then sets Stopped and waits at most waitMs for the thread to end. True when the
    // thread is not running afterwards; only then may the worker be destroyed.
    bool stopThread(int waitMs = 2000);

    int queuedJobs() const;
    // Whether the worker's thread runs (it ends when there is nothing left to do).
    bool threadActive() const;
    // A Heartbeat with this worker's role; defined by the protocol, sent by nothing.
    bool sendHeartbeat();

protected:
    // Takes the first job out of the queue; false when there is none.
    bool takeJob(QVariant* job);
    // The worker's thread: sleeps until a job is queued and takes it. False when the thread is
    // to end: the worker is stopping, or cancelled with nothing queued (a new job starts it
    // again).
    bool waitForJob(QVariant* job);
    // The thread's last call: true when it may end (marked ended under the status lock), false
    // when new work came meanwhile and it goes on waiting for jobs.
    bool finishThread();
    // Jobs a cancel took out of the queue, before they were started; called without locks.
    virtual void jobsDropped(const QList<QVariant>& jobs);
    // Wakes the worker's thread from any thread (a change it waits for happened elsewhere).
    void wake();
    // Prepares a writer over a fresh byte array: stream version 17, head written.
    void beginMessage(QDataStream& out, int subtype);
    // Blocks while the status is Paused; true when the worker is cancelled or stopping then.
    bool waitWhilePaused(const char* logLine);

    // Standard primitives, which ThreadSanitizer follows through a wait.
    mutable std::mutex m_statusMutex;
    std::condition_variable m_statusChanged;
    Status m_status = Stopped;
    bool m_stopRequested = false;
    bool m_threadActive = false;  // guarded by m_statusMutex

    mutable std::mutex m_queueMutex;
    QList<QVariant> m_jobs;
    int m_capacity = 0;

    std::shared_ptr<FileChannelLink> m_link;
    quint64 m_lastMark = 0;  // the link's mark of the last gated send; the worker's thread only
};

QDebug operator<<(QDebug d, FileWorker::Status status);
