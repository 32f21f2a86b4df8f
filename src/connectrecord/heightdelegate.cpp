#include "connectrecord/heightdelegate.h"

#include "connectrecord/recordlistpaint.h"

#include <QDebug>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kDecorationSize = 8;
}

HeightDelegate::HeightDelegate(QObject* parent, DelegateMode mode) : QStyledItemDelegate(parent), m_mode(mode)
{
    qDebug() << "HeightDelegate created with mode:" << int(mode);
}

HeightDelegate::~HeightDelegate()
{
    qDebug() << "HeightDelegate destroyed";
}

QSize HeightDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), m_height);
}

void HeightDelegate::setRowHeight(int height)
{
    m_height = height;
}

// Font, palette and state stay as the view passed them.
void HeightDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    option->showDecorationSelected = true;
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    bool ok = false;
    const uint value = alignment.isValid() ? alignment.toUInt(&ok) : 0;
    option->displayAlignment = ok ? Qt::Alignment(value) : (Qt::AlignLeft | Qt::AlignVCenter);
    option->textElideMode = Qt::ElideRight;
    option->features = QStyleOptionViewItem::HasDisplay;
    if (index.row() % 2 == 0)
        option->features |= QStyleOptionViewItem::Alternate;
    const QVariant text = index.data(Qt::DisplayRole);
    if (text.isValid())
        option->text = text.toString();
}

void HeightDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.row() < 0 || index.column() < 0 || !index.model()) {
        qDebug() << "HeightDelegate::paint - invalid index";
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(1.0);
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);

    const bool enabled = opt.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group = enabled ? RecordListPaint::currentGroup() : QPalette::Disabled;
    const int r = RecordListPaint::frameRadius();
    const Quor::Gui::DPalette palette = RecordListPaint::palette();

    QColor background = (opt.features & QStyleOptionViewItem::Alternate)
                            ? palette.color(group, QPalette::Base)
                            : palette.color(group, Quor::Gui::DPalette::ItemBackground);
    QColor textColour = palette.color(group, QPalette::Text);
    QColor blockedColour("#CC0000");
    if (enabled && (opt.state & QStyle::State_Selected)) {
        background = m_selectColor.isValid() ? m_selectColor : Quor::Gui::DPalette().color(group, QPalette::Highlight);
        textColour = palette.color(group, QPalette::HighlightedText);
        blockedColour = QColor("#ff98ae");
    } else if (enabled && (opt.state & QStyle::State_MouseOver)) {
        background = palette.color(group, QPalette::Button);
    }
    painter->setPen(textColour);

    const int x = opt.rect.x(), y = opt.rect.y(), w = opt.rect.width(), h = opt.rect.height();
    const QRect cell(x, y, w, h);
    // Only the row's outer ends are curved.
    auto clipToCurvedEnd = [&](int left, int cutLeft) {
        QPainterPath path;
        path.addRoundedRect(QRectF(left, y, 2 * w, h), r, r);
        QPainterPath cut;
        cut.addRect(QRectF(cutLeft, y, w, h));
        painter->setClipPath(path.subtracted(cut), Qt::ReplaceClip);
    };
    switch (opt.viewItemPosition) {
    case QStyleOptionViewItem::Beginning:
        clipToCurvedEnd(x, x + w);
        painter->fillRect(cell, background);
        break;
    case QStyleOptionViewItem::Middle:
        painter->fillRect(cell, background);
        break;
    case QStyleOptionViewItem::End:
        clipToCurvedEnd(x - w, x - w);
        painter->fillRect(cell, background);
        break;
    case QStyleOptionViewItem::OnlyOne: {
        QPainterPath path;
        path.addRoundedRect(QRectF(cell), r, r);
        painter->fillPath(path, background);
        break;
    }
    default:
        painter->restore();
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    int iconOffset = 0;
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.isValid()) {
        const QIcon icon = decoration.value<QIcon>();
        const QRect iconRect(x, y + (h - kDecorationSize) / 2, kDecorationSize, kDecorationSize);
        icon.paint(painter, iconRect, Qt::AlignLeft, QIcon::Normal, QIcon::Off);
        iconOffset = kDecorationSize;
    }

    int left;
    if (index.column() == 0)
        left = x + (m_mode == BlackView ? 10 : 40);  // the history's direction icon sits left of the text
    else if (index.column() == 3)
        left = x + 65;
    else
        left = x + kTextIndent + iconOffset;
    const QRect textRect(QPoint(left, y), QPoint(cell.right(), cell.bottom()));
    const QString text =
        QFontMetrics(opt.font).elidedText(opt.text, opt.textElideMode, textRect.right() - left + 1);
    if (text == tr("Blocked"))
        painter->setPen(blockedColour);
    painter->drawText(textRect, int(opt.displayAlignment) | Qt::TextSingleLine, text);
    painter->restore();
}
