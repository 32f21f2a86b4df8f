#pragma once
// Asks whether to end the session when the controller window is closed. exec() returns 1 for
// Disconnect and 0 for Cancel or a dialog closed without an answer. GUI thread only.

#include "quor/ddialog.h"

class CCloseDlg : public Quor::Widget::DDialog
{
    Q_OBJECT
public:
    explicit CCloseDlg(QWidget* parent = nullptr);

    // A close without a button (window close, Esc) answers like Cancel.
    void done(int r) override;

private Q_SLOTS:
    void cancelBt();
    void accpetBt();
};
