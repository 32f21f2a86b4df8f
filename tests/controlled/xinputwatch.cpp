// Prints every key and button event the X server processes, whoever has the focus or a grab:
// one line per raw XInput2 event ("key press 0x61", "button release 1"), flushed at once.
// Unlike a probe window it takes neither the focus nor the screen, so the program's own windows
// stay usable while it watches.
//   xinputwatch --held: prints what is held down at this moment instead ("key down 0xffe1",
// "button down 1", or "nothing held") and exits.
//   xinputwatch --grabbed: prints "keyboard grabbed" when another client holds the keyboard
// (what it types then goes to that client only, Alt+Tab included), else "keyboard free".

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>
#include <cstring>

namespace {

int printHeld(Display *display)
{
    bool any = false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    for (int code = 0; code < 256; ++code) {
        if ((keys[code / 8] >> (code % 8)) & 1) {
            std::printf("key down 0x%lx\n", XkbKeycodeToKeysym(display, KeyCode(code), 0, 0));
            any = true;
        }
    }
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rx, &ry, &wx, &wy, &mask);
    const unsigned int buttons[] = {Button1Mask, Button2Mask, Button3Mask, Button4Mask, Button5Mask};
    for (int i = 0; i < 5; ++i) {
        if (mask & buttons[i]) {
            std::printf("button down %d\n", i + 1);
            any = true;
        }
    }
    if (!any)
        std::printf("nothing held\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xinputwatch: no X display\n");
        return 1;
    }
    if (argc > 1 && std::strcmp(argv[1], "--held") == 0)
        return printHeld(display);
    if (argc > 1 && std::strcmp(argv[1], "--grabbed") == 0) {
        const int status = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync,
                                         CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        XSync(display, False);
        std::printf(status == AlreadyGrabbed ? "keyboard grabbed\n" : "keyboard free\n");
        return 0;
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
