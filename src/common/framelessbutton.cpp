#include "common/framelessbutton.h"

#include "quor/dstyle.h"

#include <QDebug>

using Quor::Widget::DStyle;
using Quor::Widget::DStyleOptionButton;
using Quor::Widget::DStylePainter;

FramelessButton::FramelessButton(QWidget *parent) : Quor::Widget::DIconButton(parent)
{
    qDebug() << "Creating FramelessButton";
    setFlat(true);
}

QSize FramelessButton::sizeHint() const { return iconSize(); }

void FramelessButton::paintEvent(QPaintEvent *)
{
    DStylePainter painter(this);
    DStyleOptionButton option;
    initStyleOption(&option);
    setAutoFillBackground(option.state.testFlag(QStyle::State_MouseOver));
    painter.drawControl(DStyle::CE_IconButton, option);
}
