#pragma once

// Moves a top-level window by a left-button drag; shared by the title bar and the main window.
#include <QMouseEvent>
#include <QWidget>

namespace Quor::Widget::detail {

class WindowDrag
{
public:
    void press(QWidget *w, QMouseEvent *e)
    {
        m_active = false;
        if (e->button() == Qt::LeftButton)
            begin(w, e);
    }
    // true when the event moved the window.
    bool move(QWidget *w, QMouseEvent *e)
    {
        if (!(e->buttons() & Qt::LeftButton)) {
            m_active = false;
            return false;
        }
        if (!m_active) {
            // The press went to a child; start from here.
            begin(w, e);
            return false;
        }
        QWidget *win = w->window();
        if (win->isMaximized() || win->isFullScreen())
            return false;
        win->move(e->globalPosition().toPoint() - m_offset);
        return true;
    }
    void release() { m_active = false; }

private:
    void begin(QWidget *w, QMouseEvent *e)
    {
        m_offset = e->globalPosition().toPoint() - w->window()->frameGeometry().topLeft();
        m_active = true;
    }

    QPoint m_offset;
    bool m_active = false;
};

} // namespace Quor::Widget::detail
