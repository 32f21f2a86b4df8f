#pragma once

#include <cstdint>

// Typing by symbol on whatever XKB layout the X display has at the moment of each press: the
// key and level that give the symbol are looked up in the current keymap, and the modifiers that
// level needs are set for that one press only (a held Shift or AltGr that would change the level
// is let go for the moment and pressed again right after). A symbol the layout lacks is bound to
// a spare keycode, which keeps it until unbindSpareKeys. Shares the injectors' X connection and
// their thread rule (one thread at a time, the GUI thread in the program).

namespace LayoutKeys {

// How the level of a symbol is chosen.
enum class Level {
    Exact,      // the symbol itself: Shift, AltGr and the like set as its level needs
    FollowCase, // a letter: lower or upper case as the held Shift and Caps Lock give it
    AsHeld,     // a key as it is (modifiers, function and editing keys): held modifiers untouched
};

// The X keysym of a Unicode code point (its named keysym where there is one), or 0.
unsigned long keysymForCodepoint(uint32_t codepoint);

// Presses the key that gives `keysym` and returns its keycode, or 0 when nothing could be
// pressed (no display, no usable XTest, no spare keycode left). No pause is taken here.
unsigned int press(unsigned long keysym, Level level);
// Releases a keycode that press returned. No pause either.
void release(unsigned int keycode);
// Gives back every spare keycode bound so far.
void unbindSpareKeys();

} // namespace LayoutKeys
