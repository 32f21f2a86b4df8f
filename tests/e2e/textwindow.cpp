// A plain X window for the partner to work in: a solid colour at a fixed place, printing what it
// receives as one line each ("key a", "button 1 at 120,80"), so a test on the other computer can
// tell that its clicks and keys arrived, and where. Like a text editor it also composes its input
// through the X input method (dead keys included) and prints the text that results ("text ê"),
// and a key typed with Control or Alt as a shortcut ("shortcut ctrl+a"). A press that its X server
// made by itself, of a key held down (autorepeat), comes after a line "repeat KEYCODE".
//   textwindow X Y WIDTH HEIGHT COLOUR     (COLOUR as #rrggbb)

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: textwindow X Y WIDTH HEIGHT #rrggbb\n");
        return 2;
    }
    // A UTF-8 locale whatever the test's environment, and the built-in input method with the
    // locale's compose table.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "");
    XSetLocaleModifiers("@im=none");
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "textwindow: no X display\n");
        return 1;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const unsigned width = unsigned(std::atoi(argv[3])), height = unsigned(std::atoi(argv[4]));
    XColor colour;
    const Colormap map = DefaultColormap(display, DefaultScreen(display));
    if (!XParseColor(display, map, argv[5], &colour) || !XAllocColor(display, map, &colour)) {
        std::fprintf(stderr, "textwindow: bad colour %s\n", argv[5]);
        return 2;
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, width, height, 0, 0,
                                              colour.pixel);
    XStoreName(display, window, "textwindow");
    // Where it asked to be, whatever the window manager would choose.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);
    XSelectInput(display, window, KeyPressMask | KeyReleaseMask | ButtonPressMask | ExposureMask | StructureNotifyMask
                                     | FocusChangeMask);
    XMapWindow(display, window);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
    XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window,
                            XNFocusWindow, window, nullptr)
                : nullptr;
    if (ic)
        XSetICFocus(ic);
    else
        std::fprintf(stderr, "textwindow: no input method, no composed text\n");

    // The server's own repeats then come as presses without a release between them.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    std::set<unsigned> down;

    bool ready = false;
    for (;;) {
        XEvent ev;
        XNextEvent(display, &ev);
        // A dead key is taken by the input method; what it composes comes with the next key, as
        // a key event of the method's own (keycode 0) that carries only the text.
        XEvent raw = ev;
        const bool composing = XFilterEvent(&ev, None);
        if (ev.type == MapNotify && !ready) {
            ready = true;
            std::printf("ready\n");
        } else if (ev.type == KeyRelease) {
            down.erase(raw.xkey.keycode);
        } else if (ev.type == FocusOut) {
            down.clear(); // its keys are let go elsewhere
        } else if (ev.type == KeyPress) {
            if (raw.xkey.keycode != 0 && !down.insert(raw.xkey.keycode).second)
                std::printf("repeat %u\n", raw.xkey.keycode);
            if (raw.xkey.keycode != 0) {
                char text[16] = {};
                KeySym sym = 0;
                const int n = XLookupString(&raw.xkey, text, sizeof text - 1, &sym, nullptr);
                const char *name = XKeysymToString(sym);
                if (n == 1 && text[0] > ' ' && text[0] < 127)
                    std::printf("key %c\n", text[0]);
                else
                    std::printf("key %s\n", name ? name : "?");
                if (raw.xkey.state & (ControlMask | Mod1Mask)) {
                    std::string mods = (raw.xkey.state & ControlMask) ? "ctrl+" : "";
                    if (raw.xkey.state & Mod1Mask)
                        mods += "alt+";
                    std::printf("shortcut %s%s\n", mods.c_str(), name ? name : "?");
                    continue;
                }
            }
            if (ic && !composing) {
                char utf8[64] = {};
                Status status = 0;
                const int len = Xutf8LookupString(ic, &ev.xkey, utf8, sizeof utf8 - 1, nullptr, &status);
                if ((status == XLookupChars || status == XLookupBoth) && len > 0
                    && static_cast<unsigned char>(utf8[0]) >= ' ')
                    std::printf("text %.*s\n", len, utf8);
            }
        } else if (ev.type == ButtonPress) {
            std::printf("button %u at %d,%d\n", ev.xbutton.button, ev.xbutton.x, ev.xbutton.y);
        }
    }
}
