#include "connectrecord/filetransferwidget.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/lineeditwidget.h"
#include "common/settings.h"
#include "connectrecord/tdialog.h"
#include "quor/dfontsizemanager.h"
#include "quor/dframe.h"
#include "quor/dlabel.h"
#include "quor/dlineedit.h"
#include "quor/dpalette.h"
#include "quor/dsuggestbutton.h"
#include "quor/dswitchbutton.h"
#include "common/securepassword.h"

using Quor::Gui::DPalette;
using Quor::Widget::DFontSizeManager;
using Quor::Widget::DFrame;
using Quor::Widget::DLabel;
using Quor::Widget::DLineEdit;
using Quor::Widget::DSuggestButton;
using Quor::Widget::DSwitchButton;

namespace {
constexpr int kSendSwitch = 1;
constexpr int kReceiveSwitch = 0;
constexpr int kAlertMs = 3000;
constexpr int kPasswordMaxLength = 18;

QString keyOf(int which)
{
    return which == kSendSwitch ? QStringLiteral("SafeMode/allowSendFile")
                                : QStringLiteral("SafeMode/allowAcceptFile");
}

bool stored(const QString& key)
{
    return Settings::instance()->value(key).toBool();
}

// One row of the frame: the label at the left, the switch at the right.
QWidget* switchRow(const QString& text, DSwitchButton* button, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    auto* label = new DLabel(text, row);
    label->setFixedHeight(48);
    DFontSizeManager::instance()->bind(label, DFontSizeManager::T7);
    label->setElideMode(Qt::ElideRight);
    label->setToolTip(text);
    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(button);
    return row;
}
}  // namespace

FileTransferWidget::FileTransferWidget(QWidget* parent) : QWidget(parent)
{
    qDebug() << "FileTransferWidget constructor";
    setFixedWidth(514);
    initUI();
    initConnect();
}

FileTransferWidget::~FileTransferWidget()
{
    qDebug() << "FileTransferWidget destructor";
}

QString FileTransferWidget::inputErrorText(int code)
{
    static const QHash<int, QString> texts{{0, tr("Password cannot be empty")}};
    return texts.value(code);
}

void FileTransferWidget::initUI()
{
    auto* frame = new DFrame(this);
    frame->setBackgroundRole(DPalette::ItemBackground);
    frame->setLineWidth(0);
    frame->setMaximumSize(494, 97);

    m_receiveSwitch = new DSwitchButton(frame);
    m_sendSwitch = new DSwitchButton(frame);
    auto* rows = new QVBoxLayout(frame);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(switchRow(tr("Allow receiving files"), m_receiveSwitch, frame));
    rows->addWidget(switchRow(tr("Allow sending files"), m_sendSwitch, frame));

    auto* line = new DFrame(frame);
    line->setLineWidth(0);
    line->setFixedSize(620, 1);
    line->move(-5, 49);

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(1, 0, 10, 0);
    m_mainLayout->addWidget(frame);
    m_mainLayout->addStretch();

    m_receiveSwitch->setChecked(stored(keyOf(kReceiveSwitch)));
    m_sendSwitch->setChecked(stored(keyOf(kSendSwitch)));
}

void FileTransferWidget::initConnect()
{
    connect(m_receiveSwitch, &DSwitchButton::clicked, this, &FileTransferWidget::clickReceiveButton);
    connect(m_sendSwitch, &DSwitchButton::clicked, this, &FileTransferWidget::clickSendButton);
}

void FileTransferWidget::clickReceiveButton(bool checked)
{
    qDebug() << "Receive switch clicked:" << checked;
    switchClicked(kReceiveSwitch, checked);
}

void FileTransferWidget::clickSendButton(bool checked)
{
    qDebug() << "Send switch clicked:" << checked;
    switchClicked(kSendSwitch, checked);
}

void FileTransferWidget::switchClicked(int which, bool checked)
{
    if (!stored(QStringLiteral("SafeMode/isSafeMode"))) {
        Settings::instance()->setSettings(keyOf(which), checked);
        qDebug() << keyOf(which) << "set to" << checked;
        return;
    }
    // Secure mode: nothing is written until the password is confirmed; the switch meanwhile
    // shows the clicked state.
    if (!m_dialog)
        createPasswordDialog();
    m_pendingSwitch = which;
    m_dialog->setFocusPolicy(Qt::NoFocus);
    DLineEdit* edit = innerEdit();
    edit->setEchoMode(QLineEdit::Password);
    edit->clear();
    edit->lineEdit()->setFocus();
    m_dialog->exec();
}

DLineEdit* FileTransferWidget::innerEdit() const
{
    return m_passwordEdit->findChild<DLineEdit*>();
}

void FileTransferWidget::createPasswordDialog()
{
    m_dialog = new TDialog(this);
    m_dialog->setFixedSize(381, 220);
    m_dialog->setIcon(QIcon::fromTheme("zim_warning"));
    m_dialog->setWordWrapMessage(true);
    m_dialog->setFocusPolicy(Qt::NoFocus);

    auto* content = new QWidget(m_dialog);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* title = new DLabel(tr("Enter the security password"), content);
    DFontSizeManager::instance()->bind(title, DFontSizeManager::T4);
    title->setAlignment(Qt::AlignCenter);

    m_passwordEdit = new LineEditWidget(true, content);
    DLineEdit* edit = innerEdit();
    edit->lineEdit()->setMaxLength(kPasswordMaxLength);
    m_passwordEdit->setPlaceholderText(tr("Password"));
    DFontSizeManager::instance()->bind(m_passwordEdit, DFontSizeManager::T4);

    auto* cancel = new QPushButton(tr("Cancel", "button"), content);
    auto* ok = new DSuggestButton(tr("OK", "button"), content);
    // Return in the field is OK, with its check (see the create dialog of the basic page).
    ok->setDefault(true);
    DFontSizeManager::instance()->bind(cancel, DFontSizeManager::T4);
    DFontSizeManager::instance()->bind(ok, DFontSizeManager::T4);
    auto* separator = new QFrame(content);
    separator->setFrameShape(QFrame::VLine);
    separator->setFrameShadow(QFrame::Plain);
    separator->setMaximumHeight(30);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(cancel);
    buttons->addWidget(separator);
    buttons->addWidget(ok);

    layout->addWidget(title);
    layout->addSpacing(5);
    layout->addWidget(m_passwordEdit);
    layout->addSpacing(25);
    layout->addLayout(buttons);
    m_dialog->addContent(content);
    edit->lineEdit()->setFocus();

    connect(m_dialog, &TDialog::closeTDialog, this, &FileTransferWidget::dialogClickClose);
    connect(cancel, &QPushButton::clicked, this, &FileTransferWidget::dialogClickClose);
    connect(ok, &QPushButton::clicked, this, &FileTransferWidget::dialogClickConfirm);
}

void FileTransferWidget::dialogClickConfirm()
{
    qDebug() << "FileTransferWidget::dialogClickConfirm - wrong tries so far:" << m_wrongTries;
    if (!m_dialog)
        return;
    const QString typed = innerEdit()->text();
    if (typed.isEmpty()) {
        qWarning() << "FileTransferWidget::dialogClickConfirm - empty password";
        m_passwordEdit->setAlert(true);
        m_passwordEdit->showAlertMessage(nullptr, inputErrorText(0), kAlertMs);
        return;
    }
    ++m_wrongTries;
    if (SecurePassword::check(typed)) {
        const QString key = keyOf(m_pendingSwitch);
        const bool value = !stored(key);
        (m_pendingSwitch == kSendSwitch ? m_sendSwitch : m_receiveSwitch)->setChecked(value);
        Settings::instance()->setSettings(key, value);
        qDebug() << key << "set to" << value;
        m_wrongTries = 0;
        disposeDialog();
        return;
    }
    m_passwordEdit->setAlert(true);
    m_passwordEdit->showAlertMessage(
        nullptr,
        m_wrongTries <= 2 ? tr("Wrong password")
                          : tr("Wrong password! Disable secure mode and enable it again to set a new security password."),
        kAlertMs);
}

void FileTransferWidget::dialogClickClose()
{
    qDebug() << "FileTransferWidget::dialogClickClose";
    // Escape reports the close twice (the key, then the close it causes).
    if (!m_dialog)
        return;
    m_wrongTries = 0;
    m_dialog->reject();
    const QString key = keyOf(m_pendingSwitch);
    (m_pendingSwitch == kSendSwitch ? m_sendSwitch : m_receiveSwitch)->setChecked(stored(key));
    disposeDialog();
}

void FileTransferWidget::disposeDialog()
{
    // Hidden now, so the modal run ends; deleted once that run has returned.
    m_dialog->hide();
    m_dialog->deleteLater();
    m_dialog = nullptr;
    m_passwordEdit = nullptr;
}
