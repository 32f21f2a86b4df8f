#pragma once

// A test X client on its own connection: a window over the whole screen that holds the keyboard
// focus and records the key and button events the server delivers to it, like xev.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

struct ProbeEvent {
    int type = 0;               // KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify
    unsigned long keysym = 0;   // unshifted keysym of the key (level 0)
    unsigned long typed = 0;    // what a client makes of the key press with its modifiers
    unsigned int button = 0;
    unsigned int state = 0;
    int x = 0, y = 0;
};

class XProbe
{
public:
    XProbe()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        const int screen = DefaultScreen(m_display);
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, DisplayWidth(m_display, screen),
                                 DisplayHeight(m_display, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWEventMask, &attrs);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~XProbe()
    {
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    bool ok() const { return m_display != nullptr; }
    Display* display() const { return m_display; }

    // Everything delivered so far; motion events only when asked for.
    std::vector<ProbeEvent> take(bool withMotion = false)
    {
        std::vector<ProbeEvent> out;
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent ev;
            XNextEvent(m_display, &ev);
            ProbeEvent p;
            p.type = ev.type;
            switch (ev.type) {
            case KeyPress:
            case KeyRelease:
                p.keysym = XkbKeycodeToKeysym(m_display, ev.xkey.keycode, 0, 0);
                p.state = ev.xkey.state;
                {
                    char text[8];
                    KeySym sym = NoSymbol;
                    XLookupString(&ev.xkey, text, sizeof text, &sym, nullptr);
                    p.typed = sym;
                }
                break;
            case ButtonPress:
            case ButtonRelease:
                p.button = ev.xbutton.button;
                p.state = ev.xbutton.state;
                p.x = ev.xbutton.x_root;
                p.y = ev.xbutton.y_root;
                break;
            case MotionNotify:
                if (!withMotion)
                    continue;
                p.x = ev.xmotion.x_root;
                p.y = ev.xmotion.y_root;
                break;
            default:
                continue;
            }
            out.push_back(p);
        }
        return out;
    }

    void clear() { take(true); }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
};
