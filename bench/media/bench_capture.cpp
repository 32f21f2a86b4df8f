// Capture benchmark, run on an X display (run.sh starts a private Xvfb 1920x1080):
//  1. capture + crop + convert of one 1920x1080 frame through DesktopVideoCapturer, median and
//     p99 over 200 frames, beside the same work done directly with XShm and libyuv; before each
//     frame the whole screen changes colour (not timed), since a still screen is not captured;
//  2. CPU time per second of the capture loop (pump at 10 ms, capture every 100 ms) on a still
//     screen, beside the pump alone.
#include "dbusConnect/loginaccountstatus.h"
#include "desktopcollect/desktopvideocapturer.h"
#include "desktopcollect/messageprocessmanager.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
constexpr int kFrames = 200;

struct Figures { double median, p99; };

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(ms.size() * 0.99))]};
}

class NullSink : public rtc::VideoSinkInterface<webrtc::VideoFrame>
{
public:
    void OnFrame(const webrtc::VideoFrame &f) override
    {
        frames++;
        width = f.width();
        height = f.height();
        if (!f.has_update_rect() || !f.update_rect().IsEmpty())
            changed++;
    }
    int frames = 0, changed = 0, width = 0, height = 0;
};

// Paints the whole root window a new colour on a connection of its own and lets the event loop
// read the server's damage report.
class ScreenChanger
{
public:
    ScreenChanger() : m_display(XOpenDisplay(nullptr)) {}
    ~ScreenChanger() { XCloseDisplay(m_display); }

    void change()
    {
        const Window root = DefaultRootWindow(m_display);
        XSetWindowBackground(m_display, root, (m_next++ & 1) ? 0x3366cc : 0xcc3333);
        XClearWindow(m_display, root);
        XSync(m_display, False);
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    Display *m_display;
    unsigned m_next = 0;
};

std::vector<double> timeCapturer()
{
    std::unique_ptr<DesktopVideoCapturer> capturer(DesktopVideoCapturer::create());
    if (!capturer)
        return {};
    NullSink sink;
    capturer->AddOrUpdateSink(&sink, rtc::VideoSinkWants());
    ScreenChanger changer;
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        changer.change();
        QElapsedTimer t;
        t.start();
        capturer->captureFrame(); // the pump is stopped: the scheduled next capture never runs
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("capturer frames: %dx%d, %d of %d changed\n", sink.width, sink.height, sink.changed, sink.frames);
    capturer->RemoveSink(&sink);
    return ms;
}

// The same work without our code: XShmGetImage of the root window and one ARGBToI420.
std::vector<double> timeDirect()
{
    Display *display = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(display);
    const int width = 1920, height = 1080;
    XShmSegmentInfo shm{};
    XImage *image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen),
                                    ZPixmap, nullptr, &shm, width, height);
    shm.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char *>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(display, &shm);
    rtc::scoped_refptr<webrtc::I420Buffer> buffer = webrtc::I420Buffer::Create(width, height);
    ScreenChanger changer;
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        changer.change();
        QElapsedTimer t;
        t.start();
        XShmGetImage(display, RootWindow(display, screen), image, 0, 0, AllPlanes);
        libyuv::ARGBToI420(reinterpret_cast<const uint8_t *>(image->data), image->bytes_per_line,
                           buffer->MutableDataY(), buffer->StrideY(), buffer->MutableDataU(),
                           buffer->StrideU(), buffer->MutableDataV(), buffer->StrideV(), width, height);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    XShmDetach(display, &shm);
    XDestroyImage(image);
    shmdt(shm.shmaddr);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    XCloseDisplay(display);
    return ms;
}

double processCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// CPU milliseconds per wall second while the event loop runs for `seconds`.
double cpuPerSecond(int seconds)
{
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    const double before = processCpuMs();
    QElapsedTimer wall;
    wall.start();
    loop.exec();
    return (processCpuMs() - before) / (wall.elapsed() / 1000.0);
}
} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    LoginAccountStatus::instance().setScreenRects({QRect(0, 0, 1920, 1080)});
    LoginAccountStatus::instance().setScreenIndex(0);
    auto &pump = MessageProcessManager::instance();

    const Figures direct = figures(timeDirect());
    const std::vector<double> ours = timeCapturer();
    if (ours.empty()) {
        std::fprintf(stderr, "no screen capturer\n");
        return 1;
    }
    const Figures capturer = figures(ours);
    std::printf("capture+crop+convert 1920x1080, %d frames (ms):\n", kFrames);
    std::printf("  %-28s median %7.3f  p99 %7.3f\n", "DesktopVideoCapturer", capturer.median, capturer.p99);
    std::printf("  %-28s median %7.3f  p99 %7.3f\n", "baseline XShm + libyuv", direct.median, direct.p99);
    std::printf("  ratio (ours / baseline)      median %7.2f  p99 %7.2f\n",
                capturer.median / direct.median, capturer.p99 / direct.p99);

    const int seconds = 5;
    const double stopped = cpuPerSecond(seconds);
    pump.start(10);
    const double idle = cpuPerSecond(seconds);
    std::unique_ptr<DesktopVideoCapturer> loopCapturer(DesktopVideoCapturer::create());
    const double capturing = cpuPerSecond(seconds);
    loopCapturer.reset();
    pump.stop();
    std::printf("CPU time per second on a still screen, %d s each (ms CPU / s):\n", seconds);
    std::printf("  %-28s %7.1f\n", "pump + capture loop", capturing);
    std::printf("  %-28s %7.1f\n", "baseline pump alone", idle);
    std::printf("  %-28s %7.1f\n", "event loop, pump stopped", stopped);
    std::printf("  %-28s %7.1f\n", "capture loop's share", capturing - idle);
    return 0;
}
