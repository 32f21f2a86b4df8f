#include "quor/dabstractdialog.h"

#include "quor/dwidgetutil.h"

#include <QGuiApplication>
#include <QScreen>

namespace Quor::Widget {

void moveToCenter(QWidget *w)
{
    if (!w)
        return;
    QScreen *screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

DAbstractDialog::DAbstractDialog(QWidget *parent, Qt::WindowFlags f) : QDialog(parent, f) {}

void DAbstractDialog::moveToCenter() { Quor::Widget::moveToCenter(this); }

void DAbstractDialog::moveToCenterByRect(const QRect &rect)
{
    QRect frame = frameGeometry();
    frame.moveCenter(rect.center());
    move(frame.topLeft());
}

} // namespace Quor::Widget
