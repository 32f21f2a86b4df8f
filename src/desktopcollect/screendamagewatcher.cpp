#include "desktopcollect/screendamagewatcher.h"

#include "desktopcollect/capturedisplay.h"

#include <QSocketNotifier>

// Xlib's macros (None, Bool, Status...) clash with Qt's and WebRTC's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

struct ScreenDamageWatcher::Connection {
    ~Connection()
    {
        if (damage)
            XDamageDestroy(display, damage);
        if (parts)
            XFixesDestroyRegion(display, parts);
        XCloseDisplay(display);
    }

    Display *display = nullptr;
    Damage damage = 0;
    // Receives what a clear took out of the damage.
    XserverRegion parts = 0;
    int eventBase = 0;
};

std::unique_ptr<ScreenDamageWatcher> ScreenDamageWatcher::create()
{
    Display *display = openCaptureDisplay("screen's damage reports");
    if (!display)
        return nullptr;
    auto connection = std::make_unique<Connection>();
    connection->display = display;
    int errorBase = 0;
    if (!XDamageQueryExtension(display, &connection->eventBase, &errorBase))
        return nullptr;
    int major = 0;
    int minor = 0;
    if (!XDamageQueryVersion(display, &major, &minor) || major < 1)
        return nullptr;
    int fixesEvents = 0;
    int fixesErrors = 0;
    if (!XFixesQueryExtension(display, &fixesEvents, &fixesErrors) || !XFixesQueryVersion(display, &major, &minor)
        || major < 2)
        return nullptr;
    connection->parts = XFixesCreateRegion(display, nullptr, 0);
    // One report when the damage goes from nothing to something, none after it until cleared: a
    // moving screen costs one report per capture, not one per drawing.
    connection->damage = XDamageCreate(display, DefaultRootWindow(display), XDamageReportNonEmpty);
    XSync(display, False);
    return std::unique_ptr<ScreenDamageWatcher>(new ScreenDamageWatcher(std::move(connection)));
}

ScreenDamageWatcher::ScreenDamageWatcher(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{
    m_notifier = new QSocketNotifier(ConnectionNumber(m_connection->display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { readEvents(m_clearedBefore); });
    // Xlib may have read reports into its queue already, where the socket no longer shows them.
    readEvents(m_clearedBefore);
}

ScreenDamageWatcher::~ScreenDamageWatcher() = default;

QRect ScreenDamageWatcher::takeDamage(bool askServer)
{
    if (!m_damaged && !askServer)
        return {};
    Display *display = m_connection->display;
    m_clearedBefore = NextRequest(display);
    XDamageSubtract(display, m_connection->damage, 0, m_connection->parts);
    // Fetching the parts is a round trip: the server has cleared before another client's capture
    // reads the screen, so nothing drawn after the clear goes unreported.
    int count = 0;
    XRectangle bounds{};
    if (XRectangle *rects = XFixesFetchRegionAndBounds(display, m_connection->parts, &count, &bounds))
        XFree(rects);
    m_damaged = false;
    readEvents(m_clearedBefore);
    return count > 0 ? QRect(bounds.x, bounds.y, bounds.width, bounds.height) : QRect();
}

void ScreenDamageWatcher::readEvents(unsigned long fromSerial)
{
    Display *display = m_connection->display;
    bool reported = false;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // A report generated before the clear was processed is about a drawing the clear covered.
        if (event.type == m_connection->eventBase + XDamageNotify && event.xany.serial >= fromSerial)
            reported = true;
    }
    if (reported && !m_damaged) {
        m_damaged = true;
        Q_EMIT damaged();
    }
}
