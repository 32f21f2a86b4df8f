#include "desktopcollect/pulseaudiodevice.h"

#include <QDebug>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>

namespace {
constexpr int kSampleRate = 48000;
constexpr int kChannels = 1;
constexpr size_t kBlockSamples = kSampleRate / 100 * kChannels;
// More than this much queued audio means the two clocks drifted apart: the oldest goes.
constexpr size_t kMaxQueuedSamples = kBlockSamples * 20;
} // namespace

// One PulseAudio stream (record or playback) with its own main loop on a thread of its own. The
// samples pass through a small queue guarded by a mutex, so the audio module's thread never waits
// for the server.
class PulseAudioStream
{
public:
    enum class Direction { Record, Playback };

    explicit PulseAudioStream(Direction direction) : m_direction(direction)
    {
        m_thread = std::thread([this] { run(); });
    }

    ~PulseAudioStream()
    {
        m_quit.store(true);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_loop)
                pa_mainloop_wakeup(m_loop);
        }
        m_thread.join();
    }

    // Record side: takes up to `count` samples, returns how many it took.
    size_t take(int16_t *out, size_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const size_t n = std::min(count, m_queue.size());
        std::copy_n(m_queue.begin(), n, out);
        m_queue.erase(m_queue.begin(), m_queue.begin() + n);
        return n;
    }

    // Playback side: queues samples for the sink.
    void give(const int16_t *data, size_t count)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.insert(m_queue.end(), data, data + count);
        trimLocked();
    }

private:
    void trimLocked()
    {
        if (m_queue.size() > kMaxQueuedSamples)
            m_queue.erase(m_queue.begin(), m_queue.begin() + (m_queue.size() - kMaxQueuedSamples));
    }

    void run()
    {
        pa_mainloop *loop = pa_mainloop_new();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_loop = loop;
        }
        pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "remote-assistance");
        // No autospawn: a missing server means silence, never a daemon started behind our back.
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            warnUnreachable(context ? pa_strerror(pa_context_errno(context)) : "no context");
        } else {
            pa_context_set_state_callback(context, &PulseAudioStream::onContextState, this);
            while (!m_quit.load() && !m_failed) {
                if (pa_mainloop_iterate(loop, 1, nullptr) < 0)
                    break;
            }
        }
        if (m_stream) {
            pa_stream_disconnect(m_stream);
            pa_stream_unref(m_stream);
            m_stream = nullptr;
        }
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_loop = nullptr;
        }
        pa_mainloop_free(loop);
    }

    void warnUnreachable(const char *reason)
    {
        m_failed = true;
        qWarning() << "PulseAudio server not reachable, audio"
                   << (m_direction == Direction::Record ? "capture" : "playback")
                   << "stays silent:" << reason;
    }

    static void onContextState(pa_context *context, void *userdata)
    {
        auto *self = static_cast<PulseAudioStream *>(userdata);
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY:
            self->openStream(context);
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            self->warnUnreachable(pa_strerror(pa_context_errno(context)));
            break;
        default:
            break;
        }
    }

    void openStream(pa_context *context)
    {
        const pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kSampleRate, kChannels};
        const uint32_t blockBytes = kBlockSamples * sizeof(int16_t);
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = blockBytes * 4;
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = blockBytes;
        attr.fragsize = blockBytes;
        const bool record = m_direction == Direction::Record;
        m_stream = pa_stream_new(context, record ? "capture" : "playback", &sampleFormat, nullptr);
        if (!m_stream) {
            warnUnreachable(pa_strerror(pa_context_errno(context)));
            return;
        }
        const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
        int rc;
        if (record) {
            pa_stream_set_read_callback(m_stream, &PulseAudioStream::onRead, this);
            rc = pa_stream_connect_record(m_stream, nullptr, &attr, flags);
        } else {
            pa_stream_set_write_callback(m_stream, &PulseAudioStream::onWrite, this);
            rc = pa_stream_connect_playback(m_stream, nullptr, &attr, flags, nullptr, nullptr);
        }
        if (rc < 0)
            warnUnreachable(pa_strerror(pa_context_errno(context)));
    }

    static void onRead(pa_stream *stream, size_t, void *userdata)
    {
        auto *self = static_cast<PulseAudioStream *>(userdata);
        const void *data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0) {
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            {
                std::lock_guard<std::mutex> lock(self->m_mutex);
                const size_t count = bytes / sizeof(int16_t);
                if (data) {
                    const auto *samples = static_cast<const int16_t *>(data);
                    self->m_queue.insert(self->m_queue.end(), samples, samples + count);
                } else {
                    self->m_queue.insert(self->m_queue.end(), count, 0); // a hole in the stream
                }
                self->trimLocked();
            }
            pa_stream_drop(stream);
        }
    }

    static void onWrite(pa_stream *stream, size_t bytes, void *userdata)
    {
        auto *self = static_cast<PulseAudioStream *>(userdata);
        std::vector<int16_t> out(bytes / sizeof(int16_t), 0);
        self->take(out.data(), out.size()); // what is missing stays silent
        pa_stream_write(stream, out.data(), out.size() * sizeof(int16_t), nullptr, 0,
                        PA_SEEK_RELATIVE);
    }

    const Direction m_direction;
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    bool m_failed = false; // main-loop thread only
    pa_stream *m_stream = nullptr; // main-loop thread only
    std::mutex m_mutex;
    pa_mainloop *m_loop = nullptr; // guarded by m_mutex
    std::deque<int16_t> m_queue;   // guarded by m_mutex
};

PulseAudioCapturer::PulseAudioCapturer() = default;
PulseAudioCapturer::~PulseAudioCapturer() = default;
int PulseAudioCapturer::SamplingFrequency() const { return kSampleRate; }
int PulseAudioCapturer::NumChannels() const { return kChannels; }

bool PulseAudioCapturer::Capture(rtc::BufferT<int16_t> *buffer)
{
    if (!webrtcadapter::voiceCaptureEnabled()) {
        m_stream.reset(); // closes the source when a call has ended
        buffer->SetData(kBlockSamples, [](rtc::ArrayView<int16_t> block) {
            std::fill(block.begin(), block.end(), 0);
            return block.size();
        });
        return true;
    }
    if (!m_stream)
        m_stream = std::make_unique<PulseAudioStream>(PulseAudioStream::Direction::Record);
    buffer->SetData(kBlockSamples, [this](rtc::ArrayView<int16_t> block) {
        const size_t got = m_stream->take(block.data(), block.size());
        std::fill(block.begin() + got, block.end(), 0);
        return block.size();
    });
    return true;
}

PulseAudioRenderer::PulseAudioRenderer() = default;
PulseAudioRenderer::~PulseAudioRenderer() = default;
int PulseAudioRenderer::SamplingFrequency() const { return kSampleRate; }
int PulseAudioRenderer::NumChannels() const { return kChannels; }

bool PulseAudioRenderer::Render(rtc::ArrayView<const int16_t> data)
{
    if (!m_stream)
        m_stream = std::make_unique<PulseAudioStream>(PulseAudioStream::Direction::Playback);
    m_stream->give(data.data(), data.size());
    return true;
}
