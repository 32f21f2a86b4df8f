#include "nativeinput/inputinjector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstring>
#include <ctime>
#include <unistd.h>

Display* XInputDisplay = XOpenDisplay(nullptr);
unsigned char keyboardXTestState = 0xFF;
unsigned char mouseXTestState = 0xFF;
std::unordered_map<std::string, int> ButtonNameTable;

void buildButtonNameTable()
{
    ButtonNameTable = {{"LEFT", 0}, {"MID", 1}, {"MIDDLE", 1}, {"RIGHT", 2}, {"X1", 3}, {"X2", 4}};
}

bool probeXTest(unsigned char& state)
{
    if (state != 0xFF)
        return state == 1;
    state = 0; // a failed test is never repeated
    if (!XInputDisplay)
        return false;
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(XInputDisplay, "XTEST", &opcode, &event, &error))
        return false;
    int major = 0, minor = 0;
    if (!XTestQueryExtension(XInputDisplay, &event, &error, &major, &minor))
        return false;
    if (major < 2 || (major == 2 && minor < 2))
        return false;
    // Keep being served while another client grabs the server.
    XTestGrabControl(XInputDisplay, True);
    state = 1;
    return true;
}

static int clockSeed()
{
    return static_cast<int>(static_cast<unsigned long>(time(nullptr)) & 0x7fffffffUL);
}

DelayRange::DelayRange(int value) : min(value), max(value), seed(clockSeed()) {}
DelayRange::DelayRange(int lo, int hi) : min(lo), max(hi), seed(clockSeed()) {}

int DelayRange::randomValue()
{
    if (min >= max)
        return min;
    const uint32_t next = static_cast<uint32_t>(seed) * 1103515245u + 12345u;
    seed = static_cast<int>(next & 0x7fffffffu);
    return static_cast<int>(min + static_cast<int64_t>(seed) % (static_cast<int64_t>(max) - min));
}

namespace {
thread_local DeferredPauses* t_deferredPauses = nullptr;
} // namespace

DeferredPauses::DeferredPauses() : m_previous(t_deferredPauses)
{
    t_deferredPauses = this;
}

DeferredPauses::~DeferredPauses()
{
    t_deferredPauses = m_previous;
}

DeferredPauses* DeferredPauses::current()
{
    return t_deferredPauses;
}

void DelayRange::sleep()
{
    const int value = randomValue();
    if (value < 0)
        return;
    if (DeferredPauses* deferred = DeferredPauses::current()) {
        deferred->add(value);
        return;
    }
    usleep(static_cast<useconds_t>(value) * 1000);
}

void DelayRange::sleepRandom(int lo, int hi)
{
    DelayRange(lo, hi).sleep();
}

// ---- keyboard ----

KeyboardInjector::KeyboardInjector() : m_delay(40, 90) {}

void KeyboardInjector::send(int keysym, bool down)
{
    if (!probeXTest(keyboardXTestState))
        return;
    const KeyCode code = XKeysymToKeycode(XInputDisplay, static_cast<KeySym>(keysym));
    if (code == 0)
        return;
    XTestFakeKeyEvent(XInputDisplay, code, down ? True : False, CurrentTime);
    XSync(XInputDisplay, False);
    m_delay.sleep();
}

void KeyboardInjector::press(int keysym) { send(keysym, true); }
void KeyboardInjector::release(int keysym) { send(keysym, false); }

void KeyboardInjector::click(int keysym)
{
    press(keysym);
    release(keysym);
}

unsigned int KeyboardInjector::pressSymbol(unsigned long keysym, LayoutKeys::Level level)
{
    const unsigned int code = LayoutKeys::press(keysym, level);
    if (code)
        m_delay.sleep();
    return code;
}

namespace {

// The X server's device for the keys that XTest injects: a keyboard of its own beside the
// physical ones, with its own repeat setting. -1 when there is none (no XInput 2).
int xtestKeyboard()
{
    static int device = -2;
    if (device != -2)
        return device;
    device = -1;
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (!XInputDisplay || !XQueryExtension(XInputDisplay, "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(XInputDisplay, &major, &minor) != Success)
        return device;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(XInputDisplay, XIAllDevices, &count);
    for (int i = 0; i < count && device < 0; ++i) {
        if (devices[i].use == XISlaveKeyboard && devices[i].name && std::strstr(devices[i].name, "XTEST"))
            device = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    return device;
}

} // namespace

void setInjectedKeyRepeat(bool on)
{
    if (!probeXTest(keyboardXTestState))
        return;
    const int device = xtestKeyboard();
    if (device < 0)
        return;
    XkbChangeEnabledControls(XInputDisplay, unsigned(device), XkbRepeatKeysMask, on ? XkbRepeatKeysMask : 0);
    XFlush(XInputDisplay);
}

void KeyboardInjector::releaseKeycode(unsigned int keycode)
{
    if (!keycode || !probeXTest(keyboardXTestState))
        return;
    LayoutKeys::release(keycode);
    m_delay.sleep();
}

static bool keyBit(const char keys[32], int keysym)
{
    const KeyCode code = XKeysymToKeycode(XInputDisplay, static_cast<KeySym>(keysym));
    return (keys[code / 8] >> (code % 8)) & 1;
}

bool KeyboardInjector::isPressed(int keysym) const
{
    if (!probeXTest(keyboardXTestState))
        return false;
    char keys[32] = {};
    XQueryKeymap(XInputDisplay, keys);
    return keyBit(keys, keysym);
}

bool KeyboardInjector::keyStates(std::unordered_map<int, bool>& states) const
{
    static const int list[] = {
        XK_space, XK_Escape, XK_Tab,
        XK_Alt_L, XK_Alt_L, XK_Alt_R, XK_Control_L, XK_Control_L, XK_Control_R,
        XK_Shift_L, XK_Shift_L, XK_Shift_R, XK_Super_L, XK_Super_L, XK_Super_R,
        XK_F1, XK_F2, XK_F3, XK_F4, XK_F5, XK_F6, XK_F7, XK_F8, XK_F9, XK_F10, XK_F11, XK_F12,
        XK_0, XK_1, XK_2, XK_3, XK_4, XK_5, XK_6, XK_7, XK_8, XK_9,
        XK_a, XK_b, XK_c, XK_d, XK_e, XK_f, XK_g, XK_h, XK_i, XK_j, XK_k, XK_l, XK_m,
        XK_n, XK_o, XK_p, XK_q, XK_r, XK_s, XK_t, XK_u, XK_v, XK_w, XK_x, XK_y, XK_z,
        XK_grave, XK_minus, XK_equal, XK_BackSpace, XK_bracketleft, XK_bracketright, XK_backslash,
        XK_semicolon, XK_apostrophe, XK_Return, XK_comma, XK_period, XK_slash,
        XK_Left, XK_Up, XK_Right, XK_Down,
        XK_Print, XK_Pause, XK_Insert, XK_Delete, XK_Home, XK_End, XK_Prior, XK_Next,
        XK_KP_Add, XK_KP_Subtract, XK_KP_Multiply, XK_KP_Divide, XK_KP_Decimal, XK_KP_Enter,
        XK_KP_0, XK_KP_1, XK_KP_2, XK_KP_3, XK_KP_4, XK_KP_5, XK_KP_6, XK_KP_7, XK_KP_8, XK_KP_9,
        XK_Caps_Lock, XK_Scroll_Lock, XK_Num_Lock,
    };
    states.clear();
    if (!probeXTest(keyboardXTestState))
        return false;
    char keys[32] = {};
    XQueryKeymap(XInputDisplay, keys);
    for (int keysym : list)
        states[keysym] = keyBit(keys, keysym);
    return true;
}

// ---- mouse ----

MouseInjector::MouseInjector() : m_delay(40, 90) {}

void MouseInjector::sendButton(int button, bool down)
{
    if (button == MouseX1 || button == MouseX2)
        return;
    if (!probeXTest(mouseXTestState))
        return;
    unsigned int xbutton = 0;
    switch (button) {
    case MouseLeft: xbutton = 1; break;
    case MouseMiddle: xbutton = 2; break;
    case MouseRight: xbutton = 3; break;
    default: break;
    }
    if (xbutton)
        XTestFakeButtonEvent(XInputDisplay, xbutton, down ? True : False, CurrentTime);
    XSync(XInputDisplay, False);
    m_delay.sleep();
}

void MouseInjector::press(int button) { sendButton(button, true); }
void MouseInjector::release(int button) { sendButton(button, false); }

void MouseInjector::click(int button)
{
    press(button);
    release(button);
}

void MouseInjector::scroll(int amount, unsigned int positiveButton, unsigned int negativeButton)
{
    if (!probeXTest(mouseXTestState))
        return;
    const unsigned int xbutton = amount > 0 ? positiveButton : negativeButton;
    // The magnitude is taken in 64 bits so the most negative int has one too.
    const int64_t clicks = amount < 0 ? -static_cast<int64_t>(amount) : amount;
    for (int64_t i = 0; i < clicks; ++i) {
        XTestFakeButtonEvent(XInputDisplay, xbutton, True, CurrentTime);
        XTestFakeButtonEvent(XInputDisplay, xbutton, False, CurrentTime);
    }
    XSync(XInputDisplay, False);
    m_delay.sleep();
}

void MouseInjector::scrollVertical(int amount) { scroll(amount, 4, 5); }
void MouseInjector::scrollHorizontal(int amount) { scroll(amount, 7, 6); }

void MouseInjector::moveTo(int x, int y)
{
    if (!probeXTest(mouseXTestState))
        return;
    XTestFakeMotionEvent(XInputDisplay, -1, x, y, CurrentTime);
    XSync(XInputDisplay, False);
}

// Calls f(rootX, rootY, mask) for the screens in order until one holds the pointer and f
// returns true. Returns whether some call returned true.
template <typename F>
static bool forPointerScreens(F&& f)
{
    const int count = XScreenCount(XInputDisplay);
    for (int i = 0; i < count; ++i) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        if (XQueryPointer(XInputDisplay, RootWindow(XInputDisplay, i), &root, &child, &rx, &ry, &wx, &wy, &mask)
            && f(rx, ry, mask))
            return true;
    }
    return false;
}

ScreenPoint MouseInjector::pointerPosition() const
{
    ScreenPoint pos(0, 0);
    if (!probeXTest(mouseXTestState))
        return pos;
    forPointerScreens([&](int rx, int ry, unsigned int) {
        pos = ScreenPoint(rx, ry);
        return true;
    });
    return pos;
}

static unsigned int buttonMask(int button)
{
    switch (button) {
    case MouseLeft: return Button1Mask;
    case MouseMiddle: return Button2Mask;
    case MouseRight: return Button3Mask;
    default: return 0;
    }
}

bool MouseInjector::isPressed(int button) const
{
    if (button == MouseX1 || button == MouseX2)
        return false;
    if (!probeXTest(mouseXTestState))
        return false;
    const unsigned int bit = buttonMask(button);
    return forPointerScreens([&](int, int, unsigned int mask) { return (mask & bit) != 0; });
}

bool MouseInjector::buttonStates(std::unordered_map<int, bool>& states) const
{
    states.clear();
    if (!probeXTest(mouseXTestState))
        return false;
    return forPointerScreens([&](int, int, unsigned int mask) {
        states[MouseLeft] = mask & Button1Mask;
        states[MouseMiddle] = mask & Button2Mask;
        states[MouseRight] = mask & Button3Mask;
        states[MouseX1] = false;
        states[MouseX2] = false;
        return true;
    });
}
