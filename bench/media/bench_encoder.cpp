// Screen encoder benchmark: a 1080p VP8 stream of whole-screen colour switches, each frame timed
// from Encode() to its encoded image, on up to nine processors of this process (where the
// library's encoder takes eight threads). Two conditions: quiet, and busy (two threads spinning for
// every processor, as a loaded machine would have them). Prints p50/p90 ms per frame and the
// frames' total for the program's screen encoder beside the library's VP8 encoder alone.
#include "desktopcollect/webrtcadapter.h"
#include "media/screenstream.h"

#include "api/video_codecs/sdp_video_format.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sched.h>

namespace {
constexpr int kFrames = 24;

class Sink : public webrtc::EncodedImageCallback
{
public:
    Result OnEncodedImage(const webrtc::EncodedImage &, const webrtc::CodecSpecificInfo *) override
    {
        return Result(Result::OK);
    }
};

struct Figures { double p50, p90, total; };

Figures run(webrtc::VideoEncoder &encoder, int cores)
{
    Sink sink;
    screenstream::start(encoder, &sink, cores);
    const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        const webrtc::VideoFrame frame = screenstream::flat(uint8_t(40 + 9 * i), uint32_t(9000 * (i + 1)));
        const auto start = std::chrono::steady_clock::now();
        encoder.Encode(frame, &delta);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    encoder.Release();
    Figures f{0, 0, 0};
    for (double m : ms)
        f.total += m;
    std::sort(ms.begin(), ms.end());
    f.p50 = ms[ms.size() / 2];
    f.p90 = ms[ms.size() * 9 / 10];
    return f;
}
} // namespace

int main()
{
    cpu_set_t usable;
    sched_getaffinity(0, sizeof usable, &usable);
    cpu_set_t mine;
    CPU_ZERO(&mine);
    int cores = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && cores < 9; ++cpu) {
        if (CPU_ISSET(cpu, &usable)) {
            CPU_SET(cpu, &mine);
            ++cores;
        }
    }
    sched_setaffinity(0, sizeof mine, &mine);
    std::printf("1080p colour switches, %d frames, on %d processors: ms per frame p50 / p90 (total)\n", kFrames, cores);
    std::printf("%-8s %-28s %-28s\n", "", "screen encoder", "library VP8 encoder alone");
    for (const bool busy : {false, true}) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> spinners;
        if (busy)
            for (int i = 0; i < 2 * cores; ++i)
                spinners.emplace_back([&stop] {
                    while (!stop.load(std::memory_order_relaxed)) {
                    }
                });
        std::unique_ptr<webrtc::VideoEncoder> ours =
            webrtcadapter::createVideoEncoderFactory()->CreateVideoEncoder(webrtc::SdpVideoFormat("VP8"));
        const Figures a = run(*ours, cores);
        std::unique_ptr<webrtc::VideoEncoder> library = webrtc::VP8Encoder::Create();
        const Figures b = run(*library, cores);
        stop.store(true);
        for (std::thread &t : spinners)
            t.join();
        char left[64], right[64];
        std::snprintf(left, sizeof left, "%.1f / %.1f (%.0f)", a.p50, a.p90, a.total);
        std::snprintf(right, sizeof right, "%.1f / %.1f (%.0f)", b.p50, b.p90, b.total);
        std::printf("%-8s %-28s %-28s\n", busy ? "busy" : "quiet", left, right);
    }
    return 0;
}
