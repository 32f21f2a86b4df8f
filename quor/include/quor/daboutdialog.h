#pragma once

#include "quor/ddialog.h"

namespace Quor::Widget {

// The application's About dialog: product icon, name, version and description.
class DAboutDialog : public DDialog
{
    Q_OBJECT
public:
    explicit DAboutDialog(QWidget *parent = nullptr);

    void setProductIcon(const QIcon &icon) { setIcon(icon); }
    void setProductName(const QString &name) { setTitle(name); }
    void setVersion(const QString &version);
    void setDescription(const QString &description);

private:
    void updateText();

    QString m_version;
    QString m_description;
};

} // namespace Quor::Widget
