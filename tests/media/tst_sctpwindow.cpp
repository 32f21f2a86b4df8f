// The SCTP sockets the data channels run on, two of them joined by a simulated far link with a
// clock of its own: after the link stops for a while, the flow comes back to the rate it had
// before within a few round trips, and every message arrives once, in order.
#include <QtTest>

#include <deque>
#include <random>
#include <set>

#include "desktopcollect/webrtcadapter.h"

namespace {

constexpr int64_t kOneWayMs = 200;
constexpr double kLinkBytesPerMs = 1000;  // 1 MB/s each way
constexpr size_t kLinkQueue = 1000000;    // more than the sender keeps on its way
constexpr size_t kMessage = 16000;
// What the sender keeps on its way, as the file sender does: a little over a round trip of the link.
constexpr size_t kSenderWindow = 450000;

class Link;

class Timer : public dcsctp::Timeout {
public:
    Timer(Link& link, dcsctp::DcSctpSocketInterface*& owner);
    ~Timer() override;
    void Start(dcsctp::DurationMs duration, dcsctp::TimeoutID id) override;
    void Stop() override { expiry = INT64_MAX; }
    Link& link;
    dcsctp::DcSctpSocketInterface*& owner;
    int64_t expiry = INT64_MAX;
    dcsctp::TimeoutID id{0};
};

class End : public dcsctp::DcSctpSocketCallbacks {
public:
    End(Link& link, int side) : link(link), side(side) {}
    dcsctp::SendPacketStatus SendPacketWithStatus(rtc::ArrayView<const uint8_t> data) override;
    std::unique_ptr<dcsctp::Timeout> CreateTimeout(webrtc::TaskQueueBase::DelayPrecision) override
    {
        return std::make_unique<Timer>(link, socketPointer);
    }
    dcsctp::TimeMs TimeMillis() override;
    uint32_t GetRandomInt(uint32_t low, uint32_t high) override { return high > low ? low + random() % (high - low) : low; }
    void OnMessageReceived(dcsctp::DcSctpMessage message) override
    {
        const auto payload = message.payload();
        quint32 index = 0;
        memcpy(&index, payload.data(), sizeof index);
        if (index != received)
            outOfOrder = true;
        ++received;
        receivedBytes += payload.size();
    }
    void OnError(dcsctp::ErrorKind, absl::string_view message) override { errors << QString::fromUtf8(message.data(), int(message.size())); }
    void OnAborted(dcsctp::ErrorKind, absl::string_view message) override { OnError({}, message); }
    void OnConnected() override { connected = true; }
    void OnClosed() override { errors << "closed"; }
    void OnConnectionRestarted() override { errors << "restarted"; }
    void OnStreamsResetFailed(rtc::ArrayView<const dcsctp::StreamID>, absl::string_view) override {}
    void OnStreamsResetPerformed(rtc::ArrayView<const dcsctp::StreamID>) override {}
    void OnIncomingStreamsReset(rtc::ArrayView<const dcsctp::StreamID>) override {}

    Link& link;
    const int side;
    std::minstd_rand random{7};
    std::unique_ptr<dcsctp::DcSctpSocketInterface> socket;
    dcsctp::DcSctpSocketInterface* socketPointer = nullptr;
    bool connected = false;
    quint32 received = 0;
    quint64 receivedBytes = 0;
    bool outOfOrder = false;
    QStringList errors;
};

// Both directions at the same rate and delay; while cut, it drops every packet.
class Link {
public:
    int64_t now = 0;
    bool cut = false;
    std::set<Timer*> timers;
    End* ends[2] = {nullptr, nullptr};

    void send(int from, rtc::ArrayView<const uint8_t> data)
    {
        Way& way = ways[from];
        if (cut || way.queued + data.size() > kLinkQueue)
            return;
        way.nextFree = std::max(way.nextFree, double(now)) + double(data.size()) / kLinkBytesPerMs;
        way.queued += data.size();
        way.packets.push_back({int64_t(way.nextFree) + kOneWayMs, int64_t(way.nextFree), {data.begin(), data.end()}});
    }

    // Moves the clock on by one millisecond: packets and timers that are due.
    void tick()
    {
        ++now;
        for (int from = 0; from < 2; ++from) {
            Way& way = ways[from];
            for (auto& packet : way.packets)
                if (!packet.left && packet.leaves <= now) {
                    way.queued -= packet.bytes.size();
                    packet.left = true;
                }
            while (!way.packets.empty() && way.packets.front().lands <= now) {
                const std::vector<uint8_t> bytes = std::move(way.packets.front().bytes);
                way.packets.pop_front();
                ends[1 - from]->socket->ReceivePacket(bytes);
            }
        }
        for (bool fired = true; fired;) {
            fired = false;
            for (Timer* timer : timers)
                if (timer->expiry <= now) {
                    timer->expiry = INT64_MAX;
                    timer->owner->HandleTimeout(timer->id);
                    fired = true;
                    break;  // the socket may have created or deleted timers meanwhile
                }
        }
    }

private:
    struct Packet {
        int64_t lands;
        int64_t leaves;  // the link's queue
        std::vector<uint8_t> bytes;
        bool left = false;
    };
    struct Way {
        std::deque<Packet> packets;
        double nextFree = 0;
        size_t queued = 0;
    };
    Way ways[2];
};

Timer::Timer(Link& link, dcsctp::DcSctpSocketInterface*& owner) : link(link), owner(owner) { link.timers.insert(this); }
Timer::~Timer() { link.timers.erase(this); }
void Timer::Start(dcsctp::DurationMs duration, dcsctp::TimeoutID timeoutId)
{
    expiry = link.now + *duration;
    id = timeoutId;
}

dcsctp::SendPacketStatus End::SendPacketWithStatus(rtc::ArrayView<const uint8_t> data)
{
    link.send(side, data);
    return dcsctp::SendPacketStatus::kSuccess;
}

dcsctp::TimeMs End::TimeMillis() { return dcsctp::TimeMs(link.now); }

}  // namespace

class SctpWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { rtc::LogMessage::LogToDebug(rtc::LS_WARNING); }
    void backToItsRateAfterAStop_data();
    void backToItsRateAfterAStop();
};

void SctpWindowTest::backToItsRateAfterAStop_data()
{
    QTest::addColumn<int>("stopMs");
    QTest::newRow("3 s") << 3000;
    QTest::newRow("10 s") << 10000;
}

void SctpWindowTest::backToItsRateAfterAStop()
{
    QFETCH(int, stopMs);
    Link link;
    End a(link, 0), b(link, 1);
    link.ends[0] = &a;
    link.ends[1] = &b;
    // As the library's transport sets them.
    dcsctp::DcSctpOptions options;
    options.max_timer_backoff_duration = dcsctp::DurationMs(3000);
    options.max_retransmissions = absl::nullopt;
    options.max_init_retransmits = absl::nullopt;
    const auto factory = webrtcadapter::createSctpSocketFactory();
    for (End* end : {&a, &b}) {
        end->socket = factory->Create(end == &a ? "a" : "b", *end, nullptr, options);
        end->socketPointer = end->socket.get();
    }
    a.socket->Connect();
    while (!(a.connected && b.connected) && link.now < 10000)
        link.tick();
    QVERIFY(a.connected && b.connected);

    quint32 sent = 0;
    bool sending = true;
    const auto run = [&](int64_t ms) {
        for (const int64_t until = link.now + ms; link.now < until;) {
            while (sending && sent * kMessage - b.receivedBytes + kMessage <= kSenderWindow) {
                std::vector<uint8_t> payload(kMessage, uint8_t(sent));
                memcpy(payload.data(), &sent, sizeof sent);
                a.socket->Send(dcsctp::DcSctpMessage(dcsctp::StreamID(1), dcsctp::PPID(53), std::move(payload)), {});
                ++sent;
            }
            link.tick();
        }
    };
    // The bytes B takes in a second.
    const auto rate = [&] {
        const quint64 before = b.receivedBytes;
        run(1000);
        return double(b.receivedBytes - before);
    };
    run(6000);
    const double before = rate();
    QVERIFY2(before > 0.7 * kLinkBytesPerMs * 1000, qPrintable(QString::number(before)));
    link.cut = true;
    run(stopMs);
    link.cut = false;
    // The retransmission timer, backed off to its bound, comes within a second of the link; a few
    // round trips after that the flow is back.
    run(3000);
    const double after = rate();
    QVERIFY2(after >= 0.8 * before, qPrintable(QString("%1 bytes/s before the stop, %2 after").arg(before).arg(after)));
    sending = false;
    run(3000);
    QCOMPARE(b.received, sent);
    QVERIFY(!b.outOfOrder);
    QVERIFY2(a.errors.isEmpty() && b.errors.isEmpty(), qPrintable((a.errors + b.errors).join('\n')));
}

QTEST_GUILESS_MAIN(SctpWindowTest)
#include "tst_sctpwindow.moc"
