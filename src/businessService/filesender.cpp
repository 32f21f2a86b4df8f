#include "businessService/filesender.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

#include "businessService/filechannellink.h"
#include "businessService/filepermissions.h"

namespace {
QDateTime modificationTime(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}
}  // namespace

FileSender::FileSender(std::shared_ptr<FileChannelLink> link, QObject* parent)
    : FileWorker(std::move(link), parent)
{
    qDebug() << "FileSender constructor";
    m_listener = m_link->addListener([this] { wake(); });
}

FileSender::~FileSender()
{
    qDebug() << "FileSender destructor";
    m_link->removeListener(m_listener);
    if (!stopThread())
        qCritical() << "File sender thread did not stop; its owner must not destroy it";
}

void FileSender::packageHead(QDataStream& out, int subtype)
{
    out << qint32(FileMessageHead::kFileType) << qint32(subtype)
        << qint32(FileMessageHead::kFromSender);
}

void FileSender::setStatus(Status status)
{
    std::deque<std::pair<quint64, QString>> unconfirmed;
    {
        std::unique_lock<std::mutex> lock(m_statusMutex);
        if (status == Working && (m_status == Cancelled || m_status == Stopped))
            resetFlow();
        if (status == Working && m_status == Paused)
            m_heldUntil = Clock::now();
        if (status == Cancelled) {
            unconfirmed.swap(m_unconfirmed);
            if (m_peak > 0)
                qInfo() << "File queue peak:" << m_peak << "bytes, bound" << m_peakBound << "bytes";
        }
    }
    FileWorker::setStatus(status);
    for (const auto& file : unconfirmed)
        Q_EMIT notDelivered(file.second);
}

void FileSender::resetFlow()
{
    // A cancelled receiver dropped what it had queued: nothing sent before answers any more.
    m_announced = m_answerCount = m_answerFloor = 0;
    m_answers.clear();
    m_unanswered.clear();
    m_unansweredBytes = 0;
    m_answeredMessages = m_sentMessages = 0;
    m_peerAnswers = m_peerSilent = false;
    m_minRtt = Clock::duration::max();
    m_quickest.clear();
    m_maxRate = m_peakRate = 0;
    m_rateSamples.clear();
    m_answeredBytes = 0;
    m_window = kFirstWindow;
    m_lastDecay = Clock::now();
    m_paceRate = m_linkRate = 0;
    m_paceBytes = 0;
    m_rising = true;
    m_quietestMedian = Clock::duration::max();
    m_ceiling = 0;
    m_ceilingFor = m_ceilingAt = {};
    m_lateAnswers = 0;
    m_queueGone = true;
    m_roundStart = m_firstAnswer = m_stallFrom = m_probedAt = m_drainUntil = m_recoverUntil = {};
    m_roundRate = m_lastRoundRate = m_goodRate = 0;
}

void FileSender::jobsDropped(const QList<QVariant>& jobs)
{
    for (const QVariant& job : jobs)
        Q_EMIT notDelivered(job.toJsonObject().value("copyfilepath").toString());
}

quint64 FileSender::peakUnanswered() const
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    return m_peak;
}

quint64 FileSender::boundAtPeak() const
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    return m_peakBound;
}

void FileSender::resetPeak()
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    m_peak = m_peakBound = 0;
}

void FileSender::run()
{
    qDebug() << "File sender thread started";
    QVariant taken;
    do {
        while (waitForJob(&taken)) {
            const QJsonObject job = taken.toJsonObject();
            if (!job.isEmpty())
                processJob(job);
        }
        qDebug() << "File sender thread exiting";
    } while (!finishThread());
}

void FileSender::processJob(const QJsonObject& job)
{
    const QString path = job.value("copyfilepath").toString();
    const bool isDir = job.value("isdir").toBool(false);
    quint64 index;
    quint64 answeredBefore;
    {
        // Counted before it goes: its answer may come before this thread runs again.
        std::unique_lock<std::mutex> lock(m_statusMutex);
        index = ++m_announced;
        answeredBefore = m_sentMessages;
    }
    if (!sendFileInfo(job)) {
        qWarning() << "Failed to send file info:" << path;
        std::unique_lock<std::mutex> lock(m_statusMutex);
        m_answerFloor = std::max(m_answerFloor, index);
        lock.unlock();
        Q_EMIT notDelivered(path);
        return;
    }
    const quint64 mark = m_lastMark;
    qDebug() << "File information sent successfully, waiting for peer response";
    switch (waitForAnswer(index, mark, answeredBefore)) {
    case Answer::TimedOut:
        qWarning() << "Timeout waiting for peer response:" << path;
        Q_EMIT notDelivered(path);
        return;
    case Answer::Cancelled:
        qDebug() << "Peer rejected file:" << path;
        Q_EMIT notDelivered(path);
        return;
    case Answer::Refused:
        // Folders are always answered so; a refused file says why on the receiving side.
        qDebug() << "Peer rejected file:" << path;
        if (!isDir)
            Q_EMIT notDelivered(path);
        return;
    case Answer::Accepted:
        break;
    }
    qDebug() << "Peer accepted file, starting transfer:" << path;
    m_modified = modificationTime(path);
    const Result result = sendFileData(path);
    const bool resultSent = sendResult(result);
    if (result != Finished || !resultSent) {
        qWarning() << "File transfer failed with result:" << int(result);
        Q_EMIT notDelivered(path);
        return;
    }
    bool confirmed;
    {
        std::unique_lock<std::mutex> lock(m_statusMutex);
        confirmed = !m_peerAnswers || m_peerSilent || m_answeredMessages >= m_sentMessages;
        if (!confirmed)
            m_unconfirmed.emplace_back(m_sentMessages, path);
    }
    // A receiver that does not answer chunks cannot confirm anything more.
    if (confirmed)
        Q_EMIT delivered(path);
}

FileSender::Answer FileSender::waitForAnswer(quint64 index, quint64 mark, quint64 answeredBefore)
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    bool timing = false;
    Clock::time_point deadline{};
    for (;;) {
        if (cancelledLocked()) {
            m_answerFloor = std::max(m_answerFloor, index);
            return Answer::Cancelled;
        }
        const auto answer = m_answers.find(index);
        if (answer != m_answers.end()) {
            const bool accepted = answer->second;
            m_answers.erase(m_answers.begin(), std::next(answer));
            return accepted ? Answer::Accepted : Answer::Refused;
        }
        // The time for an answer starts once the announcement is on its way: behind nothing the
        // receiver has not taken yet, and out of the channel's queue.
        const bool held = m_status == Paused || !m_link->linkUp();
        const bool taken = !m_peerAnswers || m_peerSilent || m_answeredMessages >= answeredBefore;
        if (held || !taken || !m_link->hasLeft(mark)) {
            timing = false;
            m_statusChanged.wait(lock);
            continue;
        }
        if (!timing) {
            timing = true;
            deadline = Clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
        }
        if (m_statusChanged.wait_until(lock, deadline) == std::cv_status::timeout && m_answers.count(index) == 0
            && !cancelledLocked() && m_status != Paused && m_link->linkUp()) {
            // Its answer, should it still come, is not taken for the next file.
            m_answerFloor = std::max(m_answerFloor, index);
            return Answer::TimedOut;
        }
    }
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
    // Last, where a receiver that does not know it stops reading.
    const int bits = FilePermissions::ofSource(source);
    if (bits != FilePermissions::kNotSaid)
        out << qint32(bits);
    const bool sent = trySend(bytes, TransferMode::FileChannel);
    qDebug() << "File info send result:" << sent;
    return sent;
}

qint64 FileSender::chunkSize() const
{
    if (m_peerSilent)
        return kFileChunkSize;
    if (m_maxRate <= 0)
        return kFirstChunk;
    // About 20 ms of the link: what a click may have to wait behind.
    return std::clamp(qint64(m_maxRate * 0.02), kMinChunk, kFileChunkSize);
}

bool FileSender::waitForRoom(qint64 size)
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    for (;;) {
        if (cancelledLocked())
            return false;
        if (m_status == Paused || !m_link->linkUp()) {
            m_statusChanged.wait(lock);
            m_firstUnanswered = m_heldUntil = Clock::now();
            continue;
        }
        if (m_peerSilent) {
            if (m_link->queuedBytes() + quint64(size) <= kMaxQueued)
                return true;
            m_statusChanged.wait(lock);
            continue;
        }
        if (m_unansweredBytes == 0 || m_unansweredBytes + quint64(size) <= m_window) {
            // Due by the pace as it is now: an answer that changes it wakes this wait.
            const Clock::time_point due = nextDue();
            if (Clock::now() >= due)
                return true;
            m_statusChanged.wait_until(lock, due);
            continue;
        }
        if (m_peerAnswers) {
            m_statusChanged.wait(lock);
            continue;
        }
        const auto silentAt = m_firstUnanswered + std::chrono::milliseconds(kNoAnswersMs);
        if (Clock::now() >= silentAt) {
            qWarning() << "The receiver answers no chunks; pacing by the file channel's queue";
            m_peerSilent = true;
            continue;
        }
        m_statusChanged.wait_until(lock, silentAt);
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
        qint64 want;
        {
            std::unique_lock<std::mutex> lock(m_statusMutex);
            want = chunkSize();
        }
        if (!waitForRoom(want + 16)) {
            qWarning() << path << " sent error";
            return SendFailed;
        }
        QByteArray chunk = file.read(want);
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
        if (!sendCounted(bytes)) {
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
    return waitForRoom(bytes.size()) && sendCounted(bytes);
}

bool FileSender::sendCounted(const QByteArray& bytes)
{
    // Counted before it goes: the receiver's answer can reach the GUI thread before this
    // thread runs again, and an answer to a message not yet counted would be dropped.
    noteSent(quint64(bytes.size()));
    if (trySend(bytes, TransferMode::FileChannel))
        return true;
    forgetSent(quint64(bytes.size()));
    return false;
}

void FileSender::forgetSent(quint64 bytes)
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    if (m_unanswered.empty() || m_unanswered.back().bytes != bytes)
        return;  // a cancel reset the flow meanwhile
    m_unanswered.pop_back();
    m_unansweredBytes -= bytes;
    --m_sentMessages;
}

void FileSender::noteSent(quint64 bytes)
{
    std::unique_lock<std::mutex> lock(m_statusMutex);
    m_unanswered.push_back({Clock::now(), bytes});
    if (m_unanswered.size() == 1)
        m_firstUnanswered = m_unanswered.front().sent;
    m_unansweredBytes += bytes;
    ++m_sentMessages;
    // A little credit for a wake-up that came late, no more: a burst would fill the queue.
    m_paceBase = std::max(nextDue(), Clock::now() - std::chrono::milliseconds(10));
    m_paceBytes = bytes;
    const quint64 queued = m_peerSilent ? m_link->queuedBytes() : m_unansweredBytes;
    if (queued > m_peak) {
        m_peak = queued;
        m_peakBound = m_peerSilent ? kMaxQueued : std::max(m_window, bytes);
    }
}

FileSender::Clock::time_point FileSender::nextDue() const
{
    if (m_paceRate <= 0 || m_paceBytes == 0)
        return Clock::time_point{};
    const double rate = Clock::now() < m_drainUntil ? std::max(kMinPace, std::min(m_paceRate, kDrainShare * m_linkRate))
                                                      : m_paceRate;
    const std::chrono::duration<double> spacing(double(m_paceBytes) / rate);
    return m_paceBase + std::chrono::duration_cast<Clock::duration>(spacing);
}

QStringList FileSender::onAnswered()
{
    QStringList delivered;
    m_peerAnswers = true;
    m_peerSilent = false;
    if (m_unanswered.empty())
        return delivered;  // a late answer from before a cancel
    const Unanswered front = m_unanswered.front();
    m_unanswered.pop_front();
    m_unansweredBytes -= front.bytes;
    ++m_answeredMessages;
    m_answeredBytes += front.bytes;
    if (!m_unanswered.empty())
        m_firstUnanswered = Clock::now();
    const Clock::time_point now = Clock::now();
    const Clock::duration rtt = now - front.sent;
    // An answer held by a pause or a link stop shows nothing of the link.
    const bool held = front.sent < m_heldUntil;
    // After a link stop the transport behind the channel retransmits what was lost and opens
    // its window again only while it is kept full: going down to the rate it answers at then
    // would hold it there. The rate from before the stop is kept, and the stop is no measure.
    if (!held && m_minRtt != Clock::duration::max() && m_lastAnswer != Clock::time_point{}
        && now - std::max(m_lastAnswer, front.sent) > std::max<Clock::duration>(kStopGap, kStopRounds * m_minRtt)) {
        if (now >= m_recoverUntil)
            m_goodRate = m_maxRate;
        m_recoverUntil = now + kRecoverFor;
        m_lastDecay = now;
        m_rateSamples.clear();
        m_roundStart = {};
        m_roundRate = m_lastRoundRate = 0;
        qInfo() << "File answers back after" << qint64(seconds(now - std::max(m_lastAnswer, front.sent)) * 1000)
                << "ms without any: keeping to" << qint64(m_goodRate) << "bytes/s";
    }
    // Behind the transport's recovery the answers come as late as its backlog: the quickest round
    // trip from before the stop stays, or the queue would pass for the path.
    if (!held && now >= m_recoverUntil) {
        // The quickest of the last kRttMemory, kept with the later ones that are quicker than
        // all after them.
        while (!m_quickest.empty() && m_quickest.back().second >= rtt)
            m_quickest.pop_back();
        m_quickest.emplace_back(now, rtt);
        while (now - m_quickest.front().first > kRttMemory)
            m_quickest.pop_front();
        // Said only when it grows by more than a margin: as quicker answers age out, it may grow a
        // little at nearly every answer.
        if (m_minRtt != Clock::duration::max()
            && m_quickest.front().second > m_minRtt + std::max<Clock::duration>(std::chrono::milliseconds(10), m_minRtt / 8))
            qDebug() << "File round trip taken as" << qint64(seconds(m_quickest.front().second) * 1000)
                     << "ms: nothing quicker came for" << qint64(seconds(kRttMemory)) << "s";
        m_minRtt = m_quickest.front().second;
    }
    // The rate is measured over one stretch of sending only: a pause between files is no
    // measure of the link.
    m_rateSamples.emplace_back(now, m_answeredBytes);
    while (m_rateSamples.size() > 2 && now - m_rateSamples[1].first > std::chrono::seconds(1))
        m_rateSamples.pop_front();
    const double span = seconds(now - m_rateSamples.front().first);
    if (span >= 0.05) {
        const double rate = double(m_answeredBytes - m_rateSamples.front().second) / span;
        // The highest recent rate, halving every two seconds it is not seen again.
        m_maxRate = std::max(rate, m_maxRate * std::pow(0.5, seconds(now - m_lastDecay) / 2.0));
        m_lastDecay = now;
        if (span >= 0.5)
            m_peakRate = std::max(m_peakRate, rate);
    }
    if (!held)
        pace(now, rtt);
    if (m_unanswered.empty()) {
        m_rateSamples.clear();
        m_lateAnswers = 0;
        m_roundStart = {};
        m_roundRate = m_lastRoundRate = 0;
    }
    const double minRtt = seconds(m_minRtt);
    const quint64 chunk = quint64(chunkSize()) + 16;
    // A little over one round trip: more only fills the slowest link's queue, which then drops,
    // and the transport behind the channel backs off; a click waits behind all of it. While the
    // rate still grows, half a round trip more lets it grow by half each round. A doubling would
    // leave a whole round trip's worth in the queue when the link fills; on a far link that is
    // more than many queues hold, and the transport takes tens of seconds to recover the losses.
    double windowRate = m_rising && m_roundRate > 0 ? kRiseStep * m_roundRate : 1.25 * m_maxRate;
    if (now < m_recoverUntil)
        windowRate = std::max(windowRate, 1.25 * m_goodRate);
    // Where the transport sees no queue at the link, answers that come late waited behind a resent
    // packet, a round trip longer: a window of two round trips keeps the link busy meanwhile, and
    // what it adds waits in the receiver's transport, not in the link's queue. 20 MB at 400 ms and
    // 1 % loss each way took 81-83 s without this and the rule below, 42 s with them (a clean link
    // 15-17 s either way).
    // Not while the window still grows by kRiseStep a round: there it tripled a round, and a clean
    // 400 ms link overflowed in one run in three (a retransmission timeout, the copy at twice its
    // time).
    const FileChannelLink::RoundTrips trips = m_link->transportRoundTrips();
    const bool noQueue = linkHoldsNoQueue(now, trips);
    const double windowRtts = !m_rising && noQueue ? 2.0 : 1.0;
    double wanted = windowRate * windowRtts * minRtt + 2.0 * double(chunk);
    // While it grows, answers held behind a resend make a round look slow: with no queue at the
    // link that is no reason for a smaller window.
    if (m_rising && noQueue)
        wanted = std::max(wanted, double(m_window));
    // While it grows, a round trip the transport sees growing at the link is this flow's own
    // queue: the window grows no more (as TCP's HyStart ends its slow start). At 400 ms through a
    // 100 kB drop-tail queue it otherwise grew to 585 kB, a round trip and a half of the link, and
    // the queue overflowed throughout (1466 packets dropped in a 20 MB copy, 116 with this; TCP's
    // 93). Against the quietest round of the growth, not the path's lowest: jitter, or another
    // flow's queue, stands from the start.
    // Nor does it stay where that queue stands (the pace is the window's while it grows): it goes
    // back by the queue's share of the round trip, once a round trip, and from there grows by a
    // chunk a round while no queue shows. At 40 ms through a 100 kB drop-tail queue a window held
    // where the growth stopped kept 65 ms of the queue standing for the whole copy, and a click
    // waited behind it (2.8 times its quiet round trip). Not behind a stop: the queue there is
    // the transport's own recovery.
    if (m_rising && freshTrips(now, trips)) {
        m_quietestMedian = std::min<Clock::duration>(m_quietestMedian, trips.roundMedian);
        const Clock::duration allowed = m_quietestMedian + queueMargin(trips);
        const bool newMeasure = trips.measuredAt > m_ceilingFor;
        if (trips.roundMedian > allowed) {
            wanted = std::min(wanted, double(m_window));
            if (newMeasure && now >= m_recoverUntil && now - m_ceilingAt >= trips.roundMedian) {
                m_ceiling = std::max(double(4 * chunk), double(m_window) * seconds(allowed) / seconds(trips.roundMedian));
                m_ceilingAt = now;
            }
        } else if (newMeasure && m_ceiling > 0 && now - m_ceilingAt >= trips.roundMedian) {
            m_ceiling += double(chunk);
            m_ceilingAt = now;
        }
        m_ceilingFor = std::max(m_ceilingFor, trips.measuredAt);
        if (m_ceiling > 0)
            wanted = std::min(wanted, m_ceiling);
    }
    m_window = quint64(std::clamp(wanted, double(4 * chunk), double(kMaxQueued)));
    while (!m_unconfirmed.empty() && m_unconfirmed.front().first <= m_answeredMessages) {
        delivered << m_unconfirmed.front().second;
        m_unconfirmed.pop_front();
    }
    return delivered;
}

bool FileSender::freshTrips(Clock::time_point now, const FileChannelLink::RoundTrips& trips)
{
    using namespace std::chrono_literals;
    return trips.base > Clock::duration::zero() && now - trips.measuredAt <= std::max<Clock::duration>(1s, 3 * trips.base);
}

// Small beside a home router's queue (100 kB at 8 Mbit/s is 100 ms): at 400 ms an eighth of the
// round trip let that queue fill and overflow under a window of two round trips. Under 1 % loss
// the median stays within 3 ms of the lowest. A path that reorders packets spreads their round
// trips with no queue, and their medians with them: there the margin is that spread (its quietest
// round's median over the lowest). At 400 ms with ±100 ms of jitter the medians stood 85-175 ms
// over the lowest and up to 110 ms over the quietest: taken for a queue, the pace fell to
// 40-60 kB/s of a 2.5 MB/s link; with half the spread as the margin the copy brought 13.0 MB in
// 90 s, with all of it 15.5 MB.
FileSender::Clock::duration FileSender::queueMargin(const FileChannelLink::RoundTrips& trips)
{
    using namespace std::chrono_literals;
    return std::max<Clock::duration>({10ms, trips.base / 16, trips.quietMedian - trips.base});
}

bool FileSender::linkHoldsNoQueue(Clock::time_point now, const FileChannelLink::RoundTrips& trips)
{
    using namespace std::chrono_literals;
    if (!freshTrips(now, trips))
        return false;
    // Where the link holds no queue most packets of a round pass at the path's own round trip,
    // resends or not. Behind a queue, even one that fills and overflows, most wait; jitter spreads
    // them too (the round's quickest are quick, the middle is not), and tells nothing. Taken as a
    // queue where even the quickest of a round were late, ±100 ms of jitter at 400 ms read as one
    // (few packets a round) and the pace fell to a twentieth of the link. Where the path reorders
    // packets, its rounds' medians spread too: a queue lifts them over the quietest.
    return trips.roundMedian <= std::max(trips.base, trips.quietMedian) + queueMargin(trips);
}

QString FileSender::transportSays(Clock::time_point now) const
{
    const FileChannelLink::RoundTrips trips = m_link->transportRoundTrips();
    if (trips.base <= Clock::duration::zero())
        return QStringLiteral("(no round trips from the transport)");
    const QString reorders = trips.quietMedian > Clock::duration::zero()
        ? QStringLiteral("; the path reorders packets, its quietest round's median %1 ms").arg(trips.quietMedian.count())
        : QString();
    return QStringLiteral("(the transport's round trips: %1 ms lowest, a median of %2 ms lately, %3 ms ago%4)")
        .arg(trips.base.count())
        .arg(trips.roundMedian.count())
        .arg(std::chrono::duration_cast<std::chrono::milliseconds>(now - trips.measuredAt).count())
        .arg(reorders);
}

void FileSender::pace(Clock::time_point now, Clock::duration rtt)
{
    using namespace std::chrono_literals;
    if (m_firstAnswer == Clock::time_point{})
        m_firstAnswer = now;
    if (m_roundStart == Clock::time_point{}) {
        m_roundStart = now;
        m_roundBytes = m_answeredBytes;
    } else if (now - m_roundStart >= std::max<Clock::duration>(m_minRtt, 50ms)) {
        m_lastRoundRate = m_roundRate;
        m_roundRate = double(m_answeredBytes - m_roundBytes) / seconds(now - m_roundStart);
        m_roundStart = now;
        m_roundBytes = m_answeredBytes;
    }
    const bool growing = m_lastRoundRate <= 0 || m_roundRate > 1.25 * m_lastRoundRate;
    const Clock::duration margin = std::max<Clock::duration>(10ms, m_minRtt / 8);
    // Behind a queue the answers keep coming, one chunk's time apart; a gap shows a stall.
    const double chunkTime = m_maxRate > 0 ? double(chunkSize() + 16) / m_maxRate : 0;
    const bool gap = seconds(now - m_lastAnswer) > std::max({0.1, seconds(m_minRtt) / 4, 4 * chunkTime});
    m_lastAnswer = now;
    if (now < m_recoverUntil) {
        // Quick answers again, or the rate from before: the transport has caught up.
        if (rtt <= m_minRtt + margin || m_roundRate >= kBelowQueue * m_goodRate) {
            m_recoverUntil = {};
            qInfo() << "File answers caught up after a link stop at" << qint64(m_roundRate) << "bytes/s";
        }
        m_lateAnswers = 0;
    }
    if (now < m_recoverUntil) {
        // Neither a queue nor a stall verdict: the pace stays.
    } else if (rtt <= m_minRtt + margin) {
        m_lateAnswers = 0;
        m_queueGone = true;
    } else {
        if (m_lateAnswers == 0 || gap) {
            m_lateAnswers = 0;
            m_lateFrom = now;
            m_lateBytes = m_answeredBytes;
            m_lateSent = now - rtt;
            m_lateRtt = rtt;
        }
        m_lateRtt = std::min(m_lateRtt, rtt);
        ++m_lateAnswers;
    }
    // The queue left from before the pace went down takes a round trip to show it is going; one
    // still growing after that shows the pace is still above the link.
    const bool settled = m_queueGone || (now - m_slowedAt > 2 * m_minRtt + 250ms && rtt > m_rttAtSlow);
    // A queue stands for a while; a stall of the peer or of this side passes sooner.
    const double lateSpan = seconds(now - m_lateFrom);
    const bool standing = m_lateAnswers >= 3 && lateSpan >= std::max(0.2, seconds(m_minRtt) / 2);
    // While the rate still grows, the queue is the transport's own, still opening up; so it is
    // in the transport's first round trips whatever the rounds show.
    const bool warming = now - m_firstAnswer < std::max<Clock::duration>(1s, 6 * m_minRtt);
    // The transport's acknowledgements tell a queue at the link from answers that waited behind
    // one resent packet on the ordered channel (a lost packet there holds every later answer
    // back): at 1 % loss the answers alone took one for a queue every few seconds.
    // Before the first queue late answers with none at the link wait in the transport's own
    // buffer while its window opens: taken as no queue there, a clean 400 ms link saw the pace
    // climb to half again its rate, and the copy took twice as long.
    if (standing && settled && !m_rising && linkHoldsNoQueue(now, m_link->transportRoundTrips())) {
        if (now - m_heldBehindResendAt > kRttMemory) {
            qInfo().noquote() << "File answers come late but the link holds no queue (they waited behind a resent or overtaken packet):"
                              << "the pace stays at" << qint64(m_paceRate) << "bytes/s" << transportSays(now);
            m_heldBehindResendAt = now;
        }
        m_lateAnswers = 0;
    } else if (standing && settled && !warming && !(m_rising && growing)) {
        // Behind a queue the answers come at the rate of the slowest link. A stall taken for a
        // queue measures less: the measure goes down by a quarter at most, below the last one or
        // the rate answered lately, the pace by half.
        const double measured = double(m_answeredBytes - m_lateBytes) / lateSpan;
        // Answers that come at a small share of what this flow passed are a stall (a transport
        // recovering from losses, a machine that did not run), not a link: going down to them
        // would leave the pace there long after the stall. A link that stays that slow is taken
        // as it is after a while; until then the window still bounds the queue.
        const bool stallRunStarts = m_stallFrom == Clock::time_point{} || seconds(now - m_lastStall) > 2 * kStallHalfLife;
        if (stallRunStarts)
            m_stallFrom = now;
        const double reference = m_peakRate * std::pow(0.5, seconds(now - m_stallFrom) / kStallHalfLife);
        if (measured < kStallShare * m_peakRate)
            m_lastStall = now;
        else
            m_stallFrom = {};
        if (measured < kStallShare * reference) {
            // Once per stall: a long one gives a verdict every second or two.
            if (stallRunStarts)
                qInfo() << "File pace kept at" << qint64(m_paceRate) << "bytes/s: answers passing" << qint64(measured)
                        << "bytes/s are a stall, not the link";
            m_lateAnswers = 0;
            return;
        }
        // A queue that grows spreads the answers wider than their messages went. Late answers
        // that keep up with what went show no link slower than that: the round trip is longer
        // than the quickest one was (a busy peer, a lucky first answer), or this side sent less
        // for a while. Going below them would measure only the new pace next time, and so on
        // down to nothing.
        const double sentSpan = seconds(now - rtt - m_lateSent);
        const double sent = sentSpan > 0 ? double(m_answeredBytes - m_lateBytes) / sentSpan : 0;
        // Nor does a round trip that grows while they keep up: the answers' own way back is
        // full (the partner's video on a slow link). But they also show a queue this side keeps
        // standing, its pace or its window right at the link. Going below what went for a
        // moment tells the two apart: that queue drains and quick answers come again. A longer
        // round trip is taken as the quickest once the quicker answers are kRttMemory old; taken
        // at once, that queue would count as the path, and the window would grow with it.
        if (sent > 0 && measured >= kKeptUp * sent) {
            if (!m_rising && now - m_probedAt > kRttMemory) {
                m_paceRate = std::max(kMinPace, kBelowQueue * std::min(m_paceRate, sent));
                qInfo().noquote() << "File pace eased to" << qint64(m_paceRate) << "bytes/s: late answers keep up with the"
                                  << qint64(sent) << "bytes/s sent" << transportSays(now);
                m_probedAt = m_slowedAt = m_creptAt = now;
                m_rttAtSlow = rtt;
                m_queueGone = false;
            }
            m_lateAnswers = 0;
            return;
        }
        m_linkRate = std::max(measured, 0.75 * std::max(m_linkRate, m_maxRate));
        m_paceRate = std::max(kMinPace, std::min(m_paceRate, kBelowQueue * std::max(m_linkRate, m_paceRate / 2)));
        qInfo().noquote() << "File pace:" << qint64(m_paceRate) << "bytes/s, below a queue passing" << qint64(measured)
                          << "bytes/s" << transportSays(now);
        // The queue took (rtt - quickest) to pass; at half the link it is gone in twice that.
        m_drainUntil = now + std::min<Clock::duration>(2 * (rtt - m_minRtt), 1s);
        m_rising = false;
        m_queueGone = false;
        m_slowedAt = m_creptAt = now;
        m_rttAtSlow = rtt;
        m_lateAnswers = 0;
        return;
    }
    if (m_rising) {
        // At least what the window lets go each quickest round trip: a rate measured over a few
        // small messages (answered late by a busy peer) is no measure of the link, and a pace
        // under it would never let two messages be on their way to measure it again.
        const double windowPace = m_minRtt > Clock::duration::zero() ? double(m_window) / seconds(m_minRtt) : 0;
        m_paceRate = std::max({m_paceRate, 2.0 * std::max(m_maxRate, m_roundRate), windowPace});
        return;
    }
    if (m_queueGone) {
        // Back quickly to what the link has passed in this flow (a stall of the peer took the
        // pace down), then creep.
        const double dt = seconds(now - m_creptAt);
        const Clock::time_point creepFrom = std::max(m_creptAt, m_slowedAt + kHoldBelowQueue);
        const double known = kBelowQueue * m_peakRate;
        double pace = now > creepFrom ? m_paceRate * std::pow(kCreep, seconds(now - creepFrom)) : m_paceRate;
        if (m_paceRate < known)
            pace = std::max(pace, std::min(known, m_paceRate * std::pow(kRecover, dt)));
        // No further than the answers show; a stall that keeps the answers down does not take
        // the pace down with them.
        m_paceRate = std::max(m_paceRate, std::min(pace, 2.0 * m_maxRate));
    }
    m_creptAt = now;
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
        std::unique_lock<std::mutex> lock(m_statusMutex);
        // Answers come in the order of the announcements: the n-th answers the n-th.
        ++m_answerCount;
        if (m_answerCount > m_answerFloor && m_answerCount <= m_announced)
            m_answers[m_answerCount] = canReceive != 0;
        else
            qWarning() << "Dropping an answer for an announcement given up on:" << m_answerCount;
        m_statusChanged.notify_all();
        break;
    }
    case Heartbeat: {
        qDebug() << "Received heartbeat";
        std::unique_lock<std::mutex> lock(m_statusMutex);
        const QStringList whole = onAnswered();
        m_statusChanged.notify_all();
        lock.unlock();
        for (const QString& path : whole)
            Q_EMIT delivered(path);
        break;
    }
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
