// Renderer benchmark, run on an X display (run.sh starts a private Xvfb of 1920x1080):
//   - the time to upload and draw one 1920x1080 I420 frame through the remote-screen renderer
//     (finished on the GPU, here Mesa's software rasteriser), median and p90 over 100 frames,
//     beside the same frame converted with libyuv and drawn with QPainter into a 1920x1080 image,
//     and a plain QImage draw;
//   - the same frame scaled to the maximised window's picture (1831x1030) and converted by libyuv,
//     as the renderer draws without OpenGL;
//   - the renderer as the controller window holds it (a full-screen top-level, a 50 px title bar
//     of plain widgets above it), fed ten frames a second, drawing without OpenGL and then with
//     it: the process's CPU per frame handed over (all its threads, the software rasteriser's
//     included), and the time from the hand-over to the new colour on the X screen, read by a
//     second X connection as a viewer's pixels are; then the same number of repeats of an
//     unchanged frame, and a still second with nothing handed over;
//   - each of libyuv's scaling filters on a screen of 12 px text: its time, and how far its
//     picture is from the area average (the legibility a perfect display of that size gives).
#include "gui/videorenderwidgetopengl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QOpenGLContext>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {
constexpr int kFrames = 100;
constexpr int kWidth = 1920, kHeight = 1080;

// The renderer with its paint step reachable, to time it without the window's composition.
class TimedRenderer : public VideoRenderWidgetOpengl
{
public:
    TimedRenderer()
        : VideoRenderWidgetOpengl(nullptr, Drawing::OpenGL)
    {
    }
    QByteArray glRenderer()
    {
        if (!makeCurrent())
            return "(none)";
        const QByteArray name(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        doneCurrent();
        return name;
    }
    void drawOnce()
    {
        if (!makeCurrent())
            return;
        paintGL();
        QOpenGLContext::currentContext()->functions()->glFinish();
        doneCurrent();
    }
};

rtc::scoped_refptr<webrtc::I420Buffer> frame(uint8_t shade)
{
    auto f = webrtc::I420Buffer::Create(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            f->MutableDataY()[y * f->StrideY() + x] = uint8_t(x + y + shade);
    std::fill_n(f->MutableDataU(), f->StrideU() * f->ChromaHeight(), uint8_t(100 + shade));
    std::fill_n(f->MutableDataV(), f->StrideV() * f->ChromaHeight(), uint8_t(150 - shade));
    return f;
}

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The colour of one pixel of the X screen, as another client sees it.
unsigned long screenPixel(Display* display, int x, int y)
{
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long p = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return p;
}

rtc::scoped_refptr<webrtc::I420Buffer> flat(uint8_t y, uint8_t u, uint8_t v)
{
    auto f = webrtc::I420Buffer::Create(kWidth, kHeight);
    std::fill_n(f->MutableDataY(), f->StrideY() * kHeight, y);
    std::fill_n(f->MutableDataU(), f->StrideU() * f->ChromaHeight(), u);
    std::fill_n(f->MutableDataV(), f->StrideV() * f->ChromaHeight(), v);
    return f;
}

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-56s median %7.2f ms   p90 %7.2f ms\n", what, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
}

std::vector<double> timeEach(const std::function<void(int)>& work)
{
    std::vector<double> ms;
    for (int i = 0; i < kFrames; ++i) {
        QElapsedTimer t;
        t.start();
        work(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return ms;
}

// Lines of 12 px text, black on white and coloured on grey, over the whole screen, as I420.
rtc::scoped_refptr<webrtc::I420Buffer> textFrame()
{
    QImage screen(kWidth, kHeight, QImage::Format_RGB32);
    screen.fill(Qt::white);
    QPainter painter(&screen);
    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    painter.setFont(font);
    const QString line = "The quick brown fox jumps over the lazy dog 0123456789 (){}[] ~!@#$&*_+ mmm iii lll WWW";
    for (int y = 14, i = 0; y < kHeight; y += 16, ++i) {
        if (i % 4 == 3) {
            painter.fillRect(0, y - 12, kWidth, 16, QColor(0xe0, 0xe0, 0xe0));
            painter.setPen(QColor(0x20, 0x40, 0xc0));
        } else {
            painter.setPen(Qt::black);
        }
        painter.drawText(4, y, line + "  " + line);
    }
    painter.end();
    auto f = webrtc::I420Buffer::Create(kWidth, kHeight);
    libyuv::ARGBToI420(screen.constBits(), int(screen.bytesPerLine()), f->MutableDataY(), f->StrideY(),
                       f->MutableDataU(), f->StrideU(), f->MutableDataV(), f->StrideV(), kWidth, kHeight);
    return f;
}

// Each pixel of a w x h picture as the mean of the source luma it covers (fractions counted):
// what a perfect display of that size would show, the reference for legibility.
std::vector<double> areaAverage(const webrtc::I420BufferInterface& f, int w, int h)
{
    std::vector<double> out(size_t(w) * h);
    const double sx = double(f.width()) / w, sy = double(f.height()) / h;
    for (int y = 0; y < h; ++y) {
        const double y0 = y * sy, y1 = y0 + sy;
        for (int x = 0; x < w; ++x) {
            const double x0 = x * sx, x1 = x0 + sx;
            double sum = 0;
            for (int v = int(y0); v < std::min(int(std::ceil(y1)), f.height()); ++v) {
                const double cy = std::min(y1, v + 1.0) - std::max(y0, double(v));
                for (int u = int(x0); u < std::min(int(std::ceil(x1)), f.width()); ++u)
                    sum += cy * (std::min(x1, u + 1.0) - std::max(x0, double(u))) * f.DataY()[v * f.StrideY() + u];
            }
            out[size_t(y) * w + x] = sum / (sx * sy);
        }
    }
    return out;
}

// The scaling filters libyuv offers, timed on a screen of text scaled to the maximised window's
// picture, and their luma beside the area average: the mean difference in levels and the share
// of pixels more than 24 levels off (strokes lost or smeared).
void scalingFilters(int pw, int ph)
{
    const rtc::scoped_refptr<webrtc::I420Buffer> text = textFrame();
    const std::vector<double> ideal = areaAverage(*text, pw, ph);
    auto scaled = webrtc::I420Buffer::Create(pw, ph);
    const struct {
        libyuv::FilterMode mode;
        const char* name;
    } filters[] = {{libyuv::kFilterNone, "none (nearest)"},
                   {libyuv::kFilterLinear, "linear (horizontal)"},
                   {libyuv::kFilterBilinear, "bilinear"},
                   {libyuv::kFilterBox, "box"}};
    for (const auto& filter : filters) {
        const auto ms = timeEach([&](int) {
            libyuv::I420Scale(text->DataY(), text->StrideY(), text->DataU(), text->StrideU(), text->DataV(),
                              text->StrideV(), kWidth, kHeight, scaled->MutableDataY(), scaled->StrideY(),
                              scaled->MutableDataU(), scaled->StrideU(), scaled->MutableDataV(), scaled->StrideV(),
                              pw, ph, filter.mode);
        });
        double sum = 0;
        size_t far = 0;
        for (int y = 0; y < ph; ++y)
            for (int x = 0; x < pw; ++x) {
                const double d = std::abs(scaled->DataY()[y * scaled->StrideY() + x] - ideal[size_t(y) * pw + x]);
                sum += d;
                far += d > 24;
            }
        const QByteArray label = QByteArray("I420Scale of text, ") + filter.name;
        report(label.constData(), ms);
        std::printf("%-56s mean %5.2f levels off, %5.2f %% of pixels > 24 off\n",
                    (QByteArray("  beside the area average, ") + filter.name).constData(), sum / (double(pw) * ph),
                    100.0 * double(far) / (double(pw) * ph));
    }
}

// The renderer in a window shaped as the controller's, fed ten frames a second.
int inWindow(VideoRenderWidgetOpengl::Drawing drawing, const char* name)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new QLabel("title bar");
    title->setFixedHeight(50);
    layout->addWidget(title);
    auto* shown = new VideoRenderWidgetOpengl(nullptr, drawing);
    layout->addWidget(shown, 1);
    window.setGeometry(0, 0, kWidth, kHeight);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    // Dark red and dark green, far apart in every channel of the screen's picture.
    const rtc::scoped_refptr<webrtc::I420Buffer> colours[2] = {flat(63, 102, 192), flat(96, 83, 70)};
    shown->slotShowYuv(colours[1].get());
    QTest::qWait(500);
    Display* viewer = XOpenDisplay(nullptr);
    const int cx = kWidth / 2, cy = 50 + (kHeight - 50) / 2;
    std::vector<double> latency;
    const double before = cpuMs();
    for (int i = 0; i < kFrames; ++i) {
        const unsigned long old = screenPixel(viewer, cx, cy);
        std::atomic<bool> seen{false};
        QElapsedTimer t;
        t.start();
        std::thread poll([&] {
            while (t.elapsed() < 2000 && screenPixel(viewer, cx, cy) == old)
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            latency.push_back(t.nsecsElapsed() / 1e6);
            seen = true;
        });
        shown->slotShowYuv(colours[i % 2].get());
        while (!seen)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        poll.join();
        QTest::qWait(int(std::max<qint64>(0, 100 - t.elapsed())));
    }
    const double changed = cpuMs() - before;
    const QByteArray label = QByteArray("window, ") + name + ": ";
    report((label + "hand-over to the screen's pixel").constData(), latency);
    std::printf("%-56s %7.2f ms a frame\n", (label + "CPU per changed frame").constData(), changed / kFrames);

    const double repeatsBefore = cpuMs();
    for (int i = 0; i < kFrames; ++i) {
        // A repeat: the same picture in a new buffer, as a decoder hands over a still screen.
        shown->slotShowYuv(flat(96, 83, 70).get());
        QTest::qWait(100);
    }
    const double repeats = cpuMs() - repeatsBefore;
    std::printf("%-56s %7.2f ms a frame (making the buffer included)\n",
                (label + "CPU per repeated frame").constData(), repeats / kFrames);
    const int stillSeconds = qEnvironmentVariableIntValue("BENCH_STILL_SECONDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_STILL_SECONDS") : 1;
    const double stillBefore = cpuMs();
    QTest::qWait(stillSeconds * 1000);
    std::printf("%-56s %7.2f ms\n", (label + "CPU per still second").constData(),
                (cpuMs() - stillBefore) / stillSeconds);
    XCloseDisplay(viewer);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const rtc::scoped_refptr<webrtc::I420Buffer> frames[2] = {frame(0), frame(40)};

    TimedRenderer renderer;
    renderer.resize(kWidth, kHeight);
    renderer.show();
    if (!QTest::qWaitForWindowExposed(&renderer)) {
        std::fprintf(stderr, "the renderer's window was not shown\n");
        return 1;
    }
    std::printf("GL renderer: %s\n",
                renderer.glRenderer().constData());
    renderer.slotShowYuv(frames[1].get());
    renderer.drawOnce(); // warm-up: first texture allocation
    report("renderer upload + draw (I420, 3 textures)", timeEach([&](int i) {
               renderer.slotShowYuv(frames[i % 2].get());
               renderer.drawOnce();
           }));

    // An exposure draws again from the textures already filled.
    report("renderer draw alone (textures kept)", timeEach([&](int) { renderer.drawOnce(); }));

    QImage target(kWidth, kHeight, QImage::Format_RGB32);
    QImage converted(kWidth, kHeight, QImage::Format_ARGB32);
    report("baseline: libyuv I420ToARGB + QPainter drawImage", timeEach([&](int i) {
               const auto& f = frames[i % 2];
               libyuv::I420ToARGB(f->DataY(), f->StrideY(), f->DataU(), f->StrideU(), f->DataV(), f->StrideV(),
                                  converted.bits(), int(converted.bytesPerLine()), kWidth, kHeight);
               QPainter(&target).drawImage(0, 0, converted);
           }));
    report("baseline: QPainter drawImage of a ready QImage", timeEach([&](int) {
               QPainter(&target).drawImage(0, 0, converted);
           }));
    renderer.hide();

    // What the renderer does without OpenGL, for the maximised window's picture.
    const int pw = 1831, ph = 1030;
    auto scaled = webrtc::I420Buffer::Create(pw, ph);
    QImage picture(pw, ph, QImage::Format_RGB32);
    report("libyuv I420Scale to 1831x1030 + I420ToARGB", timeEach([&](int i) {
               const auto& f = frames[i % 2];
               libyuv::I420Scale(f->DataY(), f->StrideY(), f->DataU(), f->StrideU(), f->DataV(), f->StrideV(),
                                 kWidth, kHeight, scaled->MutableDataY(), scaled->StrideY(), scaled->MutableDataU(),
                                 scaled->StrideU(), scaled->MutableDataV(), scaled->StrideV(), pw, ph,
                                 libyuv::kFilterBilinear);
               libyuv::I420ToARGB(scaled->DataY(), scaled->StrideY(), scaled->DataU(), scaled->StrideU(),
                                  scaled->DataV(), scaled->StrideV(), picture.bits(), int(picture.bytesPerLine()),
                                  pw, ph);
           }));

    scalingFilters(pw, ph);

    if (int failed = inWindow(VideoRenderWidgetOpengl::Drawing::Raster, "without OpenGL"))
        return failed;
    return inWindow(VideoRenderWidgetOpengl::Drawing::OpenGL, "OpenGL");
}
