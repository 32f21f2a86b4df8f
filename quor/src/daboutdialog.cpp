#include "quor/daboutdialog.h"

namespace Quor::Widget {

DAboutDialog::DAboutDialog(QWidget *parent) : DDialog(parent)
{
    setWordWrapMessage(true);
    setFixedWidth(400);
}

void DAboutDialog::setVersion(const QString &version)
{
    m_version = version;
    updateText();
}

void DAboutDialog::setDescription(const QString &description)
{
    m_description = description;
    updateText();
}

void DAboutDialog::updateText()
{
    QString text = m_version.isEmpty() ? QString() : tr("Version: %1").arg(m_version);
    if (!m_description.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) + m_description;
    setMessage(text);
}

} // namespace Quor::Widget
