#include "gui/editdialog.h"

#include <QDebug>
#include <QKeyEvent>

EditDialog::EditDialog(QWidget* parent)
    : DDialog(parent)
{
    qDebug() << "EditDialog created";
}

void EditDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        Q_EMIT closeTDialog();
    DDialog::keyPressEvent(event);
}

void EditDialog::closeEvent(QCloseEvent* event)
{
    Q_EMIT closeTDialog();
    DDialog::closeEvent(event);
}
