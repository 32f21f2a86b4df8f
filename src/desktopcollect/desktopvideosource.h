#pragma once
// A video source that fans frames out to the sinks WebRTC attaches, through the library's
// broadcaster, after passing them through a video adapter. The adapter receives no requests, so
// the sinks' wants never change what the source produces.

#include "desktopcollect/webrtcadapter.h"

class DesktopVideoSource : public rtc::VideoSourceInterface<webrtc::VideoFrame>
{
public:
    DesktopVideoSource();
    ~DesktopVideoSource() override;

    void AddOrUpdateSink(rtc::VideoSinkInterface<webrtc::VideoFrame> *sink,
                         const rtc::VideoSinkWants &wants) override;
    void RemoveSink(rtc::VideoSinkInterface<webrtc::VideoFrame> *sink) override;

protected:
    void deliverFrame(const webrtc::VideoFrame &frame);

private:
    void updateVideoAdapter();

    rtc::VideoBroadcaster m_broadcaster;
    cricket::VideoAdapter m_videoAdapter;
};
