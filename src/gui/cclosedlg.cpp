#include "gui/cclosedlg.h"

#include "quor/dwarningbutton.h"

#include <QAbstractButton>
#include <QIcon>

CCloseDlg::CCloseDlg(QWidget* parent)
    : Quor::Widget::DDialog(parent)
{
    setOnButtonClickedClose(false);
    setIcon(QIcon::fromTheme("zim_warning"));
    addButton(tr("Cancel", "button"), false, ButtonNormal);
    auto* disconnectButton = new Quor::Widget::DWarningButton(tr("Disconnect"));
    // Default: the user asked to close, so Enter confirms it and Esc keeps the session.
    insertButton(1, disconnectButton, true);
    setMessage(tr("Do you want to disconnect the remote session?"));
    setWordWrapMessage(true);
    connect(getButton(0), &QAbstractButton::clicked, this, &CCloseDlg::cancelBt);
    connect(disconnectButton, &QAbstractButton::clicked, this, &CCloseDlg::accpetBt);
}

void CCloseDlg::done(int r)
{
    Quor::Widget::DDialog::done(r < 0 ? 0 : r);
}

void CCloseDlg::cancelBt()
{
    reject();
}

void CCloseDlg::accpetBt()
{
    accept();
}
