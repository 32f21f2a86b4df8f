#pragma once

#include "quor/ddialog.h"

class LineEditWidget;

namespace Quor::Widget {
class DSuggestButton;
}

// The "Add to Blacklist" dialog: one address input; "Add" accepts only an IPv4 address in
// dotted decimal. Reused for every addition; the input is cleared whenever it closes.
class BlackDialog : public Quor::Widget::DDialog
{
    Q_OBJECT
public:
    explicit BlackDialog(QWidget* parent = nullptr);

    static bool isIpv4Address(const QString& text);

public Q_SLOTS:
    // Result 1 is the "Add" button; anything else leaves the dialog without an address.
    void done(int result) override;
    void onTextChanged(QString text);

Q_SIGNALS:
    void isAddAllow(bool isAllow, QString ipaddress);

private:
    Quor::Widget::DSuggestButton* m_addButton;
    LineEditWidget* m_lineEdit;
};
