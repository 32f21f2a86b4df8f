#include "gui/controlledwidget.h"

#include "businessService/clipboard.h"
#include "businessService/filetransfer.h"
#include "common/commondata.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/introductionwidget.h"
#include "hotkey/qhotkey.h"

#include "quor/dbackgroundgroup.h"
#include "quor/ddialog.h"
#include "quor/dfontsizemanager.h"
#include "quor/dframe.h"
#include "quor/dlabel.h"
#include "quor/dwarningbutton.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using Quor::Widget::DFontSizeManager;
using Quor::Widget::DLabel;

namespace {

bool hasHotkeyPlatform()
{
    return LoginAccountStatus::instance().isToolkitXcbPlatform();
}

QPushButton *sessionButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFixedSize(254, 36);
    DFontSizeManager::instance()->bind(button, DFontSizeManager::T5);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ControlledWidget::ControlledWidget(QWidget *parent) : QWidget(parent)
{
    qDebug() << "ControlledWidget initializing";
    initUI();
    if (hasHotkeyPlatform()) {
        qDebug() << "Registering hotkey CTRL+Q";
        m_pHotkey = new QHotkey(this);
        m_pHotkey->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), false);
        connect(m_pHotkey, &QHotkey::activated, this, &ControlledWidget::onHotKeyResponse);
        setHotkeyRegistered(false);
    }
    connect(m_pModeButton, &QPushButton::clicked, this, &ControlledWidget::onSwitchMode);
    connect(m_pDisconnectButton, &QPushButton::clicked, this, &ControlledWidget::onDisconnect);
    qDebug() << "ControlledWidget initialized";
}

ControlledWidget::~ControlledWidget()
{
    qDebug() << "ControlledWidget destroying";
    if (m_pDisconnectDialog)
        m_pDisconnectDialog->deleteLater();
}

void ControlledWidget::initUI()
{
    m_pIntroductionWidget = new IntroductionWidget(this);
    m_pIntroductionWidget->setMinimumWidth(385);

    auto *column = new Quor::Widget::DFrame(this);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->addStretch();

    m_pPeerLabel = new DLabel(tr("Remote connecting to"), column);
    m_pPeerLabel->setMinimumSize(340, 108);
    m_pPeerLabel->setMaximumSize(380, 144);
    DFontSizeManager::instance()->bind(m_pPeerLabel, DFontSizeManager::T7);
    m_pPeerLabel->setWordWrap(true);
    m_pPeerLabel->setTextFormat(Qt::PlainText);  // the partner's name is not markup
    m_pPeerLabel->setAlignment(Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter);
    columnLayout->addWidget(m_pPeerLabel, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(5);

    m_pDurationLabel = new DLabel(QStringLiteral("--:--:--"), column);
    m_pDurationLabel->setFixedSize(240, 30);
    DFontSizeManager::instance()->bind(m_pDurationLabel, DFontSizeManager::T5);
    m_pDurationLabel->setAlignment(Qt::AlignCenter);
    columnLayout->addWidget(m_pDurationLabel, 0, Qt::AlignHCenter);
    columnLayout->addStretch();

    m_pModeButton = sessionButton(tr("Switch to View Mode"), column);
    columnLayout->addWidget(m_pModeButton, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(10);
    m_pDisconnectButton = sessionButton(tr("Disconnect"), column);
    columnLayout->addWidget(m_pDisconnectButton, 0, Qt::AlignHCenter);
    columnLayout->addSpacing(85);

    m_pIntroductionWidget->setLineWidth(0);
    column->setLineWidth(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_pIntroductionWidget);
    row->addWidget(column);
    auto *group = new Quor::Widget::DBackgroundGroup(row, this);
    group->setItemSpacing(2);
    group->setItemMargins(QMargins());

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(10, 10, 10, 10);
    pageLayout->addWidget(group);
}

void ControlledWidget::setHotkeyRegistered(bool registered)
{
    if (m_pHotkey)
        m_pHotkey->setRegistered(registered);
}

void ControlledWidget::resetModeButton()
{
    m_pModeButton->setText(tr("Switch to View Mode"));
    m_pModeButton->setEnabled(true);
}

void ControlledWidget::setModeButtonEnabled(bool enabled)
{
    m_pModeButton->setEnabled(enabled);
}

void ControlledWidget::closeConfirmDialog()
{
    if (m_pDisconnectDialog && m_pDisconnectDialog->isVisible())
        m_pDisconnectDialog->close();
}

void ControlledWidget::onConnectInfo(const QString &text)
{
    m_pPeerLabel->setText(text);
}

void ControlledWidget::onSetconnectDurationTime(const QString &time)
{
    m_pDurationLabel->setText(time);
}

void ControlledWidget::onchangeMode(SwitchMode mode)
{
    qDebug() << "Mode changed to:" << int(mode);
    m_pModeButton->setEnabled(true);
    FileTransfer::instance()->setMode(mode);
    if (mode == ControlMode) {
        qDebug() << "Enabling Control mode controls";
        m_pModeButton->setText(tr("Switch to View Mode"));
        if (m_pHotkey) {
            qDebug() << "Enabling hotkey for X11";
            setHotkeyRegistered(true);
        }
    } else {
        qDebug() << "Enabling View mode controls";
        m_pModeButton->setText(tr("Switch to Control Mode"));
        setHotkeyRegistered(false);
    }
}

void ControlledWidget::onSwitchMode()
{
    const QString text = m_pModeButton->text();
    qDebug() << "Switch mode button clicked, current text:" << text;
    if (text == tr("Switch to View Mode")) {
        qDebug() << "Switching to View mode";
        Q_EMIT requestSwitchMode(ViewMode);
        m_pModeButton->setText(tr("Switch to Control Mode"));
    } else if (text == tr("Switch to Control Mode")) {
        qDebug() << "Switching to Control mode";
        Q_EMIT requestSwitchMode(ControlMode);
        m_pModeButton->setText(tr("Switch to View Mode"));
    }
}

void ControlledWidget::onHotKeyResponse()
{
    qDebug() << "CTRL + Q ---Switch to View Mode by hotkey!";
    if (m_bControlMode && CommonData::instance()->getControlStatus() == BeControlled) {
        qDebug() << "Switching to View mode via hotkey";
        Q_EMIT requestSwitchMode(ViewMode);
        setHotkeyRegistered(false);
    } else {
        qDebug() << "Hotkey ignored - not in Control mode";
    }
}

void ControlledWidget::onDisconnect()
{
    qDebug() << "Disconnect button clicked";
    if (m_pDisconnectDialog)
        m_pDisconnectDialog->deleteLater();

    m_pDisconnectDialog = new Quor::Widget::DDialog(this);
    m_pDisconnectDialog->clearButtons();
    m_pDisconnectDialog->setIcon(QIcon::fromTheme(QStringLiteral("zim_warning")));
    m_pDisconnectDialog->setMessage(tr("Do you want to disconnect the remote session?"));
    m_pDisconnectDialog->setWordWrapMessage(true);
    m_pDisconnectDialog->insertButton(0, tr("Cancel", "button"));
    // Default, as in the controller's same question: the user asked to disconnect, so Return
    // confirms it and Escape keeps the session.
    m_pDisconnectDialog->insertButton(1, new Quor::Widget::DWarningButton(tr("Disconnect ")), true);

    // The dialog may be deleted by a later click while this nested loop runs; keep a guard.
    QPointer<Quor::Widget::DDialog> dialog = m_pDisconnectDialog;
    const int result = dialog->exec();
    if (result == 1) {
        qDebug() << "User confirmed disconnect";
        FileTransfer::instance()->cancelAll();
        FileTransfer::instance()->setSessionActive(0);
        ClipBoard::instance()->clearRemoteFiles();
        setHotkeyRegistered(false);
        Q_EMIT disconnectRemote();
    } else {
        qDebug() << "User canceled disconnect";
    }
}
