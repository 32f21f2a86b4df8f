// Prints every key and button event the X server processes, whoever has the focus or a grab:
// one line per raw XInput2 event ("key press 0x61", "button release 1"), flushed at once.
// Unlike a probe window it takes neither the focus nor the screen, so the program's own windows
// stay usable while it watches.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xinputwatch: no X display\n");
        return 1;
    }
    int opcode = 0, event = 0, error = 0;
    int major = 2, minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(display, &major, &minor) != Success) {
        std::fprintf(stderr, "xinputwatch: no XInput2\n");
        return 1;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        XEvent ev;
        XNextEvent(display, &ev);
        XGenericEventCookie *cookie = &ev.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != opcode || !XGetEventData(display, cookie))
            continue;
        const auto *raw = static_cast<const XIRawEvent *>(cookie->data);
        switch (cookie->evtype) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
            std::printf("key %s 0x%lx\n", cookie->evtype == XI_RawKeyPress ? "press" : "release",
                        XkbKeycodeToKeysym(display, KeyCode(raw->detail), 0, 0));
            break;
        case XI_RawButtonPress:
        case XI_RawButtonRelease:
            std::printf("button %s %d\n", cookie->evtype == XI_RawButtonPress ? "press" : "release", raw->detail);
            break;
        default:
            break;
        }
        std::fflush(stdout);
        XFreeEventData(display, cookie);
    }
}
