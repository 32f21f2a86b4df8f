#include "desktopcollect/desktopvideosink.h"

#include <QDebug>

DesktopVideoSink::DesktopVideoSink(webrtc::VideoTrackInterface *track) : m_track(track)
{
    qRegisterMetaType<I420BufferRef>();
    qDebug() << "DesktopVideoSink constructor";
    if (m_track) {
        qDebug() << "Adding sink to video track";
        m_track->AddOrUpdateSink(this, rtc::VideoSinkWants());
    }
}

DesktopVideoSink::~DesktopVideoSink()
{
    qDebug() << "DesktopVideoSink destructor start";
    if (m_track) {
        // Returns after any delivery in progress; no OnFrame reaches us afterwards.
        m_track->RemoveSink(this);
        m_track = nullptr;
    }
}

void DesktopVideoSink::OnFrame(const webrtc::VideoFrame &frame)
{
    webrtcadapter::trace("sink");
    I420BufferRef buffer = frame.video_frame_buffer()->ToI420();
    if (!buffer)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool queued = m_pending != nullptr;
        m_pending = std::move(buffer);
        if (queued)
            return;
    }
    // Dropped with the object if it is deleted first. By name: a member-pointer call's slot
    // object would be made here and freed on either thread, unseen by ThreadSanitizer.
    QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
}

void DesktopVideoSink::deliver()
{
    I420BufferRef buffer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        buffer = std::move(m_pending);
    }
    if (buffer)
        Q_EMIT sinkframe(std::move(buffer));
}
