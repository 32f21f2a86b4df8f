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
    m_broadcaster.AddOrUpdateSink(sink, wants);
    updateVideoAdapter();
}

void DesktopVideoSource::RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame> *sink)
{
    qDebug() << "DesktopVideoSource::RemoveSink";
    m_broadcaster.RemoveSink(sink);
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
        m_broadcaster.OnFrame(frame);
        return;
    }

    rtc::scoped_refptr<webrtc::I420Buffer> scaled = webrtc::I420Buffer::Create(outWidth, outHeight);
    scaled->ScaleFrom(*frame.video_frame_buffer()->ToI420());
    m_broadcaster.OnFrame(webrtc::VideoFrame::Builder()
                              .set_video_frame_buffer(scaled)
                              .set_rotation(webrtc::kVideoRotation_0)
                              .set_timestamp_us(frame.timestamp_us())
                              .set_id(frame.id())
                              .build());
}
