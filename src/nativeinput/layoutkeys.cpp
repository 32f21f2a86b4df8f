#include "nativeinput/layoutkeys.h"

#include "nativeinput/inputinjector.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <vector>

namespace LayoutKeys {

namespace {

// A keymap fetched for one press: the layout may change between any two (setxkbmap), and the
// server tells this connection nothing about it.
class Keymap
{
public:
    explicit Keymap(Display* display) : m_display(display)
    {
        m_desc = XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbModifierMapMask, XkbUseCoreKbd);
        XkbStateRec state{};
        if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
            m_group = state.group;
            m_mods = state.mods;
        }
        XQueryKeymap(display, m_down);
    }
    ~Keymap()
    {
        if (m_desc)
            XkbFreeKeyboard(m_desc, 0, True);
    }
    Keymap(const Keymap&) = delete;
    Keymap& operator=(const Keymap&) = delete;

    bool ok() const { return m_desc && m_desc->map; }
    int minKey() const { return m_desc->min_key_code; }
    int maxKey() const { return m_desc->max_key_code; }
    unsigned int mods() const { return m_mods; }
    bool isDown(int code) const { return (m_down[code / 8] >> (code % 8)) & 1; }
    unsigned int modmap(int code) const { return m_desc->map->modmap ? m_desc->map->modmap[code] : 0; }

    int groupOf(int code) const
    {
        const int groups = XkbKeyNumGroups(m_desc, code);
        return groups > 0 ? m_group % groups : -1;
    }
    bool bound(int code) const { return groupOf(code) >= 0 && XkbKeyNumSyms(m_desc, code) > 0; }

    // The level the key gives under `mods`.
    int level(int code, unsigned int mods) const
    {
        const XkbKeyTypePtr type = XkbKeyKeyType(m_desc, code, groupOf(code));
        const unsigned int relevant = mods & type->mods.mask;
        for (int i = 0; i < type->map_count; ++i) {
            const XkbKTMapEntryRec& entry = type->map[i];
            if (entry.active && entry.mods.mask == relevant)
                return entry.level;
        }
        return 0;
    }
    KeySym symbol(int code, unsigned int mods) const
    {
        const int group = groupOf(code);
        if (group < 0)
            return NoSymbol;
        const int lvl = level(code, mods);
        if (lvl >= XkbKeyGroupWidth(m_desc, code, group))
            return NoSymbol;
        return XkbKeySymEntry(m_desc, code, lvl, group);
    }
    KeySym baseSymbol(int code) const
    {
        const int group = groupOf(code);
        return group < 0 ? NoSymbol : XkbKeySymEntry(m_desc, code, 0, group);
    }
    // The first key whose first level is one of the keysyms, or 0.
    int keyFor(std::initializer_list<KeySym> syms) const
    {
        for (int code = minKey(); code <= maxKey(); ++code)
            for (KeySym sym : syms)
                if (bound(code) && baseSymbol(code) == sym)
                    return code;
        return 0;
    }

private:
    Display* m_display;
    XkbDescPtr m_desc = nullptr;
    int m_group = 0;
    unsigned int m_mods = 0;
    char m_down[32] = {};
};

// The keys pressed through here and not released: only those may be let go for a moment. A key
// the local user holds is theirs (and a fake release would leave a fake press behind).
bool pressedHere[256] = {};

// A modifier this side can set or let go for one press: the bit, a key that sets it, and the
// keys pressed through here holding it down now.
struct Modifier {
    unsigned int mask = 0;
    int key = 0;
    std::vector<int> held;
};

std::vector<Modifier> changeableModifiers(const Keymap& map, bool withShift)
{
    std::vector<Modifier> out;
    auto add = [&](std::initializer_list<KeySym> syms) {
        const int key = map.keyFor(syms);
        const unsigned int mask = key ? map.modmap(key) : 0;
        if (!mask)
            return;
        for (const Modifier& m : out)
            if (m.mask == mask)
                return;
        Modifier m{mask, key, {}};
        for (int code = map.minKey(); code <= map.maxKey(); ++code)
            if ((map.modmap(code) & mask) && map.isDown(code) && pressedHere[code])
                m.held.push_back(code);
        out.push_back(m);
    };
    if (withShift)
        add({XK_Shift_L, XK_Shift_R});
    add({XK_ISO_Level3_Shift, XK_Mode_switch});
    add({XK_ISO_Level5_Shift});
    return out;
}

bool isKeypad(KeySym sym)
{
    return sym >= XK_KP_Space && sym <= XK_KP_Equal;
}

// Whether the keymap's keysym gives what is wanted: the same keysym, or (outside the keypad,
// whose keys mean something else to shortcuts) the same character under another keysym.
bool gives(KeySym have, KeySym want, uint32_t wantChar)
{
    if (have == NoSymbol)
        return false;
    if (have == want)
        return true;
    return wantChar && !isKeypad(have) && xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(have)) == wantChar;
}

struct Choice {
    int key = 0;
    unsigned int add = 0;    // modifier bits to set for the press
    unsigned int remove = 0; // modifier bits to let go for the press
};

// The key and the fewest modifier changes that give one of `wanted` now.
Choice choose(const Keymap& map, const std::vector<Modifier>& mods, const std::vector<KeySym>& wanted)
{
    std::vector<uint32_t> chars;
    for (KeySym sym : wanted)
        chars.push_back(xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym)));
    Choice best;
    int bestCost = 1 << 30;
    const unsigned int combos = 1u << mods.size();
    for (unsigned int flip = 0; flip < combos; ++flip) {
        Choice c;
        unsigned int state = map.mods();
        int cost = 0;
        bool possible = true;
        for (size_t i = 0; i < mods.size() && possible; ++i) {
            if (!(flip & (1u << i)))
                continue;
            const Modifier& m = mods[i];
            ++cost;
            if (state & m.mask) {
                // Only a modifier held by keys can be let go; a locked one stays.
                possible = !m.held.empty();
                c.remove |= m.mask;
                state &= ~m.mask;
            } else {
                c.add |= m.mask;
                state |= m.mask;
            }
        }
        if (!possible || cost >= bestCost)
            continue;
        for (int code = map.minKey(); code <= map.maxKey() && !c.key; ++code) {
            if (!map.bound(code))
                continue;
            const KeySym have = map.symbol(code, state);
            for (size_t w = 0; w < wanted.size() && !c.key; ++w)
                if (gives(have, wanted[w], chars[w]))
                    c.key = code;
        }
        if (c.key) {
            best = c;
            bestCost = cost;
        }
    }
    return best;
}

// Spare keycodes this side bound, in the order they were bound (the oldest is reused first).
struct SpareBinding {
    int key;
    KeySym sym;
};
std::vector<SpareBinding> spareBindings;

void setMapping(Display* display, int key, const std::vector<KeySym>& syms)
{
    std::vector<KeySym> copy = syms;
    XChangeKeyboardMapping(display, key, int(copy.size()), copy.data(), 1);
    XSync(display, False);
}

// A keycode that gives `sym` (and for a letter its upper case with Shift), bound for it now if
// need be; 0 when no keycode is free.
int bindSpare(const Keymap& map, KeySym sym, KeySym upper)
{
    // A new layout (setxkbmap) replaces the whole keymap, bindings included.
    std::erase_if(spareBindings, [&](const SpareBinding& b) { return map.baseSymbol(b.key) != b.sym; });
    int key = 0;
    for (int code = map.maxKey(); code >= map.minKey() && !key; --code) {
        bool ours = false;
        for (const SpareBinding& b : spareBindings)
            ours = ours || b.key == code;
        if (!ours && !map.bound(code) && !map.modmap(code))
            key = code;
    }
    if (!key && !spareBindings.empty()) {
        key = spareBindings.front().key;
        spareBindings.erase(spareBindings.begin());
    }
    if (!key)
        return 0;
    setMapping(XInputDisplay, key, upper != sym ? std::vector<KeySym>{sym, upper} : std::vector<KeySym>{sym});
    spareBindings.push_back({key, sym});
    return key;
}

void fakeKey(int code, bool down)
{
    XTestFakeKeyEvent(XInputDisplay, static_cast<unsigned int>(code), down ? True : False, CurrentTime);
}

} // namespace

unsigned long keysymForCodepoint(uint32_t codepoint)
{
    return xkb_utf32_to_keysym(codepoint);
}

unsigned int press(unsigned long keysym, Level level)
{
    if (keysym == NoSymbol || !probeXTest(keyboardXTestState))
        return 0;
    Keymap map(XInputDisplay);
    if (!map.ok())
        return 0;

    std::vector<KeySym> wanted{keysym};
    KeySym lower = keysym, upper = keysym;
    if (level == Level::FollowCase) {
        lower = xkb_keysym_to_lower(static_cast<xkb_keysym_t>(keysym));
        upper = xkb_keysym_to_upper(static_cast<xkb_keysym_t>(keysym));
        wanted = {lower, upper};
    }
    std::vector<Modifier> mods;
    Choice choice;
    if (level == Level::AsHeld) {
        for (int code = map.minKey(); code <= map.maxKey() && !choice.key; ++code)
            if (map.bound(code) && map.baseSymbol(code) == keysym)
                choice.key = code;
    } else {
        // A letter keeps the Shift it is typed with; its case is the helper's to choose.
        mods = changeableModifiers(map, level == Level::Exact);
        choice = choose(map, mods, wanted);
    }
    if (!choice.key) {
        // The spare key has one level (two for a letter), so the held modifiers change nothing.
        choice = Choice{bindSpare(map, lower, upper), 0, 0};
        if (!choice.key)
            return 0;
    }

    for (const Modifier& m : mods) {
        if (choice.remove & m.mask)
            for (int code : m.held)
                fakeKey(code, false);
        if (choice.add & m.mask)
            fakeKey(m.key, true);
    }
    fakeKey(choice.key, true);
    for (const Modifier& m : mods) {
        if (choice.add & m.mask)
            fakeKey(m.key, false);
        if (choice.remove & m.mask)
            for (int code : m.held)
                fakeKey(code, true);
    }
    XSync(XInputDisplay, False);
    pressedHere[choice.key] = true;
    return static_cast<unsigned int>(choice.key);
}

void release(unsigned int keycode)
{
    if (keycode == 0 || keycode > 255 || !probeXTest(keyboardXTestState))
        return;
    pressedHere[keycode] = false;
    fakeKey(int(keycode), false);
    XSync(XInputDisplay, False);
}

void unbindSpareKeys()
{
    if (spareBindings.empty() || !XInputDisplay)
        return;
    Keymap map(XInputDisplay);
    for (const SpareBinding& b : spareBindings)
        if (map.ok() && map.baseSymbol(b.key) == b.sym)
            setMapping(XInputDisplay, b.key, {NoSymbol});
    spareBindings.clear();
}

} // namespace LayoutKeys
