#include "connectrecord/indexwidget.h"

#include "quor/dguiapplicationhelper.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"

#include <QApplication>
#include <QBoxLayout>

using Quor::Widget::DIconButton;

IndexWidget::IndexWidget(QWidget* parent)
    : QWidget(parent),
      m_label(new Quor::Widget::DLabel(this)),
      m_buttonLayout(new QHBoxLayout),
      m_mainLayout(new QHBoxLayout)
{
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->addWidget(m_label, 0);
    m_mainLayout->addSpacing(5);
    m_mainLayout->addLayout(m_buttonLayout);
    m_mainLayout->addSpacing(30);
    setLayout(m_mainLayout);
    // Moves over the cell reach the view, which shows the row's buttons.
    setMouseTracking(true);
}

void IndexWidget::setText(const QString& text)
{
    m_label->setText(text);
}

QString IndexWidget::text() const
{
    return m_label->text();
}

void IndexWidget::setButtonsVisible(bool visible)
{
    for (int i = 0; i < m_buttonLayout->count(); ++i) {
        if (QWidget* button = m_buttonLayout->itemAt(i)->widget())
            button->setVisible(visible);
    }
}

void IndexWidget::setButtonIcons(const QList<QIcon>& icons)
{
    if (icons.size() < m_buttonLayout->count())
        return;
    for (int i = 0; i < m_buttonLayout->count(); ++i) {
        if (auto* button = qobject_cast<DIconButton*>(m_buttonLayout->itemAt(i)->widget()))
            button->setIcon(icons.at(i));
    }
}

void IndexWidget::setTextColorRole(int role)
{
    m_textColorRole = role;
    applyTextColor(QPalette::Active);
}

void IndexWidget::applyTextColor(QPalette::ColorGroup group)
{
    const QColor colour = Quor::Gui::DGuiApplicationHelper::instance()->applicationPalette().color(
        group, QPalette::ColorRole(m_textColorRole));
    QPalette palette = m_label->palette();
    palette.setBrush(QPalette::All, QPalette::Text, colour);
    // The label paints its text with the window-text role.
    palette.setBrush(QPalette::All, QPalette::WindowText, colour);
    m_label->setPalette(palette);  // no repaint when nothing changed
}

void IndexWidget::paintEvent(QPaintEvent* event)
{
    applyTextColor(QApplication::activeWindow() ? QPalette::Active : QPalette::Inactive);
    QWidget::paintEvent(event);
}

void IndexWidget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
}
