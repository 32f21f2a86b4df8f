#pragma once

#include <QPalette>

namespace Quor::Gui {

// QPalette with the toolkit's extra colour types. A role of this enum passed where a
// QPalette::ColorRole is expected maps to the closest standard role (see toRole).
class DPalette : public QPalette
{
public:
    enum ColorType {
        NoType = 0,
        ItemBackground = 1,
        TextTitle = 2,
        TextTips = 3,
        TextWarning = 4,
        TextLively = 5,
        LightLively = 6,
        DarkLively = 7,
        FrameBorder = 8,
        PlaceholderText = 9,
        FrameShadowBorder = 10,
        ObviousBackground = 11,
        NColorTypes
    };

    DPalette();
    DPalette(const QPalette &palette); // NOLINT: copies are made freely from QPalette

    QColor color(ColorGroup group, ColorType type) const;
    QColor color(ColorType type) const { return color(currentColorGroup(), type); }
    QBrush brush(ColorGroup group, ColorType type) const;
    QBrush brush(ColorType type) const { return brush(currentColorGroup(), type); }
    void setColor(ColorGroup group, ColorType type, const QColor &color);

    using QPalette::brush;
    using QPalette::color;
    using QPalette::setColor;

    // The standard role a widget paints with for this colour type.
    static QPalette::ColorRole toRole(ColorType type);

private:
    QColor m_colors[NColorGroups][NColorTypes];
};

} // namespace Quor::Gui
