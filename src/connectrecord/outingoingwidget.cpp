#include "connectrecord/outingoingwidget.h"

#include "quor/diconbutton.h"

#include <QBoxLayout>

OutInGoingWidget::OutInGoingWidget(QWidget* parent)
    : QWidget(parent), m_buttonLayout(new QHBoxLayout), m_mainLayout(new QHBoxLayout)
{
    // No margins, as the time cell has none: the style's would make the row taller than the
    // list's 36 px, and the history's rows would stand apart from the blacklist's.
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addLayout(m_buttonLayout);
    m_mainLayout->addStretch();
    m_mainLayout->setAlignment(Qt::AlignLeft);
    setLayout(m_mainLayout);
    setAttribute(Qt::WA_MouseTracking);
}

void OutInGoingWidget::setButtonIcons(const QList<QIcon>& icons)
{
    if (icons.size() < m_buttonLayout->count())
        return;
    for (int i = 0; i < m_buttonLayout->count(); ++i) {
        if (auto* button = qobject_cast<Quor::Widget::DIconButton*>(m_buttonLayout->itemAt(i)->widget()))
            button->setIcon(icons.at(i));
    }
}
