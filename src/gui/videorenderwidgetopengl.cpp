#include "gui/videorenderwidgetopengl.h"

#include "businessService/mainwindowobserver.h"
#include "common/utils.h"

#include <QDebug>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QWheelEvent>

#include <cmath>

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
const char kFragmentShader[] =
    "varying vec2 textureOut;    uniform sampler2D tex_y;    uniform sampler2D tex_u;    uniform sampler2D tex_v;    void main(void)    {        vec3 yuv;        vec3 rgb;        yuv.x = texture2D(tex_y, textureOut).r;        yuv.y = texture2D(tex_u, textureOut).r - 0.5;        yuv.z = texture2D(tex_v, textureOut).r - 0.5;        rgb = mat3( 1,       1,         1,                    0,       -0.39465,  2.03211,                    1.13983, -0.58060,  0) * yuv;        gl_FragColor = vec4(rgb, 1); }";

// Halves away from zero, also for the negative positions of a drag that left the widget.
QPoint roundedPos(const QPointF& pos)
{
    return QPoint(int(std::lround(pos.x())), int(std::lround(pos.y())));
}

} // namespace

VideoRenderWidgetOpengl::VideoRenderWidgetOpengl(QWidget* parent)
    : QOpenGLWidget(parent)
{
    qDebug() << "VideoRenderWidgetOpengl initializing";
    setFocusPolicy(Qt::ClickFocus);
}

VideoRenderWidgetOpengl::~VideoRenderWidgetOpengl()
{
    qDebug() << "VideoRenderWidgetOpengl destroying";
    releaseGL();
    m_frame = nullptr;
}

void VideoRenderWidgetOpengl::releaseGL()
{
    if (!m_pProgram)
        return;
    makeCurrent();
    // The program owns its shaders.
    delete m_pProgram;
    m_pProgram = nullptr;
    m_vbo.destroy();
    for (QOpenGLTexture** texture : {&m_pTextureY, &m_pTextureU, &m_pTextureV}) {
        if (*texture)
            (*texture)->destroy();
        delete *texture;
        *texture = nullptr;
    }
    m_idY = m_idU = m_idV = 0;
    doneCurrent();
    // The destructor's own call must not run again when the base class drops the context.
    disconnect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoRenderWidgetOpengl::releaseGL);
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

void VideoRenderWidgetOpengl::slotShowYuv(webrtc::I420BufferInterface* buffer)
{
    if (!buffer || !buffer->DataY() || !buffer->DataU() || !buffer->DataV()) {
        qWarning() << "Null pointer in YUV data";
        return;
    }
    m_frame = rtc::scoped_refptr<webrtc::I420BufferInterface>(buffer);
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
    update();
}

void VideoRenderWidgetOpengl::initializeGL()
{
    qDebug() << "Initializing OpenGL context";
    initializeOpenGLFunctions();
    // A widget moved to another window gets a new context: free what belonged to the old one
    // while it is still current.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &VideoRenderWidgetOpengl::releaseGL);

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

    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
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

void VideoRenderWidgetOpengl::uploadPlane(int unit, unsigned int texture, const uint8_t* data,
                                          int stride, int width, int height)
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Rows are read at the plane's own stride and byte-aligned: padded rows and odd widths
    // upload without shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void VideoRenderWidgetOpengl::paintGL()
{
    if (!m_pProgram)
        return;
    m_pProgram->bind();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    const webrtc::I420BufferInterface* frame = m_frame.get();
    const int chromaWidth = frame ? (m_iFrameWidth + 1) / 2 : 0;
    const int chromaHeight = frame ? (m_iFrameHeight + 1) / 2 : 0;
    uploadPlane(0, m_idY, frame ? frame->DataY() : nullptr, frame ? frame->StrideY() : 0,
                frame ? m_iFrameWidth : 0, frame ? m_iFrameHeight : 0);
    uploadPlane(1, m_idU, frame ? frame->DataU() : nullptr, frame ? frame->StrideU() : 0,
                chromaWidth, chromaHeight);
    uploadPlane(2, m_idV, frame ? frame->DataV() : nullptr, frame ? frame->StrideV() : 0,
                chromaWidth, chromaHeight);

    m_pProgram->setUniformValue(m_iSamplerY, 0);
    m_pProgram->setUniformValue(m_iSamplerU, 1);
    m_pProgram->setUniformValue(m_iSamplerV, 2);

    bindQuad();
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
}

void VideoRenderWidgetOpengl::focusInEvent(QFocusEvent* event)
{
    // In Control mode every key, also those the desktop would take (Alt+Tab), goes to the peer.
    if (m_currentMode == 1)
        grabKeyboard();
    QOpenGLWidget::focusInEvent(event);
}

void VideoRenderWidgetOpengl::focusOutEvent(QFocusEvent* event)
{
    releaseKeyboard();
    QOpenGLWidget::focusOutEvent(event);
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
    if (delta != 0)
        sendWheelEvent(QEvent::Wheel, delta, int(Qt::Vertical));
    else
        sendMouseEvent(QEvent::Wheel, int(Qt::MiddleButton), roundedPos(event->position()));
}

void VideoRenderWidgetOpengl::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    if (m_currentMode == 1)
        sendKeyboardEvent(event->type(), event->key());
}

void VideoRenderWidgetOpengl::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
    if (m_currentMode == 1)
        sendKeyboardEvent(event->type(), event->key());
}

void VideoRenderWidgetOpengl::sendMouseEvent(QEvent::Type type, int button, const QPoint& pos)
{
    if (m_currentMode == 0)
        return;
    const QJsonArray fraction{double(pos.x()) / width(), double(pos.y()) / height()};
    sendToPeer(QJsonObject{{"msg", 4},
                           {"content", QJsonObject{{"event", int(type)}, {"button", button}, {"pos", fraction}}}});
}

void VideoRenderWidgetOpengl::sendWheelEvent(QEvent::Type type, int delta, int orientation)
{
    if (m_currentMode == 0)
        return;
    sendToPeer(QJsonObject{
        {"msg", 4},
        {"content", QJsonObject{{"event", int(type)}, {"amount", delta / 16}, {"orientation", orientation}}}});
}

void VideoRenderWidgetOpengl::sendKeyboardEvent(QEvent::Type type, int key)
{
    qInfo() << "VideoRenderWidgetOpengl::sendKeyboardEvent---m_currentMode:" << m_currentMode;
    if (m_currentMode == 0)
        return;
    if (!m_pObserver) {
        qWarning() << "No observer to handle keyboard event";
        return;
    }
    qDebug() << "Forwarding keyboard event to observer";
    sendToPeer(QJsonObject{{"msg", 5}, {"content", QJsonObject{{"event", int(type)}, {"key", key}}}});
}

void VideoRenderWidgetOpengl::sendToPeer(const QJsonObject& message)
{
    if (m_pObserver)
        m_pObserver->sendDataToPeer(QJsonDocument(message).toJson(QJsonDocument::Indented),
                                    TransferMode::DataChannel);
}
