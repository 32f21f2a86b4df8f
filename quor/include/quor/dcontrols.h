#pragma once

// Thin toolkit subclasses of Qt's controls.
#include <QComboBox>
#include <QListView>
#include <QProgressBar>
#include <QStandardItem>
#include <QToolButton>

namespace Quor::Widget {

class DComboBox : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;
};

class DToolButton : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;
};

class DProgressBar : public QProgressBar
{
    Q_OBJECT
public:
    using QProgressBar::QProgressBar;
};

class DListView : public QListView
{
    Q_OBJECT
public:
    explicit DListView(QWidget *parent = nullptr);
    void setItemSpacing(int spacing) { setSpacing(spacing); }
    int itemSpacing() const { return spacing(); }
};

class DStandardItem : public QStandardItem
{
public:
    using QStandardItem::QStandardItem;
};

} // namespace Quor::Widget
