#include "quor/dpalette.h"

namespace Quor::Gui {

namespace {
bool isDark(const QPalette &p) { return p.color(QPalette::Window).lightness() < 128; }
} // namespace

DPalette::DPalette() : DPalette(QPalette()) {}

DPalette::DPalette(const QPalette &palette) : QPalette(palette) {}

QColor DPalette::color(ColorGroup group, ColorType type) const
{
    if (type <= NoType || type >= NColorTypes)
        return {};
    const int g = group < NColorGroups ? group : Active;
    if (m_colors[g][type].isValid())
        return m_colors[g][type];

    const bool dark = isDark(*this);
    switch (type) {
    case ItemBackground:
        return dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 8);
    case TextTitle:
        return QPalette::color(group, WindowText);
    case TextTips:
        return dark ? QColor(0xa0, 0xa0, 0xa0) : QColor(0x52, 0x5a, 0x66);
    case TextWarning:
        return QColor(0xff, 0x57, 0x36);
    case TextLively:
        return QPalette::color(group, HighlightedText);
    case LightLively:
        return QPalette::color(group, Highlight).lighter(120);
    case DarkLively:
        return QPalette::color(group, Highlight).darker(120);
    case FrameBorder:
        return dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
    case PlaceholderText:
        return QPalette::color(group, QPalette::PlaceholderText);
    case FrameShadowBorder:
        return QColor(0, 0, 0, dark ? 128 : 38);
    case ObviousBackground:
        return dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 20);
    default:
        return {};
    }
}

QBrush DPalette::brush(ColorGroup group, ColorType type) const { return QBrush(color(group, type)); }

void DPalette::setColor(ColorGroup group, ColorType type, const QColor &c)
{
    if (type > NoType && type < NColorTypes && group < NColorGroups)
        m_colors[group][type] = c;
}

QPalette::ColorRole DPalette::toRole(ColorType type)
{
    switch (type) {
    case ItemBackground:
    case ObviousBackground:
        return QPalette::AlternateBase;
    case TextTips:
        return QPalette::ToolTipText;
    case TextWarning:
        return QPalette::BrightText;
    case FrameBorder:
    case FrameShadowBorder:
        return QPalette::Mid;
    case PlaceholderText:
        return QPalette::PlaceholderText;
    case TextLively:
        return QPalette::HighlightedText;
    default:
        return QPalette::WindowText;
    }
}

} // namespace Quor::Gui
