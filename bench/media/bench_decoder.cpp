// Screen decoder benchmark: a 1080p VP8 stream of a 640x360 window whose photo-like picture
// (gradients and grain) pans across it while the screen around it stays still, encoded by the
// program's screen encoder at 25 frames a second, then decoded on one thread by
//   - the program's VP8 decoder (the factory the peer connections use),
//   - libvpx as the program decoded before: libvpx's decoder, then each picture copied out of
//     its buffers into a buffer of a pool,
//   - the library's own VP8 decoder (libvpx with its post-processing),
// each holding the picture before the last as a receiver that still shows it does. Prints, for
// each, the processor time per frame decoded (p50, p90 and mean over the passes) side by side.
// Then what the renderer pays to learn where a picture changed, on each of the first two
// decoders' pictures: its whole-picture comparison of a picture with the one before.
#include "desktopcollect/webrtcadapter.h"
#include "media/screenstream.h"

#include "api/video_codecs/sdp_video_format.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "vpx/vp8dx.h"
#include "vpx/vpx_decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <time.h>

namespace {
constexpr int kFrames = 125;
constexpr int kPasses = 5;
constexpr int kWindowWidth = 640, kWindowHeight = 360;

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A picture twice the window's size each way: gradients, a few soft shapes and grain.
std::vector<uint8_t> texture(int width, int height)
{
    std::vector<uint8_t> pixels(size_t(width) * height);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-12, 12);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double shape = 40 * std::sin(x / 37.0) * std::cos(y / 23.0) + 30 * std::sin((x + 2 * y) / 91.0);
            const int value = int(60 + 120.0 * x / width + shape) + grain(random);
            pixels[size_t(y) * width + x] = uint8_t(std::clamp(value, 16, 235));
        }
    return pixels;
}

// Frame `i`: the still screen with the window in its middle, its picture panned by 6 and 3 pixels
// a frame.
webrtc::VideoFrame frameAt(int i, const std::vector<uint8_t> &luma, const std::vector<uint8_t> &chroma)
{
    using screenstream::kHeight;
    using screenstream::kWidth;
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(kWidth, kHeight);
    // The desktop's blue (0x3366cc) in BT.601 limited range.
    memset(buffer->MutableDataY(), 93, size_t(buffer->StrideY()) * kHeight);
    memset(buffer->MutableDataU(), 178, size_t(buffer->StrideU()) * (kHeight / 2));
    memset(buffer->MutableDataV(), 99, size_t(buffer->StrideV()) * (kHeight / 2));
    const int left = (kWidth - kWindowWidth) / 2, top = (kHeight - kWindowHeight) / 2;
    const int textureWidth = 2 * kWindowWidth;
    const int dx = (6 * i) % kWindowWidth, dy = (3 * i) % kWindowHeight;
    for (int y = 0; y < kWindowHeight; ++y)
        memcpy(buffer->MutableDataY() + size_t(top + y) * buffer->StrideY() + left,
               luma.data() + size_t(y + dy) * textureWidth + dx, kWindowWidth);
    for (int y = 0; y < kWindowHeight / 2; ++y) {
        const uint8_t *row = chroma.data() + size_t(y + dy / 2) * (textureWidth / 2) + dx / 2;
        memcpy(buffer->MutableDataU() + size_t(top / 2 + y) * buffer->StrideU() + left / 2, row, kWindowWidth / 2);
        memcpy(buffer->MutableDataV() + size_t(top / 2 + y) * buffer->StrideV() + left / 2, row + textureWidth / 4,
               kWindowWidth / 2);
    }
    return webrtc::VideoFrame::Builder()
        .set_video_frame_buffer(buffer)
        .set_timestamp_rtp(uint32_t(3600 * (i + 1)))
        .build();
}

class Collector : public webrtc::EncodedImageCallback
{
public:
    Result OnEncodedImage(const webrtc::EncodedImage &image, const webrtc::CodecSpecificInfo *) override
    {
        webrtc::EncodedImage copy = image;
        copy.SetEncodedData(webrtc::EncodedImageBuffer::Create(image.data(), image.size()));
        images.push_back(copy);
        return Result(Result::OK);
    }
    std::vector<webrtc::EncodedImage> images;
};

std::vector<webrtc::EncodedImage> encodeStream()
{
    const std::vector<uint8_t> luma = texture(2 * kWindowWidth, 2 * kWindowHeight);
    const std::vector<uint8_t> chroma = texture(kWindowWidth * 2, kWindowHeight);
    std::unique_ptr<webrtc::VideoEncoder> encoder
        = webrtcadapter::createVideoEncoderFactory()->CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
    Collector collector;
    screenstream::start(*encoder, &collector, 4);
    webrtc::VideoBitrateAllocation allocation;
    allocation.SetBitrate(0, 0, 8'000'000);
    encoder->SetRates(webrtc::VideoEncoder::RateControlParameters(allocation, 25.0));
    const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
    const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
    for (int i = 0; i < kFrames; ++i)
        encoder->Encode(frameAt(i, luma, chroma), i == 0 ? &key : &delta);
    encoder->Release();
    return collector.images;
}

// Holds the last two pictures, as the sink and the renderer do.
class Holder : public webrtc::DecodedImageCallback
{
public:
    int32_t Decoded(webrtc::VideoFrame &frame) override
    {
        older = newest;
        newest = frame.video_frame_buffer()->ToI420();
        ++count;
        return 0;
    }
    rtc::scoped_refptr<webrtc::I420BufferInterface> newest, older;
    int count = 0;
};

// libvpx as the program decoded before: one thread, then the picture copied into a pooled buffer.
class LibvpxCopying
{
public:
    LibvpxCopying()
    {
        vpx_codec_dec_cfg_t config{};
        config.threads = 1;
        vpx_codec_dec_init(&m_codec, vpx_codec_vp8_dx(), &config, 0);
    }
    ~LibvpxCopying() { vpx_codec_destroy(&m_codec); }
    void decode(const webrtc::EncodedImage &image, Holder &holder)
    {
        if (vpx_codec_decode(&m_codec, image.data(), unsigned(image.size()), nullptr, 1) != VPX_CODEC_OK)
            return;
        vpx_codec_iter_t iter = nullptr;
        const vpx_image_t *picture = vpx_codec_get_frame(&m_codec, &iter);
        if (!picture)
            return;
        rtc::scoped_refptr<webrtc::I420Buffer> buffer = m_pool.CreateI420Buffer(int(picture->d_w), int(picture->d_h));
        libyuv::I420Copy(picture->planes[VPX_PLANE_Y], picture->stride[VPX_PLANE_Y], picture->planes[VPX_PLANE_U],
                         picture->stride[VPX_PLANE_U], picture->planes[VPX_PLANE_V], picture->stride[VPX_PLANE_V],
                         buffer->MutableDataY(), buffer->StrideY(), buffer->MutableDataU(), buffer->StrideU(),
                         buffer->MutableDataV(), buffer->StrideV(), int(picture->d_w), int(picture->d_h));
        webrtc::VideoFrame frame = webrtc::VideoFrame::Builder().set_video_frame_buffer(buffer).build();
        holder.Decoded(frame);
    }

private:
    vpx_codec_ctx_t m_codec{};
    webrtc::VideoFrameBufferPool m_pool{false, 300};
};

struct Figures
{
    std::vector<double> ms;
    int pictures = 0;
};

void decodeAll(const std::function<void(const webrtc::EncodedImage &)> &decode,
               const std::vector<webrtc::EncodedImage> &stream, Figures &figures)
{
    for (const webrtc::EncodedImage &image : stream) {
        const double start = threadCpuMs();
        decode(image);
        figures.ms.push_back(threadCpuMs() - start);
    }
}

void passOfDecoder(std::unique_ptr<webrtc::VideoDecoder> decoder, const std::vector<webrtc::EncodedImage> &stream,
                   Figures &figures)
{
    Holder holder;
    decoder->RegisterDecodeCompleteCallback(&holder);
    decoder->Configure(webrtc::VideoDecoder::Settings());
    decodeAll([&](const webrtc::EncodedImage &image) { decoder->Decode(image, false, 0); }, stream, figures);
    decoder->Release();
    figures.pictures = holder.count;
}

void print(const char *name, Figures figures)
{
    std::sort(figures.ms.begin(), figures.ms.end());
    double sum = 0;
    for (double m : figures.ms)
        sum += m;
    std::printf("  %-44s %6.2f %6.2f %6.2f %5d\n", name, figures.ms[figures.ms.size() / 2],
                figures.ms[figures.ms.size() * 9 / 10], sum / double(figures.ms.size()), figures.pictures);
}

// The renderer's comparison of two pictures: the box of the samples that differ, plane by plane,
// a row at a time (memcmp first).
void compareWhole(const webrtc::I420BufferInterface &a, const webrtc::I420BufferInterface &b, int *rows)
{
    const auto plane = [&](const uint8_t *x, int sx, const uint8_t *y, int sy, int width, int height) {
        for (int row = 0; row < height; ++row)
            if (std::memcmp(x + std::ptrdiff_t(row) * sx, y + std::ptrdiff_t(row) * sy, size_t(width)) != 0)
                ++*rows;
    };
    const int cw = (a.width() + 1) / 2, ch = (a.height() + 1) / 2;
    plane(a.DataY(), a.StrideY(), b.DataY(), b.StrideY(), a.width(), a.height());
    plane(a.DataU(), a.StrideU(), b.DataU(), b.StrideU(), cw, ch);
    plane(a.DataV(), a.StrideV(), b.DataV(), b.StrideV(), cw, ch);
}
} // namespace

int main()
{
    const std::vector<webrtc::EncodedImage> stream = encodeStream();
    size_t bytes = 0;
    for (const webrtc::EncodedImage &image : stream)
        bytes += image.size();
    std::printf("1920x1080 stream, a 640x360 window panning: %zu frames, %.1f KiB a frame\n", stream.size(),
                double(bytes) / double(stream.size()) / 1024.0);
    std::printf("  %-44s %6s %6s %6s %5s\n", "decoder (processor ms a frame)", "p50", "p90", "mean", "shown");
    Figures ours, copying, builtin;
    for (int pass = 0; pass < kPasses; ++pass) {
        passOfDecoder(webrtcadapter::createVideoDecoderFactory()->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8")),
                      stream, ours);
        {
            LibvpxCopying libvpx;
            Holder holder;
            decodeAll([&](const webrtc::EncodedImage &image) { libvpx.decode(image, holder); }, stream, copying);
            copying.pictures = holder.count;
        }
        passOfDecoder(webrtc::VP8Decoder::Create(), stream, builtin);
    }
    print("the program's decoder", ours);
    print("libvpx, then copied out (the former decoder)", copying);
    print("the library's VP8 decoder (libvpx)", builtin);

    // The renderer's comparison of each picture with the one before, on each decoder's pictures.
    const auto comparing = [&](const std::function<void(const webrtc::EncodedImage &, Holder &)> &decode,
                               const char *name) {
        Holder holder;
        Figures compare;
        int rows = 0;
        for (const webrtc::EncodedImage &image : stream) {
            decode(image, holder);
            if (!holder.older)
                continue;
            const double start = threadCpuMs();
            compareWhole(*holder.newest, *holder.older, &rows);
            compare.ms.push_back(threadCpuMs() - start);
        }
        compare.pictures = int(compare.ms.size());
        print(name, compare);
        return double(rows) / double(compare.ms.size());
    };
    std::unique_ptr<webrtc::VideoDecoder> decoder
        = webrtcadapter::createVideoDecoderFactory()->CreateVideoDecoder(webrtc::SdpVideoFormat("VP8"));
    decoder->Configure(webrtc::VideoDecoder::Settings());
    const double rows = comparing(
        [&](const webrtc::EncodedImage &image, Holder &holder) {
            decoder->RegisterDecodeCompleteCallback(&holder);
            decoder->Decode(image, false, 0);
        },
        "comparison with the one before (the program's)");
    LibvpxCopying libvpx;
    comparing([&](const webrtc::EncodedImage &image, Holder &holder) { libvpx.decode(image, holder); },
              "comparison with the one before (libvpx copied)");
    std::printf("  (rows that differ: %.0f of 2160 a picture)\n", rows);
    return 0;
}
