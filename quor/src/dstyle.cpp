#include "quor/dstyle.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleFactory>
#include <QVariant>
#include <QWidget>

namespace Quor::Widget {

namespace {
constexpr int kFrameRadius = 8;
constexpr int kContentsMargins = 10;
constexpr const char kRadiusProperty[] = "_quor_frameRadius";
} // namespace

DStyle::DStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int DStyle::pixelMetric(QStyle::PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (static_cast<unsigned>(metric)) {
    case PM_FocusBorderWidth:
        return 2;
    case PM_FocusBorderSpacing:
        return 1;
    case PM_FrameRadius:
        return kFrameRadius;
    case PM_ShadowRadius:
        return 6;
    case PM_FrameMargins:
        return 4;
    case PM_IconButtonIconSize:
        return 16;
    case PM_ContentsMargins:
        return kContentsMargins;
    case PM_ContentsSpacing:
        return 6;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void DStyle::drawControl(QStyle::ControlElement element, const QStyleOption *option, QPainter *painter,
                         const QWidget *widget) const
{
    if (static_cast<unsigned>(element) == CE_IconButton) {
        drawIconButton(option, painter, widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // A button filled with the highlight (a suggested action) would show its focus in the same
    // colour as its fill, that is not at all: it gets a darker ring inside its edge.
    if (element == CE_PushButton && (option->state & State_HasFocus) && (option->state & State_Enabled)
        && option->palette.color(QPalette::Button) == option->palette.color(QPalette::Highlight)) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight).darker(170), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(2, 2, -2, -2), kFrameRadius / 2, kFrameRadius / 2);
        painter->restore();
    }
}

void DStyle::drawPrimitive(QStyle::PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        // A rounded highlight ring instead of Fusion's dotted rectangle.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), kFrameRadius, kFrameRadius);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int DStyle::frameRadius(const QWidget *widget)
{
    if (widget) {
        const QVariant own = widget->property(kRadiusProperty);
        if (own.isValid())
            return own.toInt();
    }
    return kFrameRadius;
}

void DStyle::setFrameRadius(QWidget *widget, int radius)
{
    if (!widget)
        return;
    widget->setProperty(kRadiusProperty, radius);
    widget->update();
}

void DStyle::drawIconButton(const QStyleOption *option, QPainter *painter, const QWidget *widget)
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (!button)
        return;
    const bool circle = option->version == DStyleOptionButton::Version
                        && static_cast<const DStyleOptionButton *>(option)->circle;
    const bool flat = button->features & QStyleOptionButton::Flat;
    const bool hovered = option->state & State_MouseOver;
    const bool pressed = option->state & (State_Sunken | State_On);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (!flat || hovered || pressed) {
        QColor background = option->palette.color(QPalette::Button);
        if (pressed)
            background = background.darker(115);
        else if (hovered)
            background = background.lighter(108);
        painter->setPen(Qt::NoPen);
        painter->setBrush(background);
        const QRectF r = option->rect;
        if (circle)
            painter->drawEllipse(r);
        else
            painter->drawRoundedRect(r, frameRadius(widget), frameRadius(widget));
    }
    const QIcon::Mode mode = !(option->state & State_Enabled) ? QIcon::Disabled
                             : hovered                         ? QIcon::Active
                                                               : QIcon::Normal;
    const QIcon::State state = (option->state & State_On) ? QIcon::On : QIcon::Off;
    const QSize size = button->iconSize.isValid() ? button->iconSize : QSize(16, 16);
    // The icon's picture fits the box keeping its proportions and is drawn at its own size:
    // painted into a box of another shape, a theme icon is stretched to it.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = button->icon.pixmap(size.boundedTo(option->rect.size()), ratio, mode, state);
    QRect iconRect(QPoint(), pixmap.deviceIndependentSize().toSize());
    iconRect.moveCenter(option->rect.center());
    painter->drawPixmap(iconRect, pixmap);
    if (!button->text.isEmpty()) {
        painter->setPen(option->palette.color(QPalette::ButtonText));
        painter->drawText(option->rect, Qt::AlignCenter, button->text);
    }
    painter->restore();
}

void DStylePainter::drawControl(DStyle::ControlElement element, const QStyleOption &option)
{
    if (element == DStyle::CE_IconButton && !qobject_cast<DStyle *>(style())) {
        DStyle::drawIconButton(&option, this, nullptr);
        return;
    }
    QStylePainter::drawControl(QStyle::ControlElement(element), option);
}

} // namespace Quor::Widget
