#pragma once

#include <string>
#include <unordered_map>
#include <vector>

// Key-sequence texts such as "+a" (Shift held over a) or "^(ac)" (Control held over a group),
// compiled into presses and releases by X keysym.

struct KeyEvent {
    bool press = false;
    int keysym = 0;
    bool operator==(const KeyEvent& o) const { return press == o.press && keysym == o.keysym; }
};

// Upper-case key names to X keysyms; filled on the first lookup that finds it empty.
extern std::unordered_map<std::string, int> KeyNameTable;

// One byte per modifier, order Alt, Control, Shift, Super: 0xFF free, 0 pending (released after
// the next key), 1..4 bound to the group of that depth.
using ModifierDepth = unsigned char[4];

void releaseBoundModifiers(ModifierDepth& modifierDepth, unsigned char depth, std::vector<KeyEvent>& events);

// Clears events and compiles text into it. False on any error (events appended before the error
// stay); a null text fails without touching the list.
bool compileKeySequence(const char* text, std::vector<KeyEvent>& events);
