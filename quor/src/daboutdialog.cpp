#include "quor/daboutdialog.h"

#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace Quor::Widget {

DAboutDialog::DAboutDialog(QWidget *parent)
    : QDialog(parent), m_icon(new QLabel(this)), m_name(new QLabel(this)), m_version(new QLabel(this)),
      m_description(new QLabel(this))
{
    setWindowTitle(tr("About"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 20, 30, 30);
    layout->setSpacing(8);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(18);
    nameFont.setBold(true);
    m_name->setFont(nameFont);
    m_description->setWordWrap(true);
    for (QLabel *label : {m_icon, m_name, m_version, m_description}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    setFixedWidth(400);
}

void DAboutDialog::setProductIcon(const QIcon &icon) { m_icon->setPixmap(icon.pixmap(96, 96)); }
void DAboutDialog::setProductName(const QString &name) { m_name->setText(name); }
void DAboutDialog::setVersion(const QString &version) { m_version->setText(tr("Version: %1").arg(version)); }
void DAboutDialog::setDescription(const QString &description) { m_description->setText(description); }

} // namespace Quor::Widget
