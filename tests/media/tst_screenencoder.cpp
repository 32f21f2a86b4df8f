#include "desktopcollect/webrtcadapter.h"
#include "media/logcapture.h"
#include "media/screenstream.h"

#include <QDir>
#include <QtTest>

#include "api/video/i420_buffer.h"
#include "api/video_codecs/sdp_video_format.h"
#include "api/video_codecs/video_decoder_factory.h"
#include "api/video_codecs/video_encoder_factory.h"
#include "modules/video_coding/include/video_error_codes.h"

#include <atomic>
#include <thread>

#include <sched.h>

namespace {
using screenstream::kHeight;
using screenstream::kWidth;

struct Output {
    size_t bytes = 0;
    int qp = -1;
    bool key = false;
    int width = 0;
    int error = -1; // the largest difference of a decoded sample from the picture encoded
};

// The largest difference between two pictures' samples, every eighth row and column.
int largestDifference(const webrtc::I420BufferInterface &a, const webrtc::I420BufferInterface &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); y += 8)
        for (int x = 0; x < a.width(); x += 8) {
            worst = std::max(worst, std::abs(a.DataY()[y * a.StrideY() + x] - b.DataY()[y * b.StrideY() + x]));
            const int c = (y / 2) * a.StrideU() + x / 2, d = (y / 2) * b.StrideU() + x / 2;
            worst = std::max(worst, std::abs(a.DataU()[c] - b.DataU()[d]));
            worst = std::max(worst, std::abs(a.DataV()[c] - b.DataV()[d]));
        }
    return worst;
}

class Pictures : public webrtc::DecodedImageCallback
{
public:
    int32_t Decoded(webrtc::VideoFrame &frame) override
    {
        last = frame.video_frame_buffer()->ToI420();
        return 0;
    }
    rtc::scoped_refptr<webrtc::I420BufferInterface> last;
};

// A 1920x1080 screen through the session's VP8 encoder at a fixed rate, each frame decoded
// again to see how near it came.
class Screen : private webrtc::EncodedImageCallback
{
public:
    Screen(int kbps, int cores)
    {
        m_encoder = webrtcadapter::createVideoEncoderFactory()->CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
        webrtc::VideoCodec codec = screenstream::screenCodec();
        codec.minBitrate = 30;
        codec.simulcastStream[0].minBitrate = 30;
        codec.VP8()->denoisingOn = false;
        codec.VP8()->automaticResizeOn = false;
        m_encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), cores, 1200));
        m_encoder->RegisterEncodeCompleteCallback(this);
        m_decoder = webrtcadapter::createVideoDecoderFactory()->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
        m_decoder->RegisterDecodeCompleteCallback(&m_pictures);
        m_decoder->Configure(webrtc::VideoDecoder::Settings());
        webrtc::VideoBitrateAllocation allocation;
        allocation.SetBitrate(0, 0, uint32_t(kbps) * 1000);
        m_encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 10.0));
    }
    ~Screen() override { m_encoder->Release(); }

    // The screen filled with `rgb`, or the last picture again (unchanged) when `rgb` is negative.
    std::vector<Output> frame(int rgb, bool key = false)
    {
        if (rgb < 0)
            return encode({0, 0, 0, 0}, key);
        m_buffer = webrtc::I420Buffer::Create(kWidth, kHeight);
        fill(rgb, kWidth, kHeight);
        return encode({0, 0, kWidth, kHeight}, key);
    }
    // A 960x540 window of colour `rgb` over the top left of the last picture.
    std::vector<Output> window(int rgb)
    {
        m_buffer = webrtc::I420Buffer::Copy(*m_buffer);
        fill(rgb, kWidth / 2, kHeight / 2);
        return encode({0, 0, kWidth / 2, kHeight / 2}, false);
    }

private:
    // BT.601 studio range, as the capturer converts.
    void fill(int rgb, int width, int height)
    {
        const int r = rgb >> 16 & 0xff, g = rgb >> 8 & 0xff, b = rgb & 0xff;
        const uint8_t y = uint8_t((66 * r + 129 * g + 25 * b + 128) / 256 + 16);
        const uint8_t u = uint8_t((-38 * r - 74 * g + 112 * b + 128) / 256 + 128);
        const uint8_t v = uint8_t((112 * r - 94 * g - 18 * b + 128) / 256 + 128);
        for (int row = 0; row < height; ++row)
            memset(m_buffer->MutableDataY() + row * m_buffer->StrideY(), y, size_t(width));
        for (int row = 0; row < height / 2; ++row) {
            memset(m_buffer->MutableDataU() + row * m_buffer->StrideU(), u, size_t(width / 2));
            memset(m_buffer->MutableDataV() + row * m_buffer->StrideV(), v, size_t(width / 2));
        }
    }
    std::vector<Output> encode(const webrtc::VideoFrame::UpdateRect &area, bool key)
    {
        const webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                             .set_video_frame_buffer(m_buffer)
                                             .set_timestamp_rtp(m_timestamp += 9000)
                                             .set_update_rect(area)
                                             .build();
        const std::vector<webrtc::VideoFrameType> types{key ? webrtc::VideoFrameType::kVideoFrameKey
                                                            : webrtc::VideoFrameType::kVideoFrameDelta};
        m_out.clear();
        m_encoder->Encode(frame, &types);
        return m_out;
    }

    Result OnEncodedImage(const webrtc::EncodedImage &image, const webrtc::CodecSpecificInfo *) override
    {
        webrtc::EncodedImage copy = image;
        copy.SetEncodedData(webrtc::EncodedImageBuffer::Create(image.data(), image.size()));
        m_pictures.last = nullptr;
        m_decoder->Decode(copy, false, 0);
        m_out.push_back({image.size(), image.qp_, image._frameType == webrtc::VideoFrameType::kVideoFrameKey,
                         int(image._encodedWidth), m_pictures.last ? largestDifference(*m_pictures.last, *m_buffer) : -1});
        return Result(Result::OK);
    }

    std::unique_ptr<webrtc::VideoEncoder> m_encoder;
    std::unique_ptr<webrtc::VideoDecoder> m_decoder;
    Pictures m_pictures;
    rtc::scoped_refptr<webrtc::I420Buffer> m_buffer;
    std::vector<Output> m_out;
    uint32_t m_timestamp = 0;
};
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

Q_DECLARE_METATYPE(std::function<std::vector<Output>(Screen &)>)

class TestScreenEncoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void changeAfterARefinedPicture_data();
    void changeAfterARefinedPicture();
    void manyProcessorsTwoThreads();
    void busyProcessorsLeaveTheEncoderOneThread();
};

using Change = std::function<std::vector<Output>(Screen &)>;

void TestScreenEncoder::changeAfterARefinedPicture_data()
{
    QTest::addColumn<int>("kbps");
    QTest::addColumn<int>("cores");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("whole");
    const Change flat = [](Screen &screen) { return screen.frame(0xcc3333); };
    const Change window = [](Screen &screen) { return screen.window(0xcc3333); };
    QTest::newRow("new colour, slow link, two cores") << 2000 << 2 << flat << true;
    QTest::newRow("new colour, slow link, many cores") << 2000 << 15 << flat << true;
    QTest::newRow("new colour, fast link") << 20000 << 2 << flat << true;
    QTest::newRow("a window's worth") << 2000 << 2 << window << false;
    // A moving screen: each of its deltas costs less than a key frame (once the whole change
    // that started it is at full size).
    const Change moving = [](Screen &screen) {
        screen.frame(0x33cc33);
        screen.frame(0x3333cc);
        return screen.frame(0xcc3333);
    };
    QTest::newRow("a change right after a change") << 2000 << 2 << moving << false;
}

// Once a still screen is refined to the floor QP, a whole-screen change must not come at that QP
// predicted from the old picture (tens of kilobytes for one flat colour, a slow link's tenths of
// a second), but whole, small and near the new colour: first at half size, then, with the next
// frame (a repeat of the still screen), at full size. A change of part of the screen stays a
// delta of the old picture, and so does a change on a screen that did not stand still.
void TestScreenEncoder::changeAfterARefinedPicture()
{
    QFETCH(int, kbps);
    QFETCH(int, cores);
    QFETCH(Change, change);
    QFETCH(bool, whole);
    Screen screen(kbps, cores);
    QCOMPARE(screen.frame(0x3366cc, true).size(), size_t(1));
    // Refined: the encoder skips the unchanged picture.
    int repeats = 0;
    while (!screen.frame(-1).empty())
        QVERIFY2(++repeats < 30, "the still picture was never taken as refined");
    std::vector<Output> out = change(screen);
    if (whole) {
        QCOMPARE(out.size(), size_t(1));
        QCOMPARE(out[0].width, kWidth / 2);
        QVERIFY(out[0].key);
        QVERIFY2(out[0].error >= 0 && out[0].error <= 8, qPrintable(QString("off by %1").arg(out[0].error)));
        out = screen.frame(-1);
        QCOMPARE(out.size(), size_t(1));
        QVERIFY2(out[0].bytes <= 8000, qPrintable(QString("%1 bytes").arg(out[0].bytes)));
    }
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(out[0].width, kWidth);
    QCOMPARE(out[0].key, whole);
    QVERIFY2(out[0].error >= 0 && out[0].error <= 8, qPrintable(QString("off by %1").arg(out[0].error)));
}

// With three threads spinning for every processor the encoder may use, libvpx's threads, which
// wait for each other by spinning, would each wait for a processor at every row of every frame.
// The encoder lets its own threads go and encodes on alone, from the next full-size key frame
// (a whole change's second frame): a still screen's repeat in between keeps its encoder.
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
    QCOMPARE(encoder->Encode(screenstream::flat(40, rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);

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
        QCOMPARE(encoder->Encode(screenstream::flat(uint8_t(60 + 7 * encodes), rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    stop.store(true);
    for (std::thread &t : spinners)
        t.join();
    QVERIFY2(log.count(busy) == 1, qPrintable(QStringLiteral("%1 busy encodes went unnoticed").arg(encodes)));

    // The same picture again, as a still screen's repeat.
    webrtc::VideoFrame repeat = screenstream::flat(uint8_t(60 + 7 * (encodes - 1)), rtp += 9000);
    repeat.set_update_rect(webrtc::VideoFrame::UpdateRect{0, 0, 0, 0});
    QCOMPARE(encoder->Encode(repeat, &delta), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(threadCount(), withEncoder);

    // A whole change: at half size, then at full size by the encoder alone.
    const size_t before = frames.keys.size();
    QCOMPARE(encoder->Encode(screenstream::flat(250, rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(frames.keys.size(), before + 1);
    QCOMPARE(encoder->Encode(screenstream::flat(200, rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(threadCount(), alone);
    QCOMPARE(frames.keys.size(), before + 2);
    QVERIFY2(frames.keys.back(), "the encoder alone did not start from a key frame");
    // The frames after it are deltas again.
    QCOMPARE(encoder->Encode(screenstream::flat(150, rtp += 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(frames.keys.size(), before + 3);
    QVERIFY(!frames.keys.back());
    encoder->Release();
}


// On a machine of many processors the library's encoder would take eight threads for 1080p, each
// spinning while it waits for the others: it takes two at most.
void TestScreenEncoder::manyProcessorsTwoThreads()
{
    cpu_set_t usable;
    QCOMPARE(sched_getaffinity(0, sizeof usable, &usable), 0);
    if (CPU_COUNT(&usable) < 6)
        QSKIP("needs six processors: on fewer the library takes two threads at most by itself");
    std::unique_ptr<webrtc::VideoEncoder> encoder =
        webrtcadapter::createVideoEncoderFactory()->CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
    QVERIFY(encoder);
    Frames frames;
    const int alone = threadCount();
    QCOMPARE(screenstream::start(*encoder, &frames, 64), WEBRTC_VIDEO_CODEC_OK);
    const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
    QCOMPARE(encoder->Encode(screenstream::flat(40, 9000), &delta), WEBRTC_VIDEO_CODEC_OK);
    const int added = threadCount() - alone;
    QVERIFY2(added >= 1 && added <= 2, qPrintable(QStringLiteral("the encoder took %1 threads of its own").arg(added)));
    encoder->Release();
}

QTEST_GUILESS_MAIN(TestScreenEncoder)
#include "tst_screenencoder.moc"
