// Screen capture on a private X screen with two monitors side by side (tests/media/CMakeLists.txt):
// 1920x1080 at 0,0 showing four coloured quadrants and 1366x768 at 1920,0 in one colour.
#include "dbusConnect/loginaccountstatus.h"
#include "desktopcollect/desktopvideocapturer.h"
#include "desktopcollect/messageprocessmanager.h"
#include "media/logcapture.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

struct Rgb { int r, g, b; };

// BT.601 studio-range values of an RGB colour.
void expectYuv(const webrtc::I420BufferInterface &buf, int x, int y, Rgb c, const char *where)
{
    const double y601 = 16 + (65.481 * c.r + 128.553 * c.g + 24.966 * c.b) / 255;
    const double u601 = 128 + (-37.797 * c.r - 74.203 * c.g + 112.0 * c.b) / 255;
    const double v601 = 128 + (112.0 * c.r - 93.786 * c.g - 18.214 * c.b) / 255;
    const int gy = buf.DataY()[y * buf.StrideY() + x];
    const int gu = buf.DataU()[(y / 2) * buf.StrideU() + x / 2];
    const int gv = buf.DataV()[(y / 2) * buf.StrideV() + x / 2];
    const QString msg = QString("%1 at %2,%3: got Y%4 U%5 V%6, want Y%7 U%8 V%9")
                            .arg(where).arg(x).arg(y).arg(gy).arg(gu).arg(gv)
                            .arg(y601, 0, 'f', 1).arg(u601, 0, 'f', 1).arg(v601, 0, 'f', 1);
    QVERIFY2(std::abs(gy - y601) <= 2 && std::abs(gu - u601) <= 2 && std::abs(gv - v601) <= 2,
             qPrintable(msg));
}

class RecordingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame>
{
public:
    void OnFrame(const webrtc::VideoFrame &frame) override
    {
        ++count;
        auto i420 = frame.video_frame_buffer()->ToI420();
        buffers.push_back(frame.video_frame_buffer().get());
        timesMs.push_back(frame.timestamp_us() / 1000);
        updates.push_back(frame.has_update_rect() ? frame.update_rect()
                                                  : webrtc::VideoFrame::UpdateRect{0, 0, frame.width(), frame.height()});
        last = webrtc::I420Buffer::Copy(*i420); // no reference to the capturer's buffer is kept
        if (probe)
            probes.push_back(probe());
    }
    int count = 0;
    // Called as each frame arrives; its answers side by side with the frames.
    std::function<int()> probe;
    std::vector<int> probes;
    std::vector<const void *> buffers;
    std::vector<int64_t> timesMs; // when each was handed on, on rtc::TimeMillis()'s clock
    std::vector<webrtc::VideoFrame::UpdateRect> updates;
    rtc::scoped_refptr<webrtc::I420Buffer> last;
};

class ColourWindow : public QWidget
{
public:
    ColourWindow(const QRect &geometry, std::vector<std::pair<QRect, Rgb>> areas)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint),
          m_areas(std::move(areas))
    {
        setGeometry(geometry);
    }
    void setColour(size_t area, Rgb colour)
    {
        m_areas.at(area).second = colour;
        repaint(m_areas.at(area).first); // only that area reaches the X server

    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (const auto &[rect, c] : m_areas)
            p.fillRect(rect, QColor(c.r, c.g, c.b));
    }

private:
    std::vector<std::pair<QRect, Rgb>> m_areas;
};

// Bytes of System V shared memory (what X images are shared with the server in) mapped into this
// process.
qint64 sharedMemoryMapped()
{
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    qint64 bytes = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        if (!line.contains("/SYSV"))
            continue;
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        bytes += range.value(1).toLongLong(nullptr, 16) - range.value(0).toLongLong(nullptr, 16);
    }
    return bytes;
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255},
    kViolet{128, 64, 192};

} // namespace

class TestDesktopVideoCapturer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cropRect_data();
    void cropRect();
    void selectedScreen_data();
    void selectedScreen();
    void bufferKeptForSameSizeOnly();
    void stillScreenRepeatsTheLastPicture();
    void newSinkGetsTheLastPictureAtOnce();
    void stillTicksAreNotCaptured();
    void drawingOnAnotherMonitorIsNotCaptured();
    void drawingAfterStillSpellIsCapturedAtOnce();
    void movingScreenKeepsTheCadence();
    void stoppedPumpAndDestroy();
    void keptCapturerHoldsNoImage();

private:
    // Waits for `n` more frames at the sink, as long as a busy machine needs.
    bool waitFrames(RecordingSink &sink, int n)
    {
        const int target = sink.count + n;
        return QTest::qWaitFor([&] { return sink.count >= target; }, 20000);
    }

    std::unique_ptr<ColourWindow> m_left, m_right;
};

void TestDesktopVideoCapturer::initTestCase()
{
    QCOMPARE(QGuiApplication::screens().size(), 2);
    m_left = std::make_unique<ColourWindow>(
        QRect(0, 0, 1920, 1080),
        std::vector<std::pair<QRect, Rgb>>{{QRect(0, 0, 960, 540), kRed},
                                           {QRect(960, 0, 960, 540), kGreen},
                                           {QRect(0, 540, 960, 540), kBlue},
                                           {QRect(960, 540, 960, 540), kWhite}});
    m_right = std::make_unique<ColourWindow>(
        QRect(1920, 0, 1366, 768), std::vector<std::pair<QRect, Rgb>>{{QRect(0, 0, 1366, 768), kViolet}});
    m_left->show();
    m_right->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_left.get()));
    QVERIFY(QTest::qWaitForWindowExposed(m_right.get()));
    QTest::qWait(200);

    LoginAccountStatus::instance().setScreenRects({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1366, 768)});
    MessageProcessManager::instance().start(10);
}

void TestDesktopVideoCapturer::cropRect_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("whole screen") << QSize(1920, 1080) << QPoint(0, 0) << QSize(1920, 1080) << 1.0
                                  << QRect(0, 0, 1920, 1080);
    QTest::newRow("1366 wide -> 1360") << QSize(3286, 1080) << QPoint(1920, 0) << QSize(1366, 768)
                                       << 1.0 << QRect(1920, 0, 1360, 768);
    QTest::newRow("ratio 2 doubles, then multiple of 8")
        << QSize(3840, 2160) << QPoint(0, 0) << QSize(683, 383) << 2.0 << QRect(0, 0, 1360, 760);
    QTest::newRow("ratio 1.5 truncates") << QSize(3840, 2160) << QPoint(0, 0) << QSize(1001, 601)
                                         << 1.5 << QRect(0, 0, 1496, 896);
    QTest::newRow("narrower than 8 -> 1") << QSize(1920, 1080) << QPoint(0, 0) << QSize(7, 5)
                                          << 1.0 << QRect(0, 0, 1, 1);
    QTest::newRow("no screen: whole frame") << QSize(1366, 768) << QPoint(0, 0) << QSize() << 2.0
                                            << QRect(0, 0, 1360, 768);
    QTest::newRow("ratio 2 past the frame is shortened")
        << QSize(1920, 1080) << QPoint(0, 0) << QSize(1920, 1080) << 2.0 << QRect(0, 0, 1920, 1080);
    QTest::newRow("second screen right, frame narrower")
        << QSize(2000, 1080) << QPoint(1920, 0) << QSize(1366, 768) << 1.0 << QRect(1920, 0, 80, 768);
    QTest::newRow("second screen below") << QSize(1920, 1500) << QPoint(0, 1080) << QSize(1920, 1080)
                                         << 1.0 << QRect(0, 1080, 1920, 416);
    QTest::newRow("origin beyond the frame") << QSize(1920, 1080) << QPoint(1920, 0)
                                             << QSize(1920, 1080) << 1.0 << QRect(1919, 0, 1, 1080);
    QTest::newRow("remainder under 8 stays inside") << QSize(1925, 1080) << QPoint(1920, 0)
                                                    << QSize(1920, 1080) << 1.0 << QRect(1920, 0, 1, 1080);
}

void TestDesktopVideoCapturer::cropRect()
{
    QFETCH(QSize, frame);
    QFETCH(QPoint, origin);
    QFETCH(QSize, screen);
    QFETCH(qreal, ratio);
    QFETCH(QRect, expected);
    const QRect got = DesktopVideoCapturer::cropRect(frame, origin, screen, ratio);
    QCOMPARE(got, expected);
    QVERIFY(QRect(QPoint(0, 0), frame).contains(got));
}

void TestDesktopVideoCapturer::selectedScreen_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("right"); // shows the right monitor's colour

    QTest::newRow("first screen") << 0 << QSize(1920, 1080) << false;
    QTest::newRow("second screen, 1366 -> 1360") << 1 << QSize(1360, 768) << true;
    QTest::newRow("index beyond Qt's screens") << 2 << QSize(1920, 1080) << false;
    QTest::newRow("index 4 or more") << 4 << QSize(1920, 1080) << false;
    QTest::newRow("no index yet") << -1 << QSize(1920, 1080) << false;
}

void TestDesktopVideoCapturer::selectedScreen()
{
    QFETCH(int, index);
    QFETCH(QSize, size);
    QFETCH(bool, right);
    LoginAccountStatus::instance().setScreenIndex(index);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    QVERIFY(waitFrames(sink, 1));
    capturer->RemoveSink(&sink);
    QCOMPARE(QSize(sink.last->width(), sink.last->height()), size);
    if (right) {
        expectYuv(*sink.last, 683, 384, kViolet, "right monitor");
        expectYuv(*sink.last, 0, 0, kViolet, "right monitor corner");
    } else {
        expectYuv(*sink.last, 480, 270, kRed, "top left");
        expectYuv(*sink.last, 1440, 270, kGreen, "top right");
        expectYuv(*sink.last, 480, 810, kBlue, "bottom left");
        expectYuv(*sink.last, 1440, 810, kWhite, "bottom right");
    }
}

void TestDesktopVideoCapturer::bufferKeptForSameSizeOnly()
{
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    QVERIFY(waitFrames(sink, 2));
    const void *kept = sink.buffers.back();
    QCOMPARE(sink.buffers[sink.buffers.size() - 2], kept);

    // A frame still held elsewhere (the encoder) is never written again: a change of the screen
    // goes into another buffer, and the held one keeps its picture.
    class HoldingSink : public rtc::VideoSinkInterface<webrtc::VideoFrame>
    {
    public:
        void OnFrame(const webrtc::VideoFrame &f) override { held.push_back(f.video_frame_buffer()); }
        std::vector<rtc::scoped_refptr<webrtc::VideoFrameBuffer>> held;
    } holder;
    capturer->AddOrUpdateSink(&holder, rtc::VideoSinkWants());
    QVERIFY(waitFrames(sink, 1));
    capturer->RemoveSink(&holder);
    QVERIFY(!holder.held.empty());
    const rtc::scoped_refptr<webrtc::VideoFrameBuffer> first = holder.held.front();
    m_left->setColour(0, kGreen);
    QVERIFY(QTest::qWaitFor([&] { return sink.last && sink.last->DataY()[270 * sink.last->StrideY() + 480] > 120; }, 20000));
    QVERIFY(sink.buffers.back() != first.get());
    expectYuv(*first->ToI420(), 480, 270, kRed, "held frame");
    m_left->setColour(0, kRed);
    holder.held.clear();
    LoginAccountStatus::instance().setScreenIndex(1);
    QVERIFY(waitFrames(sink, 2));
    // The new width proves a new buffer; its address may be the freed old one's, so it is not
    // compared with `kept`.
    QCOMPARE(sink.last->width(), 1360);
    QCOMPARE(sink.buffers[sink.buffers.size() - 2], sink.buffers.back());
    capturer->RemoveSink(&sink);
}

// Every capture is handed on; when nothing changed it is the last picture again, marked as
// unchanged, and a change is marked with the area it covers.
void TestDesktopVideoCapturer::stillScreenRepeatsTheLastPicture()
{
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    QVERIFY(waitFrames(sink, 3));
    const size_t still = sink.buffers.size() - 1;
    QCOMPARE(sink.buffers[still - 1], sink.buffers[still]);
    QVERIFY(sink.updates[still].IsEmpty());

    // The bottom-right quadrant turns red: the next changed frame says so, and only there.
    m_left->setColour(3, kRed);
    QVERIFY(QTest::qWaitFor([&] { return !sink.updates.back().IsEmpty(); }, 20000));
    const webrtc::VideoFrame::UpdateRect changed = sink.updates.back();
    QVERIFY2(changed.offset_x <= 960 && changed.offset_y <= 540 && changed.offset_x + changed.width >= 1920
                 && changed.offset_y + changed.height >= 1080,
             qPrintable(QString("%1,%2 %3x%4").arg(changed.offset_x).arg(changed.offset_y).arg(changed.width).arg(changed.height)));
    QVERIFY(changed.offset_x >= 900 && changed.offset_y >= 500);
    expectYuv(*sink.last, 1440, 810, kRed, "changed quadrant");
    expectYuv(*sink.last, 480, 270, kRed, "unchanged quadrant");
    m_left->setColour(3, kWhite);
    QVERIFY(QTest::qWaitFor([&] { return sink.last->DataY()[810 * sink.last->StrideY() + 1440] > 200; }, 20000));
    capturer->RemoveSink(&sink);
}

// A session's encoder starts with its first frame: a sink added between captures gets the last
// picture at once and whole, also when the captures since were unchanged; a sink that only
// changes its wants gets nothing extra.
void TestDesktopVideoCapturer::newSinkGetsTheLastPictureAtOnce()
{
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink first;
    capturer->AddOrUpdateSink(&first, rtc::VideoSinkWants());
    QCOMPARE(first.count, 1);
    expectYuv(*first.last, 480, 270, kRed, "top left");
    expectYuv(*first.last, 1440, 810, kWhite, "bottom right");
    QVERIFY(waitFrames(first, 2));
    QVERIFY(first.updates.back().IsEmpty());

    RecordingSink second;
    capturer->AddOrUpdateSink(&second, rtc::VideoSinkWants());
    QCOMPARE(second.count, 1);
    QCOMPARE(second.buffers.front(), first.buffers.back());
    QCOMPARE(second.updates.front().width, 1920);
    QCOMPARE(second.updates.front().height, 1080);
    expectYuv(*second.last, 1440, 270, kGreen, "top right");

    const int before = first.count;
    rtc::VideoSinkWants wants;
    wants.max_pixel_count = 1920 * 1080;
    capturer->AddOrUpdateSink(&first, wants);
    QCOMPARE(first.count, before);
    capturer->RemoveSink(&first);
    capturer->RemoveSink(&second);
}

// The X server reports no drawing on a still screen, so its ticks hand on the last picture without
// capturing the screen (apart from a rare check).
void TestDesktopVideoCapturer::stillTicksAreNotCaptured()
{
    LogCapture log;
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    QVERIFY(waitFrames(sink, 2));
    log.clear();
    const int before = sink.count;
    QVERIFY(waitFrames(sink, 8));
    const int ticks = sink.count - before;
    const int captures = log.count("Initiating frame capture");
    QVERIFY2(captures * 3 <= ticks, qPrintable(QString("%1 captures in %2 ticks").arg(captures).arg(ticks)));
    for (size_t i = before; i < sink.updates.size(); ++i)
        QVERIFY(sink.updates[i].IsEmpty());
    capturer->RemoveSink(&sink);
}

// Drawing on the monitor that is not sent changes nothing the partner sees, so it costs no capture.
void TestDesktopVideoCapturer::drawingOnAnotherMonitorIsNotCaptured()
{
    LogCapture log;
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    QVERIFY(waitFrames(sink, 2));
    int step = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { m_right->setColour(0, ++step % 2 ? kRed : kViolet); });
    painter.start(20);
    QTest::qWait(150);
    log.clear();
    const int before = sink.count;
    QVERIFY(waitFrames(sink, 8));
    painter.stop();
    const int ticks = sink.count - before;
    const int captures = log.count("Initiating frame capture");
    QVERIFY2(captures * 3 <= ticks, qPrintable(QString("%1 captures in %2 ticks").arg(captures).arg(ticks)));
    for (size_t i = before; i < sink.updates.size(); ++i)
        QVERIFY(sink.updates[i].IsEmpty());
    m_right->setColour(0, kViolet);
    QTest::qWait(150);
    capturer->RemoveSink(&sink);
}

// After a still spell the next tick may be a whole period away: a drawing reported before that
// tick is captured at once, and the ticks go on a period after that capture. On a busy machine the
// report may come after the tick, which then captures the drawing itself: that try says nothing
// and the drawing is made again after the next still tick.
void TestDesktopVideoCapturer::drawingAfterStillSpellIsCapturedAtOnce()
{
    LogCapture log;
    const QString atOnce = QStringLiteral("Drawing after a still spell: capturing at once");
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink sink;
    sink.probe = [&] { return log.count(atOnce); };
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    const Rgb colours[] = {kBlue, kGreen, kWhite};
    for (const Rgb &colour : colours) {
        bool capturedAtOnce = false;
        for (int attempt = 0; attempt < 20 && !capturedAtOnce; ++attempt) {
            QVERIFY(waitFrames(sink, 3)); // the last change is well over a period old
            const size_t tick = sink.timesMs.size() - 1;
            QVERIFY(sink.updates[tick].IsEmpty());
            m_left->setColour(3, colour);
            size_t drawn = 0;
            QVERIFY(QTest::qWaitFor([&] {
                for (size_t i = tick + 1; i < sink.updates.size() && !drawn; ++i)
                    drawn = sink.updates[i].IsEmpty() ? 0 : i;
                return drawn != 0;
            }, 20000));
            // Captured at once: the line came between the frame before and this one.
            capturedAtOnce = sink.probes[drawn] > sink.probes[drawn - 1];
            if (!capturedAtOnce)
                continue;
            QVERIFY(waitFrames(sink, 1));
            QVERIFY2(sink.timesMs[drawn + 1] - sink.timesMs[drawn] >= 100,
                     qPrintable(QString::number(sink.timesMs[drawn + 1] - sink.timesMs[drawn])));
        }
        expectYuv(*sink.last, 1440, 810, colour, "drawn quadrant");
        QVERIFY2(capturedAtOnce, "no drawing after a still spell was captured before the next tick");
    }
    m_left->setColour(3, kWhite);
    capturer->RemoveSink(&sink);
}

// A screen drawn on all the time is captured at the ticks, never faster, although every capture
// is followed by another drawing at once: nothing comes within a period after a changed frame. On a
// busy machine a tick may come before the report of a drawing and hand the last picture on
// unchanged; the report then ends a still spell, and its capture at once may follow that tick
// sooner.
void TestDesktopVideoCapturer::movingScreenKeepsTheCadence()
{
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    RecordingSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    QVERIFY(waitFrames(sink, 2));
    int step = 0;
    QTimer painter;
    QObject::connect(&painter, &QTimer::timeout, [&] { m_left->setColour(3, ++step % 2 ? kRed : kBlue); });
    painter.start(5);
    QVERIFY(QTest::qWaitFor([&] { return !sink.updates.back().IsEmpty(); }, 20000));
    const size_t first = sink.updates.size() - 1;
    const auto changedSinceFirst = [&] {
        return std::count_if(sink.updates.begin() + first + 1, sink.updates.end(),
                             [](const webrtc::VideoFrame::UpdateRect &r) { return !r.IsEmpty(); });
    };
    QVERIFY(QTest::qWaitFor([&] { return changedSinceFirst() >= 8; }, 20000));
    painter.stop();
    const size_t frames = sink.timesMs.size() - first - 1;
    for (size_t i = first + 1; i < sink.timesMs.size(); ++i) {
        if (sink.updates[i - 1].IsEmpty())
            continue;
        QVERIFY2(sink.timesMs[i] - sink.timesMs[i - 1] >= 100,
                 qPrintable(QString("a frame %1 ms after a changed one").arg(sink.timesMs[i] - sink.timesMs[i - 1])));
    }
    // A late report is captured at once or at the next tick: at least every other frame shows a
    // change.
    QVERIFY2(changedSinceFirst() * 2 >= qsizetype(frames),
             qPrintable(QString("%1 of %2 frames changed").arg(changedSinceFirst()).arg(frames)));
    m_left->setColour(3, kWhite);
    QTest::qWait(150);
    capturer->RemoveSink(&sink);
}

void TestDesktopVideoCapturer::stoppedPumpAndDestroy()
{
    LogCapture log;
    auto &pump = MessageProcessManager::instance();
    LoginAccountStatus::instance().setScreenIndex(0);
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    QCOMPARE(log.count("Selected source with ID: -1"), 1);
    RecordingSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());

    // Each capture starts 100 ms after the previous one ended: five captures take at least four
    // of those delays, however fast or slow the machine is.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(waitFrames(sink, 5));
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));

    pump.stop();
    int before = sink.count;
    QTest::qWait(300);
    QCOMPARE(sink.count, before);
    pump.start(10); // the pending capture was kept
    QVERIFY(waitFrames(sink, 1));

    pump.stop();
    QTest::qWait(150); // the next capture is now queued and due
    before = sink.count;
    capturer->RemoveSink(&sink);
    log.clear();
    capturer.reset();
    QCOMPARE(log.lines().mid(0, 2), QStringList({"DesktopVideoCapturer destructor start",
                                                 "DesktopVideoCapturer::destroy start"}));
    QCOMPARE(log.lines().last(), QString("DesktopVideoSource destructor"));
    pump.start(10);
    QTest::qWait(300);
    QCOMPARE(log.count("Initiating frame capture"), 0);
    QCOMPARE(sink.count, before);
}

// The capturer an ended session leaves for the next one lets go of its screen image (the whole X
// screen's size) until that session captures again, which then sees the screen as it is.
void TestDesktopVideoCapturer::keptCapturerHoldsNoImage()
{
    LoginAccountStatus::instance().setScreenIndex(0);
    const qint64 screenImage = qint64(3286) * 1080 * 4;
    for (int session = 0; session < 2; ++session) {
        std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
        QVERIFY(capturer);
        RecordingSink sink;
        capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
        QVERIFY(waitFrames(sink, 2));
        expectYuv(*sink.last, 480, 270, kRed, "captured");
        expectYuv(*sink.last, 1440, 810, kWhite, "captured");
        const qint64 capturing = sharedMemoryMapped();
        capturer->RemoveSink(&sink);
        capturer.reset();
        const qint64 kept = sharedMemoryMapped();
        if (capturing < screenImage)
            continue; // the server shares no memory: each capture brings an image of its own
        QVERIFY2(capturing - kept >= screenImage,
                 qPrintable(QString("%1 bytes shared while capturing, %2 once ended").arg(capturing).arg(kept)));
    }
}

QTEST_MAIN(TestDesktopVideoCapturer)
#include "tst_desktopvideocapturer.moc"
