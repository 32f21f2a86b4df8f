#include "gui/controlledwidget.h"

#include <QLabel>
#include <QVBoxLayout>

ControlledWidget::ControlledWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(tr("Remote Assistance"), this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
