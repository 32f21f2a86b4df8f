#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>

#include <chrono>
#include <deque>
#include <map>

#include "businessService/filechannellink.h"
#include "businessService/fileworker.h"

// Sending side's worker: announces each queued file or directory, waits for the peer's answer
// and streams accepted files in chunks, followed by their outcome. run() and the send*
// functions run on the worker's thread; onMessage runs on the GUI thread.
//
// Flow: a receiver that writes a chunk or takes an outcome answers with a Heartbeat, so the
// sender knows what has arrived. It keeps no more unanswered bytes than a little over a round
// trip at the rate they are answered (at most kMaxQueued), and cuts chunks to a few tens of
// milliseconds of that rate. Within that bound it paces its chunks. Answers that keep coming
// later than the quickest round trip show a queue standing at the slowest link; they come at that
// link's rate, and the sender goes to kBelowQueue of it, so the queue empties and a click passes
// at once. Answers far slower than the flow has passed are a stall, not the link, until they
// stay that slow. Late answers that keep up with what went show a longer round trip or a queue
// this side keeps standing: the sender eases once to tell them apart, and the quickest round
// trip is the quickest of the last kRttMemory. While answers come quickly it creeps up by kCreep
// a second (kRecover up to a rate the link has passed before in this flow), and before the first
// queue it goes at twice the answered rate within a window that grows by kRiseStep a round (a
// queue while that rate still grows is the transport's own, still opening up). Where the
// transport's own acknowledgements show the link holding no queue, late answers waited behind a
// resent packet: past the first queue they take nothing down and the window covers two round
// trips; before it the window does not shrink with them. A receiver that
// never answers chunks is fed by the file channel's own queue, kept under kMaxQueued.
class FileSender : public FileWorker {
    Q_OBJECT
public:
    explicit FileSender(std::shared_ptr<FileChannelLink> link, QObject* parent = nullptr);
    ~FileSender() override;

    void setStatus(Status status) override;
    void onMessage(QByteArray&& message) override;
    void packageHead(QDataStream& out, int subtype) override;

    bool sendFileInfo(const QJsonObject& job);
    Result sendFileData(const QString& path);
    bool sendResult(int code);

    // The most bytes sent and not yet taken by the receiver since the last reset, and the bound
    // that applied then.
    quint64 peakUnanswered() const;
    quint64 boundAtPeak() const;
    void resetPeak();

    static constexpr int kAnswerWaitMs = 3000;
    static constexpr quint64 kMaxQueued = 1024 * 1024;
    // Until the receiver's answers show the link: four chunks.
    static constexpr qint64 kFirstChunk = 16384;
    static constexpr quint64 kFirstWindow = 4 * (kFirstChunk + 16);
    static constexpr qint64 kMinChunk = 4096;
    // The share of the answered rate the sender keeps to once a queue showed, and how fast it
    // creeps up from there (per second).
    static constexpr double kBelowQueue = 0.85;
    static constexpr double kCreep = 1.1;
    // How long it keeps to that share before creeping: each probe above the link builds a queue
    // that input waits behind until it shows.
    static constexpr std::chrono::seconds kHoldBelowQueue{3};
    // The share of the link it sends at while the queue it saw drains, for about as long as
    // that takes.
    static constexpr double kDrainShare = 0.5;
    // How fast it goes back up to a rate the link has passed before (per second).
    static constexpr double kRecover = 2.0;
    static constexpr double kMinPace = 4096;
    // While no queue has shown, how much the window may grow each round.
    static constexpr double kRiseStep = 1.5;
    // A queue passing less than this share of the flow's peak is taken for a stall; the peak it
    // is held against halves every kStallHalfLife seconds such queues go on.
    static constexpr double kStallShare = 0.2;
    static constexpr double kStallHalfLife = 10.0;
    // Nothing answered for this long (and this many quickest round trips) while chunks wait is a
    // link stop; after one the sender keeps to the rate and window from before it for a while.
    static constexpr std::chrono::milliseconds kStopGap{1000};
    static constexpr int kStopRounds = 4;
    static constexpr std::chrono::seconds kRecoverFor{15};
    // How long the quickest round trip is remembered.
    static constexpr std::chrono::seconds kRttMemory{10};
    // Late answers that come at least at this share of the rate their messages went show no
    // slower link.
    static constexpr double kKeptUp = 0.9;
    // A receiver that has answered no chunk after this long while chunks wait is taken for one
    // that does not answer chunks at all.
    static constexpr int kNoAnswersMs = 10000;

Q_SIGNALS:
    void sended(int size);
    // A file or folder that did not reach the peer whole (emitted on the worker's thread).
    void notDelivered(QString path);
    // A file the peer took whole.
    void delivered(QString path);

protected:
    void run() override;
    void jobsDropped(const QList<QVariant>& jobs) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class Answer { Accepted, Refused, TimedOut, Cancelled };
    void processJob(const QJsonObject& job);
    Answer waitForAnswer(quint64 index, quint64 mark, quint64 answeredBefore);
    // Waits until a message of size bytes may go; false when cancelled.
    bool waitForRoom(qint64 size);
    // The next chunk's size; status mutex held.
    qint64 chunkSize() const;
    void resetFlow();  // status mutex held
    // Status mutex held: the pace after an answer that took rtt.
    void pace(Clock::time_point now, Clock::duration rtt);
    Clock::time_point nextDue() const;  // status mutex held
    // Whether the transport's own acknowledgements show that the link holds no queue (false
    // without a fresh measure).
    static bool linkHoldsNoQueue(Clock::time_point now, const FileChannelLink::RoundTrips& trips);
    static bool freshTrips(Clock::time_point now, const FileChannelLink::RoundTrips& trips);
    // How far over the lowest the median may stand with no queue at the link.
    static Clock::duration queueMargin(const FileChannelLink::RoundTrips& trips);
    QString transportSays(Clock::time_point now) const;  // for the log
    // A chunk or outcome went: it waits for the receiver's word.
    void noteSent(quint64 bytes);
    void forgetSent(quint64 bytes);
    bool sendCounted(const QByteArray& bytes);
    // Status mutex held: one chunk or outcome taken by the receiver; returns the files now whole.
    QStringList onAnswered();
    bool cancelledLocked() const { return m_status == Cancelled || m_stopRequested; }
    // Files whose last message is still unanswered when the transfer ends: not delivered.
    void reportUnconfirmed();

    struct Unanswered {
        Clock::time_point sent;
        quint64 bytes;
    };
    // All guarded by m_statusMutex.
    quint64 m_announced = 0;      // announcements sent
    quint64 m_answerCount = 0;    // answers received
    quint64 m_answerFloor = 0;    // answers up to this index come too late and are dropped
    std::map<quint64, bool> m_answers;
    std::deque<Unanswered> m_unanswered;
    quint64 m_unansweredBytes = 0;
    quint64 m_answeredMessages = 0;  // chunks and outcomes the receiver has taken
    quint64 m_sentMessages = 0;      // chunks and outcomes sent
    bool m_peerAnswers = false;      // the receiver answers chunks
    bool m_peerSilent = false;       // it was seen not to
    Clock::time_point m_firstUnanswered{};
    Clock::duration m_minRtt = Clock::duration::max();
    std::deque<std::pair<Clock::time_point, Clock::duration>> m_quickest;
    double m_maxRate = 0;            // bytes per second, highest seen recently
    double m_peakRate = 0;           // highest seen over half a second or more in this flow
    Clock::time_point m_lastDecay{};
    std::deque<std::pair<Clock::time_point, quint64>> m_rateSamples;
    quint64 m_answeredBytes = 0;
    quint64 m_window = kFirstWindow;
    double m_paceRate = 0;           // bytes per second; 0: not paced yet
    bool m_rising = true;            // no queue seen yet: the pace doubles with the answered rate
    Clock::duration m_quietestMedian = Clock::duration::max();  // the transport's, while rising
    double m_ceiling = 0;             // while rising, once a queue showed: the window's bound
    Clock::time_point m_ceilingFor{}; // the transport's latest measure it took,
    Clock::time_point m_ceilingAt{};  // and when it last moved
    int m_lateAnswers = 0;           // answers in a row that came late enough to show a queue
    Clock::time_point m_lateFrom{};  // the first of them came then,
    quint64 m_lateBytes = 0;         // with this many bytes answered, for a message sent then;
    Clock::time_point m_lateSent{};
    Clock::duration m_lateRtt{};     // the quickest of them
    double m_linkRate = 0;           // what the last standing queue passed
    Clock::time_point m_slowedAt{};  // the last time the pace went below a queue,
    Clock::duration m_rttAtSlow{};   // the round trip then
    Clock::time_point m_drainUntil{};  // till then it sends at kDrainShare of the link
    bool m_queueGone = true;         // an answer came quickly since then
    Clock::time_point m_stallFrom{}; // the first of the queues in a row taken for a stall,
    Clock::time_point m_lastStall{}; // and the last
    Clock::time_point m_probedAt{};  // the last time late answers that kept up eased the pace
    Clock::time_point m_creptAt{};
    // Rounds of about one round trip: the rate answered in the last two, to tell a transport that
    // is still opening up (its rate grows) from a link that is full.
    Clock::time_point m_roundStart{};
    quint64 m_roundBytes = 0;
    double m_roundRate = 0;
    double m_lastRoundRate = 0;
    Clock::time_point m_paceBase{};  // when the last message was due,
    quint64 m_paceBytes = 0;         // and its size: the next is due that long after at the pace
    Clock::time_point m_lastAnswer{};
    // Set by an answer after a link stop: the rate answered before it, and till when the queue
    // behind the transport's own recovery is not taken for the link's.
    double m_goodRate = 0;
    Clock::time_point m_recoverUntil{};
    Clock::time_point m_firstAnswer{};  // of this flow
    Clock::time_point m_heldBehindResendAt{};  // last said that late answers show no queue
    Clock::time_point m_heldUntil{};  // answers to what went before were held by a pause
    quint64 m_peak = 0;
    quint64 m_peakBound = 0;
    // Files sent whole, waiting for the receiver to take their outcome: message count needed.
    std::deque<std::pair<quint64, QString>> m_unconfirmed;

    QDateTime m_modified;  // sender's thread only
    int m_listener = 0;
};
