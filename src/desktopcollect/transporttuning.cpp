#include "desktopcollect/transporttuning.h"

#include "desktopcollect/webrtcadapter.h"

#include "api/field_trials.h"
#include "media/sctp/dcsctp_transport.h"
#include "net/dcsctp/public/dcsctp_socket_factory.h"
#include "system_wrappers/include/clock.h"

#include <QDebug>

#include <algorithm>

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
        m_socket->ReceivePacket(data);
        if (m_timedOut)
            watchWindow();
    }
    void HandleTimeout(dcsctp::TimeoutID id) override
    {
        m_socket->HandleTimeout(id);
        watchWindow();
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
        const dcsctp::SendStatus status = m_socket->Send(std::move(message), options);
        releaseHeldIfDue();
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
        return m_socket->GetHandoverStateAndClose();
    }

    // The socket's calls, which must not call back into it.
    dcsctp::SendPacketStatus SendPacketWithStatus(rtc::ArrayView<const uint8_t> data) override
    {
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
