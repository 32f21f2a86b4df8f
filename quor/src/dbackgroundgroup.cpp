#include "quor/dbackgroundgroup.h"

#include "quor/dpalette.h"
#include "quor/dstyle.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>

namespace Quor::Widget {

DBackgroundGroup::DBackgroundGroup(QLayout *layout, QWidget *parent) : QWidget(parent)
{
    // Stands out from the window behind it in both themes.
    setBackgroundRole(QPalette::Base);
    if (layout)
        setLayout(layout);
}

int DBackgroundGroup::itemSpacing() const { return layout() ? layout()->spacing() : 0; }

void DBackgroundGroup::setItemSpacing(int spacing)
{
    if (layout())
        layout()->setSpacing(spacing);
    update();
}

void DBackgroundGroup::setItemMargins(const QMargins &margins)
{
    m_itemMargins = margins;
    update();
}

void DBackgroundGroup::setUseWidgetBackground(bool use)
{
    m_useWidgetBackground = use;
    update();
}

void DBackgroundGroup::paintEvent(QPaintEvent *)
{
    if (!layout())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Gui::DPalette p(palette());
    const QColor color = m_useWidgetBackground ? p.color(p.currentColorGroup(), backgroundRole())
                                               : p.color(p.currentColorGroup(), Gui::DPalette::ItemBackground);
    QRect outer;
    QList<QRect> items;
    for (int i = 0; i < layout()->count(); ++i) {
        QWidget *w = layout()->itemAt(i)->widget();
        if (!w || !w->isVisible())
            continue;
        const QRect r = w->geometry().marginsAdded(m_itemMargins);
        items << r;
        outer = outer.united(r);
    }
    if (items.isEmpty())
        return;
    // Round only the corners of the whole block; the gaps stay straight.
    const int radius = DStyle::frameRadius(this);
    QPainterPath block;
    block.addRoundedRect(outer, radius, radius);
    QPainterPath cells;
    for (const QRect &r : std::as_const(items))
        cells.addRect(r);
    painter.fillPath(block.intersected(cells), color);
}

DBlurEffectWidget::DBlurEffectWidget(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void DBlurEffectWidget::setBlendMode(BlendMode mode)
{
    m_blendMode = mode;
    // Behind-window blending needs a see-through top-level window.
    setAttribute(Qt::WA_TranslucentBackground, true);
}

} // namespace Quor::Widget
