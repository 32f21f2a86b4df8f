#include "quor/dbuttonbox.h"
#include "quor/dcontrols.h"
#include "quor/diconbutton.h"
#include "quor/dswitchbutton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPainterPath>
#include <QStyleOptionToolButton>

namespace Quor::Widget {

// DIconButton

DIconButton::DIconButton(QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(16, 16));
}

DIconButton::DIconButton(QStyle::StandardPixmap iconType, QWidget *parent) : DIconButton(parent)
{
    setIcon(style()->standardIcon(iconType));
}

void DIconButton::setFlat(bool flat)
{
    m_flat = flat;
    update();
}

void DIconButton::setEnabledCircle(bool circle)
{
    m_circle = circle;
    update();
}

void DIconButton::initStyleOption(DStyleOptionButton *option) const
{
    option->initFrom(this);
    option->icon = icon();
    option->iconSize = iconSize();
    option->text = QString();
    option->features = m_flat ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    option->circle = m_circle;
    option->checked = isChecked();
    if (isDown())
        option->state |= QStyle::State_Sunken;
    if (isCheckable() && isChecked())
        option->state |= QStyle::State_On;
}

void DIconButton::paintEvent(QPaintEvent *)
{
    DStylePainter painter(this);
    DStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(DStyle::CE_IconButton, option);
}

bool DIconButton::event(QEvent *e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

QSize DIconButton::sizeHint() const { return iconSize() + QSize(16, 16); }

QSize DIconButton::minimumSizeHint() const { return iconSize(); }

// DButtonBoxButton and DButtonBox

DButtonBoxButton::DButtonBoxButton(const QString &text, QWidget *parent) : QToolButton(parent)
{
    setText(text);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

DButtonBoxButton::DButtonBoxButton(const QIcon &icon, const QString &text, QWidget *parent)
    : DButtonBoxButton(text, parent)
{
    setIcon(icon);
    setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void DButtonBoxButton::paintEvent(QPaintEvent *)
{
    // The box draws one rounded outline; each segment fills its share, the checked one
    // with the highlight.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto *box = qobject_cast<DButtonBox *>(parentWidget());
    const QList<QAbstractButton *> all = box ? box->buttonList() : QList<QAbstractButton *>();
    const bool first = all.isEmpty() || all.first() == this;
    const bool last = all.isEmpty() || all.last() == this;
    const qreal radius = DStyle::frameRadius(this);
    QRectF r = rect();
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    if (!first) {
        QPainterPath square;
        square.addRect(r.adjusted(0, 0, -r.width() / 2, 0));
        path = path.united(square);
    }
    if (!last) {
        QPainterPath square;
        square.addRect(r.adjusted(r.width() / 2, 0, 0, 0));
        path = path.united(square);
    }
    const bool on = isChecked() || isDown();
    QColor fill = on ? palette().color(QPalette::Highlight) : palette().color(QPalette::Button);
    if (!on && underMouse())
        fill = fill.lighter(108);
    painter.fillPath(path, fill);

    QStyleOptionToolButton option;
    initStyleOption(&option);
    option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver | QStyle::State_Raised);
    option.palette.setColor(QPalette::ButtonText, on ? palette().color(QPalette::HighlightedText)
                                                     : palette().color(QPalette::ButtonText));
    // On the highlight the icon takes the highlighted text's colour too, as the text does: an
    // accent-coloured icon would vanish there.
    if (on && !option.icon.isNull()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap = option.icon.pixmap(option.iconSize, ratio);
        QPainter tint(&pixmap);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(pixmap.rect(), palette().color(QPalette::HighlightedText));
        tint.end();
        option.icon = QIcon(pixmap);
    }
    style()->drawControl(QStyle::CE_ToolButtonLabel, &option, &painter, this);
}

DButtonBox::DButtonBox(QWidget *parent) : QWidget(parent), m_layout(new QHBoxLayout(this)), m_group(new QButtonGroup(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    connect(m_group, &QButtonGroup::buttonClicked, this, &DButtonBox::buttonClicked);
    connect(m_group, &QButtonGroup::buttonPressed, this, &DButtonBox::buttonPressed);
    connect(m_group, &QButtonGroup::buttonReleased, this, &DButtonBox::buttonReleased);
    connect(m_group, &QButtonGroup::buttonToggled, this, &DButtonBox::buttonToggled);
}

void DButtonBox::setButtonList(const QList<DButtonBoxButton *> &list, bool checkable)
{
    for (QAbstractButton *old : m_group->buttons()) {
        m_group->removeButton(old);
        m_layout->removeWidget(old);
        old->hide();
    }
    m_group->setExclusive(checkable);
    for (DButtonBoxButton *b : list) {
        b->setParent(this);
        b->setCheckable(checkable);
        m_group->addButton(b);
        m_layout->addWidget(b);
        b->show();
    }
}

// DSwitchButton and DCommandLinkButton

DSwitchButton::DSwitchButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, &DSwitchButton::checkedChanged);
}

QSize DSwitchButton::sizeHint() const { return QSize(50, 24); }

void DSwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const qreal radius = track.height() / 2;
    QColor trackColor = isChecked() ? palette().color(QPalette::Highlight) : palette().color(QPalette::Mid);
    if (!isEnabled())
        trackColor.setAlpha(110);
    painter.setPen(Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);
    const qreal d = track.height() - 4;
    const qreal x = isChecked() ? track.right() - 2 - d : track.left() + 2;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

DCommandLinkButton::DCommandLinkButton(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize DCommandLinkButton::sizeHint() const
{
    return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(4, 4);
}

void DCommandLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = palette().color(QPalette::Highlight);
    if (!isEnabled())
        color.setAlpha(110);
    else if (isDown())
        color = color.darker(120);
    else if (underMouse())
        color = color.lighter(120);
    painter.setPen(color);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// DListView

DListView::DListView(QWidget *parent) : QListView(parent) {}

} // namespace Quor::Widget
