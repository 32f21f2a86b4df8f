#include "connectrecord/tdialog.h"

#include <QKeyEvent>

TDialog::TDialog(QWidget* parent) : DDialog(parent) {}

void TDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        Q_EMIT closeTDialog();
    DDialog::keyPressEvent(event);
}

void TDialog::closeEvent(QCloseEvent* event)
{
    Q_EMIT closeTDialog();
    DDialog::closeEvent(event);
}
