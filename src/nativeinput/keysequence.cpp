#include "nativeinput/keysequence.h"

#include "nativeinput/inputinjector.h"

#include <X11/keysym.h>

#include <cctype>
#include <cstdlib>

std::unordered_map<std::string, int> KeyNameTable;

static void buildKeyNameTable()
{
    KeyNameTable = {
        {" ", XK_space}, {"SPACE", XK_space}, {"SPC", XK_space},
        {"ESCAPE", XK_Escape}, {"ESC", XK_Escape}, {"TAB", XK_Tab},
        {"ALT", XK_Alt_L}, {"LALT", XK_Alt_L}, {"RALT", XK_Alt_R},
        {"CONTROL", XK_Control_L}, {"LCONTROL", XK_Control_L}, {"CTRL", XK_Control_L}, {"LCTRL", XK_Control_L},
        {"RCONTROL", XK_Control_R}, {"RCTRL", XK_Control_R},
        {"SHIFT", XK_Shift_L}, {"LSHIFT", XK_Shift_L}, {"RSHIFT", XK_Shift_R},
        {"SYSTEM", XK_Super_L}, {"LSYSTEM", XK_Super_L}, {"RSYSTEM", XK_Super_R},
        {"`", XK_grave}, {"GRAVE", XK_grave}, {"-", XK_minus}, {"MINUS", XK_minus},
        {"=", XK_equal}, {"EQUAL", XK_equal},
        {"<", XK_BackSpace}, {"BACKSPACE", XK_BackSpace}, {"BS", XK_BackSpace},
        {"[", XK_bracketleft}, {"LBRACKET", XK_bracketleft}, {"]", XK_bracketright}, {"RBRACKET", XK_bracketright},
        {"\\", XK_backslash}, {"BACKSLASH", XK_backslash}, {";", XK_semicolon}, {"SEMICOLON", XK_semicolon},
        {"'", XK_apostrophe}, {"QUOTE", XK_apostrophe}, {"~", XK_Return}, {"RETURN", XK_Return},
        {",", XK_comma}, {"COMMA", XK_comma}, {".", XK_period}, {"PERIOD", XK_period},
        {"/", XK_slash}, {"SLASH", XK_slash},
        {"LEFT", XK_Left}, {"UP", XK_Up}, {"RIGHT", XK_Right}, {"DOWN", XK_Down},
        {"PRINT", XK_Print}, {"PAUSE", XK_Pause}, {"BREAK", XK_Pause},
        {"INSERT", XK_Insert}, {"INS", XK_Insert}, {"DELETE", XK_Delete}, {"DEL", XK_Delete},
        {"HOME", XK_Home}, {"END", XK_End}, {"PAGEUP", XK_Prior}, {"PGUP", XK_Prior},
        {"PAGEDOWN", XK_Next}, {"PGDN", XK_Next},
        {"NUM+", XK_KP_Add}, {"ADD", XK_KP_Add}, {"NUM-", XK_KP_Subtract}, {"SUBTRACT", XK_KP_Subtract},
        {"NUM*", XK_KP_Multiply}, {"MULTIPLY", XK_KP_Multiply}, {"NUM/", XK_KP_Divide}, {"DIVIDE", XK_KP_Divide},
        {"NUM.", XK_KP_Decimal}, {"DECIMAL", XK_KP_Decimal}, {"NUM~", XK_KP_Enter}, {"ENTER", XK_KP_Enter},
        {"CAPSLOCK", XK_Caps_Lock}, {"SCROLLLOCK", XK_Scroll_Lock}, {"NUMLOCK", XK_Num_Lock},
    };
    for (int i = 1; i <= 12; ++i)
        KeyNameTable["F" + std::to_string(i)] = XK_F1 + i - 1;
    for (int i = 0; i <= 9; ++i) {
        KeyNameTable[std::string(1, char('0' + i))] = XK_0 + i;
        KeyNameTable["NUM" + std::to_string(i)] = XK_KP_0 + i;
    }
    for (int i = 0; i < 26; ++i)
        KeyNameTable[std::string(1, char('A' + i))] = XK_a + i;
}

static bool lookupKeyName(const std::string& name, int& keysym)
{
    if (KeyNameTable.empty())
        buildKeyNameTable();
    const auto it = KeyNameTable.find(name);
    if (it == KeyNameTable.end())
        return false;
    keysym = it->second;
    return true;
}

void releaseBoundModifiers(ModifierDepth& modifierDepth, unsigned char depth, std::vector<KeyEvent>& events)
{
    static const int keysyms[4] = {XK_Alt_L, XK_Control_L, XK_Shift_L, XK_Super_L};
    for (int i = 0; i < 4; ++i) {
        if (modifierDepth[i] == depth) {
            events.push_back({false, keysyms[i]});
            modifierDepth[i] = 0xFF;
        }
    }
}

static int modifierIndex(char c)
{
    switch (c) {
    case '%': return 0;
    case '^': return 1;
    case '+': return 2;
    case '$': return 3;
    default: return -1;
    }
}

static void typeKey(int keysym, int times, std::vector<KeyEvent>& events)
{
    for (int i = 0; i < times; ++i) {
        events.push_back({true, keysym});
        events.push_back({false, keysym});
    }
}

bool compileKeySequence(const char* text, std::vector<KeyEvent>& events)
{
    static const int modifierKeysyms[4] = {XK_Alt_L, XK_Control_L, XK_Shift_L, XK_Super_L};
    if (!text)
        return false;
    events.clear();
    ModifierDepth depthOf = {0xFF, 0xFF, 0xFF, 0xFF};
    unsigned int depth = 0;

    for (const char* p = text; *p; ++p) {
        const char c = *p;
        if (c >= 9 && c <= 13)
            continue;
        if (const int m = modifierIndex(c); m >= 0) {
            if (depthOf[m] != 0xFF)
                return false;
            events.push_back({true, modifierKeysyms[m]});
            depthOf[m] = 0;
            continue;
        }
        switch (c) {
        case '(':
            if (++depth > 4)
                return false;
            for (auto& d : depthOf)
                if (d == 0)
                    d = static_cast<unsigned char>(depth);
            continue;
        case ')':
            if (depth == 0)
                return false;
            releaseBoundModifiers(depthOf, static_cast<unsigned char>(depth), events);
            --depth;
            continue;
        case '}':
            return false;
        case '{': {
            std::string name, count;
            bool hasCount = false;
            ++p;
            for (; *p && *p != ' ' && *p != '}'; ++p) {
                if (name.size() == 15)
                    return false;
                name += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            }
            if (*p == ' ') {
                hasCount = true;
                for (++p; *p && *p != '}'; ++p) {
                    if (count.size() == 3)
                        return false;
                    count += *p;
                }
            }
            if (*p != '}')
                return false;
            int keysym = 0;
            if (!lookupKeyName(name, keysym))
                return false;
            int times = 1;
            if (hasCount) {
                times = std::atoi(count.c_str());
                if (times > 99 || times < 0)
                    return false;
            }
            typeKey(keysym, times, events);
            releaseBoundModifiers(depthOf, 0, events);
            continue;
        }
        default: {
            int keysym = 0;
            if (!lookupKeyName(std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))), keysym))
                return false;
            typeKey(keysym, 1, events);
            releaseBoundModifiers(depthOf, 0, events);
            continue;
        }
        }
    }
    return depth == 0;
}

bool KeyboardInjector::typeSequence(const char* text)
{
    std::vector<KeyEvent> events;
    if (!compileKeySequence(text, events))
        return false;
    for (const KeyEvent& e : events) {
        if (e.press)
            press(e.keysym);
        else
            release(e.keysym);
    }
    return true;
}
