// End-to-end latency between a viewer's X display and the X display it shows and works:
//   bench_controller_latency VIEWER_DISPLAY TARGET_DISPLAY X Y W H [moves] [colours] [gap]
// X Y W H is the area of the viewer display where the target's screen is drawn; gap is the pause
// in milliseconds after each round (30), longer to spread the rounds over a transfer.
//
// Input: a full-screen probe window on the target display records what arrives. For each of
// `moves` rounds the pointer moves (XTest) to a new point in the area, then a left click follows;
// the time from each act to its arrival as MotionNotify or ButtonPress at the probe is taken.
// Picture: the probe window changes colour `colours` times; the time until the viewer display
// shows the new colour at the area's centre (read back pixel by pixel) is taken.
// Prints p50 and p90 of each in milliseconds as "name p50 p90 n" lines. With BENCH_SAMPLES set
// to a file name, each click's wall-clock time and delay also go there, to lay beside a log.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

void report(const char* name, std::vector<double> v)
{
    if (v.empty()) {
        std::printf("%s - - 0\n", name);
        return;
    }
    std::sort(v.begin(), v.end());
    auto at = [&v](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    std::printf("%s %.1f %.1f %zu\n", name, at(0.5), at(0.9), v.size());
    std::fflush(stdout);
}

struct Probe {
    Display* dpy = nullptr;
    Window win = 0;
    int width = 0, height = 0;

    bool open(const char* name)
    {
        dpy = XOpenDisplay(name);
        if (!dpy)
            return false;
        const int screen = DefaultScreen(dpy);
        width = DisplayWidth(dpy, screen);
        height = DisplayHeight(dpy, screen);
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = 0x202020;
        attrs.event_mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        win = XCreateWindow(dpy, RootWindow(dpy, screen), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWOverrideRedirect | CWEventMask | CWBackPixel, &attrs);
        XMapRaised(dpy, win);
        XSync(dpy, False);
        return true;
    }

    void drain()
    {
        XSync(dpy, False);
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
        }
    }

    // Waits up to `timeoutMs` for an event of `type`; true when it came.
    bool waitFor(int type, double timeoutMs)
    {
        const auto t0 = Clock::now();
        while (msSince(t0) < timeoutMs) {
            while (XPending(dpy)) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                if (ev.type == type)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    void paint(unsigned long rgb)
    {
        XSetWindowBackground(dpy, win, rgb);
        XClearWindow(dpy, win);
        XSync(dpy, False);
    }
};

unsigned long pixelAt(Display* dpy, int x, int y)
{
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return p;
}

bool close(unsigned long a, unsigned long b)
{
    for (int shift : {0, 8, 16}) {
        const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
        if (std::abs(ca - cb) > 40)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s VIEWER TARGET X Y W H [moves] [colours] [gap]\n", argv[0]);
        return 2;
    }
    Display* viewer = XOpenDisplay(argv[1]);
    Probe target;
    if (!viewer || !target.open(argv[2])) {
        std::fprintf(stderr, "cannot open the displays\n");
        return 1;
    }
    const int ax = std::atoi(argv[3]), ay = std::atoi(argv[4]), aw = std::atoi(argv[5]), ah = std::atoi(argv[6]);
    const int moves = argc > 7 ? std::atoi(argv[7]) : 200;
    const int colours = argc > 8 ? std::atoi(argv[8]) : 40;
    const int gapMs = argc > 9 ? std::atoi(argv[9]) : 30;
    const int screen = DefaultScreen(viewer);

    // Give the picture a moment to show the probe window before anything is timed.
    std::this_thread::sleep_for(std::chrono::seconds(2));

    std::mt19937 random(7);
    std::uniform_int_distribution<int> px(ax + aw / 10, ax + aw - aw / 10), py(ay + ah / 10, ay + ah - ah / 10);
    std::vector<double> moveMs, clickMs;
    const char* samplesPath = std::getenv("BENCH_SAMPLES");
    FILE* samples = samplesPath ? std::fopen(samplesPath, "w") : nullptr;
    int lost = 0;
    for (int i = 0; i < moves; ++i) {
        target.drain();
        auto t0 = Clock::now();
        XTestFakeMotionEvent(viewer, screen, px(random), py(random), CurrentTime);
        XFlush(viewer);
        if (target.waitFor(MotionNotify, 3000))
            moveMs.push_back(msSince(t0));
        else
            ++lost;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        target.drain();
        t0 = Clock::now();
        XTestFakeButtonEvent(viewer, 1, True, CurrentTime);
        XFlush(viewer);
        if (target.waitFor(ButtonPress, 3000)) {
            clickMs.push_back(msSince(t0));
            if (samples) {
                const double wall = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
                std::fprintf(samples, "%.3f %.1f\n", wall, clickMs.back());
            }
        } else {
            ++lost;
        }
        XTestFakeButtonEvent(viewer, 1, False, CurrentTime);
        XFlush(viewer);
        target.waitFor(ButtonRelease, 3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
    }
    if (samples)
        std::fclose(samples);
    report("move", moveMs);
    report("click", clickMs);

    // Move the pointer out of the way, off the sampled centre.
    XTestFakeMotionEvent(viewer, screen, ax + 2, ay + 2, CurrentTime);
    XFlush(viewer);
    const unsigned long palette[] = {0xd03030, 0x30c040, 0x3050e0, 0xe0e040};
    std::vector<double> pictureMs;
    const int cx = ax + aw / 2, cy = ay + ah / 2;
    for (int i = 0; i < colours; ++i) {
        const unsigned long colour = palette[i % 4];
        const auto t0 = Clock::now();
        target.paint(colour);
        bool seen = false;
        while (msSince(t0) < 5000) {
            if (close(pixelAt(viewer, cx, cy), colour)) {
                seen = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (seen)
            pictureMs.push_back(msSince(t0));
        else
            ++lost;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    report("picture", pictureMs);
    std::printf("lost %d\n", lost);
    return 0;
}
