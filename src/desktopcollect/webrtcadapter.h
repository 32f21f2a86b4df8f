#pragma once
// The one place that includes WebRTC. Every other file reaches the library through this header, so
// the defines the library needs and the differences between its API and the one this program was
// written against live here only.

#ifndef DCHECK_ALWAYS_ON
#define DCHECK_ALWAYS_ON
#endif

#if defined(emit)
#error "Qt's emit keyword breaks WebRTC's sigslot header: build with QT_NO_EMIT and write Q_EMIT"
#endif

#include "api/audio_codecs/audio_decoder_factory.h"
#include "api/audio_codecs/audio_encoder_factory.h"
#include "api/audio_options.h"
#include "api/create_peerconnection_factory.h"
#include "api/data_channel_interface.h"
#include "api/field_trials_view.h"
#include "api/jsep.h"
#include "api/media_stream_interface.h"
#include "api/peer_connection_interface.h"
#include "api/rtp_receiver_interface.h"
#include "api/rtp_sender_interface.h"
#include "api/rtp_transceiver_interface.h"
#include "api/scoped_refptr.h"
#include "api/task_queue/task_queue_factory.h"
#include "api/units/time_delta.h"
#include "api/video/i420_buffer.h"
#include "api/video/video_frame.h"
#include "api/video/video_frame_buffer.h"
#include "api/video/video_sink_interface.h"
#include "api/video/video_source_interface.h"
#include "common_video/include/video_frame_buffer_pool.h"
#include "media/base/adapted_video_track_source.h"
#include "media/base/video_adapter.h"
#include "media/base/video_broadcaster.h"
#include "modules/audio_device/include/audio_device.h"
#include "modules/audio_device/include/test_audio_device.h"
#include "modules/desktop_capture/desktop_capture_options.h"
#include "modules/desktop_capture/desktop_capturer.h"
#include "modules/desktop_capture/desktop_frame.h"
#include "net/dcsctp/public/dcsctp_socket_factory.h"
#include "pc/video_track_source.h"
#include "rtc_base/logging.h"
#include "rtc_base/ref_counted_object.h"
#include "rtc_base/ssl_adapter.h"
#include "rtc_base/thread.h"
#include "rtc_base/time_utils.h"

#include "libyuv/convert.h"
#include "libyuv/scale.h"
#include "libyuv/video_common.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The library was built with its DCHECKs on; a consumer that sees them off gets other class
// layouts and corrupts the heap at run time.
static_assert(RTC_DCHECK_IS_ON, "WebRTC consumers must be compiled with DCHECK_ALWAYS_ON");

namespace webrtcadapter {

// --- The GUI thread's WebRTC queue -------------------------------------------------------------
//
// The library is built without main-thread wrapping, so the GUI thread has no rtc::Thread until
// one is installed. attachGuiThread() installs, once, a thread object on the calling (GUI) thread
// whose socket server wakes the Qt event loop whenever something is posted to the queue; later
// calls return the same object. Must first be called on the thread that runs the Qt event loop.
// The first call also limits the library's own logging to warnings and errors.
rtc::Thread *attachGuiThread();

// Called on the GUI thread (through a queued Qt call) after something was posted to the GUI
// thread's WebRTC queue. Successive posts before the call runs are coalesced into one call. Set
// it on the GUI thread; an empty handler turns the wake-ups off.
void setGuiWakeUpHandler(std::function<void()> handler);

// --- Pipeline timestamps -------------------------------------------------------------------------
//
// With RA_TRACE set, each call writes "trace STAGE [DETAIL] t=MS" to standard error, MS being
// milliseconds since the epoch (the clock both peers of one machine share), so the stages of a frame
// or of a connection can be lined up across processes. Without it a call costs one test. Any thread.
bool traceEnabled();
void trace(const char *stage, const char *detail = nullptr);

// --- Delayed tasks with cancellation (the library no longer has message handlers and ids) -------
//
// A cancellation flag shared by the tasks an object posts. Unlike the library's task-safety flag
// it may be cancelled on any thread: the object that owns it need not die on the thread it posts to.
class TaskSafety
{
public:
    TaskSafety() : m_alive(std::make_shared<std::atomic<bool>>(true)) {}
    ~TaskSafety() { cancel(); }
    TaskSafety(const TaskSafety &) = delete;
    TaskSafety &operator=(const TaskSafety &) = delete;

    // Every task posted through this flag so far becomes a no-op; later posts run again.
    void cancel()
    {
        m_alive->store(false);
        m_alive = std::make_shared<std::atomic<bool>>(true);
    }
    std::shared_ptr<std::atomic<bool>> flag() const { return m_alive; }

private:
    std::shared_ptr<std::atomic<bool>> m_alive;
};

// Posts `task` to `thread`, to run `delayMs` milliseconds from now unless `safety` was cancelled
// or destroyed meanwhile. A thread that is quitting discards the post.
void postDelayedTask(rtc::Thread *thread, const TaskSafety &safety, std::function<void()> task,
                     int delayMs);

// --- Factories ---------------------------------------------------------------------------------

// The library's built-in audio factories lack Opus; these offer Opus and G.711.
rtc::scoped_refptr<webrtc::AudioEncoderFactory> createAudioEncoderFactory();
rtc::scoped_refptr<webrtc::AudioDecoderFactory> createAudioDecoderFactory();

// The process-wide task-queue factory (never freed, so audio modules released late at exit can
// still use it).
webrtc::TaskQueueFactory *globalTaskQueueFactory();

// Whether a voice call is up: only then does the audio device run and may the microphone be open.
// Until then the device is not even initialised. Any thread.
void setVoiceCaptureEnabled(bool enabled);
bool voiceCaptureEnabled();

// The platform's default audio device: a module over PulseAudio (default source and sink, 10 ms
// blocks), or a silent one with a warning when no PulseAudio server answers, running only during
// a voice call. Release it on the
// thread that created it: the library's checks abort otherwise.
rtc::scoped_refptr<webrtc::AudioDeviceModule> createAudioDeviceModule();

// A peer-connection factory created without threads: the library starts its own network and
// worker threads and takes the calling thread (attached with attachGuiThread() first) as its
// signaling thread. Uses `adm`, the Opus-capable audio codec factories, the built-in video codec
// factories (encoders limited to the processors this process may run on) but for a VP8 decoder of
// our own (libavcodec's), and the library's own mixer and audio processing. Null on failure.
rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface>
createPeerConnectionFactory(rtc::scoped_refptr<webrtc::AudioDeviceModule> adm);

// The field trials that factory runs with (besides the process-wide ones the video streams read).
std::unique_ptr<webrtc::FieldTrialsView> createFieldTrials();

// The video encoders the peer-connection factory uses: the built-in ones, made for a screen and
// for the processors this process may use; a VP8 encoder that finds them busy goes on with one
// thread. Each encoder runs on one thread at a time.
std::unique_ptr<webrtc::VideoEncoderFactory> createVideoEncoderFactory();

// The video decoders the peer-connection factory uses: the built-in ones but for VP8, decoded by
// libavcodec into buffers handed on without a copy, whose decoder logs the first of a run of
// refused frames with libavcodec's reason and answers each with an error, on which the receiver
// asks for a key frame. Each decoder runs on one thread at a time.
std::unique_ptr<webrtc::VideoDecoderFactory> createVideoDecoderFactory();

// The SCTP sockets that factory's data channels run on: the library's own, whose window comes back
// within a few round trips after a retransmission timeout instead of one packet a round trip.
// Their window floor after a loss lies above the file sender's window, which bounds the flow.
std::unique_ptr<dcsctp::DcSctpSocketFactory> createSctpSocketFactory();

// What the data channels' transport measured of the path lately, from its peer's acknowledgements of
// packets it sent once (resends, and what waits behind them, left out): the lowest round trip of
// the last ten seconds, the median of the last round trip, and how long ago that was measured. All zero before the first measure. Any thread; the latest session's.
struct TransportRoundTrips {
    int64_t baseMs = 0;
    int64_t roundMedianMs = 0;
    int64_t ageMs = 0;
    // On a path that reorders packets, the lowest median of a round lately; 0 on one that does not.
    int64_t quietMedianMs = 0;
};
TransportRoundTrips transportRoundTrips();

// The configuration's DTLS switch is gone from this library generation: DTLS-SRTP is always on.
// `dtls` false (the conductor's loopback mode) only logs a warning.
void setDtlsSrtp(webrtc::PeerConnectionInterface::RTCConfiguration &config, bool dtls);

// Milliseconds since a screen encoder (of any session) last took a change of its picture (or a
// key frame request) to encode, not a repeat of a still picture; very many when none did yet.
// Any thread.
int64_t msSinceScreenChangeEncode();

// Settings for a session that carries a screen: the library's adaptation to CPU load and
// bandwidth scales the resolution through the source, which keeps the screen's size (text must
// stay readable), so the adaptation only dropped frames and delayed the first one. A screen is
// not padded up to a minimum rate either: on a still screen the padding (about 75 packets a
// second) was nearly all the traffic and kept both peers' network, pacing and receive threads
// busy; the estimate the padding kept up stays where it was while the screen is still. A received
// screen goes to its sinks from the decoding thread as soon as it is decoded: the library's
// smoothing would hand every frame to a thread of its own to be held until its render time, a
// thread switch and a wait per frame that a screen has no use for.
void configureForScreenSession(webrtc::PeerConnectionInterface::RTCConfiguration &config);

// Bit rates for a screen on a new peer connection: the library starts at 300 kbit/s, at which the
// first key frame of a full screen leaves only after a second of pacing and at a poor quality; a
// screen starts higher and never sinks below what keeps text readable. The estimate still
// follows the link from there.
void setScreenBitrates(webrtc::PeerConnectionInterface *pc);

// The most a screen's sender may use. The library caps a 1080p stream at 2.5 Mbit/s, and its
// bandwidth probes and pacing follow that cap: on a LAN a whole-screen change was paced out over
// tens of milliseconds and a still screen refined slowly. With a higher cap the estimate climbs
// to what the link carries; a slow link still holds it down. Applies to video senders only;
// one without encodings (before negotiation) is left for a later call.
void setScreenSenderRates(webrtc::RtpSenderInterface *sender);

// The screen's codecs without RED and ULPFEC, on each video transceiver of `pc`, before its offer
// or answer (so a partner of an earlier version, which offers them, agrees). With them the
// receiver kept every packet for a recovery from parity packets, which took its worker thread a
// third more time for a moving window; a lost packet is still asked for again.
void preferPlainScreenCodecs(webrtc::PeerConnectionFactoryInterface *factory, webrtc::PeerConnectionInterface *pc);

// The "...OrError" creation calls, reduced to the older shape: null on failure, with the
// library's message in `error` when given.
rtc::scoped_refptr<webrtc::PeerConnectionInterface>
createPeerConnection(webrtc::PeerConnectionFactoryInterface *factory,
                     const webrtc::PeerConnectionInterface::RTCConfiguration &config,
                     webrtc::PeerConnectionObserver *observer, std::string *error = nullptr);
rtc::scoped_refptr<webrtc::DataChannelInterface>
createDataChannel(webrtc::PeerConnectionInterface *pc, const std::string &label,
                  const webrtc::DataChannelInit *init = nullptr, std::string *error = nullptr);

} // namespace webrtcadapter
