#pragma once

#include "quor/ddialog.h"

// A toolkit dialog that reports Escape and the window's close as closeTDialog, so its owner
// handles every way of leaving it in one place. GUI thread only.
class EditDialog : public Quor::Widget::DDialog
{
    Q_OBJECT
public:
    explicit EditDialog(QWidget* parent = nullptr);

Q_SIGNALS:
    void closeTDialog();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
