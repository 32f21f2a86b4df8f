#include "gui/settingsitemwidget.h"

#include "quor/dframe.h"
#include "quor/dpalette.h"
#include "quor/dstyle.h"

#include <QBoxLayout>
#include <QDebug>

using Quor::Widget::DFrame;

SettingsItemWidget::SettingsItemWidget(QWidget* parent) : QFrame(parent)
{
    qDebug() << "SettingsItemWidget initializing";
}

SettingsItemWidget::~SettingsItemWidget()
{
    qDebug() << "SettingsItemWidget destroying";
}

void SettingsItemWidget::addWidgets(const QList<QWidget*>& widgets, Qt::Orientation orientation)
{
    QBoxLayout* layout = orientation == Qt::Horizontal ? static_cast<QBoxLayout*>(new QHBoxLayout)
                                                       : static_cast<QBoxLayout*>(new QVBoxLayout);
    for (QWidget* widget : widgets)
        layout->addWidget(widget);
    layout->setSpacing(10);
    layout->setContentsMargins(10, 10, 10, 10);
    setLayout(layout);
}

void SettingsItemWidget::addBackground()
{
    qDebug() << "Adding background to settings item";
    if (!m_bgFrame)
        m_bgFrame = new DFrame(this);
    m_bgFrame->setBackgroundRole(Quor::Gui::DPalette::ItemBackground);
    m_bgFrame->setLineWidth(0);
    m_bgFrame->lower();
    m_bgFrame->setFixedSize(size());
}

void SettingsItemWidget::setFrameRadius(int radius)
{
    qDebug() << "Setting frame radius:" << radius;
    if (!m_bgFrame) {
        qDebug() << "No background group to set radius";
        return;
    }
    Quor::Widget::DStyle::setFrameRadius(m_bgFrame, radius);
}

void SettingsItemWidget::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    if (m_bgFrame)
        m_bgFrame->setFixedSize(size());
}
