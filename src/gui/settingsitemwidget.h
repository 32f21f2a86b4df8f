#pragma once

#include <QFrame>
#include <QList>

namespace Quor::Widget {
class DFrame;
}

// One row of a settings block: the widgets it is given side by side or stacked, optionally on a
// rounded background of its own that always covers the whole row. GUI thread only.
class SettingsItemWidget : public QFrame
{
    Q_OBJECT
public:
    explicit SettingsItemWidget(QWidget* parent = nullptr);
    ~SettingsItemWidget() override;

    // Lays the widgets out in list order: a row for Qt::Horizontal, a column for anything else.
    void addWidgets(const QList<QWidget*>& widgets, Qt::Orientation orientation);
    void addBackground();
    void setFrameRadius(int radius);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Quor::Widget::DFrame* m_bgFrame = nullptr;
};
