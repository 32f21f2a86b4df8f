// The SCTP sockets the data channels run on, two of them joined by a simulated far link with a
// clock of its own: after the link stops for a while, the flow comes back to the rate it had
// before within a few round trips, and every message arrives once, in order. What the sockets
// report of the path's round trips tells a queue at the link from packets lost and resent.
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
    double loss = 0;  // the share of packets dropped at random, each way
    int64_t jitter = 0;  // each packet's way this much longer or shorter at random: they overtake
    size_t queueLimit = kLinkQueue;  // bytes waiting for the link; more are dropped (a drop-tail queue)
    std::minstd_rand random{11};
    std::set<Timer*> timers;
    End* ends[2] = {nullptr, nullptr};

    void send(int from, rtc::ArrayView<const uint8_t> data)
    {
        Way& way = ways[from];
        if (cut || way.queued + data.size() > queueLimit)
            return;
        way.offered += data.size();
        if (loss > 0 && std::uniform_real_distribution<double>(0, 1)(random) < loss)
            return;
        way.nextFree = std::max(way.nextFree, double(now)) + double(data.size()) / kLinkBytesPerMs;
        way.queued += data.size();
        const int64_t late = jitter > 0 ? std::uniform_int_distribution<int64_t>(-jitter, jitter)(random) : 0;
        way.packets.push_back({int64_t(way.nextFree) + kOneWayMs + late, int64_t(way.nextFree), {data.begin(), data.end()}});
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
            std::vector<std::vector<uint8_t>> landed;
            for (auto packet = way.packets.begin(); packet != way.packets.end();) {
                if (packet->lands <= now) {
                    landed.push_back(std::move(packet->bytes));
                    packet = way.packets.erase(packet);
                } else {
                    ++packet;
                }
            }
            for (const auto& bytes : landed)
                ends[1 - from]->socket->ReceivePacket(bytes);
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
        quint64 offered = 0;  // every byte sent this way, lost or not
    };
public:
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
    void pathRoundTrips_data();
    void pathRoundTrips();
};

namespace {
// As the library's transport sets them.
bool connectPair(Link& link, End& a, End& b)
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
    return a.connected && b.connected;
}

// A sends messages for ms, keeping at most window bytes that B has not taken, and at most
// pace bytes a millisecond (0: as the window lets it).
void keepSending(Link& link, End& a, End& b, quint32& sent, size_t window, int64_t ms, double pace = 0)
{
    double credit = 0;
    for (const int64_t until = link.now + ms; link.now < until;) {
        credit = pace > 0 ? std::min(credit + pace, double(kMessage)) : double(kMessage);
        while (credit >= double(kMessage) && sent * kMessage - b.receivedBytes + kMessage <= window) {
            credit -= pace > 0 ? double(kMessage) : 0;
            std::vector<uint8_t> payload(kMessage, uint8_t(sent));
            memcpy(payload.data(), &sent, sizeof sent);
            a.socket->Send(dcsctp::DcSctpMessage(dcsctp::StreamID(1), dcsctp::PPID(53), std::move(payload)), {});
            ++sent;
        }
        link.tick();
    }
}
}  // namespace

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
    QVERIFY(connectPair(link, a, b));

    quint32 sent = 0;
    bool sending = true;
    const auto run = [&](int64_t ms) { keepSending(link, a, b, sent, sending ? kSenderWindow : 0, ms); };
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
    // The packet held back after the timeout came after later ones, by design: no reordering path.
    QCOMPARE(webrtcadapter::transportRoundTrips().quietMedianMs, int64_t(0));
}

// Packets sent once show the path's own round trip, resends around them or not; a queue the
// sender keeps at the link lifts most of them. A lost packet is resent once a round trip, not at
// every report of the gap. A path that reorders packets is told from one that loses them: there
// a packet that later ones overtook is not resent, and the spread of the round trips is no
// queue. (The link's round trip here: 400 ms, and 1.2 ms a full packet at its rate.)
void SctpWindowTest::pathRoundTrips_data()
{
    QTest::addColumn<double>("loss");
    QTest::addColumn<int>("jitter");   // ms each way
    QTest::addColumn<double>("pace");  // bytes a millisecond; the link takes 1000
    QTest::addColumn<bool>("queue");
    QTest::addColumn<size_t>("queueLimit");
    QTest::newRow("clean") << 0.0 << 0 << 800.0 << false << size_t(kLinkQueue);
    QTest::newRow("1 % lost each way") << 0.01 << 0 << 800.0 << false << size_t(kLinkQueue);
    QTest::newRow("5 % lost each way") << 0.05 << 0 << 800.0 << false << size_t(kLinkQueue);
    QTest::newRow("paced above the link") << 0.0 << 0 << 1200.0 << true << size_t(kLinkQueue);
    QTest::newRow("paced above a 100 kB drop-tail queue") << 0.0 << 0 << 1200.0 << true << size_t(100000);
    QTest::newRow("jitter ±100 ms each way") << 0.0 << 100 << 800.0 << false << size_t(kLinkQueue);
    QTest::newRow("jitter ±15 ms, 1 % lost each way") << 0.01 << 15 << 800.0 << false << size_t(kLinkQueue);
}

void SctpWindowTest::pathRoundTrips()
{
    QFETCH(double, loss);
    QFETCH(int, jitter);
    QFETCH(double, pace);
    QFETCH(bool, queue);
    QFETCH(size_t, queueLimit);
    Link link;
    End a(link, 0), b(link, 1);
    QVERIFY(connectPair(link, a, b));
    link.loss = loss;
    link.jitter = jitter;
    link.queueLimit = queueLimit;
    quint32 sent = 0;
    // The window keeps the queue under 300 ms.
    keepSending(link, a, b, sent, 700000, 8000, pace);
    const webrtcadapter::TransportRoundTrips trips = webrtcadapter::transportRoundTrips();
    const QString said = QString("lowest %1 ms, median %2 ms, quietest median where packets overtake %3 ms; "
                                 "%4 bytes sent for %5 taken")
                             .arg(trips.baseMs)
                             .arg(trips.roundMedianMs)
                             .arg(trips.quietMedianMs)
                             .arg(link.ways[0].offered)
                             .arg(b.receivedBytes);
    qInfo().noquote() << said;
    QVERIFY2(trips.baseMs >= 2 * (kOneWayMs - jitter) && trips.baseMs <= 2 * kOneWayMs + 10, qPrintable(said));
    // (Over the small queue the flow stalls behind its losses and the queue stands only in bursts.)
    const bool dropTail = queueLimit < kLinkQueue;
    if (queue && !dropTail)
        QVERIFY2(trips.roundMedianMs >= trips.baseMs + 200, qPrintable(said));
    else if (loss == 0 && jitter == 0 && !dropTail)
        QVERIFY2(trips.roundMedianMs <= trips.baseMs + 10, qPrintable(said));
    if (jitter > 0) {
        QVERIFY2(trips.quietMedianMs > trips.baseMs, qPrintable(said));
        QVERIFY2(trips.quietMedianMs <= 2 * kOneWayMs + jitter, qPrintable(said));
    } else {
        QVERIFY2(trips.quietMedianMs == 0, qPrintable(said));
    }
    // Resending at every third report of a gap, the library's transport sent 2.3 times what was
    // taken at 1 % and 3.5 times at 5 %, and filled the link's queue with the copies. Where
    // packets overtake each other, it resent most of those overtaken: 1.55 times at ±100 ms, and
    // B took half as much. Over a full drop-tail queue, resending again half a round trip after a
    // resend that was still waiting there: 1.18 times.
    const double bound = dropTail ? 1.15 : jitter > 0 && loss == 0 ? 1.1 : 1.5;
    QVERIFY2(double(link.ways[0].offered) <= bound * double(b.receivedBytes), qPrintable(said));
    QCOMPARE(b.outOfOrder, false);
    QVERIFY2(a.errors.isEmpty() && b.errors.isEmpty(), qPrintable((a.errors + b.errors).join('\n')));
}

QTEST_GUILESS_MAIN(SctpWindowTest)
#include "tst_sctpwindow.moc"
