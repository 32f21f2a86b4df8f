#pragma once
// A video source that fans frames out to the sinks WebRTC attaches, through the library's
// broadcaster, after passing them through a video adapter. The adapter receives no requests, so
// the sinks' wants never change what the source produces. A sink added after the first frame gets
// the last one at once, whole, before any later frame.
//
// Threading: frames are delivered on the capturing thread; sinks are added and removed on any
// thread (WebRTC's worker thread).

#include "desktopcollect/webrtcadapter.h"

#include <mutex>
#include <optional>
#include <set>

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

    void broadcast(const webrtc::VideoFrame &frame);

    rtc::VideoBroadcaster m_broadcaster;
    cricket::VideoAdapter m_videoAdapter;
    // Held while a frame goes out and while a sink is added, so a new sink's first frame is never
    // older than one it already got.
    std::mutex m_mutex;
    std::optional<webrtc::VideoFrame> m_lastFrame;
    std::set<rtc::VideoSinkInterface<webrtc::VideoFrame> *> m_sinks;
};
