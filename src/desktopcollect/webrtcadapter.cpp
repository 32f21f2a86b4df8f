#include "desktopcollect/webrtcadapter.h"

#include "absl/strings/match.h"
#include "api/audio_codecs/audio_decoder_factory_template.h"
#include "api/audio_codecs/audio_encoder_factory_template.h"
#include "api/audio_codecs/g711/audio_decoder_g711.h"
#include "api/audio_codecs/g711/audio_encoder_g711.h"
#include "api/audio_codecs/opus/audio_decoder_opus.h"
#include "api/audio_codecs/opus/audio_encoder_opus.h"
#include "api/call/call_factory_interface.h"
#include "api/create_peerconnection_factory.h"
#include "api/rtc_event_log/rtc_event_log_factory.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "api/video_codecs/builtin_video_decoder_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "api/video_codecs/video_encoder.h"
#include "media/base/media_constants.h"
#include "media/engine/webrtc_media_engine.h"
#include "modules/audio_processing/include/audio_processing.h"
#include "modules/video_coding/codecs/vp8/include/vp8.h"
#include "modules/video_coding/include/video_error_codes.h"
#include "desktopcollect/pulseaudiodevice.h"
#include "desktopcollect/screenvp8decoder.h"
#include "desktopcollect/transporttuning.h"
#include "desktopcollect/voicegatedaudiodevice.h"
#include "rtc_base/null_socket_server.h"
#include "system_wrappers/include/field_trial.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <nss.h>
#include <sched.h>
#include <unistd.h>

namespace webrtcadapter {
namespace {

std::mutex g_handlerMutex;
std::function<void()> g_wakeUpHandler;

void runWakeUpHandler()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_wakeUpHandler;
    }
    if (handler)
        handler();
}

// The GUI thread's end of a wake-up, called by name: a queued functor's slot object would be
// made on the posting WebRTC thread and freed on either, through a count inside QtCore that
// ThreadSanitizer cannot see.
class WakeUpReceiver final : public QObject
{
    Q_OBJECT
public:
    std::atomic<bool> pending{false};

    Q_INVOKABLE void wakeUp()
    {
        pending.store(false);
        runWakeUpHandler();
    }
};

// The GUI thread's socket server: it never waits for sockets (the signaling thread owns none),
// and every post to the queue also asks the Qt event loop, through one queued call at a time, to
// run what is due. Made on the GUI thread.
class QtWakeUpSocketServer final : public rtc::NullSocketServer
{
public:
    void WakeUp() override
    {
        rtc::NullSocketServer::WakeUp();
        if (!QCoreApplication::instance() || m_receiver.pending.exchange(true))
            return;
        QMetaObject::invokeMethod(&m_receiver, "wakeUp", Qt::QueuedConnection);
    }

private:
    WakeUpReceiver m_receiver;
};

// Encoders take their thread count from the processors the machine has, but this process may
// run on fewer (an affinity mask, a container's CPU set). libvpx's VP8 threads wait for each
// other by spinning, so more threads than usable cores starve the encoder itself: a 1080p frame
// then takes seconds and the partner sees nothing.
int usableCores(int machineCores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return machineCores;
    return std::max(1, std::min(machineCores, CPU_COUNT(&set)));
}

// The processors the screen's encoder is told of. On four the library's VP8 encoder takes two
// threads for a large screen, beyond six three, beyond eight eight. A moving window on a 1080p
// screen took 18 ms a frame on one thread, 12.6 ms (20 ms of processor) on two and 8.5 ms (29 ms)
// on eight; with a spinning thread for each processor beside it, eight took 29 ms a frame and one
// 20 ms. Eight threads spinning for every row also take processors from everything else on a
// busy machine, where they ran flat out for minutes.
int encoderCores(int machineCores)
{
    return std::min(usableCores(machineCores), 4);
}

// How long the calling thread has waited, runnable, for a processor since it started (ns), or -1
// where the kernel does not tell.
int64_t runQueueWaitNs()
{
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[96];
    const ssize_t length = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (length <= 0)
        return -1;
    text[length] = 0;
    unsigned long long running = 0, waiting = 0;
    return std::sscanf(text, "%llu %llu", &running, &waiting) == 2 ? int64_t(waiting) : -1;
}

// A capture that starts early must not bring the partner two changes within a capture period.
std::atomic<int64_t> g_lastScreenEncodeMs{std::numeric_limits<int64_t>::min() / 2};

// A built-in encoder made for screen content: sized to the usable processors, and spared a still
// screen. A frame whose update rectangle is empty shows the picture the encoder last saw; once the
// encoder has refined that picture (its QP reached the floor) such frames are skipped, except one
// every two and a half seconds, which keeps the receiver from asking for key frames. A key frame
// request, and a change the encoder has not put out yet, are always encoded; a change of nearly
// the whole of a still picture goes as a key frame. Its frames ask the receiver to show them at
// once. Everything runs on the encoder queue (the built-in encoders deliver their output inside
// Encode()).
class ScreenEncoder final : public webrtc::VideoEncoder, private webrtc::EncodedImageCallback
{
public:
    // `makeSmall`, where given, makes the encoder of a whole change's first, reduced-size frame.
    ScreenEncoder(std::unique_ptr<webrtc::VideoEncoder> encoder,
                  std::function<std::unique_ptr<webrtc::VideoEncoder>()> makeSmall)
        : m_encoder(std::move(encoder)), m_makeSmall(std::move(makeSmall)) {}

    void SetFecControllerOverride(webrtc::FecControllerOverride *fec) override
    {
        m_encoder->SetFecControllerOverride(fec);
    }
    int InitEncode(const webrtc::VideoCodec *codec, const Settings &settings) override
    {
        const Settings limited(settings.capabilities, encoderCores(settings.number_of_cores),
                               settings.max_payload_size);
        m_settings.emplace(limited);
        m_rates.reset();
        m_busyEncodes = 0;
        m_oneThreadDue = false;
        releaseSmall();
        m_fullSizeDue = false;
        // The built-in VP8 encoder's screen-sharing mode keeps its quantiser at 12 or above, lowers
        // it by at most 12 steps a frame and skips blocks that changed a little: a still screen
        // took over a second to refine and stayed several levels off beside text. As real-time
        // video the quantiser may reach 2, so the repeats of a still screen refine it at once to
        // within a level or two; what a change costs stays with the bit rate.
        webrtc::VideoCodec realTime = *codec;
        realTime.mode = webrtc::VideoCodecMode::kRealtimeVideo;
        m_codec = realTime;
        m_changePending = true;
        trace("encoder-init-start");
        const int result = m_encoder->InitEncode(&realTime, limited);
        if (traceEnabled()) {
            const std::string detail = std::to_string(codec->width) + "x" + std::to_string(codec->height)
                + " start=" + std::to_string(codec->startBitrate) + " cores=" + std::to_string(limited.number_of_cores);
            trace("encoder-init-end", detail.c_str());
        }
        return result;
    }
    int32_t RegisterEncodeCompleteCallback(webrtc::EncodedImageCallback *callback) override
    {
        m_callback = callback;
        return m_encoder->RegisterEncodeCompleteCallback(callback ? this : nullptr);
    }
    int32_t Release() override
    {
        releaseSmall();
        return m_encoder->Release();
    }
    int32_t Encode(const webrtc::VideoFrame &frame,
                   const std::vector<webrtc::VideoFrameType> *types) override
    {
        const bool keyRequested =
            types && std::find(types->begin(), types->end(), webrtc::VideoFrameType::kVideoFrameKey) != types->end();
        const bool unchanged = frame.has_update_rect() && frame.update_rect().IsEmpty();
        const int64_t now = rtc::TimeMillis();
        const bool refreshDue = m_refined && m_largeChange && now - m_lastChangeMs >= kRefreshAfterMs;
        if (!unchanged) {
            m_lastChangeMs = now;
            m_changePending = true;
            refineAnew();
            const webrtc::VideoFrame::UpdateRect area =
                frame.has_update_rect() ? frame.update_rect()
                                        : webrtc::VideoFrame::UpdateRect{0, 0, frame.width(), frame.height()};
            m_changedArea += int64_t(area.width) * area.height;
            m_largeChange = m_largeChange || m_changedArea * 4 >= int64_t(frame.width()) * frame.height();
        } else if (!keyRequested && !m_changePending && !m_fullSizeDue && m_refined && !refreshDue
                   && now - m_lastOutputMs < kStillRepeatMs) {
            m_stoodStill = true;
            return WEBRTC_VIDEO_CODEC_OK;
        }
        // A large change refined in place may keep faint traces of what was there before, a few
        // levels off in colour, that further frames predicted from it never lose: once it is
        // refined and has stood still a while, the picture goes once more, whole, and is refined
        // from there.
        const bool refresh = unchanged && refreshDue && !keyRequested;
        if (refresh)
            wholePictureSent();
        // A picture that differs nearly everywhere from a still one goes whole: predicted from a
        // picture refined to the floor QP it came out at that QP whatever the rate, several times
        // a key frame's size (a flat colour 12-86 KB against 3.5, text 0.5-0.7 MB against 0.16-0.33),
        // and took as many times longer on a slow link. A moving screen (a video, a scroll) stays
        // predicted: there each delta costs less than a key frame.
        // A large screen's whole change goes first at half its width and height, the partner's
        // picture scaled up to size: a 1080p key frame's intra search, which no speed setting
        // shortens, took 22-30 ms on one thread of a loaded machine (15.5 of a colour change's
        // 21.5 ms), a quarter of it at half size, and libvpx's threads, which wait for each other
        // by spinning, only lengthen it there. The next frame, a repeat of the still picture at
        // the latest, goes whole at full size and is refined from there.
        const bool whole = !unchanged && !keyRequested && m_stoodStill && mostlyChanged(frame);
        m_stoodStill = unchanged;
        m_lastPicture = frame.video_frame_buffer();
        if (whole && encodeSmall(frame))
            return WEBRTC_VIDEO_CODEC_OK;
        // After a reduced-size frame the partner's decoder holds a picture of that size only.
        const bool fullSize = std::exchange(m_fullSizeDue, false) && !whole;
        // A new encoder starts from a key frame: only where a whole picture goes anyway.
        if (m_oneThreadDue && (!unchanged || keyRequested || refresh || fullSize))
            goOnWithOneThread();
        // A repeat that refines a still picture can wait: a change coming after it is captured
        // at once. At a low rate a whole change's key frame comes coarse, and its repeats went on
        // into the next change, whose capture waited for the next tick.
        if (!unchanged || keyRequested)
            g_lastScreenEncodeMs.store(now);
        if (traceEnabled())
            trace("encode-in", keyRequested ? "key" : refresh ? "refresh" : whole ? "whole" : fullSize ? "full-size"
                               : unchanged ? "unchanged" : "changed");
        const int64_t waitedBefore = libraryThreaded(frame) && !m_oneThreadDue ? runQueueWaitNs() : -1;
        const int64_t startUs = rtc::TimeMicros();
        int result;
        if (refresh || whole || fullSize) {
            const std::vector<webrtc::VideoFrameType> key(types ? types->size() : 1,
                                                          webrtc::VideoFrameType::kVideoFrameKey);
            result = m_encoder->Encode(frame, &key);
        } else {
            result = m_encoder->Encode(frame, types);
        }
        if (waitedBefore >= 0) {
            const int64_t waited = runQueueWaitNs();
            if (waited >= 0)
                noteProcessorWait(waited - waitedBefore, rtc::TimeMicros() - startUs);
        }
        return result;
    }
    void SetRates(const RateControlParameters &parameters) override
    {
        if (traceEnabled()) {
            const std::string detail = "target=" + std::to_string(parameters.bitrate.get_sum_kbps())
                + " link=" + std::to_string(parameters.bandwidth_allocation.kbps())
                + " fps=" + std::to_string(int(parameters.framerate_fps));
            trace("encoder-rates", detail.c_str());
        }
        m_rates = parameters;
        m_encoder->SetRates(parameters);
    }
    void OnPacketLossRateUpdate(float rate) override { m_encoder->OnPacketLossRateUpdate(rate); }
    void OnRttUpdate(int64_t rttMs) override { m_encoder->OnRttUpdate(rttMs); }
    void OnLossNotification(const LossNotification &notification) override
    {
        m_encoder->OnLossNotification(notification);
    }
    EncoderInfo GetEncoderInfo() const override { return m_encoder->GetEncoderInfo(); }

private:
    // The receiver asks for a key frame 3 s after its last frame, and a lost repeat lets that
    // pass once. A repeat goes with the first frame handed on after this, so at most a capture
    // period later, which leaves the network about 400 ms. A repeat of a full screen costs its
    // encoder and the partner's decoder about 20 ms of a core each, most of what a still screen
    // costs.
    static constexpr int64_t kStillRepeatMs = 2500;
    // A still picture is refined once its QP reached the floor of VP8 as real-time video and two
    // more frames went at it (they still carry detail). Above the floor its QP may stand for a few
    // frames before it falls on (five seen at a loaded machine's low estimate), and the frames
    // after a key frame come out above its QP: taken as refined then, the picture stayed blocks
    // several levels off until the next repeats. A codec whose quantiser stops higher counts as
    // refined after ten frames in a row without a better QP.
    static constexpr int kFloorQp = 2;
    static constexpr int kEncodesAtFloor = 2;
    static constexpr int kEncodesWithoutGain = 10;
    // How long a large change must have stood still before its picture goes whole once more: a
    // refresh any sooner kept the encoder busy into the next change, whose capture then waited.
    static constexpr int64_t kRefreshAfterMs = 1000;
    // The share of a picture's blocks that must have changed for it to go whole. At three
    // quarters a key frame of text is still the smaller (about half a delta's size).
    static constexpr int64_t kWholeNumerator = 3, kWholeDenominator = 4;
    // From this size a whole change goes first at half size (below it a key frame takes little).
    static constexpr int kSmallFromWidth = 1280, kSmallFromHeight = 720;

    // libvpx's VP8 threads wait for each other by spinning, row by row. Where more threads are
    // runnable than there are processors, each of them waits for a processor at every row: a
    // frame that takes 10 ms alone then takes 100 ms to seconds (and a session's end waits for
    // the frame in hand), while one thread is slowed only by its share. The encoding thread
    // shows it: it waited, runnable, for a processor a third or more of an encode. Two such
    // encodes among the last eight, and the encoder goes on with one thread from the next whole
    // picture (a change, a key frame).
    void noteProcessorWait(int64_t waitedNs, int64_t encodeUs)
    {
        const bool busy = waitedNs >= 10'000'000 && waitedNs * 3 >= encodeUs * 1000;
        m_busyEncodes = ((m_busyEncodes << 1) | (busy ? 1u : 0u)) & 0xffu;
        if (!m_oneThreadDue && std::popcount(m_busyEncodes) >= 2) {
            qInfo() << "The processors are busy: the screen's encoder goes on with one thread from the next change";
            m_oneThreadDue = true;
        }
    }
    // The library's VP8 encoder takes more than one thread only for a picture larger than
    // 640x480 on three processors or more.
    bool libraryThreaded(const webrtc::VideoFrame &frame) const
    {
        return m_settings && m_settings->number_of_cores >= 3 && int64_t(frame.width()) * frame.height() > 640 * 480;
    }
    // Encodes a whole change at half size; false where it goes at full size (a small screen, a
    // codec without a small encoder, an encoder that failed).
    bool encodeSmall(const webrtc::VideoFrame &frame)
    {
        if (!m_makeSmall || !m_callback || !m_settings || frame.width() < kSmallFromWidth || frame.height() < kSmallFromHeight)
            return false;
        const int width = frame.width() / 2, height = frame.height() / 2;
        if (!m_small || m_smallCodec.width != width || m_smallCodec.height != height) {
            releaseSmall();
            std::unique_ptr<webrtc::VideoEncoder> small = m_makeSmall();
            webrtc::VideoCodec codec = m_codec;
            codec.width = uint16_t(width);
            codec.height = uint16_t(height);
            codec.simulcastStream[0].width = uint16_t(width);
            codec.simulcastStream[0].height = uint16_t(height);
            // One thread: its frame is small, and spinning threads are what slows a loaded machine.
            const Settings one(m_settings->capabilities, 1, m_settings->max_payload_size);
            if (!small || small->InitEncode(&codec, one) != WEBRTC_VIDEO_CODEC_OK) {
                qWarning() << "The screen's encoder of reduced-size frames did not start: changes go at full size";
                m_makeSmall = nullptr;
                return false;
            }
            small->RegisterEncodeCompleteCallback(this);
            m_small = std::move(small);
            m_smallCodec = codec;
        }
        if (m_rates)
            m_small->SetRates(*m_rates);
        const webrtc::I420BufferInterface *picture = frame.video_frame_buffer()->GetI420();
        rtc::scoped_refptr<webrtc::I420BufferInterface> converted;
        if (!picture) {
            converted = frame.video_frame_buffer()->ToI420();
            picture = converted.get();
        }
        if (!picture)
            return false;
        rtc::scoped_refptr<webrtc::I420Buffer> scaled = webrtc::I420Buffer::Create(width, height);
        libyuv::I420Scale(picture->DataY(), picture->StrideY(), picture->DataU(), picture->StrideU(), picture->DataV(),
                          picture->StrideV(), picture->width(), picture->height(), scaled->MutableDataY(),
                          scaled->StrideY(), scaled->MutableDataU(), scaled->StrideU(), scaled->MutableDataV(),
                          scaled->StrideV(), width, height, libyuv::kFilterBox);
        const webrtc::VideoFrame small = webrtc::VideoFrame::Builder()
                                             .set_video_frame_buffer(scaled)
                                             .set_timestamp_rtp(frame.timestamp())
                                             .set_timestamp_us(frame.timestamp_us())
                                             .set_ntp_time_ms(frame.ntp_time_ms())
                                             .set_id(frame.id())
                                             .build();
        g_lastScreenEncodeMs.store(rtc::TimeMillis());
        if (traceEnabled())
            trace("encode-in", "whole-small");
        const std::vector<webrtc::VideoFrameType> key{webrtc::VideoFrameType::kVideoFrameKey};
        if (m_small->Encode(small, &key) != WEBRTC_VIDEO_CODEC_OK) {
            qWarning() << "The screen's encoder of reduced-size frames failed: changes go at full size";
            releaseSmall();
            m_makeSmall = nullptr;
            return false;
        }
        m_fullSizeDue = true;
        return true;
    }
    void releaseSmall()
    {
        if (m_small)
            m_small->Release();
        m_small.reset();
    }
    void goOnWithOneThread()
    {
        const Settings before = *m_settings;
        m_settings->number_of_cores = 1;
        m_busyEncodes = 0;
        m_oneThreadDue = false;
        m_encoder->Release();
        int result = m_encoder->InitEncode(&m_codec, *m_settings);
        if (result != WEBRTC_VIDEO_CODEC_OK) {
            qWarning() << "The screen's encoder did not start with one thread:" << result;
            m_settings = before;
            result = m_encoder->InitEncode(&m_codec, before);
            if (result != WEBRTC_VIDEO_CODEC_OK)
                qWarning() << "The screen's encoder did not start again:" << result;
        }
        m_encoder->RegisterEncodeCompleteCallback(m_callback ? this : nullptr);
        if (m_rates)
            m_encoder->SetRates(*m_rates);
        m_changePending = true;
    }

    // Whether most of the picture's 16x16 blocks differ from the last picture encoded.
    bool mostlyChanged(const webrtc::VideoFrame &frame) const
    {
        const int width = frame.width(), height = frame.height();
        if (frame.has_update_rect()
            && int64_t(frame.update_rect().width) * frame.update_rect().height * kWholeDenominator
                   < int64_t(width) * height * kWholeNumerator)
            return false;
        if (!m_lastPicture || m_lastPicture == frame.video_frame_buffer())
            return false;
        const webrtc::I420BufferInterface *before = m_lastPicture->GetI420();
        const webrtc::I420BufferInterface *after = frame.video_frame_buffer()->GetI420();
        if (!before || !after || before->width() != width || before->height() != height)
            return false;
        const auto differs = [](const uint8_t *a, int strideA, const uint8_t *b, int strideB, int x, int y,
                                int w, int h) {
            for (int row = y; row < y + h; ++row)
                if (memcmp(a + row * strideA + x, b + row * strideB + x, size_t(w)) != 0)
                    return true;
            return false;
        };
        const int64_t blocks = int64_t((width + 15) / 16) * ((height + 15) / 16);
        const int64_t needed = (blocks * kWholeNumerator + kWholeDenominator - 1) / kWholeDenominator;
        int64_t seen = 0, changed = 0;
        for (int y = 0; y < height; y += 16)
            for (int x = 0; x < width; x += 16) {
                const int w = std::min(16, width - x), h = std::min(16, height - y);
                const int cx = x / 2, cy = y / 2, cw = (w + 1) / 2, ch = (h + 1) / 2;
                ++seen;
                if (differs(before->DataY(), before->StrideY(), after->DataY(), after->StrideY(), x, y, w, h)
                    || differs(before->DataU(), before->StrideU(), after->DataU(), after->StrideU(), cx, cy, cw, ch)
                    || differs(before->DataV(), before->StrideV(), after->DataV(), after->StrideV(), cx, cy, cw, ch))
                    ++changed;
                if (changed >= needed)
                    return true;
                if (changed + blocks - seen < needed)
                    return false;
            }
        return false;
    }
    void refineAnew()
    {
        m_refined = false;
        m_bestQp = std::numeric_limits<int>::max();
        m_encodesWithoutGain = 0;
    }
    void wholePictureSent()
    {
        m_largeChange = false;
        m_changedArea = 0;
        refineAnew();
    }

    Result OnEncodedImage(const webrtc::EncodedImage &image,
                          const webrtc::CodecSpecificInfo *info) override
    {
        m_lastOutputMs = rtc::TimeMillis();
        m_changePending = false;
        const bool key = image._frameType == webrtc::VideoFrameType::kVideoFrameKey;
        if (traceEnabled()) {
            const std::string detail = "bytes=" + std::to_string(image.size()) + " qp=" + std::to_string(image.qp_)
                + (key ? " key" : "");
            trace("encode-out", detail.c_str());
        }
        // A key frame (the session's first, one the receiver asked for, a refresh) is refined
        // from anew, however refined the picture was before it.
        if (key) {
            wholePictureSent();
        } else if (image.qp_ >= 0 && image.qp_ < m_bestQp) {
            m_bestQp = image.qp_;
            m_encodesWithoutGain = 0;
        } else if (++m_encodesWithoutGain >= (m_bestQp <= kFloorQp ? kEncodesAtFloor : kEncodesWithoutGain)) {
            m_refined = true;
        }
        // A screen is shown as soon as it is decoded: no playout smoothing on the receiver, which
        // would hold every frame back for its jitter estimate and render delay.
        webrtc::EncodedImage immediate = image;
        immediate.playout_delay_ = webrtc::VideoPlayoutDelay(0, 0);
        return m_callback->OnEncodedImage(immediate, info);
    }
    void OnDroppedFrame(DropReason reason) override { m_callback->OnDroppedFrame(reason); }

    std::unique_ptr<webrtc::VideoEncoder> m_encoder;
    std::function<std::unique_ptr<webrtc::VideoEncoder>()> m_makeSmall;
    // The encoder of whole changes' reduced-size key frames, made at the first, and its settings.
    std::unique_ptr<webrtc::VideoEncoder> m_small;
    webrtc::VideoCodec m_smallCodec;
    // Whether the partner's picture is a reduced-size frame the next frame must bring to size.
    bool m_fullSizeDue = false;
    webrtc::EncodedImageCallback *m_callback = nullptr;
    webrtc::VideoCodec m_codec;
    std::optional<Settings> m_settings;
    std::optional<RateControlParameters> m_rates;
    // One bit an encode, the newest lowest: whether its thread waited long for a processor.
    unsigned m_busyEncodes = 0;
    bool m_oneThreadDue = false;
    bool m_changePending = true;
    bool m_refined = false;
    // Pixels changed since the last whole picture went, and whether that is a quarter of the
    // screen or more.
    int64_t m_changedArea = 0;
    bool m_largeChange = false;
    int64_t m_lastChangeMs = 0;
    int m_bestQp = std::numeric_limits<int>::max();
    int m_encodesWithoutGain = 0;
    int64_t m_lastOutputMs = 0;
    // The last picture handed to the encoder: the next one is compared with it.
    rtc::scoped_refptr<webrtc::VideoFrameBuffer> m_lastPicture;
    // Whether the frame before this one showed no change.
    bool m_stoodStill = false;
};

class ScreenEncoderFactory final : public webrtc::VideoEncoderFactory
{
public:
    ScreenEncoderFactory() : m_factory(webrtc::CreateBuiltinVideoEncoderFactory()) {}

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override
    {
        return m_factory->GetSupportedFormats();
    }
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat &format,
                                   absl::optional<std::string> scalabilityMode) const override
    {
        return m_factory->QueryCodecSupport(format, scalabilityMode);
    }
    std::unique_ptr<webrtc::VideoEncoder> CreateVideoEncoder(const webrtc::SdpVideoFormat &format) override
    {
        std::unique_ptr<webrtc::VideoEncoder> encoder = m_factory->CreateVideoEncoder(format);
        if (!encoder)
            return nullptr;
        // VP8 changes size at any key frame, and the partner's picture is scaled to its window.
        std::function<std::unique_ptr<webrtc::VideoEncoder>()> makeSmall;
        if (absl::EqualsIgnoreCase(format.name, cricket::kVp8CodecName))
            makeSmall = [] { return webrtc::VP8Encoder::Create(); };
        return std::make_unique<ScreenEncoder>(std::move(encoder), std::move(makeSmall));
    }

private:
    std::unique_ptr<webrtc::VideoEncoderFactory> m_factory;
};

// With tracing on, a decoder that notes when a complete frame reaches it and when its
// picture comes out, which tells the receiver's waiting (jitter buffer, playout) from decoding.
class TracingDecoder final : public webrtc::VideoDecoder, private webrtc::DecodedImageCallback
{
public:
    explicit TracingDecoder(std::unique_ptr<webrtc::VideoDecoder> decoder) : m_decoder(std::move(decoder)) {}

    bool Configure(const Settings &settings) override { return m_decoder->Configure(settings); }
    int32_t Decode(const webrtc::EncodedImage &image, bool missingFrames, int64_t renderTimeMs) override
    {
        // How long since its first packet arrived, and when the receiver means to show it (0: at
        // once).
        const int64_t nowUs = rtc::TimeMicros();
        int64_t firstUs = nowUs;
        for (const webrtc::RtpPacketInfo &packet : image.PacketInfos())
            firstUs = std::min(firstUs, packet.receive_time().us());
        const std::string detail = "bytes=" + std::to_string(image.size())
            + " since-first-packet=" + std::to_string((nowUs - firstUs) / 1000)
            + " render-in=" + std::to_string(renderTimeMs > 0 ? renderTimeMs - nowUs / 1000 : 0)
            + (image._frameType == webrtc::VideoFrameType::kVideoFrameKey ? " key" : "");
        trace("decode-in", detail.c_str());
        return m_decoder->Decode(image, missingFrames, renderTimeMs);
    }
    int32_t RegisterDecodeCompleteCallback(webrtc::DecodedImageCallback *callback) override
    {
        m_callback = callback;
        return m_decoder->RegisterDecodeCompleteCallback(callback ? this : nullptr);
    }
    int32_t Release() override { return m_decoder->Release(); }
    DecoderInfo GetDecoderInfo() const override { return m_decoder->GetDecoderInfo(); }
    const char *ImplementationName() const override { return m_decoder->ImplementationName(); }

private:
    int32_t Decoded(webrtc::VideoFrame &frame) override
    {
        trace("decode-out");
        return m_callback->Decoded(frame);
    }
    int32_t Decoded(webrtc::VideoFrame &frame, int64_t decodeTimeMs) override
    {
        trace("decode-out");
        return m_callback->Decoded(frame, decodeTimeMs);
    }
    void Decoded(webrtc::VideoFrame &frame, absl::optional<int32_t> decodeTimeMs, absl::optional<uint8_t> qp) override
    {
        trace("decode-out");
        m_callback->Decoded(frame, decodeTimeMs, qp);
    }

    std::unique_ptr<webrtc::VideoDecoder> m_decoder;
    webrtc::DecodedImageCallback *m_callback = nullptr;
};

// The built-in decoders but for VP8, each wrapped in a TracingDecoder with tracing on.
class ScreenDecoderFactory final : public webrtc::VideoDecoderFactory
{
public:
    ScreenDecoderFactory() : m_factory(webrtc::CreateBuiltinVideoDecoderFactory()) {}

    std::vector<webrtc::SdpVideoFormat> GetSupportedFormats() const override
    {
        return m_factory->GetSupportedFormats();
    }
    CodecSupport QueryCodecSupport(const webrtc::SdpVideoFormat &format, bool referenceScaling) const override
    {
        return m_factory->QueryCodecSupport(format, referenceScaling);
    }
    std::unique_ptr<webrtc::VideoDecoder> CreateVideoDecoder(const webrtc::SdpVideoFormat &format) override
    {
        std::unique_ptr<webrtc::VideoDecoder> decoder = absl::EqualsIgnoreCase(format.name, cricket::kVp8CodecName)
            ? createScreenVp8Decoder()
            : m_factory->CreateVideoDecoder(format);
        if (!decoder || !traceEnabled())
            return decoder;
        return std::make_unique<TracingDecoder>(std::move(decoder));
    }

private:
    std::unique_ptr<webrtc::VideoDecoderFactory> m_factory;
};

} // namespace

rtc::Thread *attachGuiThread()
{
    // Lives as long as the process: WebRTC objects that die during static destruction still
    // reach their signaling thread.
    static rtc::Thread *const thread = [] {
        // The library's informational lines would drown the program's own log; RA_WEBRTC_LOG=info
        // or verbose brings them back for a look at the media path.
        const QByteArray level = qgetenv("RA_WEBRTC_LOG");
        rtc::LogMessage::LogToDebug(level == "verbose" ? rtc::LS_VERBOSE
                                    : level == "info"  ? rtc::LS_INFO
                                                       : rtc::LS_WARNING);
        if (!level.isEmpty())
            rtc::LogMessage::LogTimestamps(true);
        rtc::Thread *current = rtc::ThreadManager::Instance()->CurrentThread();
        if (current)
            return current;
        auto *server = new QtWakeUpSocketServer;
        auto *created = new rtc::Thread(server);
        rtc::ThreadManager::Instance()->SetCurrentThread(created);
        return created;
    }();
    return thread;
}

bool traceEnabled()
{
    static const bool enabled = qEnvironmentVariableIsSet("RA_TRACE");
    return enabled;
}

void trace(const char *stage, const char *detail)
{
    if (!traceEnabled())
        return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    std::fprintf(stderr, "trace %s%s%s t=%.2f\n", stage, detail ? " " : "", detail ? detail : "", ms);
}

int64_t msSinceScreenChangeEncode()
{
    return rtc::TimeMillis() - g_lastScreenEncodeMs.load();
}

void setGuiWakeUpHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_wakeUpHandler = std::move(handler);
}

void postDelayedTask(rtc::Thread *thread, const TaskSafety &safety, std::function<void()> task,
                     int delayMs)
{
    if (!thread)
        return;
    thread->PostDelayedTask(
        [alive = safety.flag(), task = std::move(task)]() {
            if (alive->load())
                task();
        },
        webrtc::TimeDelta::Millis(delayMs));
}

rtc::scoped_refptr<webrtc::AudioEncoderFactory> createAudioEncoderFactory()
{
    return webrtc::CreateAudioEncoderFactory<webrtc::AudioEncoderOpus, webrtc::AudioEncoderG711>();
}

rtc::scoped_refptr<webrtc::AudioDecoderFactory> createAudioDecoderFactory()
{
    return webrtc::CreateAudioDecoderFactory<webrtc::AudioDecoderOpus, webrtc::AudioDecoderG711>();
}

webrtc::TaskQueueFactory *globalTaskQueueFactory()
{
    static webrtc::TaskQueueFactory *const factory = webrtc::CreateDefaultTaskQueueFactory().release();
    return factory;
}

namespace {
std::atomic<bool> g_voiceCapture{false};
} // namespace

void setVoiceCaptureEnabled(bool enabled)
{
    g_voiceCapture.store(enabled);
    VoiceGatedAudioDevice::setAllOpen(enabled);
}

bool voiceCaptureEnabled()
{
    return g_voiceCapture.load();
}

rtc::scoped_refptr<webrtc::AudioDeviceModule> createAudioDeviceModule()
{
    return rtc::make_ref_counted<VoiceGatedAudioDevice>([] {
        return rtc::scoped_refptr<webrtc::AudioDeviceModule>(webrtc::TestAudioDeviceModule::Create(
            globalTaskQueueFactory(), std::make_unique<PulseAudioCapturer>(), std::make_unique<PulseAudioRenderer>()));
    });
}

namespace {
// The system's SRTP library does its crypto through NSS and opens and closes an NSS context for
// every cipher it makes, its start-up self-tests included. Once a session's last one is closed,
// NSS shuts down and unloads its token libraries, so every set-up loaded and initialised them
// again on the network thread, a few hundred milliseconds before the media could flow. One
// context held for the whole run keeps NSS up.
void keepSrtpCryptoLoaded()
{
    static NSSInitContext *const context = [] {
        NSSInitContext *made = NSS_InitContext("", "", "", "", nullptr,
                                               NSS_INIT_READONLY | NSS_INIT_NOCERTDB | NSS_INIT_NOMODDB
                                                   | NSS_INIT_FORCEOPEN | NSS_INIT_NOROOTINIT
                                                   | NSS_INIT_OPTIMIZESPACE);
        if (!made)
            qWarning() << "NSS could not be initialised; every session set-up loads it anew";
        return made;
    }();
    Q_UNUSED(context);
}
} // namespace

rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface>
createPeerConnectionFactory(rtc::scoped_refptr<webrtc::AudioDeviceModule> adm)
{
    attachGuiThread();
    keepSrtpCryptoLoaded();
    // Read, never copied, by the library: the string lives as long as the process.
    webrtc::field_trial::InitFieldTrialsFromString(globalFieldTrials());
    // What the library's own factory call builds, with the SCTP transport of our own.
    webrtc::PeerConnectionFactoryDependencies deps;
    deps.trials = createFieldTrials();
    deps.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory(deps.trials.get());
    deps.call_factory = webrtc::CreateCallFactory();
    deps.event_log_factory = std::make_unique<webrtc::RtcEventLogFactory>(deps.task_queue_factory.get());
    deps.sctp_factory = createSctpTransportFactory();
    cricket::MediaEngineDependencies media;
    media.task_queue_factory = deps.task_queue_factory.get();
    media.adm = std::move(adm);
    media.audio_encoder_factory = createAudioEncoderFactory();
    media.audio_decoder_factory = createAudioDecoderFactory();
    media.audio_processing = webrtc::AudioProcessingBuilder().Create();
    media.video_encoder_factory = createVideoEncoderFactory();
    media.video_decoder_factory = createVideoDecoderFactory();
    media.trials = deps.trials.get();
    deps.media_engine = cricket::CreateMediaEngine(std::move(media));
    return webrtc::CreateModularPeerConnectionFactory(std::move(deps));
}

std::unique_ptr<webrtc::VideoEncoderFactory> createVideoEncoderFactory()
{
    return std::make_unique<ScreenEncoderFactory>();
}

std::unique_ptr<webrtc::VideoDecoderFactory> createVideoDecoderFactory()
{
    return std::make_unique<ScreenDecoderFactory>();
}

void setDtlsSrtp(webrtc::PeerConnectionInterface::RTCConfiguration &config, bool dtls)
{
    Q_UNUSED(config);
    if (!dtls)
        qWarning() << "DTLS-SRTP cannot be turned off in this WebRTC build; it stays on";
}

void configureForScreenSession(webrtc::PeerConnectionInterface::RTCConfiguration &config)
{
    config.set_cpu_adaptation(false);
    // Left unset, the library pads a screen up to 100 kbit/s.
    config.screencast_min_bitrate = 0;
    config.set_prerenderer_smoothing(false);
}

void setScreenBitrates(webrtc::PeerConnectionInterface *pc)
{
    if (!pc)
        return;
    webrtc::BitrateSettings rates;
    rates.min_bitrate_bps = 300'000;
    rates.start_bitrate_bps = 2'500'000;
    const webrtc::RTCError error = pc->SetBitrate(rates);
    if (!error.ok())
        qWarning() << "Could not set the screen's bit rates:" << error.message();
}

void setScreenSenderRates(webrtc::RtpSenderInterface *sender)
{
    if (!sender || sender->media_type() != cricket::MEDIA_TYPE_VIDEO)
        return;
    constexpr int kScreenMaxBitrateBps = 30'000'000;
    webrtc::RtpParameters parameters = sender->GetParameters();
    if (parameters.encodings.empty())
        return;
    bool changed = false;
    for (webrtc::RtpEncodingParameters &encoding : parameters.encodings) {
        changed |= encoding.max_bitrate_bps != kScreenMaxBitrateBps;
        encoding.max_bitrate_bps = kScreenMaxBitrateBps;
    }
    if (!changed)
        return;
    const webrtc::RTCError error = sender->SetParameters(parameters);
    if (!error.ok())
        qWarning() << "Could not set the screen's highest bit rate:" << error.message();
}

void preferPlainScreenCodecs(webrtc::PeerConnectionFactoryInterface *factory, webrtc::PeerConnectionInterface *pc)
{
    if (!factory || !pc)
        return;
    std::vector<webrtc::RtpCodecCapability> codecs =
        factory->GetRtpReceiverCapabilities(cricket::MEDIA_TYPE_VIDEO).codecs;
    std::erase_if(codecs, [](const webrtc::RtpCodecCapability &codec) {
        return absl::EqualsIgnoreCase(codec.name, cricket::kRedCodecName)
            || absl::EqualsIgnoreCase(codec.name, cricket::kUlpfecCodecName)
            || absl::EqualsIgnoreCase(codec.name, cricket::kFlexfecCodecName);
    });
    for (const auto &transceiver : pc->GetTransceivers()) {
        if (transceiver->media_type() != cricket::MEDIA_TYPE_VIDEO)
            continue;
        const webrtc::RTCError error = transceiver->SetCodecPreferences(codecs);
        if (!error.ok())
            qWarning() << "Could not leave RED and ULPFEC out of the screen's codecs:" << error.message();
    }
}

rtc::scoped_refptr<webrtc::PeerConnectionInterface>
createPeerConnection(webrtc::PeerConnectionFactoryInterface *factory,
                     const webrtc::PeerConnectionInterface::RTCConfiguration &config,
                     webrtc::PeerConnectionObserver *observer, std::string *error)
{
    if (!factory)
        return nullptr;
    auto result = factory->CreatePeerConnectionOrError(
        config, webrtc::PeerConnectionDependencies(observer));
    if (!result.ok()) {
        if (error)
            *error = result.error().message();
        return nullptr;
    }
    return result.MoveValue();
}

rtc::scoped_refptr<webrtc::DataChannelInterface>
createDataChannel(webrtc::PeerConnectionInterface *pc, const std::string &label,
                  const webrtc::DataChannelInit *init, std::string *error)
{
    if (!pc)
        return nullptr;
    auto result = pc->CreateDataChannelOrError(label, init);
    if (!result.ok()) {
        if (error)
            *error = result.error().message();
        return nullptr;
    }
    return result.MoveValue();
}

} // namespace webrtcadapter

#include "webrtcadapter.moc"
