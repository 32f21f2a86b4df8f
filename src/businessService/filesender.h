#pragma once

#include <QDateTime>
#include <QJsonObject>

#include "businessService/fileworker.h"

// Sending side's worker: announces each queued file or directory, waits for the peer's answer
// and streams accepted files in chunks, followed by their outcome. run() and the send*
// functions run on the worker's thread; onMessage runs on the GUI thread.
class FileSender : public FileWorker {
    Q_OBJECT
public:
    explicit FileSender(std::shared_ptr<FileChannelLink> link, QObject* parent = nullptr);
    ~FileSender() override;

    void onMessage(QByteArray&& message) override;
    void packageHead(QDataStream& out, int subtype) override;

    bool sendFileInfo(const QJsonObject& job);
    Result sendFileData(const QString& path);
    bool sendResult(int code);

    static constexpr int kAnswerWaitMs = 3000;
    static constexpr quint64 kBufferHighWater = 0x7FFFF;
    static constexpr int kBufferWaitMs = 1000;
    // Short, so that a fast channel is not throttled by the wait itself.
    static constexpr int kBufferPollMs = 1;

Q_SIGNALS:
    void sended(int size);

protected:
    void run() override;

private:
    // Sleeps while the file channel holds more than the high-water mark, at most kBufferWaitMs.
    void waitForBufferDrain();

    bool m_canReceive = false;     // guarded by m_statusMutex
    bool m_answerArrived = false;  // guarded by m_statusMutex
    QDateTime m_modified;          // sender's thread only
};
