// Screen encoder benchmark: a 1080p VP8 stream of whole-screen colour switches, each after the
// screen stood still a few frames (the repeats that refine it), each switch timed from Encode()
// to its encoded image, on up to nine processors of this process (where the library's encoder
// takes eight threads). Two conditions: quiet, and busy (two threads spinning for every
// processor, as a loaded machine would have them). Prints p50/p90 ms per switch, the switches'
// total and the total with the still screen's frames after them, for the program's screen
// encoder beside the library's VP8 encoder alone, given each switch as a key frame and as a delta
// of the still picture.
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
constexpr int kFrames = 25;
// The still screen's frames between two switches.
constexpr int kRepeats = 4;

class Sink : public webrtc::EncodedImageCallback
{
public:
    Result OnEncodedImage(const webrtc::EncodedImage &, const webrtc::CodecSpecificInfo *) override
    {
        return Result(Result::OK);
    }
};

struct Figures { double p50, p90, total, all; };

webrtc::VideoFrame picture(const webrtc::VideoFrame &frame, bool changed)
{
    return webrtc::VideoFrame::Builder()
        .set_video_frame_buffer(frame.video_frame_buffer())
        .set_timestamp_rtp(frame.timestamp())
        .set_update_rect(changed ? webrtc::VideoFrame::UpdateRect{0, 0, frame.width(), frame.height()}
                                 : webrtc::VideoFrame::UpdateRect{0, 0, 0, 0})
        .build();
}

// `switchType`: how each switch is asked of the encoder.
Figures run(webrtc::VideoEncoder &encoder, int cores, webrtc::VideoFrameType switchType)
{
    Sink sink;
    screenstream::start(encoder, &sink, cores);
    const std::vector<webrtc::VideoFrameType> delta{webrtc::VideoFrameType::kVideoFrameDelta};
    const std::vector<webrtc::VideoFrameType> change{switchType};
    std::vector<double> ms;
    double all = 0;
    uint32_t rtp = 0;
    for (int i = 0; i < kFrames; ++i) {
        const webrtc::VideoFrame frame = screenstream::flat(uint8_t(40 + 9 * i), rtp += 9000);
        const auto start = std::chrono::steady_clock::now();
        encoder.Encode(picture(frame, true), i == 0 ? &delta : &change);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        double repeats = 0;
        for (int repeat = 0; repeat < kRepeats; ++repeat) {
            const webrtc::VideoFrame again = webrtc::VideoFrame::Builder()
                                                 .set_video_frame_buffer(frame.video_frame_buffer())
                                                 .set_timestamp_rtp(rtp += 9000)
                                                 .build();
            const auto from = std::chrono::steady_clock::now();
            encoder.Encode(picture(again, false), &delta);
            repeats += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
        }
        if (i > 0)
            all += repeats;
    }
    encoder.Release();
    // The first frame starts the stream (a key frame whatever is asked).
    ms.erase(ms.begin());
    Figures f{0, 0, 0, all};
    for (double m : ms)
        f.total += m;
    f.all += f.total;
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
    std::printf("1080p colour switches after a still screen, %d switches, on %d processors: ms per switch p50 / p90 (the switches' total, with the repeats after them)\n",
                kFrames - 1, cores);
    std::printf("%-8s %-30s %-30s %-30s\n", "", "screen encoder", "library VP8, key frame", "library VP8, delta");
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
        const Figures a = run(*ours, cores, webrtc::VideoFrameType::kVideoFrameDelta);
        std::unique_ptr<webrtc::VideoEncoder> library = webrtc::VP8Encoder::Create();
        const Figures b = run(*library, cores, webrtc::VideoFrameType::kVideoFrameKey);
        library = webrtc::VP8Encoder::Create();
        const Figures c = run(*library, cores, webrtc::VideoFrameType::kVideoFrameDelta);
        stop.store(true);
        for (std::thread &t : spinners)
            t.join();
        char cells[3][64];
        const Figures *figures[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
            std::snprintf(cells[i], sizeof cells[i], "%.1f / %.1f (%.0f, %.0f)", figures[i]->p50, figures[i]->p90,
                          figures[i]->total, figures[i]->all);
        std::printf("%-8s %-30s %-30s %-30s\n", busy ? "busy" : "quiet", cells[0], cells[1], cells[2]);
    }
    return 0;
}
