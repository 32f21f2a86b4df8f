// Renderer benchmark, run on an X display (run.sh starts a private Xvfb of 1920x1080): the time
// to upload and draw one 1920x1080 I420 frame through the remote-screen renderer (finished on the
// GPU, here Mesa's software rasteriser), median and p90 over 100 frames, beside the same frame
// converted with libyuv and drawn with QPainter into a 1920x1080 image, and a plain QImage draw.
#include "gui/videorenderwidgetopengl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
constexpr int kFrames = 100;
constexpr int kWidth = 1920, kHeight = 1080;

// The renderer with its paint step reachable, to time it without the window's composition.
class TimedRenderer : public VideoRenderWidgetOpengl
{
public:
    void drawOnce()
    {
        makeCurrent();
        paintGL();
        context()->functions()->glFinish();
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

void report(const char* what, std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    std::printf("%-48s median %7.2f ms   p90 %7.2f ms\n", what, ms[ms.size() / 2], ms[ms.size() * 9 / 10]);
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
                reinterpret_cast<const char*>(renderer.context()->functions()->glGetString(GL_RENDERER)));
    renderer.slotShowYuv(frames[1].get());
    renderer.drawOnce(); // warm-up: first texture allocation
    report("renderer upload + draw (I420, 3 textures)", timeEach([&](int i) {
               renderer.slotShowYuv(frames[i % 2].get());
               renderer.drawOnce();
           }));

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
    return 0;
}
