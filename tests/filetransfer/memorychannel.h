#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QWaitCondition>
#include <QElapsedTimer>
#include <QPair>
#include <QTimer>

#include <atomic>
#include <random>
#include <functional>

#include "businessService/mainwindowobserver.h"

#include "businessService/filetransfer.h"

// One end of an in-memory pair of data channels, standing in for the session engine: sends are
// accepted from any thread and delivered, in order, to the other end's coordinator on the GUI
// thread; the file channel's buffered amount counts the bytes not yet delivered.
class MemoryChannelEnd : public QObject, public MainWindowObserver {
    Q_OBJECT
public:
    explicit MemoryChannelEnd(QObject* parent = nullptr) : QObject(parent)
    {
        m_clock.start();
        m_deliveryTimer.setSingleShot(true);
        m_deliveryTimer.setTimerType(Qt::PreciseTimer);
        connect(&m_deliveryTimer, &QTimer::timeout, this, [this] { deliverDue(); });
    }

    void connectTo(MemoryChannelEnd* other, FileTransfer* otherCoordinator)
    {
        m_other = other;
        m_otherCoordinator = otherCoordinator;
    }
    // JSON data-channel messages arriving at this end (the clipboard's part in the real program).
    std::function<void(const QByteArray&)> onDataChannelMessage;

    // Copies of every file-channel message sent from this end, in send order.
    QList<QByteArray> sentFileMessages() const
    {
        QMutexLocker lock(&m_mutex);
        return m_sent;
    }
    void clearSent()
    {
        QMutexLocker lock(&m_mutex);
        m_sent.clear();
    }
    // When set, file-channel messages are recorded but not delivered.
    std::atomic<bool> holdDelivery{false};
    // While set, sends from worker threads wait inside the channel, as they would for a
    // message pump that no longer runs.
    void setBlockWorkerSends(bool block);
    int blockedSends() const;
    // Sends that came from another thread than this end's (the workers must never do that).
    std::atomic<int> offThreadSends{0};
    // A slow, far link for the file channel: bytes per second (0: unlimited) and a one-way
    // delay in ms. Messages keep their order; the buffered amount counts them until they land.
    void setLink(double bytesPerSecond, int oneWayDelayMs);
    // While set, at most one message lands every gapMs: a transport recovering from losses.
    void setTrickle(int gapMs);
    // The link at a new rate, for what waits to land as well: a transport back after a stop
    // sends again what was held or lost at the rate it has come back to.
    void resendAt(double bytesPerSecond);
    // Every nth file-channel message lands extraMs late, and the ones after it wait behind it (0:
    // none): packets of it were lost and resent on an ordered channel.
    void setResendEvery(int nth, int extraMs);
    // Each file-channel message lands up to 2 * ms late at random, the ones after it behind it: an
    // ordered channel over a path whose packets overtake each other. The transport then reports
    // round trips spread by that much, and that the path reorders packets.
    void setJitter(int ms);
    // What the transport reports of the path: a round trip of twice the link's delay and no queue,
    // or with the wait the link's own backlog makes.
    std::atomic<bool> reportsNoQueue{false};
    std::atomic<bool> reportsBacklog{false};
    std::atomic<int> reportedExtraMs{0};  // added to the backlog's: jitter, another flow's queue
    TransportRoundTrips transportRoundTrips() override
    {
        if (m_jitterMs > 0)
            return {2 * m_delayMs, 2 * m_delayMs + m_jitterMs + backlogMs(), 0, 2 * m_delayMs + m_jitterMs};
        if (reportsBacklog.load())
            return {2 * m_delayMs, 2 * m_delayMs + backlogMs() + reportedExtraMs.load(), 0};
        if (!reportsNoQueue.load())
            return {};
        return {2 * m_delayMs, 2 * m_delayMs, 0};
    }
    // How long a file-channel message sent now waits for the link (this end's thread).
    int backlogMs() const { return int(std::max(0.0, m_nextFreeMs - double(m_clock.elapsed()))); }
    // What each file-channel message sent waited for the link, in ms (this end's thread).
    QList<int> backlogs() const { return m_backlogs; }
    // When cleared, sent messages are not kept (long benchmark runs).
    std::atomic<bool> recordSent{true};

    void sendDataToPeer(const QByteArray& data, TransferMode mode) override;
    uint64_t fileChannelBufferedAmount() override { return m_buffered.load() + extraBuffered.load(); }
    bool dataChannelOpen() override { return true; }
    // Added to the reported buffered amount: a channel that does not drain.
    std::atomic<quint64> extraBuffered{0};

    void sendTextToPeer(const QString&, const QByteArray&) override {}
    void disconnectFromServer() override {}
    void connectToPeer() override {}
    void disconnectFromCurrentPeer() override {}
    void handerCallbackMessage(int, void*) override {}
    void releasePeerConnection() override {}
    void switchConnectManager(ConnectMode) override {}
    void setLocalServerStopped(bool) override {}
    void stopHeartbeat() override {}
    void restoreServerMode() override {}
    void enableAudio() override {}
    void disableAudio() override {}

private:
    void deliver(const QByteArray& data);
    void deliverDue();
    double m_rate = 0;
    int m_delayMs = 0;
    double m_nextFreeMs = 0;
    int m_trickleMs = 0;
    int m_resendEvery = 0;
    int m_resendExtraMs = 0;
    quint64 m_fileSends = 0;
    std::atomic<int> m_jitterMs{0};
    QList<int> m_backlogs;
    qint64 m_lastLanding = 0;
    std::minstd_rand m_random{5};
    qint64 m_lastLanded = 0;
    QList<QPair<qint64, QByteArray>> m_inFlight;  // due time (ms of m_clock), message
    QElapsedTimer m_clock;
    QTimer m_deliveryTimer;
    mutable QMutex m_mutex;
    QWaitCondition m_unblocked;
    bool m_block = false;
    int m_blocked = 0;
    QList<QByteArray> m_sent;
    std::atomic<quint64> m_buffered{0};
    QPointer<MemoryChannelEnd> m_other;
    QPointer<FileTransfer> m_otherCoordinator;
};
