#pragma once

#include "quor/ddialog.h"

// The secure-mode password dialog of the file-transfer page: a toolkit dialog that reports
// every way of closing it (Escape, the window's close button) through closeTDialog, so the page
// can put its switch back. GUI thread only.
class TDialog : public Quor::Widget::DDialog {
    Q_OBJECT
public:
    explicit TDialog(QWidget* parent = nullptr);

Q_SIGNALS:
    void closeTDialog();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};
