#include "quor/dlabel.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>

namespace Quor::Widget {

DLabel::DLabel(QWidget *parent, Qt::WindowFlags f) : QLabel(parent, f) {}

DLabel::DLabel(const QString &text, QWidget *parent) : QLabel(text, parent) {}

void DLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elideMode)
        return;
    m_elideMode = mode;
    updateGeometry();
    update();
}

void DLabel::setForegroundRole(Gui::DPalette::ColorType type)
{
    m_foregroundType = type;
    // The colour goes into WindowText; without an explicit role a label inside a tool-tip
    // coloured parent would paint with ToolTipText instead.
    if (type != Gui::DPalette::NoType)
        QLabel::setForegroundRole(QPalette::WindowText);
    applyForegroundType();
}

void DLabel::applyForegroundType()
{
    if (m_foregroundType == Gui::DPalette::NoType)
        return;
    // Taken from the application palette so that a theme switch recolours the label.
    const Gui::DPalette app(QApplication::palette());
    QPalette p = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::WindowText, app.color(group, m_foregroundType));
    setPalette(p);
}

bool DLabel::event(QEvent *e)
{
    if (e->type() == QEvent::ApplicationPaletteChange)
        applyForegroundType();
    return QLabel::event(e);
}

QSize DLabel::minimumSizeHint() const
{
    QSize hint = QLabel::minimumSizeHint();
    if (m_elideMode != Qt::ElideNone && !wordWrap())
        hint.setWidth(std::min(hint.width(), fontMetrics().horizontalAdvance(QStringLiteral("..."))));
    return hint;
}

void DLabel::paintEvent(QPaintEvent *event)
{
    const bool plain = textFormat() == Qt::PlainText
                       || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(text()));
    if (m_elideMode == Qt::ElideNone || wordWrap() || text().isEmpty() || !plain) {
        QLabel::paintEvent(event);
        return;
    }
    // Elided at paint time, so the label follows its current width.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QString shown = fontMetrics().elidedText(text(), m_elideMode, r.width());
    style()->drawItemText(&painter, r, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

DToolTip::DToolTip(const QString &text, bool completionClose) : DLabel(text)
{
    Q_UNUSED(completionClose);
    setForegroundRole(Gui::DPalette::TextTips);
}

} // namespace Quor::Widget
