#include "gui/videorenderwidgetopengl.h"

#include "businessService/mainwindowobserver.h"
#include "common/utils.h"

#include <QDebug>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QPaintEngine>
#include <QPainter>
#include <QPlatformSurfaceEvent>
#include <QWheelEvent>
#include <QWindow>

#include <xcb/xcb.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define RA_COLUMN_SHUFFLE 1
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Positions of the quad's corners, then the texture coordinate of each corner: the first row of
// every plane lands at the top of the widget.
const float kQuad[16] = {
    -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f,
    0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f,
};

// Legacy GLSL without a version line: runs on any compatibility context.
const char kVertexShader[] =
    "attribute vec4 vertexIn;     attribute vec2 textureIn;     varying vec2 textureOut;      void main(void)               {                                 gl_Position = vertexIn;         textureOut = textureIn; }";
// The frames are BT.601 limited range (Y 16-235, U and V 16-240), as libyuv makes them from the
// screen and converts them back for a screenshot: the offsets are taken off, then one matrix
// expands and converts.
const char kFragmentShader[] =
    "varying vec2 textureOut;    uniform sampler2D tex_y;    uniform sampler2D tex_u;    uniform sampler2D tex_v;    void main(void)    {        vec3 yuv;        vec3 rgb;        yuv.x = texture2D(tex_y, textureOut).r - 16.0 / 255.0;        yuv.y = texture2D(tex_u, textureOut).r - 128.0 / 255.0;        yuv.z = texture2D(tex_v, textureOut).r - 128.0 / 255.0;        rgb = mat3( 1.16438, 1.16438,   1.16438,                    0,       -0.39176,  2.01723,                    1.59603, -0.81297,  0) * yuv;        gl_FragColor = vec4(rgb, 1); }";

// Halves away from zero, also for the negative positions of a drag that left the widget.
QPoint roundedPos(const QPointF& pos)
{
    return QPoint(int(std::lround(pos.x())), int(std::lround(pos.y())));
}

// The frame's proportions, centred in `area`, as large as fits.
QRect fitted(const QSize& frame, const QSize& area)
{
    if (frame.isEmpty() || area.isEmpty())
        return QRect(QPoint(0, 0), area);
    const QSize size = frame.scaled(area, Qt::KeepAspectRatio);
    return QRect(QPoint((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

// `area` widened to whole chroma blocks, within the frame.
QRect chromaAligned(const QRect& area, const QSize& frame)
{
    const int left = area.left() & ~1, top = area.top() & ~1;
    const int right = std::min(frame.width(), (area.right() + 2) & ~1);
    const int bottom = std::min(frame.height(), (area.bottom() + 2) & ~1);
    return QRect(left, top, right - left, bottom - top);
}

// The pixels of a `picture`-sized bilinear scaling of a `frame`-sized one that read a pixel of
// `area`: each samples the two source pixels about its centre, so the area grows by a source
// pixel and a picture pixel each side.
QRect scaledArea(const QRect& area, const QSize& frame, const QSize& picture)
{
    if (frame == picture || area.isEmpty())
        return area;
    const double rx = double(picture.width()) / frame.width(), ry = double(picture.height()) / frame.height();
    const int left = std::max(0, int(std::floor((area.left() - 1) * rx)) - 1);
    const int top = std::max(0, int(std::floor((area.top() - 1) * ry)) - 1);
    const int right = std::min(picture.width() - 1, int(std::ceil((area.right() + 2) * rx)) + 1);
    const int bottom = std::min(picture.height() - 1, int(std::ceil((area.bottom() + 2) * ry)) + 1);
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// What a change of `changed` (whole chroma blocks of a `frame`-sized frame) alters in a
// `picture`-sized scaling of it: the rows of its luma and chroma planes to scale again, and the
// picture pixels to convert again.
struct ScaledChange
{
    QRect luma, chroma, picture;
};

ScaledChange scaledChange(const QRect& changed, const QSize& frame, const QSize& picture)
{
    if (frame == picture)
        return {changed, changed, changed};
    const QSize chroma((frame.width() + 1) / 2, (frame.height() + 1) / 2);
    const QSize scaledChroma((picture.width() + 1) / 2, (picture.height() + 1) / 2);
    const QRect changedChroma(changed.x() / 2, changed.y() / 2, (changed.width() + 1) / 2, (changed.height() + 1) / 2);
    ScaledChange scaled;
    scaled.luma = scaledArea(changed, frame, picture);
    scaled.chroma = scaledArea(changedChroma, chroma, scaledChroma);
    const QRect chromaPixels(scaled.chroma.x() * 2, scaled.chroma.y() * 2, scaled.chroma.width() * 2,
                             scaled.chroma.height() * 2);
    scaled.picture = chromaAligned(scaled.luma | chromaPixels, picture);
    return scaled;
}

// Where the centre of pixel `i` of `to` lies in a line of `from` pixels, in 256ths, within it.
int64_t sourceCentre(int i, int from, int to)
{
    const int64_t centre = (2 * int64_t(i) + 1) * from * 256 / (2 * int64_t(to)) - 128;
    return std::clamp<int64_t>(centre, 0, int64_t(from - 1) * 256);
}

// Blends `count` pixels of a row from two source pixels each: out[i] = (row[left[i]] * nearer[i] +
// row[left[i] + 1] * farther[i] + 128) >> 8, the weights adding up to 256. Where `left` steps by
// one, eight at a time.
void blendColumns(const uint8_t* row, const int* left, const uint16_t* nearer, const uint16_t* farther,
                  const std::vector<std::pair<int, int>>& runs, uint8_t* out)
{
    const auto one = [&](int i) {
        const uint8_t* p = row + left[i];
        out[i] = uint8_t((p[0] * nearer[i] + p[1] * farther[i] + 128) >> 8);
    };
    for (const auto& [start, end] : runs) {
#if defined(__SSE2__)
        if (end - start >= 8) {
            // Each product is at most 255 * 256 and the two add up to no more: 16 bits hold them.
            const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
            const auto eight = [&](int i) {
                const uint8_t* p = row + left[i];
                const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
                const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 1)), zero);
                const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nearer + i));
                const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(farther + i));
                const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), half);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero));
            };
            int i = start;
            for (; i + 8 <= end; i += 8)
                eight(i);
            // The last few again with the ones before them.
            if (i < end)
                eight(end - 8);
            continue;
        }
#endif
        for (int i = start; i < end; ++i)
            one(i);
    }
}

#if defined(RA_COLUMN_SHUFFLE)
// Eight pixels of a row whose two sources each lie within 16 bytes from `base`: the sources are
// picked out by a byte shuffle, so an enlarged or halved picture blends eight at a time as well.
struct ColumnBlock
{
    int start, base;
    alignas(16) uint8_t nearIndex[16], farIndex[16];
};

// Blocks of eight covering `width` pixels (the last one again over the ones before it), or none
// where a block's sources spread wider than a shuffle reaches.
std::vector<ColumnBlock> columnBlocks(const int* left, int width)
{
    std::vector<ColumnBlock> blocks;
    if (width < 8 || !__builtin_cpu_supports("ssse3"))
        return blocks;
    for (int i = 0;; i += 8) {
        const int start = std::min(i, width - 8);
        ColumnBlock block{start, left[start], {}, {}};
        if (left[start + 7] + 1 - block.base >= 16)
            return {};
        for (int k = 0; k < 8; ++k) {
            // Each source byte widened to a 16-bit lane: its index, then a zero (0x80).
            block.nearIndex[2 * k] = uint8_t(left[start + k] - block.base);
            block.farIndex[2 * k] = uint8_t(left[start + k] + 1 - block.base);
            block.nearIndex[2 * k + 1] = block.farIndex[2 * k + 1] = 0x80;
        }
        blocks.push_back(block);
        if (start + 8 >= width)
            return blocks;
    }
}

// As blendColumns, by blocks; `row` readable 16 bytes past every block's base.
__attribute__((target("ssse3"))) void blendColumnBlocks(const uint8_t* row, const std::vector<ColumnBlock>& blocks,
                                                        const uint16_t* nearer, const uint16_t* farther, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
    for (const ColumnBlock& block : blocks) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + block.base));
        const __m128i a = _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(block.nearIndex)));
        const __m128i b = _mm_shuffle_epi8(source, _mm_load_si128(reinterpret_cast<const __m128i*>(block.farIndex)));
        const __m128i wa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(nearer + block.start));
        const __m128i wb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(farther + block.start));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, wa), _mm_mullo_epi16(b, wb)), half);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + block.start), _mm_packus_epi16(_mm_srli_epi16(sum, 8), zero));
    }
}
#endif

// The pixels `part` of a bilinear scaling of one plane from `from` to `to`: each a blend of the two
// source rows about its centre, then of the two columns. A part comes out as it does when the
// whole plane is scaled.
void scalePart(const uint8_t* src, int srcStride, const QSize& from, uint8_t* dst, int dstStride, const QSize& to,
               const QRect& part)
{
    const int width = part.width();
    std::vector<int> left(static_cast<size_t>(width));
    std::vector<uint16_t> nearer(static_cast<size_t>(width)), farther(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) {
        const int64_t at = sourceCentre(part.left() + i, from.width(), to.width());
        left[size_t(i)] = int(at >> 8);
        // The last column blends with itself.
        const int weight = left[size_t(i)] + 1 < from.width() ? int(at & 255) : 0;
        nearer[size_t(i)] = uint16_t(256 - weight);
        farther[size_t(i)] = uint16_t(weight);
    }
    const int first = left.front(), span = left.back() - first + 2;
    // Runs of columns whose sources lie side by side.
    std::vector<std::pair<int, int>> runs;
    for (int i = 0; i < width; ++i) {
        left[size_t(i)] -= first;
        if (runs.empty() || left[size_t(i)] != left[size_t(i - 1)] + 1)
            runs.emplace_back(i, i + 1);
        else
            runs.back().second = i + 1;
    }
#if defined(RA_COLUMN_SHUFFLE)
    const std::vector<ColumnBlock> blocks = columnBlocks(left.data(), width);
#endif
    // One pixel more than the columns read, as the row's last pixel again.
    const int read = std::min(span, from.width() - first);
    std::vector<uint8_t> blended(static_cast<size_t>(span) + 16);
    for (int j = part.top(); j <= part.bottom(); ++j) {
        const int64_t at = sourceCentre(j, from.height(), to.height());
        const uint8_t* row = src + std::ptrdiff_t(at >> 8) * srcStride + first;
        if (const int fraction = int(at & 255))
            libyuv::InterpolatePlane(row, 0, row + srcStride, 0, blended.data(), 0, read, 1, fraction);
        else
            std::memcpy(blended.data(), row, size_t(read));
        std::fill(blended.begin() + read, blended.end(), blended[size_t(read - 1)]);
        uint8_t* out = dst + std::ptrdiff_t(j) * dstStride + part.left();
#if defined(RA_COLUMN_SHUFFLE)
        if (!blocks.empty()) {
            blendColumnBlocks(blended.data(), blocks, nearer.data(), farther.data(), out);
            continue;
        }
#endif
        blendColumns(blended.data(), left.data(), nearer.data(), farther.data(), runs, out);
    }
}

// --- Which way the picture is drawn: decided here only -------------------------------------------

using Drawing = VideoRenderWidgetOpengl::Drawing;

// The process's choice; Chosen until made. A software renderer found later turns it to Raster.
Drawing g_drawing = Drawing::Chosen;
bool g_rendererLogged = false;

// Why Mesa would draw OpenGL in software on this display, known without loading a GL driver (its
// code is most of what a session adds to the process, and stays): asked to, or an X server that
// offers no direct rendering (virtual and remote X servers). Null when OpenGL may have a GPU.
const char* softwareOpenGLReason()
{
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE").toLower();
    if (!forced.isEmpty() && forced != "0" && forced != "false" && forced != "no")
        return "software OpenGL is asked for (LIBGL_ALWAYS_SOFTWARE)";
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    for (const char* name : {"DRI3", "DRI2"}) {
        xcb_query_extension_reply_t* reply = xcb_query_extension_reply(
            connection, xcb_query_extension(connection, uint16_t(std::strlen(name)), name), nullptr);
        const bool present = reply && reply->present;
        free(reply);
        if (present)
            return nullptr;
    }
    return "the X server offers no direct rendering";
}

bool softwareRenderer(const QByteArray& renderer)
{
    for (const char* name : {"llvmpipe", "softpipe", "swrast"})
        if (renderer.contains(name))
            return true;
    return false;
}

// Whether the chosen OpenGL drawing goes on with the first context's renderer (null: no usable
// context); a software one turns the choice to Raster.
bool keepOpenGL(const QByteArray& renderer, bool usable)
{
    const bool keep = usable && !softwareRenderer(renderer);
    if (!keep)
        g_drawing = Drawing::Raster;
    if (!g_rendererLogged) {
        g_rendererLogged = true;
        if (keep)
            qInfo().noquote() << "Remote screen drawn with OpenGL, renderer" << renderer;
        else if (usable)
            qInfo().noquote() << "Remote screen drawn without OpenGL: renderer" << renderer << "draws in software";
        else
            qInfo() << "Remote screen drawn without OpenGL: no usable OpenGL context";
    }
    return keep;
}

} // namespace

VideoRenderWidgetOpengl::Drawing VideoRenderWidgetOpengl::chosenDrawing()
{
    if (g_drawing == Drawing::Chosen) {
        if (const char* reason = softwareOpenGLReason()) {
            g_drawing = Drawing::Raster;
            g_rendererLogged = true;
            qInfo().noquote() << "Remote screen drawn without OpenGL:" << reason;
        } else {
            g_drawing = Drawing::OpenGL;
        }
    }
    return g_drawing;
}

// The native window the picture is drawn in. It lets every input event through to the widget
// below it, and draws when the X server shows it again.
class VideoRenderWidgetOpengl::Surface : public QWindow
{
public:
    explicit Surface(VideoRenderWidgetOpengl* owner)
        : m_owner(owner)
    {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlag(Qt::WindowTransparentForInput);
        // No depth, stencil or alpha: the picture is one opaque quad, and an alpha channel would
        // give the window a visual the X server cannot show as part of its parent.
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setDepthBufferSize(0);
        format.setStencilBufferSize(0);
        format.setAlphaBufferSize(0);
        format.setSwapInterval(0);
        setFormat(format);
    }

    // The widget is going: nothing reaches it any more.
    void detach() { m_owner = nullptr; }

protected:
    void exposeEvent(QExposeEvent*) override
    {
        if (m_owner && isExposed())
            m_owner->renderNow();
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (m_owner)
            m_owner->scheduleRender();
    }
    bool event(QEvent* event) override
    {
        // The GL objects go with the native window, while their context can still be made current
        // on it (a parent's window may go before this widget).
        if (m_owner && event->type() == QEvent::PlatformSurface
            && static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType()
                == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed)
            m_owner->releaseGL();
        return QWindow::event(event);
    }

private:
    VideoRenderWidgetOpengl* m_owner;
};

VideoRenderWidgetOpengl::VideoRenderWidgetOpengl(QWidget* parent, Drawing drawing)
    : QWidget(parent)
    , m_drawing(drawing == Drawing::Chosen ? chosenDrawing() : drawing)
    , m_bChosen(drawing == Drawing::Chosen)
    , m_inputLink([this](const QJsonObject& message) {
        if (m_pObserver)
            m_pObserver->sendDataToPeer(QJsonDocument(message).toJson(QJsonDocument::Compact),
                                        TransferMode::DataChannel);
    })
{
    qDebug() << "VideoRenderWidgetOpengl initializing";
    setFocusPolicy(Qt::ClickFocus);
    // The window's own changes (minimised, full screen, closed) take its input away as well.
    if (parent)
        window()->installEventFilter(this);
    if (m_drawing == Drawing::Raster) {
        // Every pixel is painted: the picture and its bars.
        setAttribute(Qt::WA_OpaquePaintEvent);
        return;
    }
    m_pSurface = new Surface(this);
    m_pContainer = QWidget::createWindowContainer(m_pSurface, this);
    m_pContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pContainer->setFocusPolicy(Qt::NoFocus);
    m_pContainer->setGeometry(rect());
}

VideoRenderWidgetOpengl::~VideoRenderWidgetOpengl()
{
    qDebug() << "VideoRenderWidgetOpengl destroying";
    releaseGL();
    if (m_pSurface)
        m_pSurface->detach();
    m_frame = nullptr;
}

bool VideoRenderWidgetOpengl::makeCurrent()
{
    if (!m_pSurface || !m_pSurface->handle())
        return false;
    if (!m_pContext) {
        m_pContext = new QOpenGLContext(this);
        m_pContext->setFormat(m_pSurface->requestedFormat());
        if (!m_pContext->create()) {
            qWarning() << "No OpenGL context for the remote screen";
            delete m_pContext;
            m_pContext = nullptr;
            if (m_bChosen && !keepOpenGL(QByteArray(), false))
                fallBackToRaster();
            return false;
        }
    }
    if (!m_pContext->makeCurrent(m_pSurface))
        return false;
    if (!m_bGLReady && m_bChosen
        && !keepOpenGL(reinterpret_cast<const char*>(m_pContext->functions()->glGetString(GL_RENDERER)), true)) {
        m_pContext->doneCurrent();
        delete m_pContext;
        m_pContext = nullptr;
        fallBackToRaster();
        return false;
    }
    if (!m_bGLReady) {
        m_bGLReady = true;
        initializeGL();
    }
    return true;
}

void VideoRenderWidgetOpengl::doneCurrent()
{
    if (m_pContext)
        m_pContext->doneCurrent();
}

void VideoRenderWidgetOpengl::releaseGL()
{
    if (!m_pProgram)
        return;
    const bool current = makeCurrent();
    // The program owns its shaders.
    delete m_pProgram;
    m_pProgram = nullptr;
    if (current) {
        m_vbo.destroy();
        for (QOpenGLTexture* texture : {m_pTextureY, m_pTextureU, m_pTextureV})
            if (texture)
                texture->destroy();
    }
    for (QOpenGLTexture** texture : {&m_pTextureY, &m_pTextureU, &m_pTextureV}) {
        delete *texture;
        *texture = nullptr;
    }
    m_idY = m_idU = m_idV = 0;
    doneCurrent();
    // Whatever was not freed goes with the context.
    delete m_pContext;
    m_pContext = nullptr;
    m_bGLReady = false;
}

void VideoRenderWidgetOpengl::fallBackToRaster()
{
    releaseGL();
    m_drawing = Drawing::Raster;
    m_pSurface->detach();
    m_pSurface = nullptr;
    m_pContainer->deleteLater();
    m_pContainer = nullptr;
    setAttribute(Qt::WA_OpaquePaintEvent);
    update();
}

void VideoRenderWidgetOpengl::startScreenShot(const QString& path)
{
    qDebug() << "Starting screenshot capture, path:" << path;
    m_strScreenShotPath = path;
    m_bScreenShot = true;
}

void VideoRenderWidgetOpengl::saveScreenShot(webrtc::I420BufferInterface* buffer)
{
    if (!m_bScreenShot)
        return;
    // A frame that cannot be converted leaves the shot armed for the next one.
    if (!buffer || !buffer->DataY() || !buffer->DataU() || !buffer->DataV() || buffer->width() <= 0
        || buffer->height() <= 0) {
        qWarning() << "Null pointer in YUV data";
        return;
    }
    // The picture shown, which may be the held frame standing for this one.
    if (buffer == m_pLastGiven && m_frame)
        buffer = m_frame.get();
    const int width = buffer->width();
    const int height = buffer->height();
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) {
        qWarning() << "No memory for a screenshot of" << width << "x" << height;
        m_bScreenShot = false;
        Q_EMIT screenShotSaved(m_strScreenShotPath, false);
        return;
    }
    // libyuv's ARGB is B, G, R, A in memory: QImage's ARGB32 on a little-endian machine.
    libyuv::I420ToARGB(buffer->DataY(), buffer->StrideY(), buffer->DataU(), buffer->StrideU(),
                       buffer->DataV(), buffer->StrideV(), image.bits(), int(image.bytesPerLine()),
                       width, height);
    m_bScreenShot = false;
    // Qt's PNG writer takes quality 100 as "no compression" (8 MB for a flat full-HD screen); its
    // default level writes the same pixels in a small fraction of that.
    const bool ok = Utils::saveImage(image, m_strScreenShotPath, "PNG", -1);
    if (!ok)
        qWarning() << "Could not write the screenshot to" << m_strScreenShotPath;
    Q_EMIT screenShotSaved(m_strScreenShotPath, ok);
}

bool VideoRenderWidgetOpengl::sameAsHeld(const webrtc::I420BufferInterface* buffer, int tolerance) const
{
    const webrtc::I420BufferInterface* held = m_frame.get();
    if (!held || held->width() != buffer->width() || held->height() != buffer->height())
        return false;
    if (held == buffer)
        return true;
    const auto samePlane = [tolerance](const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width,
                                       int height) {
        for (int row = 0; row < height; ++row) {
            const uint8_t* x = a + std::ptrdiff_t(row) * strideA;
            const uint8_t* y = b + std::ptrdiff_t(row) * strideB;
            if (std::memcmp(x, y, size_t(width)) == 0)
                continue;
            if (tolerance == 0)
                return false;
            int worst = 0;
            for (int i = 0; i < width; ++i)
                worst = std::max(worst, std::abs(int(x[i]) - int(y[i])));
            if (worst > tolerance)
                return false;
        }
        return true;
    };
    const int chromaWidth = (buffer->width() + 1) / 2, chromaHeight = (buffer->height() + 1) / 2;
    return samePlane(held->DataY(), held->StrideY(), buffer->DataY(), buffer->StrideY(), buffer->width(),
                     buffer->height())
        && samePlane(held->DataU(), held->StrideU(), buffer->DataU(), buffer->StrideU(), chromaWidth, chromaHeight)
        && samePlane(held->DataV(), held->StrideV(), buffer->DataV(), buffer->StrideV(), chromaWidth, chromaHeight);
}

QRect VideoRenderWidgetOpengl::changedFromHeld(const webrtc::I420BufferInterface* buffer) const
{
    const webrtc::I420BufferInterface* held = m_frame.get();
    const QRect whole(0, 0, buffer->width(), buffer->height());
    if (!held || held->width() != buffer->width() || held->height() != buffer->height())
        return whole;
    int left = whole.width(), right = -1, top = whole.height(), bottom = -1;
    // `scale` luma pixels a sample; a row's ends are looked for only as far as they widen the box.
    const auto plane = [&](const uint8_t* a, int strideA, const uint8_t* b, int strideB, int width, int height,
                           int scale) {
        for (int row = 0; row < height; ++row) {
            const uint8_t* x = a + std::ptrdiff_t(row) * strideA;
            const uint8_t* y = b + std::ptrdiff_t(row) * strideB;
            if (std::memcmp(x, y, size_t(width)) == 0)
                continue;
            top = std::min(top, row * scale);
            bottom = std::max(bottom, row * scale + scale - 1);
            const int known = std::min(width, (left + scale - 1) / scale);
            if (known > 0 && std::memcmp(x, y, size_t(known)) != 0) {
                int first = 0;
                while (x[first] == y[first])
                    ++first;
                left = first * scale;
            }
            const int beyond = std::clamp((right + 1) / scale, 0, width);
            if (beyond < width && std::memcmp(x + beyond, y + beyond, size_t(width - beyond)) != 0) {
                int last = width - 1;
                while (x[last] == y[last])
                    --last;
                right = last * scale + scale - 1;
            }
        }
    };
    const int chromaWidth = (buffer->width() + 1) / 2, chromaHeight = (buffer->height() + 1) / 2;
    plane(held->DataY(), held->StrideY(), buffer->DataY(), buffer->StrideY(), buffer->width(), buffer->height(), 1);
    plane(held->DataU(), held->StrideU(), buffer->DataU(), buffer->StrideU(), chromaWidth, chromaHeight, 2);
    plane(held->DataV(), held->StrideV(), buffer->DataV(), buffer->StrideV(), chromaWidth, chromaHeight, 2);
    if (right < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom)) & whole;
}

void VideoRenderWidgetOpengl::slotShowYuv(webrtc::I420BufferInterface* buffer)
{
    if (!buffer || !buffer->DataY() || !buffer->DataU() || !buffer->DataV()) {
        qWarning() << "Null pointer in YUV data";
        return;
    }
    // A still screen's repeats (the partner's encoder sends one every few seconds, long after the
    // frame before) show the same picture, requantised a few levels off: the refined picture
    // held stays. Any other frame is drawn unless equal; comparing costs a fraction of drawing.
    const bool afterPause = m_frameClock.isValid() && m_frameClock.elapsed() >= kRepeatPauseMs;
    m_frameClock.start();
    m_pLastGiven = buffer;
    const QRect changed = afterPause && sameAsHeld(buffer, kRepeatTolerance) ? QRect() : changedFromHeld(buffer);
    const bool unchanged = changed.isEmpty();
    if (unchanged) {
        webrtcadapter::trace("draw-skip");
    } else {
        m_frame = rtc::scoped_refptr<webrtc::I420BufferInterface>(buffer);
        m_changed |= changed;
    }
    m_iFrameWidth = buffer->width();
    m_iFrameHeight = buffer->height();

    // A portrait frame is shown in a narrowed widget centred in its parent.
    if (m_iFrameWidth < m_iFrameHeight && parentWidget()) {
        const int x = int(float((parentWidget()->width() - width()) * 0.5f));
        if (pos().y() != 0 || pos().x() != x) {
            qDebug() << "Adjusting widget position for portrait mode";
            move(x, 0);
        }
    }
    if (unchanged)
        return;
    m_bUploaded = false;
    m_bPictureStale = true;
    if (m_drawing == Drawing::Raster) {
        // A frame of another size moves the bars too.
        const QRect picture = pictureRect();
        const qreal ratio = devicePixelRatioF();
        if (m_shownSize.isEmpty() || picture.size() * ratio != m_shownSize) {
            update();
        } else {
            const QSize frameSize(m_iFrameWidth, m_iFrameHeight);
            const QRect area = scaledChange(chromaAligned(changed, frameSize), frameSize, m_shownSize).picture;
            const QRectF shown(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio);
            update(shown.translated(picture.topLeft()).toAlignedRect() & picture);
        }
        return;
    }
    scheduleRender();
}

QRect VideoRenderWidgetOpengl::pictureRect() const
{
    return fitted(QSize(m_iFrameWidth, m_iFrameHeight), size());
}

void VideoRenderWidgetOpengl::scheduleRender()
{
    if (m_bRenderPending)
        return;
    m_bRenderPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_bRenderPending = false;
            renderNow();
        },
        Qt::QueuedConnection);
}

void VideoRenderWidgetOpengl::renderNow()
{
    if (!m_pSurface || !m_pSurface->isExposed() || !makeCurrent())
        return;
    webrtcadapter::trace("draw-start");
    paintGL();
    m_pContext->swapBuffers(m_pSurface);
    webrtcadapter::trace("draw-end");
}

QImage VideoRenderWidgetOpengl::grabFramebuffer()
{
    if (m_drawing == Drawing::OpenGL && !makeCurrent() && m_drawing == Drawing::OpenGL)
        return QImage();
    if (m_drawing == Drawing::Raster)
        return grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QSize size = m_pSurface->size() * m_pSurface->devicePixelRatio();
    QOpenGLFramebufferObject target(size);
    target.bind();
    paintGL();
    const QImage image = target.toImage();
    target.release();
    doneCurrent();
    return image.convertToFormat(QImage::Format_RGB32);
}

void VideoRenderWidgetOpengl::resizeEvent(QResizeEvent* event)
{
    if (m_pContainer)
        m_pContainer->setGeometry(rect());
    QWidget::resizeEvent(event);
}

void VideoRenderWidgetOpengl::paintEvent(QPaintEvent* event)
{
    const bool traced = m_drawing == Drawing::Raster && m_frame;
    if (traced)
        webrtcadapter::trace("draw-start");
    QPainter painter(this);
    const QRect picture = m_frame ? pictureRect() : QRect();
    // The bars continue the window's margin around a narrowed (portrait) picture.
    const QColor margin = marginColour();
    for (const QRect& bar : event->region() - picture)
        painter.fillRect(bar, margin);
    if (!picture.isEmpty() && event->region().intersects(picture)) {
        const qreal ratio = devicePixelRatioF();
        m_shownSize = picture.size() * ratio;
        if (!paintDirectly(painter, event->region(), picture)) {
            const QImage& image = convertedPicture(picture.size() * ratio);
            // Only what is repainted is copied out of the picture.
            const QRect part = event->rect() & picture;
            if (image.isNull())
                painter.fillRect(picture, margin);
            else
                painter.drawImage(part, image,
                                  QRectF(QPointF(part.topLeft() - picture.topLeft()) * ratio, QSizeF(part.size()) * ratio));
        }
    }
    if (traced)
        webrtcadapter::trace("draw-end");
}

namespace {

// Whether `part` of a `size` picture starts and ends on whole chroma blocks (or the picture's
// edge), so that it converts as it does within the whole.
bool chromaWhole(const QRect& part, const QSize& size)
{
    const auto whole = [](int start, int length, int edge) {
        return start % 2 == 0 && (length % 2 == 0 || start + length == edge);
    };
    return whole(part.x(), part.width(), size.width()) && whole(part.y(), part.height(), size.height());
}

void convertPart(const webrtc::I420BufferInterface* source, const QRect& area, uint8_t* out, int outStride)
{
    // libyuv's ARGB is QImage's RGB32 in memory on a little-endian machine.
    libyuv::I420ToARGB(source->DataY() + std::ptrdiff_t(area.y()) * source->StrideY() + area.x(), source->StrideY(),
                       source->DataU() + std::ptrdiff_t(area.y() / 2) * source->StrideU() + area.x() / 2,
                       source->StrideU(),
                       source->DataV() + std::ptrdiff_t(area.y() / 2) * source->StrideV() + area.x() / 2,
                       source->StrideV(), out, outStride, area.width(), area.height());
}

} // namespace

bool VideoRenderWidgetOpengl::paintDirectly(QPainter& painter, const QRegion& region, const QRect& picture)
{
    // The window's own image, as the toolkit paints the widget into it: the picture is converted
    // there, without a picture of its own copied in (a whole screen's 8 MB each frame).
    QPaintEngine* engine = painter.paintEngine();
    QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image || devicePixelRatioF() != 1.0)
        return false;
    auto* target = static_cast<QImage*>(device);
    if ((target->format() != QImage::Format_RGB32 && target->format() != QImage::Format_ARGB32_Premultiplied)
        || target->devicePixelRatio() != 1.0)
        return false;
    const QTransform transform = painter.deviceTransform();
    if (transform.type() > QTransform::TxTranslate)
        return false;
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (!target->rect().contains(picture.translated(offset)))
        return false;
    // Only the parts asked for: a widget over the picture keeps its pixels.
    const QRegion parts = (region & picture).translated(-picture.topLeft());
    for (const QRect& part : parts)
        if (!chromaWhole(part, picture.size()))
            return false;
    QRect changed;
    const webrtc::I420BufferInterface* source = scaledFrame(picture.size(), &changed);
    if (!source)
        return false;
    // Its own picture would be stale from here on.
    m_picture = QImage();
    const QPoint origin = picture.topLeft() + offset;
    for (const QRect& part : parts)
        convertPart(source, part,
                    target->scanLine(origin.y() + part.y()) + std::ptrdiff_t(origin.x() + part.x()) * 4,
                    int(target->bytesPerLine()));
    return true;
}

const webrtc::I420BufferInterface* VideoRenderWidgetOpengl::scaledFrame(const QSize& size, QRect* changed)
{
    const webrtc::I420BufferInterface* frame = m_frame.get();
    if (!frame)
        return nullptr;
    const QSize frameSize(frame->width(), frame->height());
    const QRect area = chromaAligned(m_changed, frameSize);
    m_changed = QRect();
    if (size == frameSize) {
        m_scaled = nullptr;
        *changed = area;
        return frame;
    }
    // Scaled in YUV (a third of RGB's bytes).
    const bool whole = !m_scaled || m_scaled->width() != size.width() || m_scaled->height() != size.height();
    if (whole)
        m_scaled = webrtc::I420Buffer::Create(size.width(), size.height());
    const QSize chroma((frameSize.width() + 1) / 2, (frameSize.height() + 1) / 2);
    const QSize scaledChroma((size.width() + 1) / 2, (size.height() + 1) / 2);
    const ScaledChange scaled = whole ? ScaledChange{QRect(QPoint(0, 0), size), QRect(QPoint(0, 0), scaledChroma),
                                                     QRect(QPoint(0, 0), size)}
                                      : scaledChange(area, frameSize, size);
    if (!scaled.luma.isEmpty())
        scalePart(frame->DataY(), frame->StrideY(), frameSize, m_scaled->MutableDataY(), m_scaled->StrideY(), size,
                  scaled.luma);
    if (!scaled.chroma.isEmpty()) {
        scalePart(frame->DataU(), frame->StrideU(), chroma, m_scaled->MutableDataU(), m_scaled->StrideU(),
                  scaledChroma, scaled.chroma);
        scalePart(frame->DataV(), frame->StrideV(), chroma, m_scaled->MutableDataV(), m_scaled->StrideV(),
                  scaledChroma, scaled.chroma);
    }
    *changed = scaled.picture;
    return m_scaled.get();
}

const QImage& VideoRenderWidgetOpengl::convertedPicture(const QSize& size)
{
    if (!m_bPictureStale && m_picture.size() == size)
        return m_picture;
    QRect area;
    const webrtc::I420BufferInterface* source = scaledFrame(size, &area);
    if (m_picture.size() != size) {
        m_picture = QImage(size, QImage::Format_RGB32);
        area = QRect(QPoint(0, 0), size);
    }
    if (m_picture.isNull() || !source) {
        qWarning() << "No memory for the remote screen's picture of" << size;
        m_picture = QImage();
        return m_picture;
    }
    if (!area.isEmpty())
        convertPart(source, area, m_picture.scanLine(area.y()) + std::ptrdiff_t(area.x()) * 4,
                    int(m_picture.bytesPerLine()));
    m_picture.setDevicePixelRatio(devicePixelRatioF());
    m_bPictureStale = false;
    return m_picture;
}

void VideoRenderWidgetOpengl::initializeGL()
{
    qDebug() << "Initializing OpenGL context";
    initializeOpenGLFunctions();

    qDebug() << "Creating and binding VBO";
    m_vbo.create();
    m_vbo.bind();
    m_vbo.allocate(kQuad, int(sizeof(kQuad)));

    auto* vertex = new QOpenGLShader(QOpenGLShader::Vertex);
    auto* fragment = new QOpenGLShader(QOpenGLShader::Fragment);
    vertex->compileSourceCode(kVertexShader);
    fragment->compileSourceCode(kFragmentShader);
    m_pProgram = new QOpenGLShaderProgram(this);
    vertex->setParent(m_pProgram);
    fragment->setParent(m_pProgram);
    m_pProgram->addShader(vertex);
    m_pProgram->addShader(fragment);
    m_pProgram->bindAttributeLocation("vertexIn", 0);
    m_pProgram->bindAttributeLocation("textureIn", 1);
    m_pProgram->link();
    m_pProgram->bind();

    bindQuad();

    m_iSamplerY = m_pProgram->uniformLocation("tex_y");
    m_iSamplerU = m_pProgram->uniformLocation("tex_u");
    m_iSamplerV = m_pProgram->uniformLocation("tex_v");

    m_pTextureY = new QOpenGLTexture(QOpenGLTexture::Target2D);
    m_pTextureU = new QOpenGLTexture(QOpenGLTexture::Target2D);
    m_pTextureV = new QOpenGLTexture(QOpenGLTexture::Target2D);
    m_pTextureY->create();
    m_pTextureU->create();
    m_pTextureV->create();
    m_idY = m_pTextureY->textureId();
    m_idU = m_pTextureU->textureId();
    m_idV = m_pTextureV->textureId();
    for (QSize& size : m_textureSize)
        size = QSize();
    m_bUploaded = false;

}

QColor VideoRenderWidgetOpengl::marginColour() const
{
    return palette().color(QPalette::Window);
}

void VideoRenderWidgetOpengl::bindQuad()
{
    m_vbo.bind();
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float),
                          reinterpret_cast<const void*>(8 * sizeof(float)));
}

void VideoRenderWidgetOpengl::resizeGL(int, int) {}

void VideoRenderWidgetOpengl::uploadPlane(int unit, unsigned int texture, QSize* allocated, const uint8_t* data,
                                          int stride, int width, int height)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (m_bUploaded)
        return;
    // Rows are read at the plane's own stride and byte-aligned: padded rows and odd widths
    // upload without shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    // A texture of the same size is refilled in place rather than made anew.
    if (*allocated == QSize(width, height) && width > 0 && height > 0) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, data);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, data);
        *allocated = QSize(width, height);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void VideoRenderWidgetOpengl::paintGL()
{
    if (!m_pProgram)
        return;
    m_pProgram->bind();
    const qreal ratio = m_pSurface->devicePixelRatio();
    const QSize device = m_pSurface->size() * ratio;
    glViewport(0, 0, device.width(), device.height());
    // The palette may change with the theme.
    const QColor margin = marginColour();
    glClearColor(float(margin.redF()), float(margin.greenF()), float(margin.blueF()), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The picture keeps the frame's proportions; the clear colour fills the bars.
    const QRect picture = fitted(QSize(m_iFrameWidth, m_iFrameHeight), device);

    const webrtc::I420BufferInterface* frame = m_frame.get();
    const int chromaWidth = frame ? (m_iFrameWidth + 1) / 2 : 0;
    const int chromaHeight = frame ? (m_iFrameHeight + 1) / 2 : 0;
    uploadPlane(0, m_idY, &m_textureSize[0], frame ? frame->DataY() : nullptr, frame ? frame->StrideY() : 0,
                frame ? m_iFrameWidth : 0, frame ? m_iFrameHeight : 0);
    uploadPlane(1, m_idU, &m_textureSize[1], frame ? frame->DataU() : nullptr, frame ? frame->StrideU() : 0,
                chromaWidth, chromaHeight);
    uploadPlane(2, m_idV, &m_textureSize[2], frame ? frame->DataV() : nullptr, frame ? frame->StrideV() : 0,
                chromaWidth, chromaHeight);
    m_bUploaded = true;
    // Filtering is most of what a frame costs the software rasteriser. Each chroma sample covers
    // its 2 x 2 pixels, as in libyuv's conversion (the screenshot); luma drawn one to one needs
    // none, and only a scaled picture is smoothed.
    const GLint luma = picture.size() == QSize(m_iFrameWidth, m_iFrameHeight) ? GL_NEAREST : GL_LINEAR;
    const struct {
        unsigned int id;
        GLint filter;
    } filters[] = {{m_idY, luma}, {m_idU, GL_NEAREST}, {m_idV, GL_NEAREST}};
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, filters[unit].id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filters[unit].filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filters[unit].filter);
    }

    m_pProgram->setUniformValue(m_iSamplerY, 0);
    m_pProgram->setUniformValue(m_iSamplerU, 1);
    m_pProgram->setUniformValue(m_iSamplerV, 2);

    // GL counts rows from the bottom.
    glViewport(picture.x(), device.height() - picture.y() - picture.height(), picture.width(), picture.height());
    bindQuad();
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void VideoRenderWidgetOpengl::focusInEvent(QFocusEvent* event)
{
    // In Control mode every key, also those the desktop would take (Alt+Tab), goes to the peer.
    if (m_currentMode == 1)
        grabKeyboard();
    QWidget::focusInEvent(event);
}

void VideoRenderWidgetOpengl::focusOutEvent(QFocusEvent* event)
{
    releaseKeyboard();
    // The releases of the keys held now go to whichever window has the focus.
    releaseHeldInput();
    QWidget::focusOutEvent(event);
}

void VideoRenderWidgetOpengl::hideEvent(QHideEvent* event)
{
    releaseHeldInput();
    QWidget::hideEvent(event);
}

bool VideoRenderWidgetOpengl::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
    case QEvent::Close:
        if (watched == window())
            releaseHeldInput();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void VideoRenderWidgetOpengl::releaseHeldInput()
{
    m_sentKeys.clear();
    if (m_currentMode == 1)
        m_inputLink.releaseAll();
}

void VideoRenderWidgetOpengl::setMode(int mode)
{
    if (mode != 1)
        releaseHeldInput();
    m_currentMode = mode;
    // In View the keys are this desktop's again (Alt+Tab, shortcuts); the partner lets go of
    // what was held when it left Control.
    if (mode != 1) {
        releaseKeyboard();
        m_sentKeys.clear();
        m_inputLink.reset();
        m_iWheelRemainder = 0;
    }
}

// --- Local input to control messages -------------------------------------------------------------
//
// The handlers never pass an event on: in either mode the remote picture consumes its input (the
// toolkit delivers wheel events ignored, and an ignored event goes on to the parent).

void VideoRenderWidgetOpengl::mousePressEvent(QMouseEvent* event)
{
    mouseButtonEvent(event);
}

void VideoRenderWidgetOpengl::mouseReleaseEvent(QMouseEvent* event)
{
    mouseButtonEvent(event);
}

void VideoRenderWidgetOpengl::mouseDoubleClickEvent(QMouseEvent* event)
{
    mouseButtonEvent(event);
}

void VideoRenderWidgetOpengl::mouseButtonEvent(QMouseEvent* event)
{
    event->accept();
    if (m_currentMode != 1)
        return;
    sendMouseEvent(event->type(), int(event->button()), roundedPos(event->position()));
}

void VideoRenderWidgetOpengl::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (m_currentMode != 1)
        return;
    // Only a plain left drag is reported as such; other held buttons travel as none.
    const int button = event->buttons() == Qt::LeftButton ? int(Qt::LeftButton) : int(event->button());
    sendMouseEvent(QEvent::MouseMove, button, roundedPos(event->position()));
}

void VideoRenderWidgetOpengl::wheelEvent(QWheelEvent* event)
{
    event->accept();
    if (m_currentMode != 1)
        return;
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        sendMouseEvent(QEvent::Wheel, int(Qt::MiddleButton), roundedPos(event->position()));
        return;
    }
    // One notch (120 eighths of a degree) is one step; the finer deltas of high-resolution
    // wheels and touchpads add up to whole steps, and a turn the other way starts afresh.
    if ((delta > 0) != (m_iWheelRemainder > 0))
        m_iWheelRemainder = 0;
    m_iWheelRemainder += delta;
    const int steps = m_iWheelRemainder / kWheelNotch;
    m_iWheelRemainder -= steps * kWheelNotch;
    if (steps != 0)
        sendWheelEvent(QEvent::Wheel, steps, int(Qt::Vertical));
}

void VideoRenderWidgetOpengl::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (m_currentMode != 1)
        return;
    // The release must name the key its press named, whatever the modifiers make of it by then
    // (Shift let go before 7 on a German keyboard turns "/" into "7"), or the partner's key stays
    // down. Synthetic events have no scan code and go by their key.
    int key = event->key();
    if (const quint32 scanCode = event->nativeScanCode()) {
        const auto sent = m_sentKeys.constFind(scanCode);
        if (sent != m_sentKeys.constEnd())
            key = *sent;
        else
            m_sentKeys.insert(scanCode, key);
    }
    sendKeyboardEvent(event->type(), key);
}

void VideoRenderWidgetOpengl::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (m_currentMode != 1)
        return;
    int key = event->key();
    if (const quint32 scanCode = event->nativeScanCode(); scanCode && m_sentKeys.contains(scanCode))
        key = m_sentKeys.take(scanCode);
    sendKeyboardEvent(event->type(), key);
}

void VideoRenderWidgetOpengl::sendMouseEvent(QEvent::Type type, int button, const QPoint& pos)
{
    if (m_currentMode == 0)
        return;
    // Taken in the picture. A point on a bar beside it stays on the partner's screen, at its edge;
    // a drag that left the widget goes on past the edge as before.
    const QRect picture = pictureRect();
    double x = double(pos.x() - picture.x()) / picture.width();
    double y = double(pos.y() - picture.y()) / picture.height();
    if (rect().contains(pos)) {
        x = std::clamp(x, 0.0, 1.0);
        y = std::clamp(y, 0.0, 1.0);
    }
    const QJsonArray fraction{x, y};
    sendToPeer(QJsonObject{{"msg", 4},
                           {"content", QJsonObject{{"event", int(type)}, {"button", button}, {"pos", fraction}}}});
}

void VideoRenderWidgetOpengl::sendWheelEvent(QEvent::Type type, int steps, int orientation)
{
    if (m_currentMode == 0)
        return;
    sendToPeer(QJsonObject{
        {"msg", 4}, {"content", QJsonObject{{"event", int(type)}, {"amount", steps}, {"orientation", orientation}}}});
}

void VideoRenderWidgetOpengl::sendKeyboardEvent(QEvent::Type type, int key)
{
    if (m_currentMode == 0)
        return;
    if (!m_pObserver) {
        qWarning() << "No observer to handle keyboard event";
        return;
    }
    sendToPeer(QJsonObject{{"msg", 5}, {"content", QJsonObject{{"event", int(type)}, {"key", key}}}});
}

void VideoRenderWidgetOpengl::sendToPeer(const QJsonObject& message)
{
    if (!m_pObserver)
        return;
    m_pObserver->sendDataToPeer(QJsonDocument(message).toJson(QJsonDocument::Indented), TransferMode::DataChannel);
    m_inputLink.inputSent(message);
}
