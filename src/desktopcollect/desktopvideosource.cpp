#include "desktopcollect/desktopvideosource.h"

#include <QDebug>

DesktopVideoSource::DesktopVideoSource()
{
    qDebug() << "DesktopVideoSource constructor";
}

DesktopVideoSource::~DesktopVideoSource()
{
    qDebug() << "DesktopVideoSource destructor";
}

void DesktopVideoSource::AddOrUpdateSink(rtc::VideoSinkInterface<webrtc::VideoFrame> *sink,
                                         const rtc::VideoSinkWants &wants)
{
    qDebug() << "DesktopVideoSource::AddOrUpdateSink";
    std::lock_guard<std::mutex> lock(m_mutex);
    m_broadcaster.AddOrUpdateSink(sink, wants);
    updateVideoAdapter();
    // A new session's encoder is made when its first frame arrives; waiting for the next capture
    // would hold the whole set-up back by up to a capture period.
    if (m_sinks.insert(sink).second && m_lastFrame) {
        webrtc::VideoFrame whole = *m_lastFrame;
        whole.clear_update_rect();
        sink->OnFrame(whole);
    }
}

void DesktopVideoSource::RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame> *sink)
{
    qDebug() << "DesktopVideoSource::RemoveSink";
    std::lock_guard<std::mutex> lock(m_mutex);
    m_broadcaster.RemoveSink(sink);
    m_sinks.erase(sink);
    updateVideoAdapter();
}

void DesktopVideoSource::updateVideoAdapter()
{
    qDebug() << "DesktopVideoSource::updateVideoAdapter";
}

void DesktopVideoSource::deliverFrame(const webrtc::VideoFrame &frame)
{
    int croppedWidth = 0;
    int croppedHeight = 0;
    int outWidth = 0;
    int outHeight = 0;
    if (!m_videoAdapter.AdaptFrameResolution(frame.width(), frame.height(),
                                             frame.timestamp_us() * rtc::kNumNanosecsPerMicrosec,
                                             &croppedWidth, &croppedHeight, &outWidth,
                                             &outHeight))
        return;

    if (outWidth == frame.width() && outHeight == frame.height()) {
        broadcast(frame);
        return;
    }

    rtc::scoped_refptr<webrtc::I420Buffer> scaled = webrtc::I420Buffer::Create(outWidth, outHeight);
    scaled->ScaleFrom(*frame.video_frame_buffer()->ToI420());
    broadcast(webrtc::VideoFrame::Builder()
                  .set_video_frame_buffer(scaled)
                  .set_rotation(webrtc::kVideoRotation_0)
                  .set_timestamp_us(frame.timestamp_us())
                  .set_id(frame.id())
                  .build());
}

void DesktopVideoSource::broadcast(const webrtc::VideoFrame &frame)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastFrame = frame;
    m_broadcaster.OnFrame(frame);
}
