#pragma once
// The controller's view of the remote desktop: draws the partner's I420 frames through a small
// YUV-to-RGB shader, writes the next frame to a PNG on request, and in Control mode turns local
// mouse, wheel and keyboard input into control messages for the partner.
//
// GUI thread only. The widget keeps its own reference to the frame it shows, so the caller's
// reference may go as soon as slotShowYuv returns.

#include "desktopcollect/webrtcadapter.h"

#include <QEvent>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPoint>
#include <QString>

class MainWindowObserver;
class QJsonObject;
class QOpenGLShaderProgram;
class QOpenGLTexture;

class VideoRenderWidgetOpengl : public QOpenGLWidget, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    explicit VideoRenderWidgetOpengl(QWidget* parent = nullptr);
    ~VideoRenderWidgetOpengl() override;

    // Not owned; control messages go nowhere while it is null.
    void setObserver(MainWindowObserver* observer) { m_pObserver = observer; }
    // The session mode (0 View, 1 Control), set by the controller window.
    int& currentMode() { return m_currentMode; }

    // Arms a one-shot screenshot: the next frame given to saveScreenShot is written to `path`.
    void startScreenShot(const QString& path);
    void saveScreenShot(webrtc::I420BufferInterface* buffer);

    // Control messages ("msg" 4 and 5) to the partner; nothing is sent in View mode. `pos` is in
    // widget pixels and travels as fractions of the widget's size.
    void sendMouseEvent(QEvent::Type type, int button, const QPoint& pos);
    void sendWheelEvent(QEvent::Type type, int delta, int orientation);
    void sendKeyboardEvent(QEvent::Type type, int key);

Q_SIGNALS:
    // The armed screenshot was written to `path` (ok) or could not be.
    void screenShotSaved(const QString& path, bool ok);

public Q_SLOTS:
    void slotShowYuv(webrtc::I420BufferInterface* buffer);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void mouseButtonEvent(QMouseEvent* event);
    void sendToPeer(const QJsonObject& message);
    void bindQuad();
    void uploadPlane(int unit, unsigned int texture, const uint8_t* data, int stride, int width,
                     int height);
    // Frees what initializeGL made, in its context.
    void releaseGL();

    int m_currentMode = 0;
    QOpenGLBuffer m_vbo{QOpenGLBuffer::VertexBuffer};
    QOpenGLShaderProgram* m_pProgram = nullptr;
    QOpenGLTexture* m_pTextureY = nullptr;
    QOpenGLTexture* m_pTextureU = nullptr;
    QOpenGLTexture* m_pTextureV = nullptr;
    int m_iSamplerY = 0;
    int m_iSamplerU = 0;
    int m_iSamplerV = 0;
    unsigned int m_idY = 0;
    unsigned int m_idU = 0;
    unsigned int m_idV = 0;
    int m_iFrameWidth = 0;
    int m_iFrameHeight = 0;
    rtc::scoped_refptr<webrtc::I420BufferInterface> m_frame;
    MainWindowObserver* m_pObserver = nullptr;
    bool m_bScreenShot = false;
    QString m_strScreenShotPath;
};
