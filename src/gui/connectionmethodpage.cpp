#include "gui/connectionmethodpage.h"

#include "common/defaults.h"
#include "common/lineeditwidget.h"
#include "common/settings.h"
#include "common/tipwidget.h"
#include "common/utils.h"
#include "gui/agreementtext.h"
#include "gui/editdialog.h"
#include "quor/dcommandlinkbutton.h"
#include "quor/dfontsizemanager.h"
#include "quor/dframe.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "quor/dsuggestbutton.h"
#include "quor/dswitchbutton.h"
#include "common/securepassword.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Quor::Widget;
using Quor::Gui::DGuiApplicationHelper;
using Quor::Gui::DPalette;

namespace {

constexpr int kAlertMs = 3000;
constexpr int kMinPasswordLength = 6;
constexpr int kMaxPasswordLength = 18;

const QString kConnection = QStringLiteral("Security/connection");
const QString kPermissions = QStringLiteral("ConnectionMode/permissions");
const QString kUserId = QStringLiteral("ConnectionMode/userID");
const QString kSafeMode = QStringLiteral("SafeMode/isSafeMode");
const QString kPassword = QStringLiteral("SafeMode/password");

bool badLength(const QString& password)
{
    return password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength;
}

// A rounded block of rows on the item background.
DFrame* groupFrame(QWidget* parent, const QSize& maximum)
{
    auto* group = new DFrame(parent);
    group->setBackgroundRole(DPalette::ItemBackground);
    group->setLineWidth(0);
    group->setMaximumSize(maximum);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    return group;
}

// A row label of the connection group: 48 px high, elided at the right, with a tool tip.
DLabel* rowLabel(const QString& text, const QString& tip, QWidget* parent)
{
    auto* label = new DLabel(text, parent);
    label->setFixedHeight(48);
    label->setElideMode(Qt::ElideRight);
    label->setToolTip(tip);
    DFontSizeManager::instance()->bind(label, DFontSizeManager::T8);
    return label;
}

// One row of the connection group: check box, label with tool tip.
QWidget* optionRow(QWidget* parent, QCheckBox** box, DLabel** label, const QString& text, const QString& tip,
                   int stretch)
{
    auto* row = new QWidget(parent);
    row->setFixedHeight(48);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    *box = new QCheckBox(row);
    (*box)->setFixedSize(20, 20);
    *label = rowLabel(text, tip, row);
    layout->addWidget(*box, 0, Qt::AlignLeft);
    layout->addSpacing(10);
    layout->addWidget(*label, 0, Qt::AlignLeft);
    layout->addStretch(stretch);
    return row;
}

} // namespace

ConnectionMethodPage::ConnectionMethodPage(QWidget* parent)
    : QWidget(parent)
{
    qDebug() << "Page initializing";
    setFixedWidth(514);
    initUI();
    initConnections();
}

ConnectionMethodPage::~ConnectionMethodPage()
{
    qDebug() << "Page destroying";
    delete m_pageLayout;
    m_tipDialog->deleteLater();
    if (m_createDialog)
        m_createDialog->deleteLater();
    if (m_changeDialog)
        m_changeDialog->deleteLater();
}

void ConnectionMethodPage::initUI()
{
    qDebug() << "Initializing connection method UI";

    m_connectionGroup = groupFrame(this, QSize(494, 146));
    auto* connectionLayout = static_cast<QVBoxLayout*>(m_connectionGroup->layout());

    auto* allowRow = new QHBoxLayout;
    allowRow->setContentsMargins(10, 0, 10, 0);
    const QString allowText = tr("Allow remote connections to or from this computer");
    m_allowLabel = rowLabel(allowText, allowText, m_connectionGroup);
    m_allowSwitch = new DSwitchButton(m_connectionGroup);
    allowRow->addWidget(m_allowLabel, 0, Qt::AlignLeft);
    allowRow->addWidget(m_allowSwitch, 0, Qt::AlignRight);
    connectionLayout->addLayout(allowRow);

    m_ipRow = optionRow(m_connectionGroup, &m_ipCheckBox, &m_ipLabel, tr("Connect to this computer by IP address"),
                        tr("When checked, assistants can request connections by IP address"), 1);
    m_codeRow = optionRow(m_connectionGroup, &m_codeCheckBox, &m_codeLabel,
                          tr("Connect to this computer by security code"),
                          tr("When checked, assistants can request connections by security code"), 0);
    connectionLayout->addWidget(m_ipRow);
    connectionLayout->addWidget(m_codeRow);
    for (int y : {49, 98}) {
        auto* line = new DFrame(m_connectionGroup);
        line->setLineWidth(0);
        line->setFrameRounded(false);
        line->setFixedSize(620, 1);
        line->move(-5, y);
    }

    m_secureGroup = groupFrame(this, QSize(494, 200));
    auto* secureLayout = static_cast<QVBoxLayout*>(m_secureGroup->layout());

    auto* headRow = new QHBoxLayout;
    headRow->setContentsMargins(10, 0, 10, 0);
    auto* textBlock = new QWidget(m_secureGroup);
    textBlock->setMinimumHeight(60);
    auto* textLayout = new QVBoxLayout(textBlock);
    auto* secureLabel = new DLabel(tr("Secure mode"), textBlock);
    DFontSizeManager::instance()->bind(secureLabel, DFontSizeManager::T8);
    m_secureDescription =
        new DLabel(tr("In this mode, a security password is required to change file transfer settings"), textBlock);
    DFontSizeManager::instance()->bind(m_secureDescription, DFontSizeManager::T10);
    m_secureDescription->setWordWrap(true);
    m_secureDescription->setFixedWidth(395);
    textLayout->addWidget(secureLabel);
    textLayout->addWidget(m_secureDescription);
    m_secureSwitch = new DSwitchButton(m_secureGroup);
    headRow->addWidget(textBlock, 0, Qt::AlignLeft);
    headRow->addWidget(m_secureSwitch, 0, Qt::AlignRight);
    secureLayout->addLayout(headRow);

    m_changePasswordRow = new QWidget(m_secureGroup);
    m_changePasswordRow->setMinimumHeight(40);
    auto* changeLayout = new QHBoxLayout(m_changePasswordRow);
    changeLayout->setContentsMargins(10, 0, 10, 0);
    m_changePasswordButton = new DCommandLinkButton(tr("Change password"), m_changePasswordRow);
    DFontSizeManager::instance()->bind(m_changePasswordButton, DFontSizeManager::T10);
    m_changePasswordButton->setMinimumHeight(40);
    changeLayout->addWidget(m_changePasswordButton, 0, Qt::AlignLeft);
    secureLayout->addWidget(m_changePasswordRow);

    m_pageLayout = new QVBoxLayout(this);
    m_pageLayout->setContentsMargins(1, 0, 10, 0);
    m_pageLayout->addWidget(m_connectionGroup);
    m_pageLayout->addWidget(m_secureGroup);
    m_secureGroup->setVisible(Utils::supportsFileTransfer());
    // The file manager's answer may come after the page is built; secure mode guards file
    // transfer only, so it shows once the answer offers it.
    Utils::whenFileManagerKnown(this, [this] { m_secureGroup->setVisible(Utils::supportsFileTransfer()); });
    m_pageLayout->addStretch();

    if (!m_tipDialog)
        m_tipDialog = new TipWidget(this);
}

void ConnectionMethodPage::initConnections()
{
    connect(m_allowSwitch, &DSwitchButton::clicked, this, &ConnectionMethodPage::clickPermissbutton);
    connect(m_ipCheckBox, &QCheckBox::clicked, this, &ConnectionMethodPage::clickIPcheckBox);
    connect(m_codeCheckBox, &QCheckBox::clicked, this, &ConnectionMethodPage::clickuserIdcheckBox);
    connect(m_secureSwitch, &DSwitchButton::clicked, this, &ConnectionMethodPage::clickSafeModeButton);
    connect(m_changePasswordButton, &DCommandLinkButton::clicked, this, &ConnectionMethodPage::clickEditPwDialog);
    connect(DGuiApplicationHelper::instance(), &DGuiApplicationHelper::themeTypeChanged, this,
            &ConnectionMethodPage::OnthemeTypeChanged);
    OnthemeTypeChanged(DGuiApplicationHelper::instance()->themeType());
}

void ConnectionMethodPage::setConnectionStatus(int connected, int controlStatus)
{
    m_connected = connected;
    m_controlStatus = controlStatus;
}

void ConnectionMethodPage::OnthemeTypeChanged(DGuiApplicationHelper::ColorType themeType)
{
    setTextColor(secondaryTextColor(themeType));
}

void ConnectionMethodPage::setTextColor(QColor color)
{
    setPaletteTextColor(m_secureDescription, color);
}

void ConnectionMethodPage::showEvent(QShowEvent* event)
{
    readSettings();
    applySettings();
    QWidget::showEvent(event);
}

void ConnectionMethodPage::readSettings()
{
    Settings* settings = Settings::instance();
    m_settings.insert(QStringLiteral("userID"), settings->value(kUserId));
    m_settings.insert(QStringLiteral("permissions"), settings->value(kPermissions));
    m_settings.insert(QStringLiteral("connection"), settings->value(kConnection));
    m_settings.insert(QStringLiteral("safemode"), settings->value(kSafeMode));
}

void ConnectionMethodPage::applySettings()
{
    m_codeCheckBox->setChecked(m_settings.value(QStringLiteral("userID")).toBool());
    m_ipCheckBox->setChecked(m_settings.value(QStringLiteral("permissions")).toBool());
    m_allowSwitch->setChecked(!m_settings.value(QStringLiteral("connection")).toBool());
    const bool safeMode = m_settings.value(QStringLiteral("safemode")).toBool();
    m_secureSwitch->setChecked(safeMode);
    setChangePasswordVisible(safeMode);
    setOptionRowsVisible(m_allowSwitch->isChecked());
}

void ConnectionMethodPage::setOptionRowsVisible(bool visible)
{
    for (QWidget* w : {static_cast<QWidget*>(m_ipLabel), static_cast<QWidget*>(m_ipCheckBox),
                       static_cast<QWidget*>(m_codeLabel), static_cast<QWidget*>(m_codeCheckBox), m_ipRow, m_codeRow})
        w->setVisible(visible);
}

void ConnectionMethodPage::setChangePasswordVisible(bool visible)
{
    m_changePasswordButton->setVisible(visible);
    m_changePasswordRow->setVisible(visible);
}

void ConnectionMethodPage::clickPermissbutton(bool checked)
{
    qDebug() << "Permission button clicked, status:" << checked;
    Settings::instance()->setSettings(kConnection, checked ? 0 : 1);
    setOptionRowsVisible(checked);
    Q_EMIT permissChange();
}

void ConnectionMethodPage::clickIPcheckBox(bool checked)
{
    qDebug() << "IP checkbox changed, status:" << checked;
    Settings::instance()->setSettings(kPermissions, checked ? 1 : 0);
    Q_EMIT ipPermissChange();
}

void ConnectionMethodPage::clickuserIdcheckBox(bool checked)
{
    qDebug() << "User ID checkbox changed, status:" << checked;
    Settings::instance()->setSettings(kUserId, checked ? 1 : 0);
    Q_EMIT idPermissChange();
}

void ConnectionMethodPage::clickSafeModeButton(bool checked)
{
    qDebug() << "Safe mode button clicked, status:" << checked;
    if (m_connected == 1 && m_controlStatus == 0) {
        const bool stored = Settings::instance()->value(kSafeMode).toBool();
        m_secureSwitch->setChecked(stored);
        m_tipDialog->setTipData(stored ? tr("During the assistance period, secure mode cannot be disabled, please "
                                            "turn it off after the assistance ends")
                                       : tr("During the assistance period, secure mode cannot be enabled, please "
                                            "turn it on after the assistance ends"));
        m_tipDialog->setCloseWord(tr("OK", "button"));
        m_tipDialog->exec();
        return;
    }
    if (!checked) {
        setChangePasswordVisible(false);
        Settings::instance()->setSettings(kSafeMode, false);
        return;
    }
    if (!m_createDialog)
        initCreatePwDialog();
    for (LineEditWidget* field : {m_passwordField, m_repeatField}) {
        field->clear();
        field->lineEdit()->setEchoMode(QLineEdit::Password);
    }
    m_passwordField->lineEdit()->lineEdit()->setFocus();
    m_createDialog->exec();
}

EditDialog* ConnectionMethodPage::buildPasswordDialog(const QSize& size, const QString& heading,
                                                      const QStringList& placeholders, QList<LineEditWidget*>* fields,
                                                      void (ConnectionMethodPage::*onClose)(),
                                                      void (ConnectionMethodPage::*onConfirm)())
{
    auto* dialog = new EditDialog(this);
    dialog->setFixedSize(size);
    dialog->setIcon(QIcon::fromTheme(QStringLiteral("zim_warning")));
    dialog->setWordWrapMessage(true);
    dialog->setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new DLabel(heading, content);
    DFontSizeManager::instance()->bind(title, DFontSizeManager::T5);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    for (const QString& placeholder : placeholders) {
        auto* field = new LineEditWidget(true, content);
        field->lineEdit()->lineEdit()->setMaxLength(kMaxPasswordLength);
        DFontSizeManager::instance()->bind(field->lineEdit(), DFontSizeManager::T5);
        field->setPlaceholderText(placeholder);
        field->lineEdit()->setEchoMode(QLineEdit::Password);
        layout->addSpacing(5);
        layout->addWidget(field);
        fields->append(field);
    }
    layout->addSpacing(25);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    auto* cancel = new QPushButton(tr("Cancel", "button"), content);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::VLine);
    line->setMaximumHeight(30);
    auto* save = new DSuggestButton(tr("Save", "button"), content);
    DFontSizeManager::instance()->bind(cancel, DFontSizeManager::T5);
    DFontSizeManager::instance()->bind(save, DFontSizeManager::T5);
    buttons->addWidget(cancel);
    buttons->addWidget(line);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    dialog->addContent(content);
    // Return in a field is Save, with its checks; a dialog without a default takes the first
    // button, Cancel, and what was typed is lost. Set once the button is in the dialog, which
    // only then knows it.
    save->setDefault(true);

    connect(dialog, &EditDialog::closeTDialog, this, onClose);
    connect(cancel, &QPushButton::clicked, this, onClose);
    connect(save, &QPushButton::clicked, this, onConfirm);
    return dialog;
}

void ConnectionMethodPage::initCreatePwDialog()
{
    QList<LineEditWidget*> fields;
    m_createDialog = buildPasswordDialog(QSize(422, 272), tr("Enter a security password"),
                                         {tr("Password"), tr("Repeat password")}, &fields,
                                         &ConnectionMethodPage::createPwDialogClickClose,
                                         &ConnectionMethodPage::createPwDialogClickConfirm);
    m_passwordField = fields.at(0);
    m_repeatField = fields.at(1);
}

void ConnectionMethodPage::initEditPwDialog()
{
    qDebug() << "Initializing password edit dialog";
    QList<LineEditWidget*> fields;
    m_changeDialog = buildPasswordDialog(QSize(422, 312), tr("Enter a new security password"),
                                         {tr("Old password"), tr("New password"), tr("Repeat new password")}, &fields,
                                         &ConnectionMethodPage::editPwDialogClickClose,
                                         &ConnectionMethodPage::editPwDialogClickConfirm);
    m_oldPasswordField = fields.at(0);
    m_newPasswordField = fields.at(1);
    m_repeatNewPasswordField = fields.at(2);
}

QList<LineEditWidget*> ConnectionMethodPage::createFields() const
{
    if (!m_createDialog)
        return {};
    return {m_passwordField, m_repeatField};
}

QList<LineEditWidget*> ConnectionMethodPage::changeFields() const
{
    if (!m_changeDialog)
        return {};
    return {m_oldPasswordField, m_newPasswordField, m_repeatNewPasswordField};
}

bool ConnectionMethodPage::passes(EditDialog* dialog, const QList<Check>& checks)
{
    for (const Check& check : checks) {
        if (!check.fails)
            continue;
        check.field->setAlert(true);
        check.field->showAlertMessage(dialog, check.text, kAlertMs);
        return false;
    }
    return true;
}

void ConnectionMethodPage::createPwDialogClickConfirm()
{
    if (!m_createDialog)
        return;
    const QString password = m_passwordField->lineEdit()->text();
    const QString repeat = m_repeatField->lineEdit()->text();
    const QString rule = tr("6-18 characters; contain numbers, English letters, or special characters");
    if (!passes(m_createDialog, {{password.isEmpty(), m_passwordField, passwordErrorText(0)},
                                 {repeat.isEmpty(), m_repeatField, passwordErrorText(0)},
                                 {!passwdCharacterType(password), m_passwordField, rule},
                                 {badLength(password), m_passwordField, rule},
                                 {repeat != password, m_repeatField, tr("Passwords do not match")}}))
        return;

    // Closing must not count as a cancel.
    EditDialog* dialog = m_createDialog;
    m_createDialog = nullptr;
    disconnect(dialog, &EditDialog::closeTDialog, this, nullptr);
    dialog->close();
    m_secureSwitch->setChecked(true);
    Settings::instance()->setSettings(kSafeMode, true);
    setChangePasswordVisible(true);
    storePassword(password);
    dialog->deleteLater();
}

void ConnectionMethodPage::createPwDialogClickClose()
{
    if (!m_createDialog)
        return;
    m_createDialog->reject();
    m_secureSwitch->setChecked(false);
    setChangePasswordVisible(false);
    m_createDialog->deleteLater();
    m_createDialog = nullptr;
}

void ConnectionMethodPage::clickEditPwDialog()
{
    if (!m_changeDialog)
        initEditPwDialog();
    for (LineEditWidget* field : {m_oldPasswordField, m_newPasswordField, m_repeatNewPasswordField}) {
        field->clear();
        field->lineEdit()->setEchoMode(QLineEdit::Password);
    }
    m_oldPasswordField->lineEdit()->lineEdit()->setFocus();
    m_changeDialog->exec();
}

void ConnectionMethodPage::editPwDialogClickConfirm()
{
    if (!m_changeDialog)
        return;
    const QString oldPassword = m_oldPasswordField->lineEdit()->text();
    const QString newPassword = m_newPasswordField->lineEdit()->text();
    const QString repeat = m_repeatNewPasswordField->lineEdit()->text();
    const QString rule = tr("6-18 characters; contain numbers, English letters, or special characters");
    if (!passes(m_changeDialog,
                {{oldPassword.isEmpty(), m_oldPasswordField, passwordErrorText(0)},
                 {!passwdCharacterType(oldPassword), m_oldPasswordField, rule},
                 {newPassword.isEmpty(), m_newPasswordField, passwordErrorText(0)},
                 {!passwdCharacterType(newPassword), m_newPasswordField, rule},
                 {repeat != newPassword, m_repeatNewPasswordField, tr("Passwords do not match")},
                 {!SecurePassword::check(oldPassword), m_oldPasswordField, tr("Wrong password")},
                 {badLength(newPassword), m_newPasswordField, rule},
                 {newPassword == oldPassword, m_newPasswordField, tr("New password should differ from the old one")}}))
        return;

    EditDialog* dialog = m_changeDialog;
    m_changeDialog = nullptr;
    disconnect(dialog, &EditDialog::closeTDialog, this, nullptr);
    dialog->close();
    storePassword(newPassword);
    dialog->deleteLater();
}

void ConnectionMethodPage::editPwDialogClickClose()
{
    if (!m_changeDialog)
        return;
    m_changeDialog->reject();
    m_changeDialog->deleteLater();
    m_changeDialog = nullptr;
}

void ConnectionMethodPage::storePassword(const QString& password)
{
    SecurePassword::store(password);
}
