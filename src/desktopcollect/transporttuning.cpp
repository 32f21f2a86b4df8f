#include "desktopcollect/transporttuning.h"

#include "desktopcollect/webrtcadapter.h"

#include "api/field_trials.h"
#include "media/sctp/dcsctp_transport.h"
#include "net/dcsctp/packet/crc32c.h"
#include "net/dcsctp/public/dcsctp_socket_factory.h"
#include "system_wrappers/include/clock.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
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
// After a link stop the transport's retransmission timer leaves its window at one packet and its
// threshold at four (a fixed four: the floor option does not reach it, and a second timeout in the
// stop takes the threshold down from half the old window), so it climbs back by one packet a
// round trip: minutes on a far link, and the library has no call that sets the window. Only a
// loss it learns of from the peer's acknowledgements sets it anew: to half of it, and no lower
// than its floor. The floor lies above what any link carries in the file sender's window (which
// paces below the queues it sees and so is the flow's real bound), so after a timeout one packet
// is held back until the next few have passed it: the peer reports the gap after each, the
// transport takes it for a loss, and its window goes up to the floor. Nothing is lost: the held
// packet follows them, and the transport's resend of it is a duplicate the peer drops.
constexpr size_t kSctpWindowFloorPackets = 1024;
// The longest the retransmission timer waits while the link is stopped (the library's transport
// sets 3 s): once it is back, the first resend that passes comes no later than this.
constexpr dcsctp::DurationMs kSctpBackoffBound(1000);
// The peer's reports of a gap the transport takes for a loss.
constexpr int kSctpOvertakers = 3;
// A held packet goes by then whatever passed it: the next timeout is a second or more away.
constexpr int64_t kSctpHoldMs = 100;
constexpr int64_t kSctpSrttEveryMs = 100;
constexpr int64_t kSctpSayEveryMs = 10000;
// Resends held back at once, at most (each a packet; the oldest goes unsent beyond them, and the
// library's transport asks for it again at its next reports of the gap).
constexpr size_t kSctpDeferredMax = 256;

// What the peer's acknowledgements show of the path, for the file sender, whose own answers come
// on an ordered channel: there one resent packet holds every later answer back, and looks like a
// queue. A packet sent once and acknowledged shows its own round trip, resends or not around it:
// measured on two hosts 40 ms apart with 1 % of the packets lost each way, the lowest of each
// second stayed at 39-41 ms through hundreds of resends, while behind a 100 kB drop-tail queue it
// stood at 97-99 ms before the queue overflowed; at 400 ms the median of each second stayed at
// 401-403 ms under loss and rose to 424-479 ms behind the queue. The lowest of the last seconds
// is the path's own round trip, the median of the last round trip what most packets take now.
constexpr int kPathMemorySeconds = 10;
constexpr int64_t kPathRoundFloorMs = 50;
constexpr size_t kPathRoundSamples = 4;
// A round with too few samples (a trickle) is no measure; after this long it is dropped.
constexpr int64_t kPathRoundMaxMs = 1000;
constexpr size_t kPathMaxUnacked = 65536;

// A FIFO queue keeps the packets' order; a path that reorders them spreads their round trips of
// its own (a radio link, paths of different lengths), and a median above the lowest is no queue
// there. A packet reported missing and acknowledged though never resent shows it (or, resent
// once, reported twice by the peer): with that many in the path memory, the path reorders.
// There the library's transport is kept from taking an overtaken packet for lost for a while, as
// TCP's RACK waits a reordering window: with ±100 ms of jitter each way at 400 ms its rule of
// three reports resent most packets a later one overtook, which then came anyway (1.55 times the
// bytes taken went on the simulated link, and half as many were taken).
constexpr int64_t kReorderedPerMemory = 3;
constexpr int64_t kReorderFloorMs = 10;

std::atomic<int64_t> g_pathBaseMs{0};
std::atomic<int64_t> g_pathRoundMedianMs{0};
std::atomic<int64_t> g_pathRoundAtMs{0};
std::atomic<int64_t> g_pathQuietMedianMs{0};

class PathMeter {
public:
    // Whether the packet carries nothing but resends of data resent before, whose last resend may
    // still come: no packet sent after it (and the reordering window) has been acknowledged yet,
    // and it went less than longest ago. The library's transport counts a loss anew at every
    // third report of the gap, including reports of packets sent before its last resend, and
    // resends again: with the window floor it then did so every 3-4 ms until the first resend's
    // acknowledgement came a round trip later (at 400 ms and 1 % loss each way, hundreds of copies
    // of each lost packet, the link's queue filled with them). Let go again after half a round
    // trip instead, a resend still on its way behind a full drop-tail queue went twice, and the
    // copies kept the queue overflowing (at 400 ms through 100 kB, 565-892 packets dropped where
    // TCP lost 94-101); after a whole one, a lost resend waited for the retransmission timer where
    // the flow was thin.
    bool resendsOnly(rtc::ArrayView<const uint8_t> packet, int64_t now, int64_t longest)
    {
        const int64_t overtaken = reorderWindow(now);
        bool needless = longest > 0;
        size_t resends = 0;
        forEachChunk(packet, [&](uint8_t type, const uint8_t *chunk, size_t length) {
            if ((type != kData && type != kInterleavedData) || length < 8) {
                needless = false;  // an acknowledgement, a heartbeat, a reset: it goes
                return;
            }
            const Sent *s = m_sent.empty() || int32_t(be32(chunk + 4) - m_nextTsn) >= 0 ? nullptr : find(be32(chunk + 4));
            if (!s || !s->resent() || now - s->lastSent >= longest || m_latestAckedSentAt > s->lastSent + overtaken)
                needless = false;
            ++resends;
        });
        return needless && resends > 0;
    }

    // Whether the peer has every DATA chunk the packet carries.
    bool allAcked(rtc::ArrayView<const uint8_t> packet) const
    {
        bool all = true;
        forEachChunk(packet, [&](uint8_t type, const uint8_t *chunk, size_t length) {
            if ((type != kData && type != kInterleavedData) || length < 8)
                return;
            const uint32_t tsn = be32(chunk + 4);
            const Sent *s = findConst(tsn);
            if (s ? !s->acked : int32_t(tsn - m_firstTsn) >= 0)
                all = false;
        });
        return all;
    }
    // The TSN of the packet's first DATA chunk (0 without one).
    static uint32_t firstTsn(rtc::ArrayView<const uint8_t> packet)
    {
        uint32_t first = 0;
        bool found = false;
        forEachChunk(packet, [&](uint8_t type, const uint8_t *chunk, size_t length) {
            if (!found && (type == kData || type == kInterleavedData) && length >= 8) {
                first = be32(chunk + 4);
                found = true;
            }
        });
        return first;
    }

    // held: the packet waits in this wrapper for later ones to pass it; it shows no reordering.
    void sent(rtc::ArrayView<const uint8_t> packet, int64_t now, bool held = false)
    {
        forEachChunk(packet, [&](uint8_t type, const uint8_t *chunk, size_t length) {
            if ((type != kData && type != kInterleavedData) || length < 8)
                return;
            const uint32_t tsn = be32(chunk + 4);
            if (m_sent.empty() || int32_t(tsn - m_nextTsn) >= 0) {
                // First sends come in order; a jump (none expected) leaves no sample for the gap.
                if (!m_sent.empty() && tsn != m_nextTsn)
                    m_sent.clear();
                // No answer to tens of thousands of packets: the peer is gone, or this is no measure.
                if (m_sent.size() >= kPathMaxUnacked)
                    m_sent.clear();
                if (m_sent.empty())
                    m_shownAny = false;
                m_sent.push_back(Sent{now, now, 0, 0, false, held});
                m_firstTsn = m_sent.size() == 1 ? tsn : m_firstTsn;
                m_nextTsn = tsn + 1;
            } else if (Sent *s = find(tsn)) {
                if (!s->resent())
                    s->firstResent = now;
                s->lastSent = now;
            }
        });
    }

    void received(rtc::ArrayView<const uint8_t> packet, int64_t now)
    {
        forEachChunk(packet, [&](uint8_t type, const uint8_t *chunk, size_t length) {
            if (type != kSack || length < 16)
                return;
            const uint32_t cumulative = be32(chunk + 4);
            const size_t gaps = size_t(chunk[12]) << 8 | chunk[13];
            while (!m_sent.empty() && int32_t(m_firstTsn - cumulative) <= 0) {
                take(m_sent.front(), now);
                m_sent.pop_front();
                ++m_firstTsn;
            }
            uint32_t missingFrom = cumulative + 1;
            for (size_t g = 0; g < gaps && 16 + 4 * g + 4 <= length; ++g) {
                const auto [start, end] = gapBlock(chunk, g);
                if (!inOrder(cumulative, missingFrom, start, end))
                    break;  // a peer's malformed report: nothing more of it is read
                forEachTracked(missingFrom, cumulative + start, [&](Sent &s) {
                    if (!s.acked && s.missingSince == 0)
                        s.missingSince = now;
                });
                for (uint32_t tsn = cumulative + start; int32_t(tsn - (cumulative + end)) <= 0; ++tsn) {
                    Sent *s = find(tsn);
                    if (!s)
                        break;
                    take(*s, now);
                }
                missingFrom = cumulative + end + 1;
            }
            // The peer had it twice: the one resend of a packet reported missing, whose first send
            // came after all. (On a path that keeps the order, a packet reported missing was lost;
            // one resent twice may come twice anyway.)
            const size_t dups = size_t(chunk[14]) << 8 | chunk[15];
            for (size_t d = 0; d < dups && 16 + 4 * (gaps + d) + 4 <= length; ++d) {
                const Sent *s = findConst(be32(chunk + 16 + 4 * (gaps + d)));
                if (s && s->missingSince != 0 && !s->held && s->resent() && s->lastSent == s->firstResent)
                    ++bucketOf(now).reordered;
            }
        });
        closeRound(now);
    }

    // How long a packet reported missing may wait for its late arrival before the library's
    // transport learns of the gap; 0: the path keeps the packets' order.
    int64_t reorderWindow(int64_t now) const
    {
        const int64_t base = g_pathBaseMs.load(std::memory_order_relaxed);
        if (!reorders(now) || base <= 0)
            return 0;
        int64_t extent = 0;
        for (const Bucket &b : m_buckets)
            if (now / 1000 - b.second < kPathMemorySeconds)
                extent = std::max(extent, b.reorderExtent);
        // Twice the longest seen: those overtaken for longer were resent before they came, and
        // show only as duplicates.
        return std::clamp(2 * extent, std::min<int64_t>(kReorderFloorMs, base), base);
    }

    // The packets the library's transport is to read for one with the peer's acknowledgement in
    // it: gaps above a packet still within the reordering window are left out, so that it does not
    // count them as reports of a loss yet. It counts a loss at the third report that acknowledges
    // something above the gap anew, and one acknowledgement that lets it see many at once counts
    // once: a gap it now sees for the first time goes with two acknowledgements before, each of
    // one more packet above it (without them, a lost packet waited for the retransmission timer
    // where the flow was not enough for three reports). Empty: the packet goes as it came.
    std::vector<std::vector<uint8_t>> asTheTransportReads(rtc::ArrayView<const uint8_t> packet, int64_t now)
    {
        const int64_t window = reorderWindow(now);
        if (window <= 0 || packet.size() < 12 || be32(packet.data() + 8) != checksum(packet))
            return {};  // a packet that fails its checksum goes as it came, for the library to refuse
        std::vector<std::vector<uint8_t>> out;
        bool malformed = false;
        forEachChunk(packet, [&](uint8_t type, const uint8_t *chunk, size_t length) {
            if (type != kSack || length < 16 || !out.empty())
                return;
            const uint32_t cumulative = be32(chunk + 4);
            const size_t gaps = size_t(chunk[12]) << 8 | chunk[13];
            const size_t dups = size_t(chunk[14]) << 8 | chunk[15];
            if (16 + 4 * (gaps + dups) > length)
                return;
            std::vector<std::pair<uint16_t, uint16_t>> blocks;
            uint32_t missingFrom = cumulative + 1;
            for (size_t g = 0; g < gaps; ++g) {
                const auto [start, end] = gapBlock(chunk, g);
                if (!inOrder(cumulative, missingFrom, start, end)) {
                    malformed = true;
                    return;
                }
                bool young = false;
                forEachTracked(missingFrom, cumulative + start, [&](const Sent &s) {
                    young = young || (!s.acked && s.missingSince != 0 && now - s.missingSince < window);
                });
                if (young)
                    break;
                blocks.emplace_back(start, end);
                missingFrom = cumulative + end + 1;
            }
            // The highest gap now shown that was not before, and the two packets above it that
            // go first.
            const uint32_t shownTo = blocks.empty() ? cumulative : cumulative + blocks.back().second;
            uint32_t newGap = 0;
            bool hasNewGap = false;
            for (size_t b = 0; b < blocks.size(); ++b) {
                const uint32_t gapEnd = cumulative + blocks[b].first - 1;  // the last missing before block b
                if ((!m_shownAny || int32_t(gapEnd - m_shownTo) >= 0) && int32_t(gapEnd - cumulative) > 0) {
                    newGap = gapEnd;
                    hasNewGap = true;
                }
            }
            if (int32_t(shownTo - m_shownTo) > 0 || !m_shownAny)
                m_shownTo = shownTo;
            m_shownAny = true;
            if (blocks.size() == gaps && !hasNewGap)
                return;
            const size_t chunkAt = size_t(chunk - packet.data());
            if (hasNewGap) {
                const uint16_t above = uint16_t(newGap + 1 - cumulative);
                for (uint16_t step = 0; step < 2; ++step) {
                    std::vector<std::pair<uint16_t, uint16_t>> upTo;
                    for (const auto &block : blocks) {
                        if (block.first > above + step)
                            break;
                        upTo.emplace_back(block.first, std::min<uint16_t>(block.second, above + step));
                    }
                    if (upTo.empty() || upTo.back().second >= blocks.back().second)
                        break;
                    out.push_back(withSack(packet.subview(0, 12), chunk, upTo, {}, {}));
                }
            }
            const size_t after = std::min(packet.size(), chunkAt + ((length + 3) & ~size_t(3)));
            out.push_back(withSack(packet.subview(0, chunkAt), chunk, blocks,
                                   rtc::ArrayView<const uint8_t>(chunk + 16 + 4 * gaps, 4 * dups),
                                   packet.subview(after)));
        });
        if (malformed)
            return {};
        return out;
    }

private:
    static constexpr uint8_t kData = 0, kSack = 3, kInterleavedData = 64;
    // Whether a gap block follows the last one (missingFrom on) as a peer's report must.
    static bool inOrder(uint32_t cumulative, uint32_t missingFrom, uint16_t start, uint16_t end)
    {
        return start >= 1 && end >= start && int32_t(cumulative + start - missingFrom) >= 0;
    }
    // Calls f for each packet this meter holds from `from` up to before `to`: however far apart
    // a peer's report puts them, no more than it holds.
    template <typename F> void forEachTracked(uint32_t from, uint32_t to, F f)
    {
        if (m_sent.empty())
            return;
        if (int32_t(from - m_firstTsn) < 0)
            from = m_firstTsn;
        if (int32_t(to - m_nextTsn) > 0)
            to = m_nextTsn;
        for (uint32_t tsn = from; int32_t(tsn - to) < 0; ++tsn)
            if (Sent *s = find(tsn))
                f(*s);
    }
    // The packet's CRC32c with its own field taken as zero, as the library stores it.
    static uint32_t checksum(rtc::ArrayView<const uint8_t> packet)
    {
        std::vector<uint8_t> copy(packet.begin(), packet.end());
        if (copy.size() >= 12)
            std::fill(copy.begin() + 8, copy.begin() + 12, uint8_t(0));
        return dcsctp::GenerateCrc32C(copy);
    }
    // A packet of `before`, a SACK chunk with `sack`'s header and the given gaps and duplicates,
    // then `after`; its checksum over the packet with its own field zeroed, as the library's.
    static std::vector<uint8_t> withSack(rtc::ArrayView<const uint8_t> before, const uint8_t *sack,
                                         const std::vector<std::pair<uint16_t, uint16_t>> &gaps,
                                         rtc::ArrayView<const uint8_t> dups, rtc::ArrayView<const uint8_t> after)
    {
        std::vector<uint8_t> out(before.begin(), before.end());
        const size_t at = out.size();
        const size_t length = 16 + 4 * gaps.size() + dups.size();
        out.insert(out.end(), sack, sack + 16);
        out[at + 2] = uint8_t(length >> 8);
        out[at + 3] = uint8_t(length);
        out[at + 12] = uint8_t(gaps.size() >> 8);
        out[at + 13] = uint8_t(gaps.size());
        out[at + 14] = uint8_t((dups.size() / 4) >> 8);
        out[at + 15] = uint8_t(dups.size() / 4);
        for (const auto &gap : gaps)
            out.insert(out.end(), {uint8_t(gap.first >> 8), uint8_t(gap.first), uint8_t(gap.second >> 8), uint8_t(gap.second)});
        out.insert(out.end(), dups.begin(), dups.end());
        out.insert(out.end(), after.begin(), after.end());
        const uint32_t crc = checksum(out);
        out[8] = uint8_t(crc >> 24);
        out[9] = uint8_t(crc >> 16);
        out[10] = uint8_t(crc >> 8);
        out[11] = uint8_t(crc);
        return out;
    }
    struct Sent {
        int64_t at;
        int64_t lastSent;
        int64_t firstResent;   // 0: sent once
        int64_t missingSince;  // 0: never reported missing
        bool acked;
        bool held;
        bool resent() const { return firstResent != 0; }
    };
    // A SACK chunk's gth gap block: its first and last TSN as offsets from the cumulative one.
    static std::pair<uint16_t, uint16_t> gapBlock(const uint8_t *sack, size_t g)
    {
        const uint8_t *p = sack + 16 + 4 * g;
        return {uint16_t(p[0] << 8 | p[1]), uint16_t(p[2] << 8 | p[3])};
    }
    static uint32_t be32(const uint8_t *p)
    {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }
    template <typename F> static void forEachChunk(rtc::ArrayView<const uint8_t> packet, F f)
    {
        size_t at = 12;
        while (at + 4 <= packet.size()) {
            const size_t length = size_t(packet[at + 2]) << 8 | packet[at + 3];
            if (length < 4 || at + length > packet.size())
                return;
            f(packet[at], packet.data() + at, length);
            at += (length + 3) & ~size_t(3);
        }
    }
    const Sent *findConst(uint32_t tsn) const
    {
        const uint32_t index = tsn - m_firstTsn;
        return index < m_sent.size() ? &m_sent[index] : nullptr;
    }
    Sent *find(uint32_t tsn) { return const_cast<Sent *>(findConst(tsn)); }
    void take(Sent &s, int64_t now)
    {
        if (s.acked)
            return;
        s.acked = true;
        // Reported missing, yet here though never resent: packets sent that much later overtook
        // it. (The time of its acknowledgement also holds the peer's delayed one.)
        if (s.missingSince != 0 && !s.held && !s.resent()) {
            Bucket &bucket = bucketOf(now);
            ++bucket.reordered;
            bucket.reorderExtent = std::max(bucket.reorderExtent, m_latestAckedSentAt - s.at);
        }
        if (s.resent())
            return;
        m_latestAckedSentAt = std::max(m_latestAckedSentAt, s.at);
        const int64_t rtt = now - s.at;
        m_roundMin = std::min(m_roundMin, rtt);
        m_roundRtts.push_back(rtt);
    }
    void closeRound(int64_t now)
    {
        if (m_roundFrom == 0)
            m_roundFrom = now;
        const int64_t base = g_pathBaseMs.load(std::memory_order_relaxed);
        if (now - m_roundFrom < std::max(base, kPathRoundFloorMs))
            return;
        if (m_roundRtts.size() >= kPathRoundSamples) {
            const int64_t second = now / 1000;
            auto middle = m_roundRtts.begin() + m_roundRtts.size() / 2;
            std::nth_element(m_roundRtts.begin(), middle, m_roundRtts.end());
            Bucket &bucket = bucketOf(now);
            bucket.min = std::min(bucket.min, m_roundMin);
            bucket.quietMedian = std::min(bucket.quietMedian, *middle);
            int64_t lowest = m_roundMin, quietMedian = *middle;
            for (const Bucket &b : m_buckets)
                if (second - b.second < kPathMemorySeconds) {
                    lowest = std::min(lowest, b.min);
                    quietMedian = std::min(quietMedian, b.quietMedian);
                }
            g_pathBaseMs.store(lowest, std::memory_order_relaxed);
            g_pathRoundMedianMs.store(*middle, std::memory_order_relaxed);
            g_pathQuietMedianMs.store(reorders(now) ? quietMedian : 0, std::memory_order_relaxed);
            g_pathRoundAtMs.store(now, std::memory_order_relaxed);
        } else if (now - m_roundFrom < kPathRoundMaxMs) {
            return;
        }
        m_roundFrom = now;
        m_roundMin = INT64_MAX;
        m_roundRtts.clear();
    }

    struct Bucket {
        int64_t second = INT64_MIN / 2;
        int64_t min = INT64_MAX;
        int64_t quietMedian = INT64_MAX;  // the lowest of its rounds' medians
        int64_t reordered = 0;            // packets that came after later ones, not by a resend
        int64_t reorderExtent = 0;        // how much later the latest sent of those that overtook one went
    };
    // Whether the path memory holds enough packets that came after later ones.
    bool reorders(int64_t now) const
    {
        int64_t reordered = 0;
        for (const Bucket &b : m_buckets)
            if (now / 1000 - b.second < kPathMemorySeconds)
                reordered += b.reordered;
        return reordered >= kReorderedPerMemory;
    }
    Bucket &bucketOf(int64_t now)
    {
        const int64_t second = now / 1000;
        Bucket &bucket = m_buckets[second % kPathMemorySeconds];
        if (bucket.second != second)
            bucket = Bucket{second};
        return bucket;
    }
    std::deque<Sent> m_sent;  // from m_firstTsn on, each first sent and not yet cumulatively acked
    int64_t m_latestAckedSentAt = 0;  // of the packets sent once and acknowledged
    uint32_t m_shownTo = 0;  // the highest packet the library's transport was shown acknowledged
    bool m_shownAny = false;
    uint32_t m_firstTsn = 0;
    uint32_t m_nextTsn = 0;
    std::array<Bucket, kPathMemorySeconds> m_buckets{};
    int64_t m_roundFrom = 0;
    int64_t m_roundMin = INT64_MAX;
    std::vector<int64_t> m_roundRtts;
};

// Stands between the library's SCTP transport and its socket. Runs on the network thread, as both
// do; the socket calls back into this, which passes everything on to the transport.
class SctpWindowRestorer final : public dcsctp::DcSctpSocketInterface, public dcsctp::DcSctpSocketCallbacks {
public:
    SctpWindowRestorer(absl::string_view prefix, dcsctp::DcSctpSocketCallbacks &transport,
                       std::unique_ptr<dcsctp::PacketObserver> observer, const dcsctp::DcSctpOptions &options)
        : m_transport(transport), m_mtu(options.mtu), m_floor(options.cwnd_mtus_min * options.mtu)
    {
        m_socket = dcsctp::DcSctpSocketFactory().Create(prefix, *this, std::move(observer), options);
    }

    void ReceivePacket(rtc::ArrayView<const uint8_t> data) override
    {
        const int64_t now = *m_transport.TimeMillis();
        m_path.received(data, now);
        const std::vector<std::vector<uint8_t>> reads = m_path.asTheTransportReads(data, now);
        if (reads.empty())
            m_socket->ReceivePacket(data);
        for (const std::vector<uint8_t> &read : reads)
            m_socket->ReceivePacket(read);
        releaseDeferred();
        if (now - m_srttAt >= kSctpSrttEveryMs) {
            m_srttAt = now;
            if (const absl::optional<dcsctp::Metrics> metrics = m_socket->GetMetrics())
                m_srttMs = metrics->srtt_ms;
        }
        if (m_timedOut)
            watchWindow();
    }
    void HandleTimeout(dcsctp::TimeoutID id) override
    {
        m_socket->HandleTimeout(id);
        releaseDeferred();
        watchWindow();
    }
    void Connect() override
    {
        m_deferred.clear();
        m_socket->Connect();
    }
    void RestoreFromState(const dcsctp::DcSctpSocketHandoverState &state) override
    {
        m_deferred.clear();
        m_socket->RestoreFromState(state);
    }
    void Shutdown() override { m_socket->Shutdown(); }
    void Close() override
    {
        m_deferred.clear();
        m_socket->Close();
    }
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
        const dcsctp::SendStatus status = m_socket->Send(std::move(message), options);
        releaseHeldIfDue();
        releaseDeferred();
        return status;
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
        m_deferred.clear();
        return m_socket->GetHandoverStateAndClose();
    }

    // The socket's calls, which must not call back into it.
    dcsctp::SendPacketStatus SendPacketWithStatus(rtc::ArrayView<const uint8_t> data) override
    {
        const int64_t now = *m_transport.TimeMillis();
        if (m_path.resendsOnly(data, now, resendHold())) {
            if (m_heldResends++ == 0 && m_heldResendsSaidAt == 0)
                m_heldResendsSaidAt = now;
            if (now - m_heldResendsSaidAt >= kSctpSayEveryMs) {
                qInfo() << "SCTP resends of packets whose last resend may still come, held back:" << m_heldResends
                        << "in the last" << (now - m_heldResendsSaidAt) / 1000 << "s";
                m_heldResends = 0;
                m_heldResendsSaidAt = now;
            }
            defer(data);
            return dcsctp::SendPacketStatus::kSuccess;
        }
        m_path.sent(data, now, m_holdNext && m_held.empty() && carriesData(data));
        if (!m_held.empty()) {
            const dcsctp::SendPacketStatus status = m_transport.SendPacketWithStatus(data);
            if (carriesData(data) && ++m_overtaken >= kSctpOvertakers)
                releaseHeld();
            return status;
        }
        if (m_holdNext && carriesData(data)) {
            m_holdNext = false;
            m_held.assign(data.begin(), data.end());
            m_heldAt = *m_transport.TimeMillis();
            m_overtaken = 0;
            return dcsctp::SendPacketStatus::kSuccess;
        }
        return m_transport.SendPacketWithStatus(data);
    }
    std::unique_ptr<dcsctp::Timeout> CreateTimeout(webrtc::TaskQueueBase::DelayPrecision precision) override
    {
        return m_transport.CreateTimeout(precision);
    }
    std::unique_ptr<dcsctp::Timeout> CreateTimeout() override { return m_transport.CreateTimeout(); }
    dcsctp::TimeMs TimeMillis() override { return m_transport.TimeMillis(); }
    uint32_t GetRandomInt(uint32_t low, uint32_t high) override { return m_transport.GetRandomInt(low, high); }
    void OnMessageReceived(dcsctp::DcSctpMessage message) override { m_transport.OnMessageReceived(std::move(message)); }
    void OnError(dcsctp::ErrorKind error, absl::string_view message) override { m_transport.OnError(error, message); }
    void OnAborted(dcsctp::ErrorKind error, absl::string_view message) override
    {
        m_deferred.clear();
        m_transport.OnAborted(error, message);
    }
    void OnConnected() override { m_transport.OnConnected(); }
    void OnClosed() override
    {
        m_deferred.clear();
        m_transport.OnClosed();
    }
    void OnConnectionRestarted() override
    {
        m_deferred.clear();
        m_transport.OnConnectionRestarted();
    }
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
    // An SCTP packet: a 12-byte common header, then chunks of a type byte, a flags byte and a
    // 16-bit length, each padded to four bytes.
    static bool carriesData(rtc::ArrayView<const uint8_t> packet)
    {
        constexpr uint8_t kData = 0, kInterleavedData = 64;
        size_t at = 12;
        while (at + 4 <= packet.size()) {
            if (packet[at] == kData || packet[at] == kInterleavedData)
                return true;
            const size_t length = size_t(packet[at + 2]) << 8 | packet[at + 3];
            if (length < 4)
                return false;
            at += (length + 3) & ~size_t(3);
        }
        return false;
    }

    // The longest a resend waits for its last one to show lost: a round trip.
    int64_t resendHold() const { return std::max<int64_t>(m_srttMs, 20); }

    // A resend held back goes once its last one shows lost, unless the peer has it by then: the
    // library's transport takes it as sent, and asks again only at its next reports of the gap.
    // Dropped instead, a lost resend often waited for the retransmission timer where the flow
    // was thin (at 40 ms and 10 % loss each way, 28 timeouts in 90 s against 9).
    void defer(rtc::ArrayView<const uint8_t> data)
    {
        const uint32_t tsn = PathMeter::firstTsn(data);
        for (std::vector<uint8_t> &packet : m_deferred)
            if (PathMeter::firstTsn(packet) == tsn) {
                packet.assign(data.begin(), data.end());
                return;
            }
        if (m_deferred.size() >= kSctpDeferredMax)
            m_deferred.pop_front();
        m_deferred.emplace_back(data.begin(), data.end());
    }

    void releaseDeferred()
    {
        if (m_deferred.empty())
            return;
        const int64_t now = *m_transport.TimeMillis();
        for (auto packet = m_deferred.begin(); packet != m_deferred.end();) {
            if (m_path.allAcked(*packet)) {
                packet = m_deferred.erase(packet);
            } else if (!m_path.resendsOnly(*packet, now, resendHold())) {
                m_path.sent(*packet, now);
                m_transport.SendPacketWithStatus(*packet);
                packet = m_deferred.erase(packet);
            } else {
                ++packet;
            }
        }
    }

    void releaseHeld()
    {
        std::vector<uint8_t> held;
        held.swap(m_held);
        m_transport.SendPacketWithStatus(held);
    }

    void releaseHeldIfDue()
    {
        if (!m_held.empty() && *m_transport.TimeMillis() - m_heldAt >= kSctpHoldMs)
            releaseHeld();
    }

    void watchWindow()
    {
        releaseHeldIfDue();
        const absl::optional<dcsctp::Metrics> metrics = m_socket->GetMetrics();
        if (!metrics)
            return;
        const size_t window = metrics->cwnd_bytes;
        // Nothing but a timeout takes the window below the four packets of the library's own floor.
        if (window < 2 * m_mtu) {
            if (!m_timedOut)
                qInfo() << "SCTP retransmission timeout: its window at one packet";
            m_timedOut = true;
            m_holdNext = false;
            if (!m_held.empty())
                releaseHeld();
            return;
        }
        if (!m_timedOut)
            return;
        if (window >= m_floor) {
            qInfo() << "SCTP window back at" << qulonglong(window) << "bytes after a timeout";
            m_timedOut = m_holdNext = false;
            if (!m_held.empty())
                releaseHeld();
            return;
        }
        // One try a couple of round trips: the peer's reports of the last one take a round trip.
        const int64_t now = *m_transport.TimeMillis();
        if (m_held.empty() && !m_holdNext && window >= (kSctpOvertakers + 1) * m_mtu && now >= m_nextTry) {
            m_holdNext = true;
            m_nextTry = now + std::max<int64_t>(2 * metrics->srtt_ms, 200);
        }
    }

    dcsctp::DcSctpSocketCallbacks &m_transport;
    std::unique_ptr<dcsctp::DcSctpSocketInterface> m_socket;
    const size_t m_mtu;
    const size_t m_floor;
    bool m_timedOut = false;
    bool m_holdNext = false;
    std::vector<uint8_t> m_held;
    int64_t m_heldAt = 0;
    int m_overtaken = 0;
    int64_t m_nextTry = 0;
    PathMeter m_path;
    int64_t m_srttMs = 0;  // the transport's smoothed round trip, read every kSctpSrttEveryMs
    int64_t m_srttAt = INT64_MIN / 2;
    int64_t m_heldResends = 0;
    int64_t m_heldResendsSaidAt = 0;
    std::deque<std::vector<uint8_t>> m_deferred;  // resends held back, each to go once due
};

class SctpSocketFactory : public dcsctp::DcSctpSocketFactory {
public:
    std::unique_ptr<dcsctp::DcSctpSocketInterface> Create(absl::string_view prefix,
                                                          dcsctp::DcSctpSocketCallbacks &callbacks,
                                                          std::unique_ptr<dcsctp::PacketObserver> observer,
                                                          const dcsctp::DcSctpOptions &options) override
    {
        dcsctp::DcSctpOptions tuned = options;
        tuned.cwnd_mtus_min = std::max(tuned.cwnd_mtus_min, kSctpWindowFloorPackets);
        tuned.max_timer_backoff_duration = std::min(tuned.max_timer_backoff_duration.value_or(kSctpBackoffBound),
                                                    kSctpBackoffBound);
        return std::make_unique<SctpWindowRestorer>(prefix, callbacks, std::move(observer), tuned);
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

TransportRoundTrips transportRoundTrips()
{
    TransportRoundTrips trips;
    const int64_t at = g_pathRoundAtMs.load(std::memory_order_relaxed);
    if (at == 0)
        return trips;
    trips.baseMs = g_pathBaseMs.load(std::memory_order_relaxed);
    trips.ageMs = rtc::TimeMillis() - at;
    trips.roundMedianMs = g_pathRoundMedianMs.load(std::memory_order_relaxed);
    trips.quietMedianMs = g_pathQuietMedianMs.load(std::memory_order_relaxed);
    return trips;
}

std::unique_ptr<webrtc::FieldTrialsView> createFieldTrials()
{
    return webrtc::FieldTrials::CreateNoGlobal(kFieldTrials);
}

const char *globalFieldTrials()
{
    return kGlobalFieldTrials;
}

std::unique_ptr<webrtc::SctpTransportFactoryInterface> createSctpTransportFactory()
{
    return std::make_unique<SctpTransportFactory>();
}

} // namespace webrtcadapter
