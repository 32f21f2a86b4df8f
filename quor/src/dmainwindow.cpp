#include "quor/dmainwindow.h"

#include "quor/dtitlebar.h"
#include "windowdrag.h"

namespace Quor::Widget {

DMainWindow::DMainWindow(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint), m_titlebar(new DTitlebar(this)),
      m_drag(std::make_unique<detail::WindowDrag>())
{
    setMenuWidget(m_titlebar);
}

DMainWindow::~DMainWindow() = default;

DTitlebar *DMainWindow::titlebar() const { return m_titlebar; }

void DMainWindow::mousePressEvent(QMouseEvent *event)
{
    m_drag->press(this, event);
    QMainWindow::mousePressEvent(event);
}

void DMainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag->move(this, event))
        QMainWindow::mouseMoveEvent(event);
}

void DMainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag->release();
    QMainWindow::mouseReleaseEvent(event);
}

} // namespace Quor::Widget
