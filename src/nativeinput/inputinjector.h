#pragma once

#include "nativeinput/layoutkeys.h"
#include "nativeinput/screenpoint.h"

#include <string>
#include <unordered_map>

// XTest input injection. One process-wide X connection, opened while the program loads, serves
// every injector and the window operations. Nothing here locks or enables Xlib threads: all
// callers must take turns on one thread (the GUI thread in the program). Every failure (no
// display, no usable XTest) makes the operations silently do nothing.

struct _XDisplay;
extern struct _XDisplay* XInputDisplay;

// XTest availability per injector kind: 0xFF not tested yet, 0 unavailable, 1 available.
extern unsigned char keyboardXTestState;
extern unsigned char mouseXTestState;
bool probeXTest(unsigned char& state);

extern std::unordered_map<std::string, int> ButtonNameTable;
void buildButtonNameTable();

struct IntRange {
    int min = 0;
    int max = 0;

    IntRange(int value = 0) : min(value), max(value) {}
    IntRange(int lo, int hi) : min(lo), max(hi) {}
    int length() const { return max - min; }
    bool contains(int value, bool inclusive = true) const
    {
        return inclusive ? (min <= value && value <= max) : (min < value && value < max);
    }
    bool operator==(const IntRange& o) const { return min == o.min && max == o.max; }
    bool operator!=(const IntRange& o) const { return !(*this == o); }
};

// Random pause [min, max) in milliseconds from a 31-bit LCG seeded by the wall clock in seconds,
// so two ranges made within the same second draw the same sequence.
struct DelayRange {
    int min = 0;
    int max = 0;
    int seed = 0;

    DelayRange(int value = 0);
    DelayRange(int lo, int hi);
    int randomValue();
    void sleep();
    static void sleepRandom(int lo, int hi);
};

// While one exists on a thread, the pauses that injectors draw on that thread are added up here
// instead of slept, for a caller that waits them out without blocking (the device controller
// holds later input back for that long). The innermost one of a thread collects.
class DeferredPauses
{
public:
    DeferredPauses();
    ~DeferredPauses();
    DeferredPauses(const DeferredPauses&) = delete;
    DeferredPauses& operator=(const DeferredPauses&) = delete;

    void add(int ms) { m_totalMs += ms; }
    int totalMs() const { return m_totalMs; }
    // The one of the calling thread, or null.
    static DeferredPauses* current();

private:
    int m_totalMs = 0;
    DeferredPauses* m_previous = nullptr;
};

// Whether the X server repeats by itself the keys held down through XTest. Off, a key held here
// repeats only as often as it is pressed again; the physical keyboards are other devices and
// keep their own setting. The X server may set it back when XTest's clients change: set it
// before each press.
void setInjectedKeyRepeat(bool on);

enum MouseButton : int { MouseLeft = 0, MouseMiddle = 1, MouseRight = 2, MouseX1 = 3, MouseX2 = 4 };

class KeyboardInjector
{
public:
    KeyboardInjector();

    // Keysym arguments are X keysyms; a keysym without a keycode on the current mapping is skipped.
    void press(int keysym);
    void release(int keysym);
    void click(int keysym);
    bool isPressed(int keysym) const;
    bool keyStates(std::unordered_map<int, bool>& states) const;
    bool typeSequence(const char* text);
    // By symbol on the display's current layout (layoutkeys.h), each followed by the pause: the
    // keycode pressed, or 0 when nothing was.
    unsigned int pressSymbol(unsigned long keysym, LayoutKeys::Level level);
    void releaseKeycode(unsigned int keycode);

    DelayRange& delay() { return m_delay; }

private:
    void send(int keysym, bool down);
    DelayRange m_delay;
};

class MouseInjector
{
public:
    MouseInjector();

    void press(int button);
    void release(int button);
    void click(int button);
    void scrollVertical(int amount);
    void scrollHorizontal(int amount);
    void moveTo(int x, int y);
    void moveToPoint(const ScreenPoint& p) { moveTo(p.x, p.y); }
    ScreenPoint pointerPosition() const;
    bool isPressed(int button) const;
    bool buttonStates(std::unordered_map<int, bool>& states) const;

    DelayRange& delay() { return m_delay; }

private:
    void sendButton(int button, bool down);
    void scroll(int amount, unsigned int positiveButton, unsigned int negativeButton);
    DelayRange m_delay;
};
