#include "connectrecord/blackdialog.h"

#include "common/lineeditwidget.h"
#include "connectrecord/blackitemmodel.h"
#include "quor/dlineedit.h"
#include "quor/dsuggestbutton.h"

#include <QRegularExpression>

namespace {

constexpr int kAlertMs = 3000;

}  // namespace

BlackDialog::BlackDialog(QWidget* parent) : DDialog(parent)
{
    setWordWrapMessage(true);
    setFixedWidth(380);
    setTitle(tr("Add to Blacklist"));

    m_lineEdit = new LineEditWidget(false, this);
    m_lineEdit->setFixedSize(350, 36);
    m_lineEdit->lineEdit()->setPlaceholderText(tr("Enter an IPv4 address"));

    addSpacing(15);
    addContent(m_lineEdit, Qt::AlignVCenter);
    addSpacing(5);

    addButton(tr("Cancel", "button"));
    m_addButton = new Quor::Widget::DSuggestButton(tr("Add", "button"));
    // Default, so Enter in the input adds the address.
    insertButton(1, m_addButton, true);
    m_addButton->setEnabled(false);

    setIcon(QIcon::fromTheme(QStringLiteral("zim_warning")));
    m_lineEdit->lineEdit()->lineEdit()->setFocus(Qt::OtherFocusReason);
    connect(m_lineEdit, &LineEditWidget::textChanged, this, &BlackDialog::onTextChanged);
}

bool BlackDialog::isIpv4Address(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(((\\d{1,2})|(1\\d{2})|(2[0-4]\\d)|(25[0-5]))\\.){3}((\\d{1,2})|(1\\d{2})|(2[0-4]\\d)|(25[0-5]))$"));
    // "$" also matches before a final newline; an address stored with it would never match a
    // peer's address.
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() && match.capturedLength() == text.size();
}

void BlackDialog::done(int result)
{
    if (result == 1) {
        const QString text = m_lineEdit->lineEdit()->text();
        if (!isIpv4Address(text)) {
            m_lineEdit->showAlertMessage(this, tr("Enter an IPv4 address"), kAlertMs);
            m_lineEdit->lineEdit()->lineEdit()->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Stored as a peer's address arrives, so the entry matches it.
        Q_EMIT isAddAllow(true, BlackItemModel::canonicalAddress(text));
        m_lineEdit->clear();
        DDialog::done(result);
        return;
    }
    m_lineEdit->clear();
    Q_EMIT isAddAllow(false, QString());
    DDialog::done(result);
}

void BlackDialog::onTextChanged(QString text)
{
    m_addButton->setEnabled(!text.isEmpty());
}
