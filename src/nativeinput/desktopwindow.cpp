#include "nativeinput/desktopwindow.h"

#include "nativeinput/inputinjector.h"
#include "nativeinput/namepattern.h"
#include "nativeinput/processinfo.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

namespace {

struct WindowAtoms {
    Atom netWmState = None;
    Atom netWmStateAbove = None;
    Atom netWmStateHidden = None;
    Atom netWmStateMaxHorz = None;
    Atom netWmStateMaxVert = None;
    Atom netWmDesktop = None;
    Atom netCurrentDesktop = None;
    Atom netWmName = None;
    Atom utf8String = None;
    Atom netWmPid = None;
    Atom netActiveWindow = None;
    Atom motifWmHints = None;
    Atom netFrameExtents = None;
} atoms;

void internAtoms()
{
    Display* d = XInputDisplay;
    auto intern = [d](const char* name) { return XInternAtom(d, name, True); };
    atoms.netWmState = intern("_NET_WM_STATE");
    atoms.netWmStateAbove = intern("_NET_WM_STATE_ABOVE");
    atoms.netWmStateHidden = intern("_NET_WM_STATE_HIDDEN");
    atoms.netWmStateMaxHorz = intern("_NET_WM_STATE_MAXIMIZED_HORZ");
    atoms.netWmStateMaxVert = intern("_NET_WM_STATE_MAXIMIZED_VERT");
    atoms.netWmDesktop = intern("_NET_WM_DESKTOP");
    atoms.netCurrentDesktop = intern("_NET_CURRENT_DESKTOP");
    atoms.netWmName = intern("_NET_WM_NAME");
    atoms.utf8String = intern("UTF8_STRING");
    atoms.netWmPid = intern("_NET_WM_PID");
    atoms.netActiveWindow = intern("_NET_ACTIVE_WINDOW");
    atoms.motifWmHints = intern("_MOTIF_WM_HINTS");
    atoms.netFrameExtents = intern("_NET_FRAME_EXTENTS");
}

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Swallows X errors of the requests made while it lives; the closing XSync collects the errors
// of those requests before the previous handler comes back.
class XErrorScope
{
public:
    XErrorScope() : m_previous(XSetErrorHandler(ignoreXErrors)) {}
    ~XErrorScope()
    {
        XSync(XInputDisplay, False);
        XSetErrorHandler(m_previous);
    }
    XErrorScope(const XErrorScope&) = delete;
    XErrorScope& operator=(const XErrorScope&) = delete;

private:
    XErrorHandler m_previous;
};

// Property data owned until destruction; count 0 and null data when there is none.
struct Property {
    unsigned char* data = nullptr;
    unsigned long count = 0;
    int format = 0;
    ~Property()
    {
        if (data)
            XFree(data);
    }
    const long* longs() const { return reinterpret_cast<const long*>(data); }
};

bool readWindowProperty(Window w, Atom property, Property& out)
{
    if (property == None)
        return false;
    Atom type = None;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(XInputDisplay, w, property, 0, 8192, False, AnyPropertyType, &type,
                                      &out.format, &out.count, &after, &data);
    if (rc != Success || !data || out.count == 0) {
        if (data)
            XFree(data);
        out.count = 0;
        return false;
    }
    out.data = data;
    return true;
}

bool hasNetWmState(Window w, int which)
{
    if (atoms.netWmState == None || atoms.netWmStateAbove == None || atoms.netWmStateHidden == None
        || atoms.netWmStateMaxHorz == None || atoms.netWmStateMaxVert == None)
        return false;
    Property p;
    if (!readWindowProperty(w, atoms.netWmState, p))
        return false;
    bool above = false, hidden = false, horz = false, vert = false;
    for (unsigned long i = 0; i < p.count; ++i) {
        const Atom a = static_cast<Atom>(p.longs()[i]);
        above |= a == atoms.netWmStateAbove;
        hidden |= a == atoms.netWmStateHidden;
        horz |= a == atoms.netWmStateMaxHorz;
        vert |= a == atoms.netWmStateMaxVert;
    }
    switch (which) {
    case 0: return above;
    case 1: return hidden;
    case 2: return horz && vert;
    default: return false;
    }
}

constexpr long kRootMessageMask = SubstructureRedirectMask | SubstructureNotifyMask;

void sendRootMessage(Window root, Window w, Atom type, long d0, long d1 = 0, long d2 = 0)
{
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = d0;
    ev.xclient.data.l[1] = d1;
    ev.xclient.data.l[2] = d2;
    XSendEvent(XInputDisplay, root, False, kRootMessageMask, &ev);
}

Window rootOf(Window w, int* screenNumber = nullptr)
{
    XWindowAttributes attrs;
    std::memset(&attrs, 0, sizeof attrs);
    if (!XGetWindowAttributes(XInputDisplay, w, &attrs) || !attrs.screen)
        return DefaultRootWindow(XInputDisplay);
    if (screenNumber)
        *screenNumber = XScreenNumberOfScreen(attrs.screen);
    return attrs.root;
}

void activateWindow(Window w)
{
    const Window root = rootOf(w);
    Property desktop;
    if (atoms.netWmDesktop != None && atoms.netCurrentDesktop != None
        && readWindowProperty(w, atoms.netWmDesktop, desktop))
        sendRootMessage(root, root, atoms.netCurrentDesktop, desktop.longs()[0]);
    if (atoms.netActiveWindow != None) {
        sendRootMessage(root, w, atoms.netActiveWindow, 2, 0);
    } else {
        XRaiseWindow(XInputDisplay, w);
        XSetInputFocus(XInputDisplay, w, RevertToParent, CurrentTime);
    }
}

void sendNetWmState(Window w, int which, bool on)
{
    int screen = DefaultScreen(XInputDisplay);
    const Window root = rootOf(w, &screen);
    if (which == 1) {
        if (on)
            XIconifyWindow(XInputDisplay, w, screen);
        else
            DesktopWindow(w).activate();
        return;
    }
    if (atoms.netWmState == None || atoms.netWmStateMaxHorz == None || atoms.netWmStateAbove == None
        || atoms.netWmStateMaxVert == None)
        return;
    const long first = which == 0 ? static_cast<long>(atoms.netWmStateAbove) : static_cast<long>(atoms.netWmStateMaxHorz);
    const long second = which == 0 ? 0 : static_cast<long>(atoms.netWmStateMaxVert);
    sendRootMessage(root, w, atoms.netWmState, on ? 1 : 0, first, second);
}

ScreenRect frameExtents(Window w)
{
    Property p;
    if (!readWindowProperty(w, atoms.netFrameExtents, p) || p.count != 4)
        return ScreenRect();
    const long* v = p.longs(); // left, right, top, bottom
    return ScreenRect(int(v[0]), int(v[2]), int(v[0] + v[1]), int(v[2] + v[3]));
}

void collectWindows(Window w, const std::regex* re, int pid, std::vector<DesktopWindow>& out)
{
    XWindowAttributes attrs;
    std::memset(&attrs, 0, sizeof attrs);
    if (XGetWindowAttributes(XInputDisplay, w, &attrs) && attrs.map_state == IsViewable) {
        DesktopWindow candidate;
        if (candidate.setHandle(w) && (pid == 0 || candidate.pid() == pid)
            && (!re || std::regex_match(candidate.title(), *re)))
            out.push_back(candidate);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(XInputDisplay, w, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i)
        collectWindows(children[i], re, pid, out);
    if (children)
        XFree(children);
}

} // namespace

DesktopWindow::DesktopWindow(WindowId id) : m_id(std::make_shared<WindowId>(0))
{
    if (atoms.netWmPid == None && XInputDisplay)
        internAtoms();
    setHandle(id);
}

bool DesktopWindow::isValid() const
{
    if (*m_id == 0 || !XInputDisplay)
        return false;
    XErrorScope scope;
    Property p;
    return readWindowProperty(*m_id, atoms.netWmPid, p);
}

bool DesktopWindow::setHandle(WindowId id)
{
    *m_id = id;
    if (id == 0)
        return true;
    if (!isValid()) {
        *m_id = 0;
        return false;
    }
    return true;
}

void DesktopWindow::destroy()
{
    if (!isValid())
        return;
    XErrorScope scope;
    XDestroyWindow(XInputDisplay, handle());
}

bool DesktopWindow::isAbove() const { return queryState(0); }
bool DesktopWindow::isIconified() const { return queryState(1); }
bool DesktopWindow::isMaximized() const { return queryState(2); }

bool DesktopWindow::queryState(int which) const
{
    if (!isValid())
        return false;
    XErrorScope scope;
    return hasNetWmState(handle(), which);
}

bool DesktopWindow::isUndecorated() const
{
    if (!isValid())
        return false;
    XErrorScope scope;
    Property p;
    return readWindowProperty(handle(), atoms.motifWmHints, p) && p.count >= 3 && p.longs()[2] == 0;
}

void DesktopWindow::setUndecorated(bool undecorated)
{
    if (!isValid() || atoms.motifWmHints == None)
        return;
    XErrorScope scope;
    long hints[5] = {2, 0, undecorated ? 0 : 1, 0, 0};
    XChangeProperty(XInputDisplay, handle(), atoms.motifWmHints, atoms.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(hints), 5);
}

void DesktopWindow::setAbove(bool above) { changeState(0, above); }
void DesktopWindow::setIconified(bool iconified) { changeState(1, iconified); }

void DesktopWindow::changeState(int which, bool on)
{
    if (!isValid())
        return;
    XErrorScope scope;
    sendNetWmState(handle(), which, on);
}

void DesktopWindow::setMaximized(bool maximized)
{
    if (!isValid())
        return;
    XErrorScope scope;
    sendNetWmState(handle(), 1, false);
    sendNetWmState(handle(), 2, maximized);
}

int DesktopWindow::pid() const
{
    if (!isValid())
        return 0;
    XErrorScope scope;
    Property p;
    if (!readWindowProperty(handle(), atoms.netWmPid, p))
        return 0;
    return static_cast<int>(p.longs()[0]);
}

ProcessInfo DesktopWindow::process() const
{
    return ProcessInfo(pid());
}

std::string DesktopWindow::title() const
{
    if (!isValid())
        return {};
    XErrorScope scope;
    auto text = [](const Property& p) {
        const char* s = reinterpret_cast<const char*>(p.data);
        return std::string(s, strnlen(s, p.count * (p.format / 8)));
    };
    Property net;
    if (readWindowProperty(handle(), atoms.netWmName, net)) {
        std::string t = text(net);
        if (!t.empty())
            return t;
    }
    Property wm;
    if (readWindowProperty(handle(), XA_WM_NAME, wm))
        return text(wm);
    return {};
}

void DesktopWindow::setTitle(const char* text)
{
    if (!text || !isValid())
        return;
    XErrorScope scope;
    const int n = static_cast<int>(std::strlen(text));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    XChangeProperty(XInputDisplay, handle(), XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, n);
    XChangeProperty(XInputDisplay, handle(), XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, bytes, n);
    if (atoms.netWmName != None && atoms.utf8String != None)
        XChangeProperty(XInputDisplay, handle(), atoms.netWmName, atoms.utf8String, 8, PropModeReplace, bytes, n);
}

ScreenRect DesktopWindow::clientRect() const
{
    if (!isValid())
        return ScreenRect();
    XErrorScope scope;
    const Window w = handle();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(XInputDisplay, w, &root, &parent, &children, &count) && children)
        XFree(children);
    XWindowAttributes attrs;
    std::memset(&attrs, 0, sizeof attrs);
    if (!XGetWindowAttributes(XInputDisplay, w, &attrs))
        return ScreenRect();
    int x = attrs.x, y = attrs.y;
    if (parent != attrs.root) {
        // The window's own origin, translated: the attributes' x, y are already relative to the
        // parent, so translating them from the window itself would count that offset twice.
        Window child = 0;
        XTranslateCoordinates(XInputDisplay, w, attrs.root, 0, 0, &x, &y, &child);
    }
    return ScreenRect(x, y, attrs.width, attrs.height);
}

ScreenRect DesktopWindow::frameRect() const
{
    if (!isValid())
        return ScreenRect();
    const ScreenRect c = clientRect();
    XErrorScope scope;
    const ScreenRect f = frameExtents(handle());
    return ScreenRect(c.x - f.x, c.y - f.y, c.width + f.width, c.height + f.height);
}

static void configure(Window w, int x, int y, int width, int height)
{
    XWindowChanges changes;
    std::memset(&changes, 0, sizeof changes);
    changes.x = x;
    changes.y = y;
    changes.width = width;
    changes.height = height;
    XConfigureWindow(XInputDisplay, w, CWX | CWY | CWWidth | CWHeight, &changes);
}

void DesktopWindow::setFrameRect(int x, int y, int width, int height)
{
    if (!isValid())
        return;
    XErrorScope scope;
    const ScreenRect f = frameExtents(handle());
    configure(handle(), x, y, width - f.width, height - f.height);
}

void DesktopWindow::setClientRect(int x, int y, int width, int height)
{
    if (!isValid())
        return;
    XErrorScope scope;
    const ScreenRect f = frameExtents(handle());
    configure(handle(), x - f.x, y - f.y, width, height);
}

ScreenPoint DesktopWindow::toClient(const ScreenPoint& p) const
{
    if (!isValid())
        return ScreenPoint();
    return p - clientRect().position();
}

ScreenRect DesktopWindow::toClient(const ScreenRect& r) const
{
    if (!isValid())
        return ScreenRect();
    return ScreenRect(toClient(r.position()), r.size());
}

ScreenPoint DesktopWindow::toScreen(const ScreenPoint& p) const
{
    if (!isValid())
        return ScreenPoint();
    return p + clientRect().position();
}

ScreenRect DesktopWindow::toScreen(const ScreenRect& r) const
{
    if (!isValid())
        return ScreenRect();
    return ScreenRect(toScreen(r.position()), r.size());
}

void DesktopWindow::activate()
{
    if (!isValid())
        return;
    XErrorScope scope;
    activateWindow(handle());
}

DesktopWindow DesktopWindow::activeWindow()
{
    DesktopWindow result;
    if (atoms.netActiveWindow == None || !XInputDisplay)
        return result;
    XErrorScope scope;
    Property p;
    WindowId id = 0;
    if (readWindowProperty(DefaultRootWindow(XInputDisplay), atoms.netActiveWindow, p) && p.longs()[0] != 0) {
        id = static_cast<WindowId>(p.longs()[0]);
    } else {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(XInputDisplay, &focus, &revert);
        id = focus;
    }
    *result.m_id = id; // stored without the validity check
    return result;
}

std::vector<DesktopWindow> DesktopWindow::findWindows(const char* titlePattern, int pid)
{
    std::vector<DesktopWindow> out;
    if (!XInputDisplay)
        return out;
    std::regex re;
    if (titlePattern && !compileNamePattern(titlePattern, re))
        return out;
    XErrorScope scope;
    collectWindows(DefaultRootWindow(XInputDisplay), titlePattern ? &re : nullptr, pid, out);
    return out;
}
