// The remote-screen renderer on a real display: frames of known colours are drawn in their own
// proportions and read back from the widget's framebuffer, pointer positions are taken in the
// picture, placed for portrait frames, refused when incomplete, and written to a PNG on request.
// Every case runs twice: as the program chooses on this X server (no direct rendering: drawn
// without OpenGL, whose driver is then never loaded), and through the OpenGL shader.

#include "gui/videorenderwidgetopengl.h"

#include "controllerwindow/i420frames.h"
#include "controllerwindow/recordingobserver.h"
#include "controllerwindow/shots.h"
#include "media/logcapture.h"
#include "quor/dapplication.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <cmath>
#include <vector>

Q_DECLARE_METATYPE(Yuv)

namespace {

// Four quadrants split at even luma coordinates, so chroma blocks never straddle a border.
struct Quadrants
{
    int w, h, cx, cy;
    Yuv at(int x, int y) const
    {
        if (y < cy)
            return x < cx ? kRed : kGreen;
        return x < cx ? kBlue : kYellow;
    }
};

Quadrants quadrants(int w, int h)
{
    return Quadrants{w, h, (w / 2) & ~1, (h / 2) & ~1};
}

// A frame whose U plane is missing, as a broken decoder might hand over.
class MissingPlaneBuffer : public webrtc::I420BufferInterface
{
public:
    int width() const override { return 16; }
    int height() const override { return 16; }
    const uint8_t* DataY() const override { return m_plane; }
    const uint8_t* DataU() const override { return nullptr; }
    const uint8_t* DataV() const override { return m_plane; }
    int StrideY() const override { return 16; }
    int StrideU() const override { return 8; }
    int StrideV() const override { return 8; }

private:
    uint8_t m_plane[256] = {};
};

// Whether some X client holds the keyboard: a second connection's grab fails then.
bool keyboardGrabbedElsewhere()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    free(reply);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_disconnect(c);
    return grabbed;
}

QColor pixel(const QImage& image, double x, double y)
{
    return image.pixelColor(int(x), int(y));
}

// Whether Mesa's OpenGL driver is in this process.
bool glDriverLoaded()
{
    QFile maps("/proc/self/maps");
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("_dri.so") || text.contains("libLLVM") || text.contains("libgallium");
}

#define COMPARE_COLOUR(actual, expected)                                                           \
    QVERIFY2(near(actual, expected), qPrintable(QString("%1 instead of %2").arg(actual.name(), expected.name())))

} // namespace

using Drawing = VideoRenderWidgetOpengl::Drawing;

class TestVideoRender : public QObject
{
    Q_OBJECT
public:
    explicit TestVideoRender(Drawing drawing)
        : m_drawing(drawing)
    {
    }

private Q_SLOTS:
    void drawsWithoutOpenGLOnAServerWithoutDirectRendering();
    void drawsFrameInProportionWithoutShear_data();
    void drawsFrameInProportionWithoutShear();
    void drawsScreenColoursAsTheScreenshot_data();
    void drawsScreenColoursAsTheScreenshot();
    void pointerPositionsAreTakenInThePicture();
    void drawsLastChromaColumnAndRow();
    void scalesAsPlainBilinearFilter_data();
    void scalesAsPlainBilinearFilter();
    void redrawsOnlyWhatChanged_data();
    void redrawsOnlyWhatChanged();
    void screenShowsThePictureBesideOtherWidgets();
    void keepsPictureOnIncompleteFrame();
    void keepsPictureForStillScreenRepeats();
    void centresPortraitFrames();
    void screenshotWritesNextFrameOnce();
    void grabsKeyboardOnFocusInControlMode();

private:
    const Drawing m_drawing;
    bool m_driverAtStart = glDriverLoaded();
};

void TestVideoRender::drawsWithoutOpenGLOnAServerWithoutDirectRendering()
{
    if (m_drawing != Drawing::Chosen)
        QSKIP("the program's own choice only");
    // Sanitizer builds load the driver before main.
    const bool driverAtStart = m_driverAtStart;
    LogCapture log;
    for (int i = 0; i < 2; ++i) {
        VideoRenderWidgetOpengl widget;
        QCOMPARE(widget.drawing(), Drawing::Raster);
        widget.resize(640, 360);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.slotShowYuv(solidFrame(1920, 1080, kRed).get());
        QTRY_VERIFY(!widget.grabFramebuffer().isNull());
        COMPARE_COLOUR(widget.grabFramebuffer().pixelColor(320, 180), shaderColour(kRed));
    }
    QCOMPARE(VideoRenderWidgetOpengl::chosenDrawing(), Drawing::Raster);
    // Decided once for the process and said once.
    QCOMPARE(log.count("Remote screen drawn without OpenGL: the X server offers no direct rendering"), 1);
    if (driverAtStart)
        QSKIP("the GL driver was loaded before the test began");
    QVERIFY(!glDriverLoaded());
}

void TestVideoRender::drawsFrameInProportionWithoutShear_data()
{
    QTest::addColumn<int>("frameWidth");
    QTest::addColumn<int>("frameHeight");
    QTest::addColumn<int>("pad");
    QTest::addColumn<QSize>("widgetSize");
    QTest::newRow("640x360 one to one") << 640 << 360 << 0 << QSize(640, 360);
    QTest::newRow("1366x768 rows not a multiple of 4, chroma 683 wide") << 1366 << 768 << 0 << QSize(683, 384);
    QTest::newRow("1366x768 strides beyond the width") << 1366 << 768 << 42 << QSize(1366, 768);
    QTest::newRow("1365x767 odd size, bars above and below") << 1365 << 767 << 3 << QSize(700, 500);
    QTest::newRow("1920x1080 into a square") << 1920 << 1080 << 0 << QSize(400, 400);
    QTest::newRow("1280x1024 into a wide window, bars left and right") << 1280 << 1024 << 0 << QSize(1600, 800);
    QTest::newRow("320x180 enlarged") << 320 << 180 << 0 << QSize(1280, 720);
}

void TestVideoRender::drawsFrameInProportionWithoutShear()
{
    QFETCH(int, frameWidth);
    QFETCH(int, frameHeight);
    QFETCH(int, pad);
    QFETCH(QSize, widgetSize);

    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(widgetSize);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    const Quadrants q = quadrants(frameWidth, frameHeight);
    auto frame = makeFrame(frameWidth, frameHeight, pad, [&q](int x, int y) { return q.at(x, y); });
    widget.slotShowYuv(frame.get());
    frame = nullptr; // the widget keeps its own reference
    QImage image;
    QTRY_VERIFY(!(image = widget.grabFramebuffer()).isNull());
    QCOMPARE(image.size(), widgetSize);
    saveShot(image, QString("render %1").arg(QTest::currentDataTag()));

    // The picture has the frame's proportions, centred; the rest is the window's background.
    const QColor margin = widget.palette().color(QPalette::Window);
    const double scale = std::min(double(widgetSize.width()) / frameWidth, double(widgetSize.height()) / frameHeight);
    const double W = frameWidth * scale, H = frameHeight * scale;
    const double X = (widgetSize.width() - W) / 2, Y = (widgetSize.height() - H) / 2;
    QVERIFY2(std::abs(widget.pictureRect().width() - W) <= 1 && std::abs(widget.pictureRect().height() - H) <= 1,
             qPrintable(QString("picture %1x%2").arg(widget.pictureRect().width()).arg(widget.pictureRect().height())));
    if (X >= 4) {
        COMPARE_COLOUR(pixel(image, X / 2, widgetSize.height() / 2), margin);
        COMPARE_COLOUR(pixel(image, X + W + X / 2, widgetSize.height() / 2), margin);
    }
    if (Y >= 4) {
        COMPARE_COLOUR(pixel(image, widgetSize.width() / 2, Y / 2), margin);
        COMPARE_COLOUR(pixel(image, widgetSize.width() / 2, Y + H + Y / 2), margin);
    }

    const double bx = X + q.cx * scale, by = Y + q.cy * scale;
    // Far enough from a border for the linear filter of the chroma planes to have settled.
    const double m = 3 + std::ceil(2 * scale);

    // The first row of the frame is at the top and its first column at the left.
    COMPARE_COLOUR(pixel(image, (X + bx) / 2, (Y + by) / 2), shaderColour(kRed));
    COMPARE_COLOUR(pixel(image, (bx + X + W) / 2, (Y + by) / 2), shaderColour(kGreen));
    COMPARE_COLOUR(pixel(image, (X + bx) / 2, (by + Y + H) / 2), shaderColour(kBlue));
    COMPARE_COLOUR(pixel(image, (bx + X + W) / 2, (by + Y + H) / 2), shaderColour(kYellow));
    // The borders run straight from the first row to the last and from the first column to the
    // last: a row read at the wrong stride would shift them.
    for (double y : {Y + 1, Y + H - 2}) {
        COMPARE_COLOUR(pixel(image, bx - m, y), shaderColour(y < by ? kRed : kBlue));
        COMPARE_COLOUR(pixel(image, bx + m, y), shaderColour(y < by ? kGreen : kYellow));
    }
    for (double x : {X + 1, X + W - 2}) {
        COMPARE_COLOUR(pixel(image, x, by - m), shaderColour(x < bx ? kRed : kGreen));
        COMPARE_COLOUR(pixel(image, x, by + m), shaderColour(x < bx ? kBlue : kYellow));
    }
}

void TestVideoRender::drawsScreenColoursAsTheScreenshot_data()
{
    QTest::addColumn<QColor>("colour");
    for (const char* name : {"#000000", "#ffffff", "#808080", "#3366cc", "#b86838", "#cc6633", "#ff0000", "#00ff00",
                             "#0000ff"})
        QTest::newRow(name) << QColor(name);
}

void TestVideoRender::drawsScreenColoursAsTheScreenshot()
{
    // The partner's screen goes to I420 as the capture converts it (libyuv, BT.601 limited range).
    QFETCH(QColor, colour);
    QImage screen(64, 64, QImage::Format_RGB32);
    screen.fill(colour);
    auto frame = webrtc::I420Buffer::Create(64, 64);
    libyuv::ARGBToI420(screen.constBits(), int(screen.bytesPerLine()), frame->MutableDataY(), frame->StrideY(),
                       frame->MutableDataU(), frame->StrideU(), frame->MutableDataV(), frame->StrideV(), 64, 64);

    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(128, 128);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.startScreenShot(path);
    widget.slotShowYuv(frame.get());
    widget.saveScreenShot(frame.get());
    QImage image;
    QTRY_VERIFY(!(image = widget.grabFramebuffer()).isNull());
    // Asked for, the shader draws even on a software renderer.
    QCOMPARE(widget.drawing(), m_drawing == Drawing::OpenGL ? Drawing::OpenGL : Drawing::Raster);
    const QColor drawn = image.pixelColor(64, 64);
    const QColor shot = QImage(path).pixelColor(32, 32);
    QVERIFY2(near(drawn, colour, 4), qPrintable(QString("drawn %1 for %2").arg(drawn.name(), colour.name())));
    QVERIFY2(near(shot, colour, 4), qPrintable(QString("screenshot %1 for %2").arg(shot.name(), colour.name())));
}

void TestVideoRender::pointerPositionsAreTakenInThePicture()
{
    // A 16:9 frame in a square widget: the picture is 400 x 225 from y 87; a position travels as
    // a fraction of the picture, one on a bar as the picture's edge, one past the widget (a drag)
    // as it is.
    RecordingObserver observer;
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(400, 400);
    widget.setObserver(&observer);
    widget.currentMode() = 1;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.slotShowYuv(solidFrame(1920, 1080, kGreen).get());
    QCOMPARE(widget.pictureRect(), QRect(0, 87, 400, 225));

    const struct {
        QPoint at;
        double x, y;
    } cases[] = {{{200, 132}, 0.5, 0.2},
                   {{0, 87}, 0.0, 0.0},
                   {{399, 311}, 399 / 400.0, 224 / 225.0},
                   {{100, 10}, 0.25, 0.0},
                   {{300, 390}, 0.75, 1.0},
                   {{-40, 100}, -0.1, 13 / 225.0}};
    for (const auto& c : cases) {
        observer.sent.clear();
        QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, c.at);
        QVERIFY(!observer.sent.isEmpty());
        const QJsonArray pos =
            QJsonDocument::fromJson(observer.sent.first().first).object().value("content").toObject().value("pos").toArray();
        QVERIFY2(std::abs(pos.at(0).toDouble() - c.x) < 1e-6 && std::abs(pos.at(1).toDouble() - c.y) < 1e-6,
                 qPrintable(QString("(%1, %2) sent as (%3, %4)")
                                .arg(c.at.x()).arg(c.at.y()).arg(pos.at(0).toDouble()).arg(pos.at(1).toDouble())));
    }
}

void TestVideoRender::drawsLastChromaColumnAndRow()
{
    // 1365 x 767 has a chroma plane of 683 x 384 whose last column and row cover one luma
    // column and row each.
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(1365, 767);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    auto frame = makeFrame(1365, 767, 0, [](int x, int y) { return x == 1364 || y == 766 ? kRed : kWhite; });
    widget.slotShowYuv(frame.get());
    QImage image;
    QTRY_VERIFY(!(image = widget.grabFramebuffer()).isNull());

    COMPARE_COLOUR(image.pixelColor(600, 300), shaderColour(kWhite));
    COMPARE_COLOUR(image.pixelColor(1364, 383), shaderColour(kRed));
    COMPARE_COLOUR(image.pixelColor(682, 766), shaderColour(kRed));
}

// Paint events' regions, from the moment it is made.
class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintedRegion() override { m_widget->removeEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            region |= static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QWidget* m_widget;
};

void TestVideoRender::scalesAsPlainBilinearFilter_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("widgetSize");
    QTest::newRow("a little smaller") << QSize(1920, 1080) << QSize(1831, 1030);
    QTest::newRow("half") << QSize(1920, 1080) << QSize(960, 540);
    QTest::newRow("enlarged") << QSize(320, 180) << QSize(1000, 563);
    QTest::newRow("odd sizes") << QSize(1365, 767) << QSize(701, 395);
    QTest::newRow("half-size frame in a maximised window") << QSize(960, 540) << QSize(1849, 1040);
    QTest::newRow("a third") << QSize(1920, 1080) << QSize(640, 360);
}

// A scaled picture is, pixel for pixel, a bilinear filter written out plainly: each pixel's centre
// placed in the frame, the two rows about it blended, then the two columns, then converted.
void TestVideoRender::scalesAsPlainBilinearFilter()
{
    if (m_drawing != Drawing::Chosen)
        QSKIP("the GL window scales in its shader");
    QFETCH(QSize, frameSize);
    QFETCH(QSize, widgetSize);
    const int w = frameSize.width(), h = frameSize.height();
    // Detail everywhere: a pixel taken from a neighbour's place is several levels off.
    const auto frame = makeFrame(w, h, 6, [](int x, int y) {
        return Yuv{uint8_t(20 + (x * 7 + y * 13) % 200), uint8_t(60 + (x * 5) % 130), uint8_t(60 + (y * 3) % 130)};
    });
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(widgetSize);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.slotShowYuv(frame.get());
    const QRect picture = widget.pictureRect();
    QTRY_VERIFY(!widget.grabFramebuffer().isNull());
    const QImage shown = widget.grabFramebuffer().copy(picture);

    const auto scale = [](const uint8_t* src, int stride, int fw, int fh, int tw, int th) {
        const auto centre = [](int i, int from, int to) {
            const int64_t at = (2 * int64_t(i) + 1) * from * 256 / (2 * int64_t(to)) - 128;
            return std::clamp<int64_t>(at, 0, int64_t(from - 1) * 256);
        };
        std::vector<uint8_t> out(size_t(tw) * size_t(th));
        for (int j = 0; j < th; ++j) {
            const int64_t cy = centre(j, fh, th);
            const int y0 = int(cy >> 8), y1 = std::min(fh - 1, y0 + 1), fy = int(cy & 255);
            for (int i = 0; i < tw; ++i) {
                const int64_t cx = centre(i, fw, tw);
                const int x0 = int(cx >> 8), x1 = std::min(fw - 1, x0 + 1), fx = int(cx & 255);
                const auto at = [&](int x) {
                    return (src[y0 * stride + x] * (256 - fy) + src[y1 * stride + x] * fy + 128) >> 8;
                };
                out[size_t(j) * size_t(tw) + size_t(i)] = uint8_t((at(x0) * (256 - fx) + at(x1) * fx + 128) >> 8);
            }
        }
        return out;
    };
    const int tw = picture.width(), th = picture.height(), cw = (w + 1) / 2, ch = (h + 1) / 2;
    const int tcw = (tw + 1) / 2, tch = (th + 1) / 2;
    const std::vector<uint8_t> y = scale(frame->DataY(), frame->StrideY(), w, h, tw, th);
    const std::vector<uint8_t> u = scale(frame->DataU(), frame->StrideU(), cw, ch, tcw, tch);
    const std::vector<uint8_t> v = scale(frame->DataV(), frame->StrideV(), cw, ch, tcw, tch);
    QImage expected(tw, th, QImage::Format_RGB32);
    libyuv::I420ToARGB(y.data(), tw, u.data(), tcw, v.data(), tcw, expected.bits(), int(expected.bytesPerLine()), tw,
                       th);
    QCOMPARE(shown.size(), expected.size());
    int worst = 0;
    QPoint where;
    for (int row = 0; row < th; ++row) {
        const QRgb* a = reinterpret_cast<const QRgb*>(shown.constScanLine(row));
        const QRgb* b = reinterpret_cast<const QRgb*>(expected.constScanLine(row));
        for (int x = 0; x < tw; ++x) {
            const int d = std::max({std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                                    std::abs(qBlue(a[x]) - qBlue(b[x]))});
            if (d > worst) {
                worst = d;
                where = QPoint(x, row);
            }
        }
    }
    // Rounding of the library's vectorised row blend may differ by a level.
    QVERIFY2(worst <= 2, qPrintable(QString("%1 levels off at %2,%3").arg(worst).arg(where.x()).arg(where.y())));
}

void TestVideoRender::redrawsOnlyWhatChanged_data()
{
    QTest::addColumn<QSize>("frameSize");
    QTest::addColumn<QSize>("widgetSize");
    QTest::addColumn<QRect>("patch");
    QTest::addColumn<QRect>("secondPatch");
    QTest::addColumn<bool>("chromaOnly");
    QTest::newRow("scaled down, odd corner") << QSize(1920, 1080) << QSize(1831, 1030) << QRect(641, 361, 37, 23)
                                             << QRect() << false;
    QTest::newRow("one to one") << QSize(640, 360) << QSize(640, 360) << QRect(101, 51, 20, 11) << QRect() << false;
    QTest::newRow("enlarged, bars beside") << QSize(320, 180) << QSize(1000, 600) << QRect(33, 17, 9, 5) << QRect()
                                           << false;
    QTest::newRow("colour alone changes") << QSize(1366, 768) << QSize(800, 500) << QRect(500, 300, 40, 40) << QRect()
                                          << true;
    QTest::newRow("odd frame, its last column and row") << QSize(1365, 767) << QSize(700, 500)
                                                        << QRect(1340, 750, 25, 17) << QRect() << false;
    QTest::newRow("two frames before one paint") << QSize(1920, 1080) << QSize(960, 540) << QRect(11, 13, 30, 30)
                                                 << QRect(1801, 1001, 40, 30) << false;
}

// A frame that changes in a small part is repainted there alone, and shows what a widget given
// that frame first shows.
void TestVideoRender::redrawsOnlyWhatChanged()
{
    if (m_drawing != Drawing::Chosen)
        QSKIP("the GL window is drawn whole");
    QFETCH(QSize, frameSize);
    QFETCH(QSize, widgetSize);
    QFETCH(QRect, patch);
    QFETCH(QRect, secondPatch);
    QFETCH(bool, chromaOnly);

    // Detail everywhere, so a part scaled or converted from the wrong place shows.
    const auto base = [](int x, int y) {
        return Yuv{uint8_t(20 + (x * 7 + y * 13) % 200), uint8_t(60 + (x / 4 * 5) % 130), uint8_t(60 + (y / 4 * 3) % 130)};
    };
    const auto changedIn = [&base, chromaOnly](std::vector<QRect> patches) {
        return [=](int x, int y) {
            Yuv c = base(x, y);
            for (const QRect& p : patches)
                if (p.contains(x, y))
                    c = chromaOnly ? Yuv{c.y, uint8_t(255 - c.u), uint8_t(255 - c.v)}
                                   : Yuv{uint8_t(255 - c.y), uint8_t(255 - c.u), c.v};
            return c;
        };
    };
    const int w = frameSize.width(), h = frameSize.height();
    const auto first = makeFrame(w, h, 6, base);
    const auto second = makeFrame(w, h, 6, changedIn({patch}));
    const auto last = secondPatch.isNull() ? second : makeFrame(w, h, 6, changedIn({patch, secondPatch}));

    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(widgetSize);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    {
        PaintedRegion painted(&widget);
        widget.slotShowYuv(first.get());
        QTRY_VERIFY(painted.region.contains(widget.pictureRect()));
    }
    PaintedRegion painted(&widget);
    widget.slotShowYuv(second.get());
    if (last != second)
        widget.slotShowYuv(last.get());
    QTRY_VERIFY(!painted.region.isEmpty());
    QCoreApplication::processEvents();

    // Within a few pixels of the changes, scaled (the toolkit may join two into one).
    const QRect picture = widget.pictureRect();
    const double sx = double(picture.width()) / w, sy = double(picture.height()) / h;
    QRect allowed;
    for (const QRect& p : {patch, secondPatch})
        if (!p.isNull())
            allowed |= QRectF(picture.x() + (p.x() - 4) * sx - 4, picture.y() + (p.y() - 4) * sy - 4,
                              (p.width() + 10) * sx + 8, (p.height() + 10) * sy + 8)
                           .toAlignedRect();
    QVERIFY2((painted.region - allowed).isEmpty(),
             qPrintable(QString("repainted %1,%2 %3x%4")
                            .arg(painted.region.boundingRect().x())
                            .arg(painted.region.boundingRect().y())
                            .arg(painted.region.boundingRect().width())
                            .arg(painted.region.boundingRect().height())));

    VideoRenderWidgetOpengl fresh(nullptr, m_drawing);
    fresh.resize(widgetSize);
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    fresh.slotShowYuv(last.get());
    const QImage expected = fresh.grabFramebuffer();
    const QImage shown = widget.grabFramebuffer();
    QCOMPARE(shown.size(), expected.size());
    QVERIFY2(shown == expected, "the picture differs from the frame drawn whole");
}

// What the X server shows is the picture the widget renders, also where it lies in a window
// beside other widgets (drawn into the window's own image at its place) and after a change in
// part; the widgets around it keep their pixels.
void TestVideoRender::screenShowsThePictureBesideOtherWidgets()
{
    if (m_drawing != Drawing::Chosen)
        QSKIP("the GL window is shown by the X server as it is swapped");
    const auto base = [](int x, int y) {
        return Yuv{uint8_t(20 + (x * 7 + y * 13) % 200), uint8_t(60 + (x / 4 * 5) % 130), uint8_t(60 + (y / 4 * 3) % 130)};
    };
    const auto first = makeFrame(1920, 1080, 6, base);
    const QRect patch(641, 361, 37, 23);
    const auto second = makeFrame(1920, 1080, 6, [&](int x, int y) {
        const Yuv c = base(x, y);
        return patch.contains(x, y) ? Yuv{uint8_t(255 - c.y), uint8_t(255 - c.u), c.v} : c;
    });

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* beside = new QLabel(&window);
    beside->setFixedWidth(37);
    beside->setAutoFillBackground(true);
    QPalette palette = beside->palette();
    palette.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
    beside->setPalette(palette);
    layout->addWidget(beside);
    auto* widget = new VideoRenderWidgetOpengl(&window, m_drawing);
    layout->addWidget(widget, 1);
    window.setGeometry(0, 0, 37 + 833, 471);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const auto onScreen = [&] {
        return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const auto& frame : {first, second}) {
        widget->slotShowYuv(frame.get());
        const QImage expected = widget->grabFramebuffer().copy(widget->pictureRect());
        QTRY_COMPARE(onScreen().copy(widget->pictureRect().translated(widget->pos())), expected);
        COMPARE_COLOUR(onScreen().pixelColor(18, 235), QColor(0x12, 0x34, 0x56));
    }
}

void TestVideoRender::keepsPictureOnIncompleteFrame()
{
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(320, 240);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.slotShowYuv(solidFrame(64, 48, kRed).get());
    QTRY_VERIFY(!widget.grabFramebuffer().isNull());
    COMPARE_COLOUR(widget.grabFramebuffer().pixelColor(160, 120), shaderColour(kRed));

    LogCapture log;
    rtc::scoped_refptr<webrtc::I420BufferInterface> broken(new rtc::RefCountedObject<MissingPlaneBuffer>());
    widget.slotShowYuv(broken.get());
    widget.slotShowYuv(nullptr);
    QCOMPARE(log.count("Null pointer in YUV data"), 2);
    COMPARE_COLOUR(widget.grabFramebuffer().pixelColor(160, 120), shaderColour(kRed));

    // The next frame may have another size (a screen switch): it is drawn at its own.
    widget.slotShowYuv(makeFrame(1366, 768, 10, [](int x, int) { return x < 1366 - 16 ? kBlue : kRed; }).get());
    const QImage image = widget.grabFramebuffer();
    COMPARE_COLOUR(image.pixelColor(160, 120), shaderColour(kBlue));
    COMPARE_COLOUR(image.pixelColor(318, 120), shaderColour(kRed));
}

void TestVideoRender::keepsPictureForStillScreenRepeats()
{
    QTemporaryDir dir;
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(320, 180);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    const auto shown = [&widget] { return widget.grabFramebuffer().pixelColor(160, 90); };
    const auto shot = [&widget, &dir](const QString& name, webrtc::I420BufferInterface* frame) {
        widget.startScreenShot(dir.filePath(name));
        widget.slotShowYuv(frame);
        widget.saveScreenShot(frame);
        return QImage(dir.filePath(name), "PNG").pixelColor(320, 180);
    };
    const auto refined = solidFrame(640, 360, Yuv{126, 128, 128});
    const QColor refinedShot = shot("refined.png", refined.get());
    QTRY_VERIFY(!widget.grabFramebuffer().isNull());
    const QColor held = shown();

    // The partner's encoder repeats a still screen after seconds, requantised a few levels off:
    // the refined picture stays, and a screenshot is of what is shown.
    const auto repeat = solidFrame(640, 360, Yuv{130, 124, 132});
    QTest::qWait(1100);
    QCOMPARE(shot("repeat.png", repeat.get()), refinedShot);
    QCOMPARE(shown(), held);

    // A frame right after another is the encoder at work on a change: drawn unless equal.
    widget.slotShowYuv(repeat.get());
    QVERIFY(shown() != held);
    COMPARE_COLOUR(shown(), shaderColour(Yuv{130, 124, 132}));

    // After a pause, a frame further off than a repeat is drawn.
    const QColor before = shown();
    QTest::qWait(1100);
    widget.slotShowYuv(solidFrame(640, 360, Yuv{136, 124, 132}).get());
    QVERIFY(shown() != before);
}

void TestVideoRender::centresPortraitFrames()
{
    QWidget parent;
    parent.resize(801, 600);
    auto* widget = new VideoRenderWidgetOpengl(&parent, m_drawing);
    widget->setGeometry(0, 0, 300, 600);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    LogCapture log;
    const auto portrait = solidFrame(1080, 1920, kGreen);
    widget->slotShowYuv(portrait.get());
    QCOMPARE(widget->pos(), QPoint(250, 0)); // (801 - 300) / 2 truncated
    widget->slotShowYuv(portrait.get());
    QCOMPARE(log.count("Adjusting widget position for portrait mode"), 1);

    widget->move(10, 20);
    widget->slotShowYuv(solidFrame(1920, 1080, kGreen).get());
    QCOMPARE(widget->pos(), QPoint(10, 20));
    widget->slotShowYuv(portrait.get());
    QCOMPARE(widget->pos(), QPoint(250, 0));
    QCOMPARE(log.count("Adjusting widget position for portrait mode"), 2);
}

void TestVideoRender::screenshotWritesNextFrameOnce()
{
    QTemporaryDir dir;
    const QString first = dir.filePath("first.png"), second = dir.filePath("second.png");
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(960, 540);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    const Quadrants q = quadrants(1920, 1080);
    auto frame = makeFrame(1920, 1080, 8, [&q](int x, int y) { return q.at(x, y); });
    // Unarmed: nothing is written.
    widget.saveScreenShot(frame.get());
    QVERIFY(QDir(dir.path()).isEmpty());

    widget.startScreenShot(first);
    widget.startScreenShot(second);
    widget.slotShowYuv(frame.get());
    widget.saveScreenShot(frame.get());
    QVERIFY(!QFileInfo::exists(first));
    QImage shot(second, "PNG");
    saveShot(shot, "screenshot-1920x1080");
    QCOMPARE(shot.size(), QSize(1920, 1080)); // the frame's own size, not the widget's
    COMPARE_COLOUR(shot.pixelColor(480, 270), screenshotColour(kRed));
    COMPARE_COLOUR(shot.pixelColor(1440, 270), screenshotColour(kGreen));
    COMPARE_COLOUR(shot.pixelColor(480, 810), screenshotColour(kBlue));
    COMPARE_COLOUR(shot.pixelColor(1440, 810), screenshotColour(kYellow));
    QCOMPARE(shot.pixelColor(0, 0).alpha(), 255);

    // One shot per arming.
    QVERIFY(QFile::remove(second));
    widget.saveScreenShot(frame.get());
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestVideoRender::grabsKeyboardOnFocusInControlMode()
{
    VideoRenderWidgetOpengl widget(nullptr, m_drawing);
    widget.resize(320, 240);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.focusPolicy(), Qt::ClickFocus);

    QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason), out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(&widget, &in);
    QVERIFY(!keyboardGrabbedElsewhere()); // View mode takes no grab

    widget.currentMode() = 1;
    QApplication::sendEvent(&widget, &in);
    QCOMPARE(QWidget::keyboardGrabber(), &widget);
    QVERIFY(keyboardGrabbedElsewhere());

    // The mode turning View gives the keyboard back at once, the focus kept.
    widget.setMode(0);
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    QTRY_VERIFY(!keyboardGrabbedElsewhere()); // the ungrab leaves with the next flush

    // Leaving the widget ends it too. (View first, so that a focus-in of the window system's
    // while waiting takes no new grab.)
    widget.currentMode() = 1;
    QApplication::sendEvent(&widget, &in);
    QVERIFY(keyboardGrabbedElsewhere());
    widget.currentMode() = 0;
    QApplication::sendEvent(&widget, &out);
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    QTRY_VERIFY(!keyboardGrabbedElsewhere());
}

// The program's choice first, while no GL driver has been loaded, then the shader.
int main(int argc, char** argv)
{
    Quor::Widget::DApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    QTEST_SET_MAIN_SOURCE_PATH
    int failures = 0;
    for (const Drawing drawing : {Drawing::Chosen, Drawing::OpenGL}) {
        TestVideoRender test(drawing);
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}
#include "tst_videorender.moc"
