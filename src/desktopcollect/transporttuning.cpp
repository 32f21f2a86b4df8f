#include "desktopcollect/transporttuning.h"

#include "desktopcollect/webrtcadapter.h"

#include "api/field_trials.h"
#include "media/sctp/dcsctp_transport.h"
#include "net/dcsctp/packet/crc32c.h"
#include "system_wrappers/include/field_trial.h"

#include <QDebug>

#include <algorithm>
#include <deque>
#include <map>
#include <vector>

namespace webrtcadapter {

namespace {
// The screen's video asks for a 64 KiB send buffer on the session's one UDP socket (the kernel
// makes it 128 KiB), which also carries the files: a burst of the data channel's transport on a
// link whose rate is this host's own fills it, and the kernel refuses the packets. At a long
// round trip the transport takes tens of seconds to win back what those losses cost it.
// The kernel takes at most net.core.wmem_max (208 KiB on a stock system) and doubles it.
//
// A screen's pacer otherwise sends at the bandwidth estimate itself (the library's fixed
// screen-sharing settings): a whole-screen change of some tens of kilobytes then took as many
// milliseconds to leave on a LAN. A mostly still screen keeps the estimate at a few Mbit/s
// whatever the link carries, so even at 2.5 times it (the library's factor for other video) a
// whole-screen change waited 6-9 ms in the pacer; at 8 times it leaves in 2-3. A slow link gets
// the same bytes at the rate it carries: the burst waits in its queue instead of ours. The still
// screen's probes for a higher estimate stay on. The video stream reads these from the
// process-wide trials, not from the factory's.
#define RA_SCREEN_PACING_TRIALS                                                                     \
    "WebRTC-ProbingScreenshareBwe/Disabled/"                                                        \
    "WebRTC-VideoRateControl/pacing_factor:8,alr_probing:true/"
// The receiver's congestion feedback goes out at most every 100 ms (the library's interval before it
// learns the rate) instead of every 50 ms: each report woke the receiving worker thread two or three
// times and the sender's controller once. The sender's estimate still follows every report.
constexpr char kFieldTrials[] = "WebRTC-SendBufferSizeBytes/262144/"
                                "WebRTC-Bwe-TransportWideFeedbackIntervals/min:100ms/" RA_SCREEN_PACING_TRIALS;
constexpr char kGlobalFieldTrials[] = RA_SCREEN_PACING_TRIALS;
#undef RA_SCREEN_PACING_TRIALS
} // namespace

namespace {
// The least window the socket keeps on a loss the peer reports (why: at the factory).
constexpr size_t kSctpWindowFloorPackets = 1024;
// The longest any of the socket's resend timers runs.
constexpr dcsctp::DurationMs kSctpLongestTimeout(3000);
// The longest the transport waits between two resends while the link says nothing (the library's
// transport sets 3 s): once the link is back, the first resend that passes comes no later than this.
// A click then needs a round trip for that resend's answer and one more way for itself.
constexpr dcsctp::DurationMs kSctpBackoffBound(kSctpLongestResendWaitMs);
// What is resent after a silence leaves in slices this far apart, at the rate the flow had before.
constexpr int64_t kSctpPaceSliceMs = 5;
// A refused packet (the host's UDP send buffer full) is tried again this soon: at 20 Mbit/s the
// buffer drains 2.5 kB a millisecond.
constexpr int64_t kSctpRetryMs = 2;
// How far back the rate the peer acknowledged is remembered: more than a far link's round trip.
constexpr int64_t kSctpDeliveryHistoryMs = 3000;
// What is resent after a silence leaves at no less than this many packets a round trip.
constexpr int kSctpLeastResendPackets = 4;
// The packets kept for a resend after a silence: above it (several seconds of a LAN's flow) the
// oldest are let go, and the library's own timer resends those.
constexpr size_t kSctpKeptPackets = 8192;
// The timeouts of this wrapper's own, apart from the socket's (which carry a small timer number in
// their top half).
constexpr dcsctp::TimeoutID kSctpPaceTimeout(0xffffffff00000001ull);
constexpr dcsctp::TimeoutID kSctpProbeTimeout(0xffffffff00000002ull);
constexpr dcsctp::TimeoutID kSctpWatchTimeout(0xffffffff00000003ull);
// A link is silent when nothing came back for two of its quickest round trips and the peer's
// longest delayed acknowledgement (the library's 200 ms) while packets are on their way: a
// stream's answers come every packet or two. The socket's own resend timer could not tell: the
// resends after a stop gave it round trips of seconds, and after the stops of a 400 ms link cut
// for 1 s every 5 s it waited 14 s before its next resend while the link was back.
constexpr int64_t kSctpDelayedAckMs = 200;
// The quickest round trip is the least seen over this long.
constexpr int64_t kSctpRoundTripWindowMs = 10000;

// An SCTP packet: a 12-byte common header, then chunks of a type byte, a flags byte and a 16-bit
// length, each padded to four bytes. TSNs compare as serial numbers.
bool tsnAfter(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }
uint32_t readU32(rtc::ArrayView<const uint8_t> data, size_t at)
{
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
}
template<typename Visit> void forEachChunk(rtc::ArrayView<const uint8_t> packet, Visit visit)
{
    size_t at = 12;
    while (at + 4 <= packet.size()) {
        const size_t length = size_t(packet[at + 2]) << 8 | packet[at + 3];
        if (length < 4 || at + length > packet.size())
            return;
        visit(packet[at], packet[at + 1], at, length);
        at += (length + 3) & ~size_t(3);
    }
}
struct DataChunks {
    bool any = false;
    uint32_t lowestTsn = 0;
    uint32_t highestTsn = 0;
    std::vector<uint32_t> tsns;
    // Only whole messages (a click, a chat line, a file's small messages), no fragment of a big one.
    bool wholeMessages = true;
};
DataChunks readDataChunks(rtc::ArrayView<const uint8_t> packet)
{
    constexpr uint8_t kData = 0, kInterleavedData = 64, kBegins = 2, kEnds = 1;
    DataChunks found;
    forEachChunk(packet, [&](uint8_t type, uint8_t flags, size_t at, size_t length) {
        if ((type != kData && type != kInterleavedData) || length < 16)
            return;
        const uint32_t tsn = readU32(packet, at + 4);
        if (!found.any || tsnAfter(tsn, found.highestTsn))
            found.highestTsn = tsn;
        if (!found.any || tsnAfter(found.lowestTsn, tsn))
            found.lowestTsn = tsn;
        found.tsns.push_back(tsn);
        found.any = true;
        found.wholeMessages = found.wholeMessages && (flags & (kBegins | kEnds)) == (kBegins | kEnds);
    });
    return found;
}
// A SACK: the cumulative TSN, then the blocks of TSNs received beyond it (offsets from it).
struct Acknowledgement {
    uint32_t cumulative = 0;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    size_t duplicates = 0;  // TSNs the peer received more than once
    size_t at = 0, length = 0;  // the chunk in its packet
};
absl::optional<Acknowledgement> readAcknowledgement(rtc::ArrayView<const uint8_t> packet)
{
    constexpr uint8_t kSack = 3;
    absl::optional<Acknowledgement> ack;
    forEachChunk(packet, [&](uint8_t type, uint8_t, size_t at, size_t length) {
        if (type != kSack || length < 16)
            return;
        ack.emplace();
        ack->at = at;
        ack->length = length;
        ack->cumulative = readU32(packet, at + 4);
        const size_t blocks = size_t(packet[at + 12]) << 8 | packet[at + 13];
        ack->duplicates = size_t(packet[at + 14]) << 8 | packet[at + 15];
        if (16 + 4 * (blocks + ack->duplicates) > length) {
            ack.reset();
            return;
        }
        for (size_t i = 0; i < blocks; ++i) {
            const size_t block = at + 16 + 4 * i;
            const uint32_t start = uint32_t(packet[block]) << 8 | packet[block + 1];
            const uint32_t end = uint32_t(packet[block + 2]) << 8 | packet[block + 3];
            ack->blocks.emplace_back(ack->cumulative + start, ack->cumulative + end);
        }
    });
    return ack;
}

class SctpLinkBridge;

// One of the socket's timeouts, seen on its way: the bridge needs to know how long each runs.
class WatchedTimeout final : public dcsctp::Timeout {
public:
    WatchedTimeout(std::unique_ptr<dcsctp::Timeout> timeout, std::vector<WatchedTimeout *> &all)
        : m_timeout(std::move(timeout)), m_all(all)
    {
        m_all.push_back(this);
    }
    ~WatchedTimeout() override { m_all.erase(std::find(m_all.begin(), m_all.end(), this)); }
    void Start(dcsctp::DurationMs duration, dcsctp::TimeoutID id) override
    {
        m_duration = duration;
        m_id = id;
        m_timeout->Start(duration, id);
    }
    void Stop() override { m_timeout->Stop(); }
    void Restart(dcsctp::DurationMs duration, dcsctp::TimeoutID id) override
    {
        m_duration = duration;
        m_id = id;
        m_timeout->Restart(duration, id);
    }
    dcsctp::DurationMs duration() const { return m_duration; }
    dcsctp::TimeoutID id() const { return m_id; }

private:
    std::unique_ptr<dcsctp::Timeout> m_timeout;
    std::vector<WatchedTimeout *> &m_all;
    dcsctp::DurationMs m_duration{0};
    dcsctp::TimeoutID m_id{0};
};

// Stands between the library's SCTP transport and its socket, and carries the flow over a silent
// link. The socket's retransmission timeout leaves its window at one packet and, when it fires again
// within the stop, its threshold at four packets; it climbs back by one packet a round trip after
// that (3 minutes for a 400 ms link's window), and the library has no call that sets the window.
// A link that says nothing is no congestion: while it is silent (see kSctpDelayedAckMs) this holds
// the socket's resend timer back and resends the oldest packet on its way itself, up to every
// kSctpBackoffBound; the socket's window is left as it was. When the link answers, everything still on its way is resent, in order
// and at the rate the flow had before, so the peer sees no gap and the socket no loss; whole small
// messages (a click) go ahead of it. Timeouts held back meanwhile are handed on then (those the
// socket restarted in between it ignores).
// It also keeps the packets the host's UDP socket refuses (its buffer full after a burst) and sends
// them as it takes them again, instead of losing them to a resend timeout.
// Runs on the network thread, as both sides do; the socket calls back into this, which passes
// everything on to the transport.
class SctpLinkBridge final : public dcsctp::DcSctpSocketInterface, public dcsctp::DcSctpSocketCallbacks {
public:
    SctpLinkBridge(absl::string_view prefix, dcsctp::DcSctpSocketCallbacks &transport,
                   std::unique_ptr<dcsctp::PacketObserver> observer, const dcsctp::DcSctpOptions &options)
        : m_transport(transport), m_rtoMin(*options.rto_min)
    {
        m_socket = dcsctp::DcSctpSocketFactory().Create(prefix, *this, std::move(observer), options);
        qInfo() << "SCTP transport: over a silent link a resend at most every" << kSctpLongestResendWaitMs << "ms";
    }
    ~SctpLinkBridge() override
    {
        m_socket.reset();
        if (m_probeTimer)
            m_probeTimer->Stop();
        if (m_paceTimer)
            m_paceTimer->Stop();
        if (m_watchTimer)
            m_watchTimer->Stop();
    }

    void ReceivePacket(rtc::ArrayView<const uint8_t> data) override
    {
        m_heardAt = now();
        const absl::optional<Acknowledgement> ack = readAcknowledgement(data);
        if (ack) {
            noteRoundTrip(ack->cumulative);
            forgetAcknowledged(*ack);
            noteDelivery();
        }
        if (m_state == State::Silent)
            moveTo(State::Resending);
        if (ack && !ack->blocks.empty()) {
            const std::vector<uint8_t> trimmed = withoutYoungHoles(data, *ack);
            m_socket->ReceivePacket(trimmed.empty() ? data : rtc::ArrayView<const uint8_t>(trimmed));
        } else {
            m_socket->ReceivePacket(data);
        }
        // An acknowledgement of the resent oldest packet restarts the socket's resend timer, so the
        // timeout held back is out of date and ignored; any other goes on as it would have.
        if (!ack)
            return;
        watchSilence();
        std::vector<dcsctp::TimeoutID> held;
        held.swap(m_heldTimeouts);
        for (const dcsctp::TimeoutID id : held)
            m_socket->HandleTimeout(id);
    }
    void HandleTimeout(dcsctp::TimeoutID id) override
    {
        if (id == kSctpPaceTimeout) {
            m_paceTimer->Stop();
            m_paceRunning = false;
            sendQueued();
            return;
        }
        if (id == kSctpWatchTimeout) {
            m_watchTimer->Stop();
            m_watchRunning = false;
            watchSilence();
            return;
        }
        if (id == kSctpProbeTimeout) {
            if (m_state == State::Silent)
                probe();
            return;
        }
        // The resend timer after a silence as long as it ran: held back while this resends.
        const auto watched = std::find_if(m_watched.begin(), m_watched.end(),
                                          [id](const WatchedTimeout *t) { return t->id() == id; });
        if (watched != m_watched.end() && *(*watched)->duration() >= m_rtoMin && !m_kept.empty()
            && now() - m_heardAt >= *(*watched)->duration()) {
            if (m_state != State::Silent) {
                m_probeEvery = std::min<int64_t>(*(*watched)->duration(), *kSctpBackoffBound);
                moveTo(State::Silent);
            }
            m_heldTimeouts.push_back(id);
            return;
        }
        m_socket->HandleTimeout(id);
    }
    void Connect() override { m_socket->Connect(); }
    void RestoreFromState(const dcsctp::DcSctpSocketHandoverState &state) override { m_socket->RestoreFromState(state); }
    void Shutdown() override { m_socket->Shutdown(); }
    void Close() override { m_socket->Close(); }
    dcsctp::SocketState state() const override { return m_socket->state(); }
    const dcsctp::DcSctpOptions &options() const override { return m_socket->options(); }
    void SetMaxMessageSize(size_t size) override { m_socket->SetMaxMessageSize(size); }
    void SetStreamPriority(dcsctp::StreamID id, dcsctp::StreamPriority priority) override
    {
        m_socket->SetStreamPriority(id, priority);
    }
    dcsctp::StreamPriority GetStreamPriority(dcsctp::StreamID id) const override { return m_socket->GetStreamPriority(id); }
    dcsctp::SendStatus Send(dcsctp::DcSctpMessage message, const dcsctp::SendOptions &options) override
    {
        return m_socket->Send(std::move(message), options);
    }
    dcsctp::ResetStreamsStatus ResetStreams(rtc::ArrayView<const dcsctp::StreamID> streams) override
    {
        return m_socket->ResetStreams(streams);
    }
    size_t buffered_amount(dcsctp::StreamID id) const override { return m_socket->buffered_amount(id); }
    size_t buffered_amount_low_threshold(dcsctp::StreamID id) const override
    {
        return m_socket->buffered_amount_low_threshold(id);
    }
    void SetBufferedAmountLowThreshold(dcsctp::StreamID id, size_t bytes) override
    {
        m_socket->SetBufferedAmountLowThreshold(id, bytes);
    }
    absl::optional<dcsctp::Metrics> GetMetrics() const override { return m_socket->GetMetrics(); }
    dcsctp::HandoverReadinessStatus GetHandoverReadiness() const override { return m_socket->GetHandoverReadiness(); }
    absl::optional<dcsctp::DcSctpSocketHandoverState> GetHandoverStateAndClose() override
    {
        return m_socket->GetHandoverStateAndClose();
    }

    // The socket's calls, which must not call back into it.
    dcsctp::SendPacketStatus SendPacketWithStatus(rtc::ArrayView<const uint8_t> data) override
    {
        const DataChunks chunks = readDataChunks(data);
        if (chunks.any) {
            keep(chunks, data);
            watchSilence(true);
        }
        if (m_queue.empty() || (m_state == State::Resending && chunks.wholeMessages)) {
            const dcsctp::SendPacketStatus status = m_transport.SendPacketWithStatus(data);
            if (status != dcsctp::SendPacketStatus::kTemporaryFailure)
                return status;
            refused();
            m_queue.emplace_front(data.begin(), data.end());
        } else {
            m_queue.emplace_back(data.begin(), data.end());
        }
        schedulePace(m_state == State::Resending ? kSctpPaceSliceMs : kSctpRetryMs);
        return dcsctp::SendPacketStatus::kSuccess;
    }
    std::unique_ptr<dcsctp::Timeout> CreateTimeout(webrtc::TaskQueueBase::DelayPrecision precision) override
    {
        return std::make_unique<WatchedTimeout>(m_transport.CreateTimeout(precision), m_watched);
    }
    std::unique_ptr<dcsctp::Timeout> CreateTimeout() override
    {
        return std::make_unique<WatchedTimeout>(m_transport.CreateTimeout(), m_watched);
    }
    dcsctp::TimeMs TimeMillis() override { return m_transport.TimeMillis(); }
    uint32_t GetRandomInt(uint32_t low, uint32_t high) override { return m_transport.GetRandomInt(low, high); }
    void OnMessageReceived(dcsctp::DcSctpMessage message) override { m_transport.OnMessageReceived(std::move(message)); }
    void OnError(dcsctp::ErrorKind error, absl::string_view message) override { m_transport.OnError(error, message); }
    void OnAborted(dcsctp::ErrorKind error, absl::string_view message) override { m_transport.OnAborted(error, message); }
    void OnConnected() override { m_transport.OnConnected(); }
    void OnClosed() override { m_transport.OnClosed(); }
    void OnConnectionRestarted() override { m_transport.OnConnectionRestarted(); }
    void OnStreamsResetFailed(rtc::ArrayView<const dcsctp::StreamID> streams, absl::string_view reason) override
    {
        m_transport.OnStreamsResetFailed(streams, reason);
    }
    void OnStreamsResetPerformed(rtc::ArrayView<const dcsctp::StreamID> streams) override
    {
        m_transport.OnStreamsResetPerformed(streams);
    }
    void OnIncomingStreamsReset(rtc::ArrayView<const dcsctp::StreamID> streams) override
    {
        m_transport.OnIncomingStreamsReset(streams);
    }
    void OnBufferedAmountLow(dcsctp::StreamID id) override { m_transport.OnBufferedAmountLow(id); }
    void OnTotalBufferedAmountLow() override { m_transport.OnTotalBufferedAmountLow(); }
    void OnLifecycleMessageFullySent(dcsctp::LifecycleId id) override { m_transport.OnLifecycleMessageFullySent(id); }
    void OnLifecycleMessageExpired(dcsctp::LifecycleId id, bool maybeDelivered) override
    {
        m_transport.OnLifecycleMessageExpired(id, maybeDelivered);
    }
    void OnLifecycleMessageDelivered(dcsctp::LifecycleId id) override { m_transport.OnLifecycleMessageDelivered(id); }
    void OnLifecycleEnd(dcsctp::LifecycleId id) override { m_transport.OnLifecycleEnd(id); }

private:
    // Flowing: packets go as the socket sends them. Silent: the link has answered nothing for a
    // resend timeout; the oldest packet on its way is resent now and then. Resending: the link
    // answered again; what was on its way leaves at the rate of before, then Flowing.
    enum class State { Flowing, Silent, Resending };

    struct Kept {
        uint32_t lowestTsn;
        uint32_t highestTsn;
        int64_t sentAt;
        std::vector<uint8_t> bytes;
        bool arrived = false;  // reported beyond the cumulative acknowledgement
        bool resend = false;   // of TSNs below one kept before
    };

    int64_t now() { return *m_transport.TimeMillis(); }

    void moveTo(State next)
    {
        const int64_t at = now();
        if (next == State::Silent) {
            m_silentSince = at;
            // The rate the flow had: what the peer acknowledged over the round trip before the
            // silence, or else the window over the round trip. A resend after the silence at a rate
            // taken from the window alone (what was on its way, 645 kB, over a round trip the queue
            // had stretched to 494 ms) went faster than a 1 MB/s link behind a 100 kB queue.
            const absl::optional<dcsctp::Metrics> metrics = m_socket->GetMetrics();
            const int64_t roundTrip = std::max(metrics ? metrics->srtt_ms : 0, 1);
            m_roundTripBeforeSilence = roundTrip;
            const double acknowledged = deliveryRate(std::max<int64_t>(roundTrip, 100));
            m_rateBeforeSilence = std::max(acknowledged > 0 ? acknowledged : double(m_keptBytes) / double(roundTrip),
                                           double(kSctpLeastResendPackets * 1200) / double(roundTrip));
            m_queue.clear();  // what it held is kept, and goes again when the link answers
            qInfo() << "SCTP link silent for" << (at - m_heardAt) << "ms with" << qulonglong(m_keptBytes)
                    << "bytes on their way: the window is kept, the oldest packet resent at most every"
                    << *kSctpBackoffBound << "ms";
            probe();
        } else if (next == State::Resending) {
            // Everything still unanswered, once each, in the order of its TSNs.
            std::vector<const Kept *> order;
            for (const Kept &kept : m_kept)
                if (!kept.arrived)
                    order.push_back(&kept);
            std::stable_sort(order.begin(), order.end(),
                             [](const Kept *a, const Kept *b) { return tsnAfter(b->highestTsn, a->highestTsn); });
            for (size_t i = 0; i < order.size(); ++i)
                if (i == 0 || order[i]->highestTsn != order[i - 1]->highestTsn)
                    m_queue.push_back(order[i]->bytes);
            // And all of it within two round trips: a rate taken while a burst's losses held the
            // acknowledgements back (9.7 kB/s in a slow start's overshoot) held everything up.
            size_t queued = 0;
            for (const auto &packet : m_queue)
                queued += packet.size();
            m_paceBytesPerMs = std::max(m_rateBeforeSilence, double(queued) / double(2 * m_roundTripBeforeSilence));
            m_paceBudget = 0;
            m_pacedAt = at;
            qInfo() << "SCTP link answered after" << (at - m_silentSince) << "ms of silence:" << m_queue.size()
                    << "packets resent at" << qRound64(m_paceBytesPerMs * 1000) << "bytes/s";
            schedulePace(0);
        } else if (m_state == State::Resending) {
            qInfo() << "SCTP resend after the silence done";
        }
        m_state = next;
    }

    void keep(const DataChunks &chunks, rtc::ArrayView<const uint8_t> data)
    {
        const int64_t at = now();
        if (m_sentAt.empty() && m_kept.empty())
            m_firstTsn = chunks.lowestTsn;
        for (const uint32_t tsn : chunks.tsns) {
            const auto [sent, first] = m_sentAt.try_emplace(tsn - m_firstTsn, Sent{at, false});
            if (!first)
                sent->second = {at, true};
        }
        const bool resend = !m_kept.empty() && !tsnAfter(chunks.highestTsn, m_highestKeptTsn);
        if (resend)
            ++m_keptResends;
        else
            m_highestKeptTsn = chunks.highestTsn;
        m_kept.push_back({chunks.lowestTsn, chunks.highestTsn, at, {data.begin(), data.end()}, false, resend});
        m_keptBytes += data.size();
        while (m_kept.size() > kSctpKeptPackets) {
            m_keptBytes -= m_kept.front().bytes.size();
            if (m_kept.front().resend)
                --m_keptResends;
            m_kept.pop_front();
        }
    }

    void forgetAcknowledged(const Acknowledgement &ack)
    {
        const uint32_t cumulative = ack.cumulative;
        if (!tsnAfter(m_firstTsn, cumulative))
            m_sentAt.erase(m_sentAt.begin(), m_sentAt.upper_bound(cumulative - m_firstTsn));
        const auto acknowledged = [cumulative](const Kept &kept) { return !tsnAfter(kept.highestTsn, cumulative); };
        if (!ack.blocks.empty())
            for (Kept &kept : m_kept)
                for (const auto &[start, end] : ack.blocks)
                    if (!kept.arrived && !tsnAfter(start, kept.highestTsn) && !tsnAfter(kept.highestTsn, end)) {
                        kept.arrived = true;
                        m_acknowledgedBytes += kept.bytes.size();
                    }
        const auto forget = [this](const Kept &kept) {
            m_keptBytes -= kept.bytes.size();
            if (!kept.arrived)
                m_acknowledgedBytes += kept.bytes.size();
            if (kept.resend)
                --m_keptResends;
        };
        // Kept in the order they went, which is the TSNs' but for the socket's resends: a LAN's
        // flow only ever forgets from the front.
        while (!m_kept.empty() && acknowledged(m_kept.front())) {
            forget(m_kept.front());
            m_kept.pop_front();
        }
        if (m_keptResends == 0)
            return;
        for (auto it = m_kept.begin(); it != m_kept.end();) {
            if (acknowledged(*it)) {
                forget(*it);
                it = m_kept.erase(it);
            } else {
                ++it;
            }
        }
    }

    static constexpr int64_t kNeverSent = INT64_MIN / 2;
    // When the TSN last went; long ago when it is no longer kept.
    int64_t sentAt(uint32_t tsn) const
    {
        const auto found = m_sentAt.find(tsn - m_firstTsn);
        return found == m_sentAt.end() ? kNeverSent : found->second.at;
    }

    // A link with jitter delivers packets out of their order: at 400 ms and ±100 ms each way the
    // peer reported a gap after nearly every packet, the socket took each for a loss and its window
    // stayed at its floor (four packets then, 12 kB a round trip). As TCP's RACK does, a gap counts as a
    // loss only once a packet sent a reorder window after it has arrived: the peer's report of what
    // arrived beyond a younger gap is kept from the socket until then (the later reports hold it
    // again). The window is a quarter of the round trip, and grows by as much, up to a round trip,
    // whenever the peer says it got a packet twice (a resend of one that was only late).
    std::vector<uint8_t> withoutYoungHoles(rtc::ArrayView<const uint8_t> data, const Acknowledgement &ack)
    {
        const absl::optional<dcsctp::Metrics> metrics = m_socket->GetMetrics();
        const int64_t roundTrip = std::max(metrics ? metrics->srtt_ms : 0, 4);
        const int64_t at = now();
        if (ack.duplicates > 0 && m_state == State::Flowing && at - m_reorderGrownAt >= roundTrip) {
            m_reorderGrownAt = at;
            m_reorderQuarters = std::min(m_reorderQuarters + 1, 4);
        } else if (m_reorderQuarters > 1 && at - m_reorderGrownAt >= 16 * roundTrip) {
            m_reorderGrownAt = at;
            --m_reorderQuarters;
        }
        const int64_t window = m_reorderQuarters * roundTrip / 4;
        // The latest a packet went among those reported from each block on.
        std::vector<int64_t> latestAbove(ack.blocks.size());
        for (size_t i = ack.blocks.size(); i-- > 0;)
            latestAbove[i] = std::max(sentAt(ack.blocks[i].second),
                                      i + 1 < ack.blocks.size() ? latestAbove[i + 1] : kNeverSent);
        size_t blocks = 0;
        while (blocks < ack.blocks.size()) {
            const uint32_t hole = (blocks == 0 ? ack.cumulative : ack.blocks[blocks - 1].second) + 1;
            if (latestAbove[blocks] < sentAt(hole) + window)
                break;
            ++blocks;
        }
        if (blocks == ack.blocks.size())
            return {};
        // The same SACK with the first `blocks` blocks only, then the duplicates, in the same packet.
        const size_t reported = size_t(data[ack.at + 12]) << 8 | data[ack.at + 13];
        const size_t length = 16 + 4 * (blocks + ack.duplicates);
        std::vector<uint8_t> out(data.begin(), data.begin() + ack.at + 16 + 4 * blocks);
        out.insert(out.end(), data.begin() + ack.at + 16 + 4 * reported,
                   data.begin() + ack.at + 16 + 4 * (reported + ack.duplicates));
        out[ack.at + 2] = uint8_t(length >> 8);
        out[ack.at + 3] = uint8_t(length);
        out[ack.at + 12] = uint8_t(blocks >> 8);
        out[ack.at + 13] = uint8_t(blocks);
        const size_t next = ack.at + ((ack.length + 3) & ~size_t(3));
        if (next < data.size())
            out.insert(out.end(), data.begin() + next, data.end());
        std::fill(out.begin() + 8, out.begin() + 12, 0);
        const uint32_t crc = dcsctp::GenerateCrc32C(out);
        for (int i = 0; i < 4; ++i)
            out[8 + i] = uint8_t(crc >> (24 - 8 * i));
        return out;
    }

    void noteDelivery()
    {
        const int64_t at = now();
        if (!m_deliveries.empty() && m_deliveries.back().first == at)
            m_deliveries.back().second = m_acknowledgedBytes;
        else
            m_deliveries.emplace_back(at, m_acknowledgedBytes);
        while (m_deliveries.size() > 2 && at - m_deliveries[1].first > kSctpDeliveryHistoryMs)
            m_deliveries.pop_front();
    }

    // Bytes a millisecond the peer acknowledged over the span before it last answered.
    double deliveryRate(int64_t spanMs) const
    {
        if (m_deliveries.size() < 2)
            return 0;
        const int64_t end = m_heardAt;
        auto from = m_deliveries.begin();
        while (std::next(from) != m_deliveries.end() && std::next(from)->first <= end - spanMs)
            ++from;
        const auto to = std::find_if(m_deliveries.rbegin(), m_deliveries.rend(),
                                     [end](const auto &d) { return d.first <= end; });
        if (to == m_deliveries.rend() || to->first <= from->first)
            return 0;
        return double(to->second - from->second) / double(to->first - from->first);
    }

    // The packet with the lowest TSN: the one the peer's acknowledgement waits for.
    void probe()
    {
        const auto oldest = std::min_element(m_kept.begin(), m_kept.end(), [](const Kept &a, const Kept &b) {
            return a.arrived != b.arrived ? b.arrived : tsnAfter(b.highestTsn, a.highestTsn);
        });
        if (oldest != m_kept.end())
            m_transport.SendPacketWithStatus(oldest->bytes);
        if (!m_probeTimer)
            m_probeTimer = m_transport.CreateTimeout(webrtc::TaskQueueBase::DelayPrecision::kHigh);
        else
            m_probeTimer->Stop();
        m_probeTimer->Start(dcsctp::DurationMs(int32_t(m_probeEvery)), kSctpProbeTimeout);
        m_probeEvery = std::min<int64_t>(2 * m_probeEvery, *kSctpBackoffBound);
    }

    void noteRoundTrip(uint32_t cumulative)
    {
        // Only from a TSN that went once: which of its sendings an answer is for is not known.
        const auto found = m_sentAt.find(cumulative - m_firstTsn);
        if (found == m_sentAt.end() || found->second.again)
            return;
        const int64_t went = found->second.at;
        const int64_t at = now();
        const int64_t sample = at - went;
        if (m_quickestRoundTrip < 0 || sample <= m_quickestRoundTrip || at - m_quickestAt > kSctpRoundTripWindowMs) {
            m_quickestRoundTrip = sample;
            m_quickestAt = at;
        }
    }

    int64_t silenceAfter() const
    {
        const int64_t roundTrip = m_quickestRoundTrip >= 0 ? m_quickestRoundTrip : m_rtoMin;
        return 2 * roundTrip + kSctpDelayedAckMs;
    }

    // Looks again when the link would have been silent for long enough. Inside the socket's calls
    // (`fromSocket`) it only sets the timer.
    void watchSilence(bool fromSocket = false)
    {
        if (m_state == State::Silent || m_kept.empty())
            return;
        const int64_t since = std::max(m_heardAt, m_kept.front().sentAt);
        int64_t left = since + silenceAfter() - now();
        if (left <= 0 && fromSocket)
            left = 1;
        if (left <= 0) {
            m_probeEvery = std::min<int64_t>(silenceAfter(), *kSctpBackoffBound);
            moveTo(State::Silent);
            return;
        }
        if (m_watchRunning)
            return;
        if (!m_watchTimer)
            m_watchTimer = m_transport.CreateTimeout(webrtc::TaskQueueBase::DelayPrecision::kLow);
        m_watchTimer->Start(dcsctp::DurationMs(int32_t(left)), kSctpWatchTimeout);
        m_watchRunning = true;
    }

    void refused()
    {
        if (!m_refusedLogged)
            qInfo() << "SCTP packets refused by the host's full send buffer: they wait in the transport";
        m_refusedLogged = true;
    }

    void schedulePace(int64_t inMs)
    {
        if (m_paceRunning)
            return;
        if (!m_paceTimer)
            m_paceTimer = m_transport.CreateTimeout(webrtc::TaskQueueBase::DelayPrecision::kHigh);
        m_paceTimer->Start(dcsctp::DurationMs(int32_t(inMs)), kSctpPaceTimeout);
        m_paceRunning = true;
    }

    void sendQueued()
    {
        const bool paced = m_state == State::Resending;
        if (paced) {
            const int64_t at = now();
            // No more than a slice's worth saved up: a late timer never makes a burst.
            m_paceBudget = std::min(m_paceBudget + double(at - m_pacedAt) * m_paceBytesPerMs,
                                    std::max(2.0 * kSctpPaceSliceMs * m_paceBytesPerMs, 1500.0));
            m_pacedAt = at;
        }
        while (!m_queue.empty() && (!paced || m_paceBudget > 0)) {
            if (m_transport.SendPacketWithStatus(m_queue.front()) == dcsctp::SendPacketStatus::kTemporaryFailure) {
                refused();
                schedulePace(kSctpRetryMs);
                return;
            }
            if (paced)
                m_paceBudget -= double(m_queue.front().size());
            m_queue.pop_front();
        }
        if (!m_queue.empty()) {
            schedulePace(kSctpPaceSliceMs);
            return;
        }
        m_refusedLogged = false;
        if (m_state == State::Resending)
            moveTo(State::Flowing);
    }

    dcsctp::DcSctpSocketCallbacks &m_transport;
    const int64_t m_rtoMin;
    // The socket's timeouts, which it releases before this goes.
    std::vector<WatchedTimeout *> m_watched;
    std::unique_ptr<dcsctp::DcSctpSocketInterface> m_socket;
    State m_state = State::Flowing;
    // The packets with DATA the socket sent that the peer has not acknowledged yet.
    std::deque<Kept> m_kept;
    size_t m_keptBytes = 0;
    uint32_t m_highestKeptTsn = 0;
    size_t m_keptResends = 0;
    // When each TSN not yet acknowledged last went, by its distance from the first.
    struct Sent {
        int64_t at;
        bool again;  // it went more than once
    };
    std::map<uint32_t, Sent> m_sentAt;
    uint32_t m_firstTsn = 0;
    int64_t m_heardAt = 0;
    int64_t m_silentSince = 0;
    double m_rateBeforeSilence = 0;
    int m_reorderQuarters = 1;  // of a round trip
    int64_t m_reorderGrownAt = 0;
    int64_t m_roundTripBeforeSilence = 1;
    // The bytes the peer has acknowledged in all (cumulatively or beyond), and when they grew.
    size_t m_acknowledgedBytes = 0;
    std::deque<std::pair<int64_t, size_t>> m_deliveries;
    int64_t m_probeEvery = 0;
    std::vector<dcsctp::TimeoutID> m_heldTimeouts;
    std::unique_ptr<dcsctp::Timeout> m_probeTimer;
    std::unique_ptr<dcsctp::Timeout> m_watchTimer;
    bool m_watchRunning = false;
    int64_t m_quickestRoundTrip = -1;
    int64_t m_quickestAt = 0;
    // Packets waiting for the host's send buffer or for their turn after a silence.
    std::deque<std::vector<uint8_t>> m_queue;
    std::unique_ptr<dcsctp::Timeout> m_paceTimer;
    bool m_paceRunning = false;
    double m_paceBytesPerMs = 0;
    double m_paceBudget = 0;
    int64_t m_pacedAt = 0;
    bool m_refusedLogged = false;
};

class SctpSocketFactory : public dcsctp::DcSctpSocketFactory {
public:
    std::unique_ptr<dcsctp::DcSctpSocketInterface> Create(absl::string_view prefix,
                                                          dcsctp::DcSctpSocketCallbacks &callbacks,
                                                          std::unique_ptr<dcsctp::PacketObserver> observer,
                                                          const dcsctp::DcSctpOptions &options) override
    {
        dcsctp::DcSctpOptions tuned = options;
        tuned.max_timer_backoff_duration = std::min(tuned.max_timer_backoff_duration.value_or(kSctpBackoffBound),
                                                    kSctpBackoffBound);
        // Without it a message's fragments go out one after the other, and every other channel's
        // message waits behind the rest of the one begun: a click behind a 50 kB file chunk (43
        // packets) waited up to 43 round trips while the window was at one packet after a timeout.
        // With it the streams take turns packet by packet. Both ends must offer it in their
        // handshake, and both are this program; an end without it gets the plain messages.
        tuned.enable_message_interleaving = true;
        // The resends after a stop look to the socket like packets that took the stop's length to
        // come back; its resend timer grew to 14 s from them (see kSctpDelayedAckMs). The library's
        // transport backs that timer off to no more than 3 s anyway.
        tuned.rto_max = std::min(tuned.rto_max, kSctpLongestTimeout);
        // The file sender paces its chunks by what the peer's answers show (its rate and a bound
        // on what goes unanswered), so that is what keeps a queue in check; the socket's own halving
        // on every loss does not tell random loss from a queue. Over 20 Mbit/s at 40 ms with 1 %
        // loss each way a 20 MB copy took 27 s with this floor against one TCP connection's 40 s;
        // with the library's four packets a paced copy took 86 s against TCP's 33 s. Behind a
        // 100 kB drop-tail queue at 8 Mbit/s the paced copy dropped 0 packets at 40 ms and 77 at
        // 400 ms (TCP 68 and 94). A floor
        // only keeps the window from going below it on a loss the peer reports; a timeout's
        // collapse is kept away by the bridge above.
        tuned.cwnd_mtus_min = std::max(tuned.cwnd_mtus_min, kSctpWindowFloorPackets);
        return std::make_unique<SctpLinkBridge>(prefix, callbacks, std::move(observer), tuned);
    }
};

class SctpTransportFactory : public webrtc::SctpTransportFactoryInterface {
public:
    // Called on the network thread, which the transport then runs on.
    std::unique_ptr<cricket::SctpTransportInternal> CreateSctpTransport(rtc::PacketTransportInternal *transport) override
    {
        return std::make_unique<webrtc::DcSctpTransport>(rtc::Thread::Current(), transport,
                                                         webrtc::Clock::GetRealTimeClock(),
                                                         createSctpSocketFactory());
    }
};
} // namespace

std::unique_ptr<dcsctp::DcSctpSocketFactory> createSctpSocketFactory()
{
    return std::make_unique<SctpSocketFactory>();
}

std::unique_ptr<webrtc::FieldTrialsView> createFieldTrials()
{
    return webrtc::FieldTrials::CreateNoGlobal(kFieldTrials);
}

void initGlobalFieldTrials()
{
    // Read, never copied, by the library: the string lives as long as the process.
    webrtc::field_trial::InitFieldTrialsFromString(kGlobalFieldTrials);
}

std::unique_ptr<webrtc::SctpTransportFactoryInterface> createSctpTransportFactory()
{
    return std::make_unique<SctpTransportFactory>();
}

} // namespace webrtcadapter
