#include "gui/settingsgroupwidget.h"

#include "gui/settingsitemwidget.h"
#include "quor/dbackgroundgroup.h"

#include <QBoxLayout>
#include <QDebug>

using Quor::Widget::DBackgroundGroup;

namespace {
constexpr int kItemRadius = 8;
}

SettingsGroupWidget::SettingsGroupWidget(QWidget* parent, BackgroundStyle style)
    : QWidget(parent), m_bgStyle(style), m_layout(new QVBoxLayout)
{
    qDebug() << "SettingsGroupWidget initializing with bgStyle:" << int(style);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(10);
    if (style == GroupBackground) {
        qDebug() << "Creating background group";
        m_bggroup = new DBackgroundGroup(m_layout, this);
        m_bggroup->setBackgroundRole(QPalette::Window);
        m_bggroup->setItemSpacing(1);
        auto* outer = new QVBoxLayout;
        outer->addWidget(m_bggroup);
        setLayout(outer);
        m_bggroup->setUseWidgetBackground(false);
    } else {
        setLayout(m_layout);
    }
}

SettingsGroupWidget::~SettingsGroupWidget()
{
    qDebug() << "SettingsGroupWidget destroying";
}

void SettingsGroupWidget::giveBackground(SettingsItemWidget* item)
{
    item->addBackground();
    item->setFrameRadius(kItemRadius);
}

void SettingsGroupWidget::insertItem(int index, SettingsItemWidget* item)
{
    if (!item) {
        qWarning() << "Attempted to insert null item";
        return;
    }
    qDebug() << "Inserting item at index:" << index;
    if (m_bgStyle == ItemBackground)
        giveBackground(item);
    m_layout->insertWidget(index, item);
}

void SettingsGroupWidget::appendItem(SettingsItemWidget* item)
{
    insertItem(itemCount(), item);
}

void SettingsGroupWidget::addItem(SettingsItemWidget* item, bool noBackground)
{
    if (!item)
        return;
    if (!noBackground && m_bgStyle == ItemBackground)
        giveBackground(item);
    m_layout->addWidget(item);
}

void SettingsGroupWidget::addWidget(QWidget* widget)
{
    if (widget)
        m_layout->addWidget(widget);
}

void SettingsGroupWidget::removeItem(SettingsItemWidget* item)
{
    if (!item) {
        qWarning() << "Attempted to remove null item";
        return;
    }
    qDebug() << "Removing item";
    m_layout->removeWidget(item);
}

SettingsItemWidget* SettingsGroupWidget::getItem(int index)
{
    qDebug() << "Getting item at index:" << index;
    if (index < 0 || index >= itemCount())
        return nullptr;
    return qobject_cast<SettingsItemWidget*>(m_layout->itemAt(index)->widget());
}

int SettingsGroupWidget::itemCount() const
{
    return m_layout->count();
}

void SettingsGroupWidget::moveItem(SettingsItemWidget* item, int index)
{
    if (!item || m_layout->indexOf(item) == index)
        return;
    m_layout->removeWidget(item);
    m_layout->insertWidget(index, item);
}

void SettingsGroupWidget::setSpacing(int spacing)
{
    m_layout->setSpacing(spacing);
    if (m_bggroup)
        m_bggroup->setItemSpacing(spacing);
}

void SettingsGroupWidget::clear()
{
    while (QLayoutItem* entry = m_layout->takeAt(0)) {
        if (QWidget* widget = entry->widget())
            widget->setParent(nullptr);
        delete entry;
    }
}
