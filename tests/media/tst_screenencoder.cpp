#include "desktopcollect/webrtcadapter.h"
#include "media/logcapture.h"
#include "media/screenstream.h"

#include <QDir>
#include <QtTest>

#include "api/video_codecs/sdp_video_format.h"
#include "modules/video_coding/include/video_error_codes.h"

#include <atomic>
#include <thread>

#include <sched.h>

namespace {
using screenstream::flat;

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class Frames : public webrtc::EncodedImageCallback
{
public:
    Result OnEncodedImage(const webrtc::EncodedImage &image, const webrtc::CodecSpecificInfo *) override
    {
        keys.push_back(image._frameType == webrtc::VideoFrameType::kVideoFrameKey);
        return Result(Result::OK);
    }
    std::vector<bool> keys;
};
} // namespace

class TestScreenEncoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void busyProcessorsLeaveTheEncoderOneThread();
};

// With three threads spinning for every processor the encoder may use, libvpx's threads, which
// wait for each other by spinning, would each wait for a processor at every row of every frame.
// The encoder lets its own threads go and encodes on alone, from a key frame of the next change:
// a still screen's repeat in between keeps its encoder.
void TestScreenEncoder::busyProcessorsLeaveTheEncoderOneThread()
{
    cpu_set_t usable;
    QCOMPARE(sched_getaffinity(0, sizeof usable, &usable), 0);
    if (CPU_COUNT(&usable) < 4)
        QSKIP("needs four processors: on fewer the encoder has one thread from the start");
    // Four of them, for this thread and every thread made from it: the library's VP8 encoder takes
    // two threads for 1080p there.
    cpu_set_t four;
    CPU_ZERO(&four);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 4; ++cpu) {
        if (CPU_ISSET(cpu, &usable)) {
            CPU_SET(cpu, &four);
            ++taken;
        }
    }
    QCOMPARE(sched_setaffinity(0, sizeof four, &four), 0);

    LogCapture log;
    std::unique_ptr<webrtc::VideoEncoder> encoder =
        webrtcadapter::createVideoEncoderFactory()->CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
    QVERIFY(encoder);
    Frames frames;
    const int alone = threadCount();
    QCOMPARE(screenstream::start(*encoder, &frames, 64), WEBRTC_VIDEO_CODEC_OK);
    const int withEncoder = threadCount();
    QVERIFY2(withEncoder > alone, "the library's encoder took no threads of its own on four processors");

    const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
    uint32_t rtp = 0;
    QCOMPARE(encoder->Encode(flat(40, rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);

    const QString busy = QStringLiteral("The processors are busy: the screen's encoder goes on with one thread from the next change");
    std::atomic<bool> stop{false};
    std::vector<std::thread> spinners;
    for (int i = 0; i < 12; ++i)
        spinners.emplace_back([&stop] {
            while (!stop.load(std::memory_order_relaxed)) {
            }
        });
    int encodes = 0;
    for (; encodes < 20 && !log.count(busy); ++encodes)
        QCOMPARE(encoder->Encode(flat(uint8_t(60 + 7 * encodes), rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    stop.store(true);
    for (std::thread &t : spinners)
        t.join();
    QVERIFY2(log.count(busy) == 1, qPrintable(QStringLiteral("%1 busy encodes went unnoticed").arg(encodes)));

    // The same picture again, as a still screen's repeat.
    webrtc::VideoFrame repeat = flat(uint8_t(60 + 7 * (encodes - 1)), rtp += 9000);
    repeat.set_update_rect(webrtc::VideoFrame::UpdateRect{0, 0, 0, 0});
    QCOMPARE(encoder->Encode(repeat, &delta), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(threadCount(), withEncoder);

    const size_t before = frames.keys.size();
    QCOMPARE(encoder->Encode(flat(250, rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(threadCount(), alone);
    QCOMPARE(frames.keys.size(), before + 1);
    QVERIFY2(frames.keys.back(), "the encoder alone did not start from a key frame");
    // The frames after it are deltas again.
    QCOMPARE(encoder->Encode(flat(200, rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(frames.keys.size(), before + 2);
    QVERIFY(!frames.keys.back());
    encoder->Release();
}

QTEST_GUILESS_MAIN(TestScreenEncoder)
#include "tst_screenencoder.moc"
