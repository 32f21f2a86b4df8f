#pragma once

#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace Quor::Widget {

// The toolkit's style: Fusion with the toolkit's metrics and its icon-button element.
// Widgets ask frameRadius() for their corner radius; setFrameRadius() overrides it per widget.
class DStyle : public QProxyStyle
{
    Q_OBJECT
public:
    enum PixelMetric {
        PM_FocusBorderWidth = QStyle::PM_CustomBase + 1,
        PM_FocusBorderSpacing = QStyle::PM_CustomBase + 2,
        PM_FrameRadius = QStyle::PM_CustomBase + 3,
        PM_ShadowRadius = QStyle::PM_CustomBase + 4,
        PM_FrameMargins = QStyle::PM_CustomBase + 7,
        PM_IconButtonIconSize = QStyle::PM_CustomBase + 8,
        PM_ContentsMargins = QStyle::PM_CustomBase + 17,
        PM_ContentsSpacing = QStyle::PM_CustomBase + 18,
    };
    enum ControlElement { CE_IconButton = QStyle::CE_CustomBase + 1 };

    DStyle();

    int pixelMetric(QStyle::PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawControl(QStyle::ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(QStyle::PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // Corner radius of the widget's frame: its own (setFrameRadius) or the style's.
    static int frameRadius(const QWidget *widget);
    static void setFrameRadius(QWidget *widget, int radius);

    // Draws the toolkit's own elements with any style (the icon button's look).
    static void drawIconButton(const QStyleOption *option, QPainter *painter, const QWidget *widget);
};

// Button option of the icon button; `circle` asks for a round background.
class DStyleOptionButton : public QStyleOptionButton
{
public:
    enum { Version = 100 };
    DStyleOptionButton() { version = Version; }
    bool circle = false;
    bool checked = false;
};

// Paints through the widget's style, and the toolkit's own elements through DStyle also when
// the widget has another style.
class DStylePainter : public QStylePainter
{
public:
    using QStylePainter::QStylePainter;
    using QStylePainter::drawControl;
    void drawControl(DStyle::ControlElement element, const QStyleOption &option);
};

} // namespace Quor::Widget
