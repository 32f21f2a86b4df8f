#pragma once

#include "quor/dguiapplicationhelper.h"

#include <QMap>
#include <QVariant>
#include <QWidget>

class EditDialog;
class LineEditWidget;
class QCheckBox;
class QVBoxLayout;
class TipWidget;

namespace Quor::Widget {
class DCommandLinkButton;
class DFrame;
class DLabel;
class DSwitchButton;
}

// The "Basic" page of the settings window: whether remote connections are allowed at all and
// by IP address or security code, and secure mode with its password (created when secure mode is
// switched on, changeable while it is on). Every click writes its settings key at once; the page
// reads them again each time it is shown. GUI thread only.
class ConnectionMethodPage : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectionMethodPage(QWidget* parent = nullptr);
    ~ConnectionMethodPage() override;

    // connected: 1 while a session is established; controlStatus: -1 none, 0 this computer is
    // controlled, 1 it controls. Secure mode cannot change while controlled.
    void setConnectionStatus(int connected, int controlStatus);


    Quor::Widget::DSwitchButton* allowSwitch() const { return m_allowSwitch; }
    QCheckBox* ipCheckBox() const { return m_ipCheckBox; }
    QCheckBox* codeCheckBox() const { return m_codeCheckBox; }
    QWidget* ipRow() const { return m_ipRow; }
    QWidget* codeRow() const { return m_codeRow; }
    Quor::Widget::DFrame* secureGroup() const { return m_secureGroup; }
    Quor::Widget::DSwitchButton* secureSwitch() const { return m_secureSwitch; }
    QWidget* changePasswordRow() const { return m_changePasswordRow; }
    Quor::Widget::DCommandLinkButton* changePasswordButton() const { return m_changePasswordButton; }
    EditDialog* createDialog() const { return m_createDialog; }
    EditDialog* changeDialog() const { return m_changeDialog; }
    // Create dialog: password, repeat; change dialog: old, new, repeat new.
    QList<LineEditWidget*> createFields() const;
    QList<LineEditWidget*> changeFields() const;
    TipWidget* tipDialog() const { return m_tipDialog; }

Q_SIGNALS:
    void permissChange();
    void ipPermissChange();
    void idPermissChange();

protected:
    void showEvent(QShowEvent* event) override;

private Q_SLOTS:
    void clickPermissbutton(bool checked);
    void clickSafeModeButton(bool checked);
    void clickIPcheckBox(bool checked);
    void clickuserIdcheckBox(bool checked);
    void clickEditPwDialog();
    void createPwDialogClickClose();
    void createPwDialogClickConfirm();
    void editPwDialogClickClose();
    void editPwDialogClickConfirm();
    void OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType);
    void setTextColor(QColor color);

private:
    void initUI();
    void initConnections();
    void initCreatePwDialog();
    void initEditPwDialog();
    // The dialog, its fields in order, and the buttons' handlers.
    EditDialog* buildPasswordDialog(const QSize& size, const QString& heading, const QStringList& placeholders,
                                    QList<LineEditWidget*>* fields, void (ConnectionMethodPage::*onClose)(),
                                    void (ConnectionMethodPage::*onConfirm)());
    void readSettings();
    void applySettings();
    void setOptionRowsVisible(bool visible);
    void setChangePasswordVisible(bool visible);
    void storePassword(const QString& password);
    // Checks in order; the first failing one shows its text under its field.
    struct Check {
        bool fails;
        LineEditWidget* field;
        QString text;
    };
    bool passes(EditDialog* dialog, const QList<Check>& checks);

    Quor::Widget::DSwitchButton* m_allowSwitch = nullptr;
    QCheckBox* m_ipCheckBox = nullptr;
    QCheckBox* m_codeCheckBox = nullptr;
    QMap<QString, QVariant> m_settings;
    Quor::Widget::DFrame* m_connectionGroup = nullptr;
    Quor::Widget::DLabel* m_allowLabel = nullptr;
    Quor::Widget::DLabel* m_ipLabel = nullptr;
    Quor::Widget::DLabel* m_codeLabel = nullptr;
    QWidget* m_ipRow = nullptr;
    QWidget* m_codeRow = nullptr;
    Quor::Widget::DSwitchButton* m_secureSwitch = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    EditDialog* m_createDialog = nullptr;
    LineEditWidget* m_passwordField = nullptr;
    LineEditWidget* m_repeatField = nullptr;
    EditDialog* m_changeDialog = nullptr;
    LineEditWidget* m_oldPasswordField = nullptr;
    LineEditWidget* m_newPasswordField = nullptr;
    LineEditWidget* m_repeatNewPasswordField = nullptr;
    QWidget* m_changePasswordRow = nullptr;
    Quor::Widget::DCommandLinkButton* m_changePasswordButton = nullptr;
    Quor::Widget::DLabel* m_secureDescription = nullptr;
    int m_connected = 0;
    TipWidget* m_tipDialog = nullptr;
    int m_controlStatus = -1;
    Quor::Widget::DFrame* m_secureGroup = nullptr;
};
