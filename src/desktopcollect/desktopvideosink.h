#pragma once
// Attaches to the partner's video track and hands every decoded frame to the GUI thread.
//
// Threading: the object is created and deleted on the GUI thread; OnFrame runs on WebRTC's
// decoding thread and emits sinkframe there, so receivers connect with an automatic (queued)
// connection. Each emission carries one counted reference to the frame's I420 buffer, which keeps
// the planes valid until the queued call has run and its copy of the argument is gone.

#include "desktopcollect/webrtcadapter.h"

#include <QMetaType>
#include <QObject>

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
    rtc::scoped_refptr<webrtc::VideoTrackInterface> m_track;
};
