#include "desktopcollect/screendamagewatcher.h"

#include <QSocketNotifier>

// Xlib's macros (None, Bool, Status...) clash with Qt's and WebRTC's names: its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

struct ScreenDamageWatcher::Connection {
    ~Connection()
    {
        if (damage)
            XDamageDestroy(display, damage);
        XCloseDisplay(display);
    }

    Display *display = nullptr;
    Damage damage = 0;
    int eventBase = 0;
};

std::unique_ptr<ScreenDamageWatcher> ScreenDamageWatcher::create()
{
    Display *display = XOpenDisplay(nullptr);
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

bool ScreenDamageWatcher::takeDamage()
{
    if (!m_damaged)
        return false;
    Display *display = m_connection->display;
    m_clearedBefore = NextRequest(display);
    XDamageSubtract(display, m_connection->damage, 0, 0);
    // The round trip makes the server clear before another client's capture reads the screen,
    // so nothing drawn after the clear goes unreported.
    XSync(display, False);
    m_damaged = false;
    readEvents(m_clearedBefore);
    return true;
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
