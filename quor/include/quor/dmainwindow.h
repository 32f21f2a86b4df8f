#pragma once

#include <QMainWindow>

#include <memory>

namespace Quor::Widget {

namespace detail {
class WindowDrag;
}

class DTitlebar;

// A frameless main window with the toolkit's title bar above its central widget. Dragging
// with the left button (on the title bar, or anywhere a subclass passes the move on to
// mouseMoveEvent) moves the window.
class DMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit DMainWindow(QWidget *parent = nullptr);
    ~DMainWindow() override;

    DTitlebar *titlebar() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    DTitlebar *m_titlebar;
    std::unique_ptr<detail::WindowDrag> m_drag;
};

} // namespace Quor::Widget
