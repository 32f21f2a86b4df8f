#pragma once
// Attaches to the partner's video track and hands every decoded frame to the GUI thread.
//
// Threading: the object is created and deleted on the GUI thread; OnFrame runs on WebRTC's
// decoding thread and hands the frame to the GUI thread, which emits sinkframe. Only the newest
// frame waits there: a frame that arrives before the GUI thread took the last one replaces it.
// Every waiting frame holds a buffer of the decoder's pool, which keeps each buffer it ever made,
// so a GUI thread that draws slower than frames come would otherwise grow the pool by a full
// screen's picture per frame behind. Each emission carries one counted reference to the frame's
// I420 buffer, valid while the receivers run.

#include "desktopcollect/webrtcadapter.h"

#include <QMetaType>
#include <QObject>

#include <mutex>

using I420BufferRef = rtc::scoped_refptr<webrtc::I420BufferInterface>;
Q_DECLARE_METATYPE(I420BufferRef)

class DesktopVideoSink : public QObject, public rtc::VideoSinkInterface<webrtc::VideoFrame>
{
    Q_OBJECT
public:
    explicit DesktopVideoSink(webrtc::VideoTrackInterface *track);
    ~DesktopVideoSink() override;

    void OnFrame(const webrtc::VideoFrame &frame) override;

Q_SIGNALS:
    void sinkframe(I420BufferRef pBuffer);

private:
    Q_INVOKABLE void deliver();

    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_track;
    std::mutex m_mutex;
    // The frame the GUI thread has not taken yet; a delivery is queued while it is set.
    I420BufferRef m_pending;
};
