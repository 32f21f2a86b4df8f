#include "desktopcollect/webrtcadapter.h"
#include "media/logcapture.h"

#include <QtTest>

#include "api/video_codecs/video_codec.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"

namespace {
constexpr int kWidth = 320, kHeight = 240;

// A flat picture of one luma and chroma, encoded by the library's VP8 encoder: a key frame, then
// deltas each a little brighter.
class Stream : private webrtc::EncodedImageCallback
{
public:
    Stream()
    {
        webrtc::VideoCodec codec;
        codec.codecType = webrtc::kVideoCodecVP8;
        codec.width = kWidth;
        codec.height = kHeight;
        codec.startBitrate = codec.minBitrate = 300;
        codec.maxBitrate = 1000;
        codec.maxFramerate = 30;
        codec.qpMax = 56;
        codec.numberOfSimulcastStreams = 1;
        codec.simulcastStream[0] = {kWidth, kHeight, 30, 1, 1000, 300, 300, 56, true};
        *codec.VP8() = webrtc::VideoEncoder::GetDefaultVp8Settings();
        m_encoder->InitEncode(&codec, webrtc::VideoEncoder::Settings(webrtc::VideoEncoder::Capabilities(false), 1, 1200));
        m_encoder->RegisterEncodeCompleteCallback(this);
    }
    ~Stream() override { m_encoder->Release(); }

    // `busy`: grain over the middle rows, so that most of the frame lies in its last partition.
    webrtc::EncodedImage encode(uint8_t luma, bool key, bool busy = false)
    {
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(kWidth, kHeight);
        webrtc::I420Buffer::SetBlack(buffer.get());
        memset(buffer->MutableDataY(), luma, size_t(buffer->StrideY()) * kHeight);
        uint32_t grain = 1;
        for (int y = kHeight / 2 + 8; busy && y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                grain = grain * 1103515245u + 12345u;
                buffer->MutableDataY()[y * buffer->StrideY() + x] = uint8_t(luma + int(grain >> 27) - 16);
            }
        memset(buffer->MutableDataU(), 90, size_t(buffer->StrideU()) * (kHeight / 2));
        const webrtc::VideoFrame frame = webrtc::VideoFrame::Builder()
                                             .set_video_frame_buffer(buffer)
                                             .set_timestamp_rtp(m_timestamp += 3000)
                                             .build();
        const std::vector<webrtc::VideoFrameType> types{key ? webrtc::VideoFrameType::kVideoFrameKey
                                                            : webrtc::VideoFrameType::kVideoFrameDelta};
        m_encoded = {};
        m_encoder->Encode(frame, &types);
        return m_encoded;
    }

private:
    Result OnEncodedImage(const webrtc::EncodedImage &image, const webrtc::CodecSpecificInfo *) override
    {
        m_encoded = image;
        // The encoder reuses its buffer for the next frame.
        m_encoded.SetEncodedData(webrtc::EncodedImageBuffer::Create(image.data(), image.size()));
        return Result(Result::OK);
    }

    std::unique_ptr<webrtc::VideoEncoder> m_encoder = webrtc::VP8Encoder::Create();
    webrtc::EncodedImage m_encoded;
    uint32_t m_timestamp = 0;
};

class Pictures : public webrtc::DecodedImageCallback
{
public:
    int32_t Decoded(webrtc::VideoFrame &frame) override
    {
        lumas.push_back(frame.video_frame_buffer()->ToI420()->DataY()[kWidth * (kHeight / 2) + kWidth / 2]);
        return 0;
    }
    std::vector<int> lumas;
};

webrtc::EncodedImage withBytes(const webrtc::EncodedImage &image, std::vector<uint8_t> bytes)
{
    webrtc::EncodedImage changed = image;
    changed.SetEncodedData(webrtc::EncodedImageBuffer::Create(bytes.data(), bytes.size()));
    return changed;
}

std::vector<uint8_t> bytesOf(const webrtc::EncodedImage &image)
{
    return std::vector<uint8_t>(image.data(), image.data() + image.size());
}
} // namespace

Q_DECLARE_METATYPE(std::function<webrtc::EncodedImage(const webrtc::EncodedImage &, const webrtc::EncodedImage &)>)

class TestVp8Decoder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void badFrameIsRefusedOnceLoggedAndAKeyFrameRecovers_data();
    void badFrameIsRefusedOnceLoggedAndAKeyFrameRecovers();
    void deltaBeforeTheFirstKeyFrameIsRefused();
};

using Damage = std::function<webrtc::EncodedImage(const webrtc::EncodedImage &key, const webrtc::EncodedImage &delta)>;

void TestVp8Decoder::badFrameIsRefusedOnceLoggedAndAKeyFrameRecovers_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::newRow("key frame cut after its header") << Damage([](const webrtc::EncodedImage &key, const auto &) {
        std::vector<uint8_t> bytes = bytesOf(key);
        bytes.resize(12);
        return withBytes(key, bytes);
    });
    QTest::newRow("key frame cut in half") << Damage([](const webrtc::EncodedImage &key, const auto &) {
        std::vector<uint8_t> bytes = bytesOf(key);
        bytes.resize(bytes.size() / 2);
        return withBytes(key, bytes);
    });
    QTest::newRow("key frame without its start code") << Damage([](const webrtc::EncodedImage &key, const auto &) {
        std::vector<uint8_t> bytes = bytesOf(key);
        bytes[3] ^= 0xff;
        return withBytes(key, bytes);
    });
    QTest::newRow("key frame of two bytes") << Damage([](const webrtc::EncodedImage &key, const auto &) {
        return withBytes(key, {0x10, 0x02});
    });
    QTest::newRow("busy key frame cut in its last partition") << Damage([](const webrtc::EncodedImage &, const auto &) {
        Stream busy;
        const webrtc::EncodedImage key = busy.encode(100, true, true);
        std::vector<uint8_t> bytes = bytesOf(key);
        bytes.resize(bytes.size() * 3 / 4);
        return withBytes(key, bytes);
    });
    QTest::newRow("delta frame cut short") << Damage([](const auto &, const webrtc::EncodedImage &delta) {
        std::vector<uint8_t> bytes = bytesOf(delta);
        bytes.resize(4);
        return withBytes(delta, bytes);
    });
}

// A frame libvpx refuses comes back as an error, on which the receiver asks for a key frame; the
// first of a run is logged with libvpx's reason, the rest of the run not; the next key frame
// shows its picture again, and a later failure is logged once more.
void TestVp8Decoder::badFrameIsRefusedOnceLoggedAndAKeyFrameRecovers()
{
    QFETCH(Damage, damage);
    Stream stream;
    const webrtc::EncodedImage key = stream.encode(100, true);
    const webrtc::EncodedImage delta = stream.encode(110, false);
    const webrtc::EncodedImage laterKey = stream.encode(150, true);
    QVERIFY(key.size() > 20);
    QCOMPARE(key._frameType, webrtc::VideoFrameType::kVideoFrameKey);
    QCOMPARE(delta._frameType, webrtc::VideoFrameType::kVideoFrameDelta);
    QCOMPARE(laterKey._frameType, webrtc::VideoFrameType::kVideoFrameKey);
    const webrtc::EncodedImage bad = damage(key, delta);

    std::unique_ptr<webrtc::VideoDecoder> decoder
        = webrtcadapter::createVideoDecoderFactory()->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
    QVERIFY(decoder);
    Pictures pictures;
    decoder->RegisterDecodeCompleteCallback(&pictures);
    QVERIFY(decoder->Configure(webrtc::VideoDecoder::Settings()));
    LogCapture log;
    QCOMPARE(decoder->Decode(key, false, 0), WEBRTC_VIDEO_CODEC_OK);

    QCOMPARE(decoder->Decode(bad, false, 0), WEBRTC_VIDEO_CODEC_ERROR);
    QCOMPARE(decoder->Decode(bad, false, 0), WEBRTC_VIDEO_CODEC_ERROR);
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("VP8 decoder:") && lines[0].contains("refused"), qPrintable(lines[0]));
    // A delta after the failure must not bring the process down, whatever libvpx makes of it.
    decoder->Decode(delta, true, 0);

    QCOMPARE(decoder->Decode(laterKey, false, 0), WEBRTC_VIDEO_CODEC_OK);
    QVERIFY(pictures.lumas.size() >= 2);
    QVERIFY2(std::abs(pictures.lumas.front() - 100) <= 4, qPrintable(QString::number(pictures.lumas.front())));
    QVERIFY2(std::abs(pictures.lumas.back() - 150) <= 4, qPrintable(QString::number(pictures.lumas.back())));
    log.clear();
    QCOMPARE(decoder->Decode(bad, false, 0), WEBRTC_VIDEO_CODEC_ERROR);
    QCOMPARE(log.lines().size(), 1);
}

// A stream joined in the middle waits for its key frame without decoding (or logging) a delta.
void TestVp8Decoder::deltaBeforeTheFirstKeyFrameIsRefused()
{
    Stream stream;
    const webrtc::EncodedImage key = stream.encode(100, true);
    const webrtc::EncodedImage delta = stream.encode(110, false);
    std::unique_ptr<webrtc::VideoDecoder> decoder
        = webrtcadapter::createVideoDecoderFactory()->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
    Pictures pictures;
    decoder->RegisterDecodeCompleteCallback(&pictures);
    QVERIFY(decoder->Configure(webrtc::VideoDecoder::Settings()));
    LogCapture log;
    QCOMPARE(decoder->Decode(delta, false, 0), WEBRTC_VIDEO_CODEC_ERROR);
    QVERIFY(pictures.lumas.empty());
    QCOMPARE(decoder->Decode(key, false, 0), WEBRTC_VIDEO_CODEC_OK);
    QCOMPARE(pictures.lumas.size(), size_t(1));
    QVERIFY(log.lines().isEmpty());
}

QTEST_GUILESS_MAIN(TestVp8Decoder)
#include "tst_vp8decoder.moc"
