#pragma once

#include <QDialog>

class QLabel;

namespace Quor::Widget {

// The application's About dialog: icon, name, version and description.
class DAboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit DAboutDialog(QWidget *parent = nullptr);

    void setProductIcon(const QIcon &icon);
    void setProductName(const QString &name);
    void setVersion(const QString &version);
    void setDescription(const QString &description);

private:
    QLabel *m_icon;
    QLabel *m_name;
    QLabel *m_version;
    QLabel *m_description;
};

} // namespace Quor::Widget
