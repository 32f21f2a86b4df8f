// A plain X window for the partner to work in: a solid colour at a fixed place, printing what it
// receives as one line each ("key a", "button 1 at 120,80"), so a test on the other computer can
// tell that its clicks and keys arrived, and where.
//   textwindow X Y WIDTH HEIGHT COLOUR     (COLOUR as #rrggbb)

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: textwindow X Y WIDTH HEIGHT #rrggbb\n");
        return 2;
    }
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
    XSelectInput(display, window, KeyPressMask | ButtonPressMask | ExposureMask | StructureNotifyMask);
    XMapWindow(display, window);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    bool ready = false;
    for (;;) {
        XEvent ev;
        XNextEvent(display, &ev);
        if (ev.type == MapNotify && !ready) {
            ready = true;
            std::printf("ready\n");
        } else if (ev.type == KeyPress) {
            char text[16] = {};
            KeySym sym = 0;
            const int n = XLookupString(&ev.xkey, text, sizeof text - 1, &sym, nullptr);
            const char *name = XKeysymToString(sym);
            if (n == 1 && text[0] > ' ' && text[0] < 127)
                std::printf("key %c\n", text[0]);
            else
                std::printf("key %s\n", name ? name : "?");
        } else if (ev.type == ButtonPress) {
            std::printf("button %u at %d,%d\n", ev.xbutton.button, ev.xbutton.x, ev.xbutton.y);
        }
    }
}
