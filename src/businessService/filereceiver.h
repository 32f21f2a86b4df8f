#pragma once

#include <QFile>
#include <QMutex>
#include <QString>
#include <QList>

#include <atomic>
#include <chrono>

#include "businessService/fileworker.h"

// Receiving side's worker: queues every message of the peer's sender and handles it on its own
// thread (directories, free target names, answers, chunk writes). onMessage runs on the GUI
// thread; everything else on the worker's thread. Its signals are emitted on that thread.
class FileReceiver : public FileWorker {
    Q_OBJECT
public:
    explicit FileReceiver(std::shared_ptr<FileChannelLink> link, QObject* parent = nullptr);
    ~FileReceiver() override;

    void onMessage(QByteArray&& message) override;
    void packageHead(QDataStream& out, int subtype) override;

    // sourceBits: the source's permission bits, FilePermissions::kNotSaid from a sender that
    // does not send them.
    void onFileInfo(const QString& source, const QString& target, qint64 size, bool isDir,
                    int sourceBits = -1);
    void onFileData(const QByteArray& chunk);
    void onResult(int code);
    void sendCanReceive(bool canReceive);

    // Source and requested target of the last announcement ("srcpath", "dstpath"); safe from any
    // thread.
    QString srcPath() const;
    QString dstPath() const;

    // Where an announced target may go: inside the canonical paste folder, on a path-component
    // boundary, after resolving "..", "." and symbolic links of the deepest existing folder. The
    // resolved path is returned; empty when the target is refused. The target must not be an
    // existing symbolic link (dangling or not).
    static QString resolveTarget(const QString& pasteFolder, const QString& target);
    // A peer-sent size as a byte count; -1 when it is not finite or not in [0, 2^63).
    static qint64 checkedSize(double size);
    // Whether the file system can hold the path as named: no NUL, no component longer than the
    // system allows, not longer as a whole than a path may be.
    static bool holdableName(const QString& path);
    // Whether a name shows as what it is: no control character (C0, DEL, C1) and no
    // bidirectional embedding, override or isolate, which would let it pass for another.
    static bool plainName(const QString& name);
    // The name as it may be shown or logged: each character plainName refuses (and a NUL) as
    // U+FFFD.
    static QString shownName(const QString& name);
    // Removes the partial files an earlier paste into folder left there, at any depth (its
    // program was killed mid-paste): only those PartialFiles takes for leftovers. Any thread.
    static void removeLeftoverPartials(const QString& folder);

    static constexpr int kMaxNameLength = 250;
    // A free name for path: path itself, else the first free of name_1 ... name_10; a name
    // longer than kMaxNameLength is first shortened (its suffix kept). Empty when none is free.
    static QString freeName(const QString& path);
    // The time from accepting a file to its first chunk, the last one seen (ms, at most 10 s).
    int roundTripMs() const { return m_roundTripMs.load(); }

    // Handles one queued message: what the worker's thread does with each job. Tests and the
    // fuzz target call it directly, with no thread running.
    void handle(const QByteArray& message);

Q_SIGNALS:
    void writed(QString src, QString dst, int size);
    // An announced item that was not received whole (its requested target), and one that was.
    // reason: why, as the user reads it.
    void notArrived(QString target, QString reason);
    void arrived(QString target);
    // Every item the running paste announced has been handled: nothing more will be written.
    void announcedItemsHandled();
    void result(int code, QString filepath, qlonglong filesize, qlonglong writed);

protected:
    void run() override;

private:
    void refuse();
    void closeTarget();
    // The accepted file ends without arriving whole: its temporary file goes, the user is told.
    void discardCurrent(const char* why, const QString& reason);
    void finishCurrent();
    // A target under a top-level folder that was given a free name, moved under that name.
    QString underPlacedItem(const QString& target);
    // Where a resolved target goes if it lies under the items this paste announced, else empty.
    // A top-level item is recorded; a top-level folder whose name is taken gets a free name, so
    // nothing is written into a folder that was there before.
    QString placeInAnnouncedItems(const QString& base, const QString& target, const QString& local, bool isDir);
    // Tells the sender this chunk or outcome was taken, so it can pace itself.
    void answerTaken();
    // Says announcedItemsHandled once per paste, when it holds.
    void checkAllHandled();
    void refuseUnannounced(const QString& target, const char* why, const QString& reason);
    // The optional last field of a file information: the source's permission bits.
    static int readSourceBits(QDataStream& in);
    // A folder made here takes its source's bits; one that was there keeps its own.
    static void makeFolder(const QString& path, int sourceBits);

    // Receiver's thread only.
    QFile m_target;               // opened from a descriptor, so it keeps no name of its own
    QString m_targetName;         // empty when no file is accepted
    QString m_tempName;           // where it is written until it arrived whole
    QString m_requested;          // the target the sender asked for
    quint64 m_pasteSeen = 0;      // the paste the announced items below belong to
    quint64 m_handledSaid = 0;    // the paste whose items were all said to be handled
    struct TopLevel {
        QString announced;  // the target as announced, cleaned
        QString placed;     // where it went
        bool isDir;
    };
    QList<TopLevel> m_topLevel;
    std::chrono::steady_clock::time_point m_acceptedAt{};
    bool m_awaitFirstChunk = false;
    bool m_targetOpened = false;  // the target was opened once; it is never reopened
    QString m_source;
    qint64 m_size = 0;
    int m_sourceBits = -1;
    qint64 m_written = 0;

    std::atomic<int> m_roundTripMs{0};

    mutable QMutex m_pathsMutex;
    QString m_srcPath;
    QString m_dstPath;
};
