#include "connectrecord/headerview.h"

#include "connectrecord/recordlistpaint.h"

#include <QApplication>
#include <QDebug>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QStyleOptionHeader>

namespace {
constexpr int kHeaderHeight = 36;
// Room for the sort indicator.
constexpr int kIndicatorWidth = 8;
}  // namespace

HeaderView::HeaderView(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
{
    qDebug() << "HeaderView created with orientation:" << orientation;
    viewport()->setAutoFillBackground(false);
    setStretchLastSection(true);
    setSectionResizeMode(QHeaderView::Interactive);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFixedHeight(kHeaderHeight);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

QSize HeaderView::sizeHint() const
{
    return QSize(width(), m_lineWidth + kHeaderHeight);
}

int HeaderView::sectionSizeHint(int logicalIndex) const
{
    if (!model()) {
        qWarning() << "HeaderView::sectionSizeHint - no model set";
        return -1;
    }
    const int m = RecordListPaint::contentMargin();
    const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const int width = QFontMetrics(QApplication::font()).horizontalAdvance(text);
    return width + (logicalIndex == sortIndicatorSection() ? 3 * m + kIndicatorWidth : 2 * m);
}

void HeaderView::focusInEvent(QFocusEvent* event)
{
    m_reason = event->reason();
    QHeaderView::focusInEvent(event);
}

void HeaderView::mouseMoveEvent(QMouseEvent* event)
{
    Q_EMIT headerViewMouseMove();
    QHeaderView::mouseMoveEvent(event);
}

void HeaderView::paintEvent(QPaintEvent* event)
{
    {
        QPainter painter(viewport());
        const Quor::Gui::DPalette palette = RecordListPaint::palette();
        const QPalette::ColorGroup group = RecordListPaint::currentGroup();
        const int r = RecordListPaint::frameRadius();
        const int w = viewport()->width();
        const int h = viewport()->height();
        // The header's area with only its two top corners curved.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(0, 0, w, 2 * h), r, r);
        QPainterPath lower;
        lower.addRect(QRectF(0, h, w, h));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(shape.subtracted(lower), palette.color(group, QPalette::Base));
    }
    QHeaderView::paintEvent(event);

    const QStyle* style = RecordListPaint::toolkitStyle();
    if (!style || !hasFocus() || (m_reason != Qt::TabFocusReason && m_reason != Qt::BacktabFocusReason))
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    const QRect frame(-offset(), 0, length() - sectionPosition(0), height());
    option.rect = QStyle::visualRect(layoutDirection(), viewport()->rect(), frame);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, nullptr);
}

void HeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(1.0);

    const Quor::Gui::DPalette palette = RecordListPaint::palette();
    const QPalette::ColorGroup group = RecordListPaint::currentGroup();
    const int m = RecordListPaint::contentMargin();
    const int lw = m_lineWidth;
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    auto fillLine = [&](const QRect& line) {
        painter->fillRect(line, palette.color(group, QPalette::Window));
        painter->fillRect(line, palette.color(group, Quor::Gui::DPalette::FrameBorder));
    };

    // The lowest lw pixel rows, counted from the header's top.
    fillLine(QRect(QPoint(x1, (y2 - y1 + 1) - lw), QPoint(x2, y2 - y1)));
    if (visualIndex(logicalIndex) > 0)
        fillLine(QRect(x1, y1 + 4, lw, (y2 - y1) - 7));

    painter->setPen(palette.color(group, QPalette::Text));
    const bool indicatorSection = logicalIndex == sortIndicatorSection();
    QRect textRect(QPoint(x1 + m, y1), QPoint(indicatorSection ? x2 - 2 * m - 8 : x2, y1 + (y2 - y1 + 1 - lw) - 1));
    if (model()) {
        QRect drawn = textRect;
        if (logicalIndex == 0)
            drawn.setLeft(x1 + m - 6);
        const QString text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        painter->drawText(drawn, Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    const QStyle* style = RecordListPaint::toolkitStyle();
    if (style && isSortIndicatorShown() && indicatorSection) {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(textRect.right() + m + 1, textRect.top() + (textRect.bottom() - textRect.top() - 9) / 2, 12,
                            10);
        const auto arrow =
            sortIndicatorOrder() == Qt::DescendingOrder ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp;
        style->drawPrimitive(arrow, &option, painter, this);
    }
    painter->restore();
}
