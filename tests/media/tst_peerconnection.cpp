// Two peer connections in one process, created as the conductor creates them (factory without
// threads, the GUI thread as signaling thread), run inside a private network namespace
// (in-netns.sh) with a private PulseAudio server. The controlled side sends its screen from
// DesktopVideoCapturer and the sine source; the controller receives through DesktopVideoSink.
#include "dbusConnect/loginaccountstatus.h"
#include "desktopcollect/desktopvideocapturer.h"
#include "desktopcollect/desktopvideosink.h"
#include "desktopcollect/messageprocessmanager.h"
#include "desktopcollect/webrtcadapter.h"

#include "modules/remote_bitrate_estimator/remote_estimator_proxy.h"

#include <QGuiApplication>
#include <QMutex>
#include <QtTest>

#include <algorithm>
#include <pthread.h>
#include <set>
#include <string>

namespace {

bool onGuiThread() { return QThread::currentThread() == qApp->thread(); }

class CapturerSource : public webrtc::VideoTrackSource
{
public:
    explicit CapturerSource(std::unique_ptr<DesktopVideoCapturer> capturer)
        : webrtc::VideoTrackSource(false), m_capturer(std::move(capturer)) {}

protected:
    rtc::VideoSourceInterface<webrtc::VideoFrame> *source() override { return m_capturer.get(); }

private:
    std::unique_ptr<DesktopVideoCapturer> m_capturer;
};

class CreateObserver : public webrtc::CreateSessionDescriptionObserver
{
public:
    std::unique_ptr<webrtc::SessionDescriptionInterface> desc;
    std::string error;
    void OnSuccess(webrtc::SessionDescriptionInterface *d) override { desc.reset(d); }
    void OnFailure(webrtc::RTCError e) override { error = e.message(); }
};

class SetObserver : public webrtc::SetSessionDescriptionObserver
{
public:
    bool done = false;
    std::string error;
    void OnSuccess() override { done = true; }
    void OnFailure(webrtc::RTCError e) override { error = e.message(); done = true; }
};

class Peer : public webrtc::PeerConnectionObserver
{
public:
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
    rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> factory;
    rtc::scoped_refptr<webrtc::PeerConnectionInterface> pc;
    std::atomic<bool> callbackOffGuiThread{false};
    webrtc::PeerConnectionInterface::IceConnectionState ice = webrtc::PeerConnectionInterface::kIceConnectionNew;
    bool gatheringComplete = false;
    std::vector<rtc::scoped_refptr<webrtc::MediaStreamTrackInterface>> remoteTracks;

    void OnSignalingChange(webrtc::PeerConnectionInterface::SignalingState) override { check(); }
    void OnDataChannel(rtc::scoped_refptr<webrtc::DataChannelInterface>) override { check(); }
    void OnIceGatheringChange(webrtc::PeerConnectionInterface::IceGatheringState s) override
    {
        check();
        gatheringComplete = s == webrtc::PeerConnectionInterface::kIceGatheringComplete;
    }
    void OnIceCandidate(const webrtc::IceCandidateInterface *) override { check(); }
    void OnIceConnectionChange(webrtc::PeerConnectionInterface::IceConnectionState s) override
    {
        check();
        ice = s;
    }
    void OnAddTrack(rtc::scoped_refptr<webrtc::RtpReceiverInterface> receiver,
                    const std::vector<rtc::scoped_refptr<webrtc::MediaStreamInterface>> &) override
    {
        check();
        remoteTracks.push_back(receiver->track());
    }

private:
    void check()
    {
        if (!onGuiThread())
            callbackOffGuiThread = true;
    }
};

// Remembers the order in which the decoder handed frames over, and the threads it did so on.
struct DecodeOrder
{
    QMutex mutex;
    std::vector<const void *> buffers;
    std::set<std::string> threads;
};

class OrderedSink : public DesktopVideoSink
{
public:
    OrderedSink(webrtc::VideoTrackInterface *track, DecodeOrder *order)
        : DesktopVideoSink(track), m_order(order) {}
    void OnFrame(const webrtc::VideoFrame &frame) override
    {
        {
            QMutexLocker lock(&m_order->mutex);
            m_order->buffers.push_back(frame.video_frame_buffer()->ToI420().get());
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            m_order->threads.insert(name);
        }
        DesktopVideoSink::OnFrame(frame);
    }

private:
    DecodeOrder *m_order;
};

class PeakSink : public webrtc::AudioTrackSinkInterface
{
public:
    void OnData(const void *data, int bitsPerSample, int, size_t channels, size_t frames) override
    {
        if (bitsPerSample != 16)
            return;
        const auto *samples = static_cast<const int16_t *>(data);
        int peak = 0;
        for (size_t i = 0; i < channels * frames; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        if (peak > maxPeak.load())
            maxPeak = peak;
    }
    std::atomic<int> maxPeak{0};
};

} // namespace

class TestPeerConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screenAndAudioReachTheOtherSide();
    void congestionFeedbackEvery100Ms();

private:
    bool setUpPeer(Peer &peer);
    std::unique_ptr<webrtc::SessionDescriptionInterface> describe(Peer &peer, bool offer);
    bool apply(Peer &peer, std::unique_ptr<webrtc::SessionDescriptionInterface> desc, bool local);
};

bool TestPeerConnection::setUpPeer(Peer &peer)
{
    peer.adm = webrtcadapter::createAudioDeviceModule();
    peer.factory = webrtcadapter::createPeerConnectionFactory(peer.adm);
    if (!peer.factory)
        return false;
    webrtc::PeerConnectionInterface::RTCConfiguration config;
    config.sdp_semantics = webrtc::SdpSemantics::kUnifiedPlan;
    webrtcadapter::setDtlsSrtp(config, true);
    webrtcadapter::configureForScreenSession(config);
    std::string error;
    peer.pc = webrtcadapter::createPeerConnection(peer.factory.get(), config, &peer, &error);
    if (!peer.pc)
        qWarning() << "peer connection:" << error.c_str();
    return peer.pc != nullptr;
}

std::unique_ptr<webrtc::SessionDescriptionInterface> TestPeerConnection::describe(Peer &peer, bool offer)
{
    auto observer = rtc::make_ref_counted<CreateObserver>();
    if (offer)
        peer.pc->CreateOffer(observer.get(), {});
    else
        peer.pc->CreateAnswer(observer.get(), {});
    if (!QTest::qWaitFor([&] { return observer->desc || !observer->error.empty(); }, 5000))
        return nullptr;
    return std::move(observer->desc);
}

bool TestPeerConnection::apply(Peer &peer, std::unique_ptr<webrtc::SessionDescriptionInterface> desc, bool local)
{
    auto observer = rtc::make_ref_counted<SetObserver>();
    if (local)
        peer.pc->SetLocalDescription(observer.get(), desc.release());
    else
        peer.pc->SetRemoteDescription(observer.get(), desc.release());
    return QTest::qWaitFor([&] { return observer->done; }, 5000) && observer->error.empty();
}

// Copies a description as the partner receives it: as text, candidates included.
static std::unique_ptr<webrtc::SessionDescriptionInterface> overTheWire(const webrtc::SessionDescriptionInterface *desc)
{
    std::string sdp;
    desc->ToString(&sdp);
    webrtc::SdpParseError error;
    return webrtc::CreateSessionDescription(desc->GetType(), sdp, &error);
}

void TestPeerConnection::screenAndAudioReachTheOtherSide()
{
    MessageProcessManager::instance().start(10);
    webrtcadapter::setVoiceCaptureEnabled(true); // as during a voice call
    LoginAccountStatus::instance().setScreenRects({QRect(0, 0, 1920, 1080)});
    LoginAccountStatus::instance().setScreenIndex(0);

    Peer controlled, controller;
    QVERIFY(setUpPeer(controlled));
    QVERIFY(setUpPeer(controller));

    // Controlled side: the screen track and the voice.
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    QVERIFY(capturer);
    auto source = rtc::make_ref_counted<CapturerSource>(std::move(capturer));
    auto videoTrack = controlled.factory->CreateVideoTrack("video_label", source.get());
    QVERIFY(controlled.pc->AddTrack(videoTrack, {"stream_id"}).ok());
    auto audioTrack = controlled.factory->CreateAudioTrack(
        "audio_label", controlled.factory->CreateAudioSource(cricket::AudioOptions()).get());
    QVERIFY(controlled.pc->AddTrack(audioTrack, {"stream_id"}).ok());
    webrtcadapter::preferPlainScreenCodecs(controlled.factory.get(), controlled.pc.get());

    // Controller side: receive-only video, and its own (silent here) voice.
    webrtc::RtpTransceiverInit recvOnly;
    recvOnly.direction = webrtc::RtpTransceiverDirection::kRecvOnly;
    QVERIFY(controller.pc->AddTransceiver(cricket::MEDIA_TYPE_VIDEO, recvOnly).ok());
    auto controllerAudio = controller.factory->CreateAudioTrack(
        "audio_label", controller.factory->CreateAudioSource(cricket::AudioOptions()).get());
    QVERIFY(controller.pc->AddTrack(controllerAudio, {"stream_id"}).ok());

    auto offer = describe(controller, true);
    QVERIFY(offer);
    QVERIFY(apply(controller, std::move(offer), true));
    QVERIFY(QTest::qWaitFor([&] { return controller.gatheringComplete; }, 5000));
    QVERIFY(apply(controlled, overTheWire(controller.pc->local_description()), false));
    auto answer = describe(controlled, false);
    QVERIFY(answer);
    QVERIFY(apply(controlled, std::move(answer), true));
    QVERIFY(QTest::qWaitFor([&] { return controlled.gatheringComplete; }, 5000));
    QVERIFY(apply(controller, overTheWire(controlled.pc->local_description()), false));
    // The screen goes as plain VP8 packets, a lost one asked for again: the controlled side
    // answers a partner's offer of RED and ULPFEC (an earlier version's, as here) without them.
    const auto describes = [](const webrtc::SessionDescriptionInterface *desc, const char *codec) {
        std::string sdp;
        desc->ToString(&sdp);
        return sdp.find(codec) != std::string::npos;
    };
    QVERIFY(describes(controller.pc->local_description(), "red/90000"));
    QVERIFY(describes(controller.pc->local_description(), "ulpfec/90000"));
    const webrtc::SessionDescriptionInterface *negotiated = controller.pc->remote_description();
    QVERIFY(describes(negotiated, "VP8/90000"));
    QVERIFY(describes(negotiated, "nack"));
    QVERIFY(!describes(negotiated, "red/90000"));
    QVERIFY(!describes(negotiated, "ulpfec/90000"));

    const auto connected = [](const Peer &p) {
        return p.ice == webrtc::PeerConnectionInterface::kIceConnectionConnected
            || p.ice == webrtc::PeerConnectionInterface::kIceConnectionCompleted;
    };
    QVERIFY(QTest::qWaitFor([&] { return connected(controller) && connected(controlled); }, 10000));

    rtc::scoped_refptr<webrtc::VideoTrackInterface> remoteVideo;
    rtc::scoped_refptr<webrtc::AudioTrackInterface> remoteAudio;
    for (const auto &track : controller.remoteTracks) {
        if (track->kind() == webrtc::MediaStreamTrackInterface::kVideoKind)
            remoteVideo = static_cast<webrtc::VideoTrackInterface *>(track.get());
        else
            remoteAudio = static_cast<webrtc::AudioTrackInterface *>(track.get());
    }
    QVERIFY(remoteVideo);
    QVERIFY(remoteAudio);

    DecodeOrder decodeOrder;
    auto sink = std::make_unique<OrderedSink>(remoteVideo.get(), &decodeOrder);
    QObject receiver;
    std::vector<const void *> received;
    bool badDelivery = false;
    connect(sink.get(), &DesktopVideoSink::sinkframe, &receiver, [&](I420BufferRef buffer) {
        if (!onGuiThread() || !buffer || buffer->width() <= 0 || !buffer->DataY())
            badDelivery = true;
        else
            received.push_back(buffer.get());
    });
    PeakSink peak;
    remoteAudio->AddSink(&peak);

    QVERIFY2(QTest::qWaitFor([&] { return received.size() >= 10; }, 60000),
             qPrintable(QString("%1 frames").arg(received.size())));
    QVERIFY(QTest::qWaitFor([&] { return peak.maxPeak.load() > 1000; }, 10000));
    qInfo("frames at the controller: %zu, audio peak %d", received.size(), peak.maxPeak.load());
    remoteAudio->RemoveSink(&peak);
    sink.reset(); // no frame reaches the sink after this; those on their way still arrive
    QTest::qWait(100);

    // The frames arrived on the GUI thread, in decoding order, with a valid buffer; a frame the
    // GUI thread had not taken yet when a newer one was decoded gives way to it.
    QVERIFY(!badDelivery);
    QVERIFY(received.size() <= decodeOrder.buffers.size());
    auto decoded = decodeOrder.buffers.cbegin();
    for (const void *frame : received) {
        decoded = std::find(decoded, decodeOrder.buffers.cend(), frame);
        QVERIFY2(decoded != decodeOrder.buffers.cend(), "a frame out of decoding order");
        ++decoded;
    }
    QVERIFY(!controlled.callbackOffGuiThread);
    QVERIFY(!controller.callbackOffGuiThread);
    // Straight from the library's decoding thread, not handed on to be held until a render time.
    QStringList threads;
    for (const std::string &name : decodeOrder.threads)
        threads << QString::fromStdString(name);
    QVERIFY2(threads == QStringList{"DecodingQueue"}, qPrintable(threads.join(", ")));

    controller.pc->Close();
    controlled.pc->Close();
    controller.pc = nullptr;
    controlled.pc = nullptr;
    videoTrack = nullptr;
    source = nullptr;
    controller.factory = nullptr;
    controlled.factory = nullptr;
    controller.adm = nullptr;
    controlled.adm = nullptr;
    MessageProcessManager::instance().stop();
}

// The receiver's congestion feedback with the factory's trials, on a simulated clock: at a
// screen's rate the library alone would report every 50 ms.
void TestPeerConnection::congestionFeedbackEvery100Ms()
{
    const std::unique_ptr<webrtc::FieldTrialsView> trials = webrtcadapter::createFieldTrials();
    int reports = 0;
    webrtc::RemoteEstimatorProxy proxy(
        [&](std::vector<std::unique_ptr<webrtc::rtcp::RtcpPacket>>) { ++reports; }, trials.get(), nullptr);
    proxy.OnBitrateChanged(2'500'000);
    webrtc::Timestamp now = webrtc::Timestamp::Seconds(1000);
    for (int ms = 0; ms < 2000; ++ms, now += webrtc::TimeDelta::Millis(1)) {
        webrtc::RemoteEstimatorProxy::Packet packet{now, webrtc::DataSize::Bytes(1200), 1, absl::nullopt,
                                                    uint16_t(ms), absl::nullopt};
        proxy.IncomingPacket(packet);
        proxy.Process(now);
    }
    QVERIFY2(reports >= 19 && reports <= 21, qPrintable(QString("%1 reports in 2 s").arg(reports)));
}

QTEST_MAIN(TestPeerConnection)
#include "tst_peerconnection.moc"
