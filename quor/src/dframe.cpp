#include "quor/dframe.h"

#include "quor/dstyle.h"

#include <QPainter>

namespace Quor::Widget {

DFrame::DFrame(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setLineWidth(1);
}

void DFrame::setBackgroundRole(Gui::DPalette::ColorType type)
{
    m_backgroundType = type;
    update();
}

void DFrame::setFrameRounded(bool rounded)
{
    m_rounded = rounded;
    update();
}

void DFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Gui::DPalette p(palette());
    const QColor background = m_backgroundType != Gui::DPalette::NoType
                                  ? p.color(p.currentColorGroup(), m_backgroundType)
                                  : p.color(p.currentColorGroup(), backgroundRole());
    const bool outlined = frameShape() != QFrame::NoFrame && lineWidth() > 0;
    const int radius = m_rounded ? DStyle::frameRadius(this) : 0;
    const qreal inset = outlined ? lineWidth() / 2.0 : 0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    painter.setPen(outlined ? QPen(p.color(p.currentColorGroup(), Gui::DPalette::FrameBorder), lineWidth())
                            : QPen(Qt::NoPen));
    // An auto-filled frame is already painted by Qt with its background role.
    painter.setBrush(autoFillBackground() && m_backgroundType == Gui::DPalette::NoType ? QBrush(Qt::NoBrush)
                                                                                        : QBrush(background));
    painter.drawRoundedRect(r, radius, radius);
}

} // namespace Quor::Widget
