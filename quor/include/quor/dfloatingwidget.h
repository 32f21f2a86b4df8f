#pragma once

#include <QWidget>

class QHBoxLayout;

namespace Quor::Widget {

// A small rounded panel that floats over its parent and holds one widget.
class DFloatingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit DFloatingWidget(QWidget *parent = nullptr);

    QWidget *widget() const { return m_widget; }
    void setWidget(QWidget *widget);
    void setFramRadius(int radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
    QWidget *m_widget = nullptr;
    int m_radius = -1;
};

} // namespace Quor::Widget
