#include "desktopcollect/shmscreencapturer.h"

#include "desktopcollect/capturedisplay.h"

#include <QDebug>

#include <sys/ipc.h>
#include <sys/shm.h>

// Xlib's macros (None, Bool, Status...) clash with Qt's and WebRTC's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace {

// Swallows and records the X errors of one connection while it lives; errors of other connections
// go to the handler that was there before. The handler is process-wide: keep it short-lived.
class XErrorTrap
{
public:
    explicit XErrorTrap(Display *display)
    {
        s_display = display;
        s_failed = false;
        s_previous = XSetErrorHandler(handle);
    }
    ~XErrorTrap()
    {
        XSetErrorHandler(s_previous);
        s_display = nullptr;
    }
    XErrorTrap(const XErrorTrap &) = delete;
    XErrorTrap &operator=(const XErrorTrap &) = delete;

    bool failed() const { return s_failed; }

private:
    static int handle(Display *display, XErrorEvent *error)
    {
        if (display == s_display) {
            s_failed = true;
            return 0;
        }
        return s_previous ? s_previous(display, error) : 0;
    }

    inline static Display *s_display = nullptr;
    inline static bool s_failed = false;
    inline static XErrorHandler s_previous = nullptr;
};

// Pixels that stay where they are: the capturer's image memory.
class ScreenFrame final : public webrtc::DesktopFrame
{
public:
    ScreenFrame(int width, int height, int stride, uint8_t *data)
        : DesktopFrame(webrtc::DesktopSize(width, height), stride, data, nullptr)
    {
        mutable_updated_region()->SetRect(webrtc::DesktopRect::MakeWH(width, height));
    }
};

bool hasZPixmapOf32Bits(Display *display, int depth)
{
    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || (formats[i].depth == depth && formats[i].bits_per_pixel == 32);
    if (formats)
        XFree(formats);
    return found;
}

} // namespace

struct ShmScreenCapturer::Connection {
    ~Connection()
    {
        releaseImage();
        XCloseDisplay(display);
    }

    // An image of the screen's size in `image`, shared when the server can share memory with us.
    bool ensureImage(int width, int height)
    {
        if (image && image->width == width && image->height == height)
            return true;
        releaseImage();
        if (!useShm)
            return true; // each capture brings its own image
        image = XShmCreateImage(display, visual, depth, ZPixmap, nullptr, &shm, width, height);
        if (!image)
            return false;
        shm.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (shm.shmid >= 0) {
            void *address = shmat(shm.shmid, nullptr, 0);
            if (address != reinterpret_cast<void *>(-1)) {
                shm.shmaddr = image->data = static_cast<char *>(address);
                shm.readOnly = False;
                XErrorTrap trap(display);
                XShmAttach(display, &shm);
                XSync(display, False);
                shmAttached = !trap.failed();
            }
            // Freed once both sides let go, also when this process dies.
            shmctl(shm.shmid, IPC_RMID, nullptr);
        }
        if (!shmAttached) {
            qWarning() << "No memory shared with the X server: the screen comes over the socket";
            releaseImage();
            useShm = false;
        }
        return true;
    }

    void releaseImage()
    {
        if (!image)
            return;
        if (useShm) {
            if (shmAttached) {
                XShmDetach(display, &shm);
                XSync(display, False);
            }
            if (shm.shmaddr)
                shmdt(shm.shmaddr);
            image->data = nullptr; // not Xlib's to free
            shm = XShmSegmentInfo{};
            shmAttached = false;
        }
        XDestroyImage(image);
        image = nullptr;
    }

    // Reads the screen into `image`; false on an X error (the screen shrank meanwhile, say).
    bool read(int width, int height)
    {
        XErrorTrap trap(display);
        if (useShm)
            return XShmGetImage(display, root, image, 0, 0, AllPlanes) && !trap.failed();
        releaseImage();
        image = XGetImage(display, root, 0, 0, width, height, AllPlanes, ZPixmap);
        return image && !trap.failed() && image->bits_per_pixel == 32;
    }

    Display *display = nullptr;
    Window root = 0;
    Visual *visual = nullptr;
    int depth = 0;
    bool useShm = false;
    bool shmAttached = false;
    XShmSegmentInfo shm{};
    XImage *image = nullptr;
};

std::unique_ptr<ShmScreenCapturer> ShmScreenCapturer::create()
{
    Display *display = openCaptureDisplay("screen capture");
    if (!display)
        return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->display = display;
    const int screen = DefaultScreen(display);
    connection->root = RootWindow(display, screen);
    connection->visual = DefaultVisual(display, screen);
    connection->depth = DefaultDepth(display, screen);
    const Visual *visual = connection->visual;
    if ((connection->depth != 24 && connection->depth != 32) || visual->red_mask != 0xff0000
        || visual->green_mask != 0xff00 || visual->blue_mask != 0xff || ImageByteOrder(display) != LSBFirst
        || !hasZPixmapOf32Bits(display, connection->depth)) {
        qDebug() << "Screen pixels of depth" << connection->depth << "are not 32-bit ones";
        return nullptr;
    }
    connection->useShm = XShmQueryExtension(display);
    if (!connection->useShm)
        qInfo() << "The X server shares no memory with its clients: the screen comes over the socket";
    return std::unique_ptr<ShmScreenCapturer>(new ShmScreenCapturer(std::move(connection)));
}

ShmScreenCapturer::ShmScreenCapturer(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
}

ShmScreenCapturer::~ShmScreenCapturer() = default;

void ShmScreenCapturer::Start(Callback *callback)
{
    m_callback = callback;
}

bool ShmScreenCapturer::GetSourceList(SourceList *sources)
{
    sources->push_back(Source{webrtc::kFullDesktopScreenId, std::string()});
    return true;
}

bool ShmScreenCapturer::SelectSource(SourceId id)
{
    return id == webrtc::kFullDesktopScreenId;
}

void ShmScreenCapturer::releaseImage()
{
    m_connection->releaseImage();
}

void ShmScreenCapturer::CaptureFrame()
{
    if (!m_callback)
        return;
    Connection &c = *m_connection;
    // The screen's size now: RandR may have changed it since the last capture.
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    const bool sized = XGetGeometry(c.display, c.root, &root, &x, &y, &width, &height, &border, &depth);
    if (!sized || !c.ensureImage(int(width), int(height)) || !c.read(int(width), int(height))) {
        if (!m_failing)
            qWarning() << "Screen capture failed; trying again at the next tick";
        m_failing = true;
        m_callback->OnCaptureResult(Result::ERROR_TEMPORARY, nullptr);
        return;
    }
    m_failing = false;
    m_callback->OnCaptureResult(
        Result::SUCCESS, std::make_unique<ScreenFrame>(c.image->width, c.image->height, c.image->bytes_per_line,
                                                       reinterpret_cast<uint8_t *>(c.image->data)));
}
