#pragma once
// The controller's view of the remote desktop: draws the partner's I420 frames through a small
// YUV-to-RGB shader, in the partner's proportions, writes the next frame to a PNG on request, and
// in Control mode turns local mouse, wheel and keyboard input into control messages for the
// partner.
//
// With a GPU the picture is drawn into a native OpenGL window of its own inside the widget, shown
// by the X server as it is swapped: a GL widget would be drawn into a texture and the whole window
// composed again with it for every frame. The native window takes no input: the widget below it
// gets every mouse and key event. Where OpenGL would be a software rasteriser (no GPU: virtual
// machines, remote X, virtual X servers) the picture is converted and scaled by libyuv, as the
// screenshot is, and painted into the window's image without OpenGL: the rasteriser cost several
// times more per frame, and its driver's code stayed in memory for the process's life.
//
// GUI thread only. The widget keeps its own reference to the frame it shows, so the caller's
// reference may go as soon as slotShowYuv returns.

#include "desktopcollect/webrtcadapter.h"
#include "gui/remoteinputlink.h"

#include <QColor>
#include <QElapsedTimer>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class MainWindowObserver;
class QJsonObject;
class QOpenGLContext;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QPainter;

class VideoRenderWidgetOpengl : public QWidget, protected QOpenGLFunctions
{
    Q_OBJECT
public:
    // How the picture reaches the screen. Chosen is the program's choice for this display
    // (chosenDrawing()); the others are for comparing the two.
    enum class Drawing { Chosen, OpenGL, Raster };
    explicit VideoRenderWidgetOpengl(QWidget* parent = nullptr, Drawing drawing = Drawing::Chosen);
    ~VideoRenderWidgetOpengl() override;

    // Not owned; control messages go nowhere while it is null.
    void setObserver(MainWindowObserver* observer) { m_pObserver = observer; }
    // The session mode (0 View, 1 Control), set by the controller window.
    int& currentMode() { return m_currentMode; }
    // Sets the mode; View also gives the keyboard back to this desktop.
    void setMode(int mode);

    // Arms a one-shot screenshot: the next frame given to saveScreenShot is written to `path`.
    void startScreenShot(const QString& path);
    void saveScreenShot(webrtc::I420BufferInterface* buffer);

    // Control messages ("msg" 4 and 5) to the partner; nothing is sent in View mode. `pos` is in
    // widget pixels and travels as fractions of the widget's size.
    void sendMouseEvent(QEvent::Type type, int button, const QPoint& pos);
    void sendWheelEvent(QEvent::Type type, int steps, int orientation);
    void sendKeyboardEvent(QEvent::Type type, int key);
    // Lets go on the partner's side of every key and button sent pressed: this widget gets no
    // more of their releases (focus lost, hidden, the window minimised, closed or its full
    // screen changed).
    void releaseHeldInput();
    // Tells when the partner stops answering the input sent (RemoteInputLink).
    RemoteInputLink* inputLink() { return &m_inputLink; }

    // Where the partner's screen is drawn, in widget pixels: the held frame's proportions,
    // centred, as large as fits (bars beside or above it where the shapes differ); the whole
    // widget before the first frame. Pointer positions are taken relative to it.
    QRect pictureRect() const;
    // The picture as it is drawn now (the widget's size in device pixels); drawing OpenGL, null
    // before the GL window exists.
    QImage grabFramebuffer();
    // OpenGL or Raster: how this widget draws now.
    Drawing drawing() const { return m_drawing; }
    // The one decision for the process, logged when made: Raster where OpenGL would draw in
    // software, else OpenGL until a context names a software renderer.
    static Drawing chosenDrawing();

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
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Draws the picture without OpenGL: all of it when drawing Raster, else what is shown through
    // a widget over the GL window (the screen chooser).
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The GL window's context, made on first use; false while the window does not exist.
    bool makeCurrent();
    void doneCurrent();
    // Called in the GL window's context.
    void initializeGL();
    void resizeGL(int w, int h);
    void paintGL();

private:
    class Surface;
    // Coalesces the requests of one turn of the event loop into one drawing.
    void scheduleRender();
    void renderNow();
    // Whether every sample is within `tolerance` of the held frame's.
    bool sameAsHeld(const webrtc::I420BufferInterface* buffer, int tolerance) const;
    // Where `buffer` differs from the held frame, in frame pixels: all of it when there is none of
    // its size.
    QRect changedFromHeld(const webrtc::I420BufferInterface* buffer) const;
    void mouseButtonEvent(QMouseEvent* event);
    void sendToPeer(const QJsonObject& message);
    void bindQuad();
    void uploadPlane(int unit, unsigned int texture, QSize* allocated, const uint8_t* data, int stride,
                     int width, int height);
    // Frees what initializeGL made, in its context.
    void releaseGL();
    // Leaves the GL window for good and draws Raster from now on.
    void fallBackToRaster();
    // What the bars beside the picture are filled with: the window's own background.
    QColor marginColour() const;
    // The held frame in RGB, converted (and scaled) to `size` device pixels when it is stale; only
    // what changed since it was last converted is converted and scaled again.
    const QImage& convertedPicture(const QSize& size);
    // The held frame at `size` device pixels (itself when the sizes agree), scaled again where it
    // changed since it last was; `changed` gets the picture pixels that did. Null without a frame.
    const webrtc::I420BufferInterface* scaledFrame(const QSize& size, QRect* changed);
    // Converts the repainted parts of the picture straight into the window's image; false where
    // the painter does not draw into one as it is (the picture is then drawn from its own copy).
    bool paintDirectly(QPainter& painter, const QRegion& region, const QRect& picture);

    int m_currentMode = 0;
    Drawing m_drawing;
    // Drawing follows the program's choice (and may leave OpenGL for a software renderer).
    bool m_bChosen;
    // The held frame as painted (Raster, or under a widget over the GL window).
    QImage m_picture;
    bool m_bPictureStale = true;
    // The picture's size in device pixels as last painted: a change repaints in part while it holds.
    QSize m_shownSize;
    // The frame scaled to the picture's size before conversion; reused while the size holds, so
    // a change is scaled again only around it.
    rtc::scoped_refptr<webrtc::I420Buffer> m_scaled;
    // Frame pixels changed since the picture was last converted.
    QRect m_changed;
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
    // The frame last given to slotShowYuv, which m_frame shows (the caller holds it).
    const webrtc::I420BufferInterface* m_pLastGiven = nullptr;
    // Since the last frame given. A frame this long after the one before, within this many levels
    // of the held one in every sample, is the partner's repeat of a still screen.
    QElapsedTimer m_frameClock;
    static constexpr int kRepeatPauseMs = 1000;
    static constexpr int kRepeatTolerance = 4;
    MainWindowObserver* m_pObserver = nullptr;
    bool m_bScreenShot = false;
    QString m_strScreenShotPath;

    Surface* m_pSurface = nullptr;     // owned by its container; null when drawing Raster
    QWidget* m_pContainer = nullptr;   // child of this widget
    QOpenGLContext* m_pContext = nullptr;
    bool m_bGLReady = false;
    bool m_bRenderPending = false;
    // The held frame's planes are in the textures (an exposure redraws without uploading).
    bool m_bUploaded = false;
    QSize m_textureSize[3];
    // The key each held key's press was sent as, by native scan code.
    QHash<quint32, int> m_sentKeys;
    RemoteInputLink m_inputLink;
    // Wheel turn not yet a whole step, in eighths of a degree.
    int m_iWheelRemainder = 0;
    static constexpr int kWheelNotch = 120;
};
