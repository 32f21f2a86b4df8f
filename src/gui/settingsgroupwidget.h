#pragma once

#include <QWidget>

class QVBoxLayout;
class SettingsItemWidget;

namespace Quor::Widget {
class DBackgroundGroup;
}

// A vertical group of settings rows: each row on its own rounded background, or all rows on
// one shared background block split by thin gaps. GUI thread only.
class SettingsGroupWidget : public QWidget
{
    Q_OBJECT
public:
    enum BackgroundStyle { ItemBackground = 0, GroupBackground = 1 };
    Q_ENUM(BackgroundStyle)

    explicit SettingsGroupWidget(QWidget* parent = nullptr, BackgroundStyle style = ItemBackground);
    ~SettingsGroupWidget() override;

    // A negative index appends.
    void insertItem(int index, SettingsItemWidget* item);
    void appendItem(SettingsItemWidget* item);
    void addItem(SettingsItemWidget* item, bool noBackground);
    void addWidget(QWidget* widget);
    // Takes the row out of the layout; it stays a child of the group.
    void removeItem(SettingsItemWidget* item);
    SettingsItemWidget* getItem(int index);
    int itemCount() const;
    void moveItem(SettingsItemWidget* item, int index);
    void setSpacing(int spacing);
    // Takes every row out; the rows lose their parent and are not deleted.
    void clear();

private:
    void giveBackground(SettingsItemWidget* item);

    qint32 m_bgStyle;
    QVBoxLayout* m_layout;
    Quor::Widget::DBackgroundGroup* m_bggroup = nullptr;
};
