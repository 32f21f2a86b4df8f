// The SCTP sockets the data channels run on, two of them joined by a simulated far link with a
// clock of its own: after the link stops for a while, the flow comes back to the rate it had
// before within a few round trips, and every message arrives once, in order.
#include <QtTest>

#include <deque>
#include <random>
#include <set>

#include "desktopcollect/webrtcadapter.h"
#include "desktopcollect/transporttuning.h"

namespace {

constexpr double kLinkBytesPerMs = 1000;  // 1 MB/s each way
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
    int64_t linkNow() const;
    uint32_t GetRandomInt(uint32_t low, uint32_t high) override { return high > low ? low + random() % (high - low) : low; }
    void OnMessageReceived(dcsctp::DcSctpMessage message) override
    {
        if (message.stream_id() == dcsctp::StreamID(0)) {
            clickAt = linkNow();  // the control channel's
            return;
        }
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
    int64_t clickAt = -1;
    QStringList errors;
};

// Both directions at the same rate and delay; while cut, it drops every packet.
class Link {
public:
    int64_t oneWayMs = 200;
    int64_t jitterMs = 0;  // a packet's way is up to this much longer, and others may pass it
    size_t queueBytes = 1000000;  // more than the sender keeps on its way
    int64_t now = 0;
    bool cut = false;
    // The sending host's own buffer before the link (its UDP socket's): a packet that does not
    // fit is refused, not dropped. 0: none, the link's queue drops.
    size_t hostBufferBytes = 0;
    int refused = 0;
    int dropped = 0;  // by the full queue
    int sent = 0;
    std::set<Timer*> timers;
    End* ends[2] = {nullptr, nullptr};

    // False when the host refuses the packet.
    bool send(int from, rtc::ArrayView<const uint8_t> data)
    {
        Way& way = ways[from];
        if (hostBufferBytes && way.queued + data.size() > hostBufferBytes) {
            ++refused;
            return false;
        }
        ++sent;
        if (cut)
            return true;
        if (way.queued + data.size() > queueBytes) {
            ++dropped;
            return true;
        }
        way.nextFree = std::max(way.nextFree, double(now)) + double(data.size()) / kLinkBytesPerMs;
        way.queued += data.size();
        const int64_t lands = int64_t(way.nextFree) + oneWayMs + (jitterMs ? int64_t(jitter() % (jitterMs + 1)) : 0);
        const auto after = std::upper_bound(way.packets.begin(), way.packets.end(), lands,
                                            [](int64_t at, const Packet& packet) { return at < packet.lands; });
        way.packets.insert(after, {lands, int64_t(way.nextFree), {data.begin(), data.end()}});
        return true;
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
    std::minstd_rand jitter{11};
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
    return link.send(side, data) ? dcsctp::SendPacketStatus::kSuccess : dcsctp::SendPacketStatus::kTemporaryFailure;
}

dcsctp::TimeMs End::TimeMillis() { return dcsctp::TimeMs(link.now); }
int64_t End::linkNow() const { return link.now; }

// Two sockets as the library's transport makes them, joined by the link.
void connectEnds(Link& link, End& a, End& b)
{
    link.ends[0] = &a;
    link.ends[1] = &b;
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
}

// A's file sender: messages of `message` bytes on the file channel, no more than `window` bytes
// of them on their way to B, while the link's clock runs.
struct FileFlow {
    Link& link;
    End& a;
    End& b;
    size_t message;
    size_t window;
    quint32 sent = 0;
    bool sending = true;

    void run(int64_t ms)
    {
        for (const int64_t until = link.now + ms; link.now < until;) {
            while (sending && sent * message - b.receivedBytes + message <= window) {
                std::vector<uint8_t> payload(message, uint8_t(sent));
                memcpy(payload.data(), &sent, sizeof sent);
                a.socket->Send(dcsctp::DcSctpMessage(dcsctp::StreamID(1), dcsctp::PPID(53), std::move(payload)), {});
                ++sent;
            }
            link.tick();
        }
    }
};

}  // namespace

class SctpWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { rtc::LogMessage::LogToDebug(rtc::LS_WARNING); }
    void backToItsRateAfterAStop_data();
    void backToItsRateAfterAStop();
    void clickSoonAfterTheLinkIsBack_data();
    void clickSoonAfterTheLinkIsBack();
    void yieldsToAQueueSmallerThanItsWindow_data();
    void yieldsToAQueueSmallerThanItsWindow();
    void keepsTheLinkBusy_data();
    void keepsTheLinkBusy();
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
    connectEnds(link, a, b);
    QVERIFY(a.connected && b.connected);

    FileFlow flow{link, a, b, kMessage, kSenderWindow};
    const auto run = [&](int64_t ms) { flow.run(ms); };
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
    flow.sending = false;
    run(3000);
    QCOMPARE(b.received, flow.sent);
    QVERIFY(!b.outOfOrder);
    QVERIFY2(a.errors.isEmpty() && b.errors.isEmpty(), qPrintable((a.errors + b.errors).join('\n')));
}

// A click on the control channel, sent as the link comes back from a stop while file chunks of
// 50 kB fill the file channel's window on the same association: it neither waits for the rest of the
// chunk begun before it nor for everything that was on its way when the link stopped, at a near
// and at a far link.
void SctpWindowTest::clickSoonAfterTheLinkIsBack_data()
{
    QTest::addColumn<int>("oneWayMs");
    QTest::addColumn<int>("stopMs");
    QTest::addColumn<int>("stops");  // 4 s apart
    QTest::newRow("40 ms, 1 s stop") << 20 << 1000 << 1;
    QTest::newRow("40 ms, 3 s stop") << 20 << 3000 << 1;
    QTest::newRow("400 ms, 1 s stop") << 200 << 1000 << 1;
    QTest::newRow("400 ms, 3 s stop") << 200 << 3000 << 1;
    QTest::newRow("400 ms, 1 s stops every 5 s") << 200 << 1000 << 6;
}

void SctpWindowTest::clickSoonAfterTheLinkIsBack()
{
    QFETCH(int, oneWayMs);
    QFETCH(int, stopMs);
    QFETCH(int, stops);
    Link link;
    link.oneWayMs = oneWayMs;
    End a(link, 0), b(link, 1);
    connectEnds(link, a, b);
    QVERIFY(a.connected && b.connected);
    constexpr size_t kChunk = 51216;
    FileFlow flow{link, a, b, kChunk, kSenderWindow};
    const auto run = [&](int64_t ms) { flow.run(ms); };
    run(6000);
    for (int stop = 0; stop < stops; ++stop) {
        if (stop > 0)
            run(4000);
        link.cut = true;
        run(stopMs);
        link.cut = false;
    }
    const int64_t back = link.now;
    a.socket->Send(dcsctp::DcSctpMessage(dcsctp::StreamID(0), dcsctp::PPID(51), std::vector<uint8_t>(60, '{')), {});
    run(20000);
    QVERIFY(b.clickAt >= 0);
    // The longest wait for a resend, its answer's round trip, the click's way, and a round trip's
    // leeway for the packets on the link before it.
    const int64_t bound = webrtcadapter::kSctpLongestResendWaitMs + 2 * oneWayMs + oneWayMs + 2 * oneWayMs;
    QVERIFY2(b.clickAt - back <= bound, qPrintable(QString("%1 ms after the link, %2 allowed").arg(b.clickAt - back).arg(bound)));
    QVERIFY(!b.outOfOrder);
    QVERIFY2(a.errors.isEmpty() && b.errors.isEmpty(), qPrintable((a.errors + b.errors).join('\n')));
}

// A home router's queue, 100 kB, smaller than what the sender would keep on its way: the transport
// yields to its losses as TCP does instead of keeping its window up and losing packets all along.
void SctpWindowTest::yieldsToAQueueSmallerThanItsWindow_data()
{
    QTest::addColumn<int>("oneWayMs");
    QTest::newRow("40 ms") << 20;
    QTest::newRow("400 ms") << 200;
}

void SctpWindowTest::yieldsToAQueueSmallerThanItsWindow()
{
    QFETCH(int, oneWayMs);
    Link link;
    link.oneWayMs = oneWayMs;
    link.queueBytes = 100000;
    End a(link, 0), b(link, 1);
    connectEnds(link, a, b);
    QVERIFY(a.connected && b.connected);
    constexpr size_t kWindow = 1500000;  // below the socket's send buffer
    FileFlow flow{link, a, b, kMessage, kWindow};
    const auto run = [&](int64_t ms) { flow.run(ms); };
    // Past the start's overshoot, which TCP has too.
    run(15000);
    const int sentBefore = link.sent, droppedBefore = link.dropped;
    const quint64 bytesBefore = b.receivedBytes;
    run(20000);
    const int packets = link.sent - sentBefore, dropped = link.dropped - droppedBefore;
    QVERIFY2(dropped <= packets / 100, qPrintable(QString("%1 of %2 packets dropped").arg(dropped).arg(packets)));
    // And it still uses the link.
    QVERIFY2(double(b.receivedBytes - bytesBefore) >= 0.5 * kLinkBytesPerMs * 20000,
             qPrintable(QString("%1 bytes in 20 s").arg(b.receivedBytes - bytesBefore)));
    QVERIFY2(a.errors.isEmpty() && b.errors.isEmpty(), qPrintable((a.errors + b.errors).join('\n')));
}

// Links the transport must not mistake for congested, where it keeps the link busy: jitter of up
// to 200 ms on a 400 ms link, packets passing each other all the time (a Wi-Fi or mobile link),
// where it does not take every gap the peer reports for a loss; and the sending host's UDP send
// buffer (64 kB) smaller than what it sends at once, whose refused packets go when the buffer
// takes them again instead of being lost to a resend timeout.
void SctpWindowTest::keepsTheLinkBusy_data()
{
    QTest::addColumn<int>("oneWayMs");
    QTest::addColumn<int>("jitterMs");
    QTest::addColumn<int>("hostBufferBytes");
    QTest::addColumn<double>("share");  // of the link's rate at least
    QTest::newRow("400 ms, 200 ms of jitter") << 150 << 100 << 0 << 0.5;
    QTest::newRow("40 ms, a 64 kB send buffer") << 20 << 0 << 64000 << 0.9;
}

void SctpWindowTest::keepsTheLinkBusy()
{
    QFETCH(int, oneWayMs);
    QFETCH(int, jitterMs);
    QFETCH(int, hostBufferBytes);
    QFETCH(double, share);
    Link link;
    link.oneWayMs = oneWayMs;
    link.jitterMs = jitterMs;
    link.hostBufferBytes = size_t(hostBufferBytes);
    End a(link, 0), b(link, 1);
    connectEnds(link, a, b);
    QVERIFY(a.connected && b.connected);
    FileFlow flow{link, a, b, kMessage, 1500000};
    flow.run(10000);
    const quint64 before = b.receivedBytes;
    flow.run(10000);
    QVERIFY(hostBufferBytes == 0 || link.refused > 0);
    const double rate = double(b.receivedBytes - before) / 10000;
    QVERIFY2(rate >= share * kLinkBytesPerMs,
             qPrintable(QString("%1 bytes/s, %2 packets refused").arg(rate * 1000).arg(link.refused)));
    flow.sending = false;
    flow.run(5000);
    QCOMPARE(b.received, flow.sent);
    QVERIFY(!b.outOfOrder);
    QVERIFY2(a.errors.isEmpty() && b.errors.isEmpty(), qPrintable((a.errors + b.errors).join('\n')));
}

QTEST_GUILESS_MAIN(SctpWindowTest)
#include "tst_sctpwindow.moc"
