// Small X clients for the peers benchmark, all printing times on the harness's clock
// (milliseconds since the epoch, with a fraction):
//   xpixel flip COUNT RRGGBB RRGGBB...   fills the root window with each colour in turn, 400-600 ms
//                                        apart, and prints "flip R,G,B t=T" once the server has it
//   xpixel poll X Y SECONDS              prints "pixel R,G,B t=T" whenever the root pixel at X,Y
//                                        changes colour (polled every millisecond)
//   xpixel wait X Y RRGGBB SECONDS       waits until that pixel is near RRGGBB; prints "seen t=T"
//   xpixel warp COUNT X,Y X,Y...         moves the pointer (XTest) to each point in turn, 150-250 ms apart,
//                                        and prints "warp X,Y t=T" once the server has it
//   xpixel pointer SECONDS               prints "pointer X,Y t=T" whenever the pointer moves
//                                        (polled every 0.2 ms)
//   xpixel animate SECONDS FPS X Y [stripes|texture]
//                                        a 640x360 window centred on X,Y redrawn FPS times a second;
//                                        stripes: stripes moving across its top and bottom, its
//                                        middle band a colour of its own for each frame; texture: a
//                                        photo-like picture (gradients, grain) panning across it;
//                                        in its middle, both contents, the frame counter (below);
//                                        prints "start t=T", then "end frames=N t=T" as it closes
//                                        the window
//   xpixel mark X Y SECONDS              shows the frame counter's place alone (a black 256x64
//                                        window centred on X,Y) for SECONDS
//   xpixel locate X Y RRGGBB SECONDS     on a screen of one colour RRGGBB, finds the box of what
//                                        differs from it near X,Y (the mark as the viewer shows it,
//                                        maybe moved and scaled); prints "box X Y W H" once it is
//                                        the same on two looks 50 ms apart
//   xpixel frames X Y W H SECONDS        reads the frame counter in that box every millisecond and
//                                        prints "frame N t=T" whenever it shows a new one
// The frame counter: two rows of eight 32x32 slots on black, frame F lighting slot F % 8 of the
// top row and slot F / 8 % 8 of the bottom one in white, so that any run of fewer than 64 frames
// skipped still shows a new counter. It is read by which slot of each row is brightest, by a clear
// margin: a lossy codec's colours may be far off and its edges soft, but the brightest of eight
// slots of black and white stays where it was drawn.
// The display is $DISPLAY.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

double nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

unsigned long parseColour(const char *hex) { return std::strtoul(hex, nullptr, 16); }

unsigned long pixelAt(Display *display, Window root, int x, int y)
{
    XImage *image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return ~0UL;
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

bool near(unsigned long a, unsigned long b)
{
    for (int shift = 0; shift <= 16; shift += 8) {
        const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
        if (d * d > 24 * 24)
            return false;
    }
    return true;
}

// A photo-like picture, the same every run: soft gradients of colour over a few octaves of
// smooth noise, and a grain of a few levels on every pixel, so no two blocks are alike and none is
// flat. Twice the window's size, panned across it with wrap-around.
constexpr int kTextureWidth = 1280, kTextureHeight = 720;

std::vector<uint32_t> texture()
{
    std::mt19937 random(7);
    // Smooth noise: a lattice of random values every CELL pixels, interpolated.
    const auto octave = [&random](int cell) {
        const int cols = kTextureWidth / cell + 1, rows = kTextureHeight / cell + 1;
        std::vector<float> lattice(size_t(cols) * rows);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (float &v : lattice)
            v = value(random);
        std::vector<float> out(size_t(kTextureWidth) * kTextureHeight);
        for (int y = 0; y < kTextureHeight; ++y)
            for (int x = 0; x < kTextureWidth; ++x) {
                const int cx = x / cell, cy = y / cell;
                const float fx = float(x % cell) / cell, fy = float(y % cell) / cell;
                const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
                const auto at = [&](int i, int j) { return lattice[size_t(std::min(cy + j, rows - 1)) * cols + std::min(cx + i, cols - 1)]; };
                const float top = at(0, 0) + (at(1, 0) - at(0, 0)) * sx;
                const float bottom = at(0, 1) + (at(1, 1) - at(0, 1)) * sx;
                out[size_t(y) * kTextureWidth + x] = top + (bottom - top) * sy;
            }
        return out;
    };
    const std::vector<float> coarse = octave(160), middle = octave(40), fine = octave(8);
    std::uniform_int_distribution<int> grain(-6, 6);
    std::vector<uint32_t> pixels(size_t(kTextureWidth) * kTextureHeight);
    for (int y = 0; y < kTextureHeight; ++y)
        for (int x = 0; x < kTextureWidth; ++x) {
            const size_t i = size_t(y) * kTextureWidth + x;
            const float n = 0.55f * coarse[i] + 0.3f * middle[i] + 0.15f * fine[i];
            const float gx = float(x) / kTextureWidth, gy = float(y) / kTextureHeight;
            const auto channel = [&](float base) {
                return uint32_t(std::clamp(int(base + 70 * n) + grain(random), 0, 255));
            };
            pixels[i] = channel(60 + 140 * gx) << 16 | channel(90 + 90 * n + 40 * gy) << 8 | channel(180 - 120 * gy);
        }
    return pixels;
}

constexpr int kCounterSlot = 32, kCounterSlots = 8;
constexpr int kCounterWidth = kCounterSlot * kCounterSlots, kCounterHeight = 2 * kCounterSlot;

// Draws frame FRAME's counter with its top left corner at X,Y of DRAWABLE.
void drawCounter(Display *display, Drawable drawable, GC gc, int x, int y, int frame)
{
    XSetForeground(display, gc, 0);
    XFillRectangle(display, drawable, gc, x, y, kCounterWidth, kCounterHeight);
    XSetForeground(display, gc, 0xffffff);
    XFillRectangle(display, drawable, gc, x + frame % kCounterSlots * kCounterSlot, y, kCounterSlot, kCounterSlot);
    XFillRectangle(display, drawable, gc, x + frame / kCounterSlots % kCounterSlots * kCounterSlot, y + kCounterSlot,
                   kCounterSlot, kCounterSlot);
}

int luma(unsigned long pixel)
{
    return (77 * int((pixel >> 16) & 0xff) + 150 * int((pixel >> 8) & 0xff) + 29 * int(pixel & 0xff)) >> 8;
}

// Which slot of a row of the counter is lit, from the row's pixels as the viewer shows them
// (WIDTH of them for the counter's 256), or -1 when none stands out.
int litSlot(XImage *row, int width)
{
    int mean[kCounterSlots];
    for (int slot = 0; slot < kCounterSlots; ++slot) {
        // The middle half of each slot: the edges are where a codec blurs.
        const int from = (4 * slot + 1) * width / (4 * kCounterSlots), to = (4 * slot + 3) * width / (4 * kCounterSlots);
        int sum = 0, n = 0;
        for (int x = from; x < std::max(to, from + 1); ++x, ++n)
            sum += luma(XGetPixel(row, x, 0));
        mean[slot] = sum / n;
    }
    const int best = int(std::max_element(mean, mean + kCounterSlots) - mean);
    int second = 0;
    for (int slot = 0; slot < kCounterSlots; ++slot)
        if (slot != best)
            second = std::max(second, mean[slot]);
    return mean[best] - second >= 40 ? best : -1;
}

int usage()
{
    std::fprintf(stderr, "usage: xpixel flip COUNT RRGGBB... | poll X Y SECONDS | wait X Y RRGGBB SECONDS"
                         " | warp COUNT X,Y... | pointer SECONDS | animate SECONDS FPS X Y [stripes|texture]"
                         " | mark X Y SECONDS | locate X Y RRGGBB SECONDS | frames X Y W H SECONDS\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return usage();
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xpixel: cannot open display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const std::string mode = argv[1];
    if (mode == "flip" && argc >= 4) {
        const int count = std::atoi(argv[2]);
        std::mt19937 random(42);
        std::uniform_int_distribution<int> pause(400, 600);
        for (int i = 0; i < count; ++i) {
            const unsigned long colour = parseColour(argv[3 + i % (argc - 3)]);
            XSetWindowBackground(display, root, colour);
            XClearWindow(display, root);
            XSync(display, False);
            std::printf("flip %lu,%lu,%lu t=%.3f\n", colour >> 16, (colour >> 8) & 0xff, colour & 0xff, nowMs());
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        }
        return 0;
    }
    if (mode == "poll" && argc == 5) {
        const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
        const double end = nowMs() + std::atof(argv[4]) * 1000;
        unsigned long last = ~0UL;
        while (nowMs() < end) {
            const unsigned long pixel = pixelAt(display, root, x, y);
            if (pixel != last && (last == ~0UL || !near(pixel, last))) {
                std::printf("pixel %lu,%lu,%lu t=%.3f\n", pixel >> 16, (pixel >> 8) & 0xff, pixel & 0xff, nowMs());
                std::fflush(stdout);
                last = pixel;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    if (mode == "wait" && argc == 6) {
        const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
        const unsigned long want = parseColour(argv[4]);
        const double end = nowMs() + std::atof(argv[5]) * 1000;
        while (nowMs() < end) {
            if (near(pixelAt(display, root, x, y), want)) {
                std::printf("seen t=%.3f\n", nowMs());
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 1;
    }
    if (mode == "warp" && argc >= 4) {
        const int count = std::atoi(argv[2]);
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pause(150, 250);
        for (int i = 0; i < count; ++i) {
            int x = 0, y = 0;
            if (std::sscanf(argv[3 + i % (argc - 3)], "%d,%d", &x, &y) != 2)
                return usage();
            // As a device would: a warp does not reach every client as a move.
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
            XSync(display, False);
            std::printf("warp %d,%d t=%.3f\n", x, y, nowMs());
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
        }
        return 0;
    }
    if (mode == "pointer" && argc == 3) {
        const double end = nowMs() + std::atof(argv[2]) * 1000;
        int lastX = -1, lastY = -1;
        while (nowMs() < end) {
            Window rootReturn, child;
            int x = 0, y = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            if (XQueryPointer(display, root, &rootReturn, &child, &x, &y, &wx, &wy, &mask) && (x != lastX || y != lastY)) {
                std::printf("pointer %d,%d t=%.3f\n", x, y, nowMs());
                std::fflush(stdout);
                lastX = x;
                lastY = y;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return 0;
    }
    if (mode == "animate" && (argc == 6 || argc == 7)) {
        const double seconds = std::atof(argv[2]);
        const int fps = std::max(1, std::atoi(argv[3]));
        const std::string content = argc == 7 ? argv[6] : "stripes";
        if (content != "stripes" && content != "texture")
            return usage();
        constexpr int w = 640, h = 360, band = 100;
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        const Window window = XCreateWindow(display, root, std::atoi(argv[4]) - w / 2, std::atoi(argv[5]) - h / 2, w,
                                            h, 0, CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
        const GC gc = XCreateGC(display, window, 0, nullptr);
        const std::vector<uint32_t> picture = content == "texture" ? texture() : std::vector<uint32_t>();
        XImage *image = nullptr;
        if (!picture.empty()) {
            const int screen = DefaultScreen(display);
            char *data = static_cast<char *>(std::malloc(size_t(w) * h * 4));
            image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                                 data, w, h, 32, w * 4);
        }
        const unsigned long levels[5] = {0, 60, 120, 180, 240};
        const double start = nowMs();
        std::printf("start t=%.3f\n", start);
        std::fflush(stdout);
        int frame = 0;
        for (; nowMs() < start + seconds * 1000; ++frame) {
            const unsigned long own =
                levels[frame % 5] << 16 | levels[frame / 5 % 5] << 8 | levels[frame / 25 % 5];
            if (image) {
                // Pans diagonally, a few pixels a frame, as a photo dragged or a video's camera.
                const int ox = frame * 7 % kTextureWidth, oy = frame * 3 % kTextureHeight;
                auto *pixels = reinterpret_cast<uint32_t *>(image->data);
                for (int y = 0; y < h; ++y) {
                    const uint32_t *row = picture.data() + size_t((y + oy) % kTextureHeight) * kTextureWidth;
                    for (int x = 0; x < w; ++x)
                        pixels[y * w + x] = row[(x + ox) % kTextureWidth];
                }
                XPutImage(display, window, gc, image, 0, 0, 0, 0, w, h);
            } else {
                XSetForeground(display, gc, 0xffffff);
                XFillRectangle(display, window, gc, 0, 0, w, band);
                XFillRectangle(display, window, gc, 0, h - band, w, band);
                XSetForeground(display, gc, 0);
                for (int x = (frame * 12) % 32 - 32; x < w; x += 32) {
                    XFillRectangle(display, window, gc, x, 0, 8, band);
                    XFillRectangle(display, window, gc, w - x - 8, h - band, 8, band);
                }
                XSetForeground(display, gc, own);
                XFillRectangle(display, window, gc, 0, band, w, h - 2 * band);
            }
            drawCounter(display, window, gc, (w - kCounterWidth) / 2, (h - kCounterHeight) / 2, frame);
            XSync(display, False);
            const double wait = start + (frame + 1) * 1000.0 / fps - nowMs();
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(int64_t(wait * 1000)));
        }
        if (image)
            XDestroyImage(image);
        XDestroyWindow(display, window);
        XSync(display, False);
        std::printf("end frames=%d t=%.3f\n", frame, nowMs());
        return 0;
    }
    if (mode == "mark" && argc == 5) {
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        const Window window = XCreateWindow(display, root, std::atoi(argv[2]) - kCounterWidth / 2,
                                            std::atoi(argv[3]) - kCounterHeight / 2, kCounterWidth, kCounterHeight, 0,
                                            CopyFromParent, InputOutput, CopyFromParent,
                                            CWOverrideRedirect | CWBackPixel, &attributes);
        XMapRaised(display, window);
        XClearWindow(display, window);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(int64_t(std::atof(argv[4]) * 1000)));
        XDestroyWindow(display, window);
        XSync(display, False);
        return 0;
    }
    if (mode == "locate" && argc == 6) {
        // A viewer may scale the screen and move it by a window's frame: look well around X,Y.
        constexpr int rw = 640, rh = 480;
        const int rx = std::atoi(argv[2]) - rw / 2, ry = std::atoi(argv[3]) - rh / 2;
        const unsigned long behind = parseColour(argv[4]);
        const double end = nowMs() + std::atof(argv[5]) * 1000;
        int last[4] = {-1, -1, -1, -1};
        while (nowMs() < end) {
            XImage *image = XGetImage(display, root, rx, ry, rw, rh, AllPlanes, ZPixmap);
            if (!image)
                return 1;
            int box[4] = {rw, rh, -1, -1};
            for (int y = 0; y < rh; ++y)
                for (int x = 0; x < rw; ++x) {
                    const unsigned long pixel = XGetPixel(image, x, y) & 0xffffff;
                    bool far = false;
                    for (int shift = 0; shift <= 16; shift += 8) {
                        const int d = int((pixel >> shift) & 0xff) - int((behind >> shift) & 0xff);
                        far = far || d * d > 60 * 60;
                    }
                    if (far) {
                        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
                        box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
                    }
                }
            XDestroyImage(image);
            const int now[4] = {rx + box[0], ry + box[1], box[2] - box[0] + 1, box[3] - box[1] + 1};
            // The mark is four times as wide as it is high whatever the scale.
            const bool plausible = box[2] >= 0 && now[2] >= kCounterWidth / 4 && std::abs(now[2] - 4 * now[3]) <= now[3] / 2;
            if (plausible && std::equal(now, now + 4, last)) {
                std::printf("box %d %d %d %d\n", now[0], now[1], now[2], now[3]);
                return 0;
            }
            std::copy(now, now + 4, last);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 1;
    }
    if (mode == "frames" && argc == 7) {
        const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
        const double end = nowMs() + std::atof(argv[6]) * 1000;
        // A counter is taken once two reads a millisecond apart agree, so a viewer caught drawing
        // one row and not yet the other gives no frame of its own; a read with no clear slot
        // (the screen behind, a blur) counts for nothing.
        int last = -1, previous = -1;
        while (nowMs() < end) {
            XImage *top = XGetImage(display, root, x, y + h / 4, w, 1, AllPlanes, ZPixmap);
            XImage *bottom = XGetImage(display, root, x, y + 3 * h / 4, w, 1, AllPlanes, ZPixmap);
            int counter = -1;
            if (top && bottom) {
                const int low = litSlot(top, w), high = litSlot(bottom, w);
                counter = low >= 0 && high >= 0 ? high * kCounterSlots + low : -1;
            }
            if (top)
                XDestroyImage(top);
            if (bottom)
                XDestroyImage(bottom);
            if (counter >= 0 && counter != last && counter == previous) {
                std::printf("frame %d t=%.3f\n", counter, nowMs());
                std::fflush(stdout);
                last = counter;
            }
            previous = counter;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    }
    return usage();
}
