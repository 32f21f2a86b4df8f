// Typing by symbol on the display's layout against the plain keysym press, per key, and the
// typing rate with the injector's pauses. A window of its own takes the keys.

#include "nativeinput/inputinjector.h"
#include "nativeinput/layoutkeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Symbols at every level of a German layout: plain, Shift, AltGr, a dead key, one it lacks.
const std::vector<unsigned long> kText = {XK_a, XK_slash, XK_at, XK_braceleft, XK_EuroSign, XK_adiaeresis,
                                          XK_z, XK_1, XK_exclam, XK_dead_circumflex, XK_e, XK_aogonek};

// Milliseconds to type the text `rounds` times with `type` (a keysym each call); without pauses,
// they are collected and dropped instead of slept.
template <typename Type>
double timed(int rounds, bool pauses, Type type)
{
    const Clock::time_point start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        for (unsigned long sym : kText) {
            if (pauses) {
                type(sym);
            } else {
                DeferredPauses dropped;
                type(sym);
            }
        }
    }
    return msSince(start);
}

KeyboardInjector keys;
void bySymbol(unsigned long sym)
{
    keys.releaseKeycode(keys.pressSymbol(sym, LayoutKeys::Level::Exact));
}
void byKeysym(unsigned long sym)
{
    keys.press(int(sym));
    keys.release(int(sym));
}

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display || !XInputDisplay) {
        std::fprintf(stderr, "bench: no X display\n");
        return 1;
    }
    const Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    XSelectInput(display, w, KeyPressMask | KeyReleaseMask);
    XMapRaised(display, w);
    XSync(display, False);
    XSetInputFocus(display, w, RevertToParent, CurrentTime);
    if (std::system("setxkbmap de") != 0) {
        std::fprintf(stderr, "bench: setxkbmap failed\n");
        return 1;
    }
    const int rounds = 50, keys = rounds * int(kText.size());
    const double symbol = timed(rounds, false, bySymbol);
    const double keysym = timed(rounds, false, byKeysym);
    std::printf("per key (press and release, pauses left out), layout de, %d keys:\n", keys);
    std::printf("  by symbol on the layout   %.3f ms\n", symbol / keys);
    std::printf("  baseline: keysym press    %.3f ms\n", keysym / keys);
    const int paced = 2 * int(kText.size());
    const double symbolPaced = timed(2, true, bySymbol);
    const double keysymPaced = timed(2, true, byKeysym);
    std::printf("typing rate with the 40-89 ms pause after each key event, %d keys:\n", paced);
    std::printf("  by symbol on the layout   %.1f keys/s\n", paced / (symbolPaced / 1000));
    std::printf("  baseline: keysym press    %.1f keys/s\n", paced / (keysymPaced / 1000));
    LayoutKeys::unbindSpareKeys();
    XCloseDisplay(display);
    return 0;
}
