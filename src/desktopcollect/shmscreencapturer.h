#pragma once
// A screen capturer that reads the whole X screen into memory it shares with the X server and hands
// that memory on as the frame. The library's X11 capturer copies every frame out of its shared
// memory once more, which was half of what a full-screen capture cost. Where the server cannot
// share memory with us (another host or IPC namespace), the screen comes over the socket instead.
//
// A frame points into the capturer's memory: it stays valid only until the next capture, so the
// callback must be done with it by then. Every frame reports the whole screen as updated; what
// changed is the damage watcher's business. Only 32-bit pixels (blue, green, red, padding in memory
// order, what nearly every X server uses) are read; create() gives null for any other format.
//
// Threading: create it and capture on one thread.

#include "desktopcollect/webrtcadapter.h"

#include <memory>

class ShmScreenCapturer final : public webrtc::DesktopCapturer
{
public:
    // A capturer of $DISPLAY's default screen, or null when there is none or its pixels are not
    // 32-bit ones.
    static std::unique_ptr<ShmScreenCapturer> create();
    ~ShmScreenCapturer() override;

    void Start(Callback *callback) override;
    // Delivers the result to the callback before it returns.
    void CaptureFrame() override;
    // The one source is the whole X screen.
    bool GetSourceList(SourceList *sources) override;
    bool SelectSource(SourceId id) override;
    // Lets go of the screen's image (the size of the screen, shared with the X server) while no
    // one captures; the next capture makes it again.
    void releaseImage();

private:
    struct Connection;
    explicit ShmScreenCapturer(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
    Callback *m_callback = nullptr;
    // A failure is logged once until a capture succeeds again.
    bool m_failing = false;
};
