#pragma once
// Captures the X screen (through shared memory, see ShmScreenCapturer; other pixel formats with
// WebRTC's desktop capturer), cuts out the selected local screen, converts it to I420 in one
// libyuv pass and hands it to the sinks; the next capture starts 100 ms after the previous one
// ended, on the WebRTC queue of the thread that called create(). Each frame carries what changed
// since the previous one as its update rectangle, from the X server's damage reports: a still
// screen is handed on as the same buffer with an empty one, without being captured. The first drawing after a still spell is captured at once, when that keeps the changes
// a period apart (see onScreenDamaged()).
//
// Threading: create(), every capture, the conversion and the hand-over run on the GUI thread (the
// signaling thread), only while the GUI thread's message pump runs. The encoder may read a
// delivered buffer later on its own thread, so a buffer still referenced is never written again.

#include "desktopcollect/desktopvideosource.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

struct ScreenCapturerSlot;

class DesktopVideoCapturer : public DesktopVideoSource, public webrtc::DesktopCapturer::Callback
{
public:
    // A capturer that is already capturing, or null (the caller owns it).
    static DesktopVideoCapturer *create();

    ~DesktopVideoCapturer() override;

    bool init();
    void captureFrame();
    // Drops the pending capture and the screen capturer.
    void destroy();

    void OnCaptureResult(webrtc::DesktopCapturer::Result result,
                         std::unique_ptr<webrtc::DesktopFrame> frame) override;

    // The part of a captured frame that is sent: `screenSize` and `devicePixelRatio` of the Qt
    // screen (an empty size when there is none), `origin` the selected screen's top-left corner.
    // Sizes are multiples of 8 (or 1), and the rectangle always lies inside the frame.
    static QRect cropRect(const QSize &frameSize, const QPoint &origin, const QSize &screenSize,
                          qreal devicePixelRatio);

protected:
    DesktopVideoCapturer();

private:
    void onScreenDamaged();
    // The part of a frame of this size that the selected screen shows.
    QRect currentCrop(const QSize &frameSize) const;
    // Hands the last converted picture to the sinks, with `changed` as its update rectangle.
    void deliver(const std::optional<QRect> &changed);
    // The conversion target for a crop of this size: the kept buffer while nothing else holds it,
    // else a fresh one.
    rtc::scoped_refptr<webrtc::I420Buffer> bufferFor(int width, int height);
    // What changed in `crop` since the last conversion, in the crop's own coordinates: all of it
    // when nothing was converted yet or the crop moved, nothing (no value) when what was drawn on
    // the screen misses it.
    std::optional<QRect> changedArea(const QRect &drawn, const QRect &crop) const;

    // The last converted picture; delivered again while the screen stays still.
    rtc::scoped_refptr<webrtc::I420Buffer> m_i420Buffer;
    QRect m_lastCrop;
    QSize m_lastFrameSize;
    // What the damage watcher said was drawn and no capture has read yet.
    QRect m_drawn;
    // When the server's damage was last asked for.
    int64_t m_lastCheckMs = 0;
    int64_t m_lastChangeMs = 0;
    bool m_capturing = false;
    rtc::Thread *m_thread = nullptr;
    QMetaObject::Connection m_damageConnection;
    // The screen capturer with what it calls back through; handed on to the next session's
    // capturer when this one is destroyed (see desktopvideocapturer.cpp).
    std::unique_ptr<ScreenCapturerSlot> m_slot;
    webrtc::DesktopCapturer *m_capturer = nullptr;
    webrtc::VideoFrameBufferPool m_bufferPool;
    webrtcadapter::TaskSafety m_safety;
};
