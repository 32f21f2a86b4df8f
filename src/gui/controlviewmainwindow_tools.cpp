// The controller window's title bar and session tools: the Control and View buttons, the screen
// chooser, chat, voice (with the embedded call bar), screenshot and recording, and the full-screen
// button. The tools only emit the window's signals or call the desktop services; the main window
// does the work.

#include "gui/controlviewmainwindow.h"

#include "businessService/filetransfer.h"
#include "common/commondata.h"
#include "common/framelessbutton.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/screenselectwidget.h"
#include "gui/videorenderwidgetopengl.h"
#include "gui/voicecontrolwidget.h"
#include "quor/dbuttonbox.h"
#include "quor/dframe.h"
#include "quor/diconbutton.h"
#include "quor/dtitlebar.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Quor::Widget;

namespace {

DIconButton* toolButton(QWidget* parent, const char* icon, bool checkable)
{
    auto* button = new DIconButton(parent);
    button->setIcon(QIcon::fromTheme(icon));
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(16, 16));
    button->setCheckable(checkable);
    return button;
}

void setToolState(DIconButton* button, bool active, const char* activeIcon, const char* idleIcon)
{
    button->setChecked(active);
    button->setIcon(QIcon::fromTheme(active ? activeIcon : idleIcon));
}

} // namespace

void ControlViewMainWindow::initTitleBar()
{
    auto* container = new QWidget(this);
    auto* containerLayout = new QHBoxLayout(container);
    containerLayout->setContentsMargins(0, 0, 0, 0);

    m_pTitlebar = titlebar();
    m_pTitlebar->setDisableFlags(Qt::WindowFullscreenButtonHint);
    m_pTitlebar->setFixedHeight(50);
    m_pTitlebar->setIcon(QIcon::fromTheme("velmo-remote-assistance"));

    m_pControlButton = new DButtonBoxButton(QString(), this);
    m_pControlButton->setIcon(QIcon::fromTheme("zim_control"));
    m_pControlButton->setIconSize(QSize(16, 16));
    m_pControlButton->setAccessibleName("Control");
    m_pViewButton = new DButtonBoxButton(QString(), this);
    m_pViewButton->setIcon(QIcon::fromTheme("zim_onview"));
    m_pViewButton->setIconSize(QSize(16, 16));
    m_pViewButton->setAccessibleName("View");
    m_modeButtons << m_pControlButton << m_pViewButton;

    m_pToolFrame = new DFrame(m_pTitlebar);
    m_pToolFrame->setFrameShape(QFrame::NoFrame);
    m_pScreenButton = toolButton(m_pToolFrame, "zim_screen", false);
    m_pScreenButton->hide();
    m_pChatButton = toolButton(m_pToolFrame, "onToolchat", true);
    m_pVoiceButton = toolButton(m_pToolFrame, "onToolvoice", true);
    m_pScreenshotButton = toolButton(m_pToolFrame, "onToolscreenshot", false);
    m_pRecordButton = toolButton(m_pToolFrame, "onToolRecordgscreen", true);
    for (DIconButton* button : {m_pChatButton, m_pVoiceButton, m_pScreenshotButton, m_pRecordButton})
        button->show();

    m_pFullScreenButton = new FramelessButton(this);
    m_pFullScreenButton->setIcon(QIcon::fromTheme("zim_full"));
    m_pFullScreenButton->setIconSize(QSize(16, 16));
    m_pFullScreenButton->setMinimumSize(50, 50);
    m_pFullScreenButton->setFlat(true);
    m_pFullScreenButton->setAutoFillBackground(true);

    auto* box = new DButtonBox(this);
    box->setFixedSize(85, 36);
    box->setButtonList(m_modeButtons, true);

    auto* tools = new QHBoxLayout;
    tools->setSpacing(10);
    tools->addSpacing(10);
    tools->addWidget(box, 1);
    tools->addSpacing(15);
    for (DIconButton* button : {m_pScreenButton, m_pChatButton, m_pVoiceButton, m_pScreenshotButton, m_pRecordButton})
        tools->addWidget(button, 0, Qt::AlignLeft);
    m_pToolFrame->setLayout(tools);

    containerLayout->addWidget(m_pToolFrame, 0, Qt::AlignLeft | Qt::AlignVCenter);
    m_pVoiceControl = new VoiceControlWidget(0, this);
    connect(m_pVoiceControl, &VoiceControlWidget::hangupvoice, this, &ControlViewMainWindow::onControlVoiceHangup);
    m_pVoiceControl->setEmbedded();
    m_pVoiceControl->hide();
    containerLayout->addWidget(m_pVoiceControl, 0, Qt::AlignVCenter);
    containerLayout->addWidget(m_pFullScreenButton, 0, Qt::AlignRight | Qt::AlignVCenter);

    m_pTitlebar->setCustomWidget(container, false);
    m_pTitlebar->setMenuVisible(false);
    m_pTitlebar->setFullScreenButtonVisible(false);
    m_pTitlebar->setAutoHideOnFullscreen(true);
    m_pCentralLayout->insertWidget(0, m_pTitlebar);
}

void ControlViewMainWindow::onNotifySwitchMode(SwitchMode mode)
{
    qInfo() << "ControlViewMainWindow::onNotifySwitchMode" << int(mode);
    m_iMode = mode;
    setSwitchModeEnable(true);
    FileTransfer::instance()->setMode(mode);
    if (mode == ControlMode) {
        m_pControlButton->setChecked(true);
        m_pViewButton->setIcon(QIcon::fromTheme("zim_onview"));
        m_pControlButton->setIcon(QIcon::fromTheme("zim_control"));
    } else if (mode == ViewMode) {
        m_pViewButton->setChecked(true);
        m_pViewButton->setIcon(QIcon::fromTheme("zim_view"));
        m_pControlButton->setIcon(QIcon::fromTheme("zim_connect"));
    }
    m_pVideoRenderWidgetOpengl->setMode(m_iMode);
}

void ControlViewMainWindow::controlButtonClicked()
{
    if (m_iMode == ControlMode)
        return;
    m_pViewButton->setIcon(QIcon::fromTheme("zim_onview"));
    Q_EMIT requestSwitchMode(ControlMode);
}

void ControlViewMainWindow::viewButtonClicked()
{
    if (m_iMode != ViewMode)
        Q_EMIT requestSwitchMode(ViewMode);
}

void ControlViewMainWindow::setSwitchModeEnable(bool enable)
{
    if (m_pControlButton)
        m_pControlButton->setEnabled(enable);
    if (m_pViewButton)
        m_pViewButton->setEnabled(enable);
}

void ControlViewMainWindow::setScreenNum(int count)
{
    m_pToolFrame->show();
    LoginAccountStatus& status = LoginAccountStatus::instance();
    if (count < m_iScreenNum)
        status.setSelectScreenRequest(0);
    m_pScreenButton->hide();
    m_iScreenNum = count;
    if (count > 1) {
        m_pScreenButton->show();
    } else {
        if (!m_pScreenSelectWidget)
            return;
        // The chooser's current screen becomes the first.
        status.setSelectScreenRequest(0);
        m_pScreenSelectWidget->InitScreenIndex(0);
    }
    if (m_pScreenSelectWidget && m_pScreenSelectWidget->isVisible())
        m_pScreenSelectWidget->hide();
}

void ControlViewMainWindow::screenButtonClicked()
{
    qInfo() << "ControlViewMainWindow::screenButtonClicked!!!!";
    if (!m_pScreenSelectWidget) {
        m_pScreenSelectWidget = new screenSelectWidget(this);
        // The picture is a native window of its own: the chooser needs one too to show above it.
        m_pScreenSelectWidget->setAttribute(Qt::WA_NativeWindow);
        connect(m_pScreenSelectWidget, &screenSelectWidget::selectScreen, this, &ControlViewMainWindow::onSelectScreen);
    }
    m_pScreenSelectWidget->InitScreenIndex(m_iScreenNum);
    m_pScreenSelectWidget->setGeometry(0, 0, width(), height());
    m_pScreenSelectWidget->show();
    m_pScreenSelectWidget->raise();
}

void ControlViewMainWindow::onSelectScreen(int iScreenIndex)
{
    Q_EMIT requestSelectScreen(iScreenIndex);
}

void ControlViewMainWindow::onButtonClickedChat()
{
    Q_EMIT openChatWidget();
}

void ControlViewMainWindow::setChatButtonActive(bool active)
{
    setToolState(m_pChatButton, active, "Toolchat", "onToolchat");
}

void ControlViewMainWindow::updateVoiceButton()
{
    if (!m_pVoiceButton->isVisible())
        return;
    setToolState(m_pVoiceButton, CommonData::instance()->getVoiceStatus() != VoiceIdle, "Toolvoice", "onToolvoice");
}

void ControlViewMainWindow::onvoiceButtonClicked()
{
    // A click must not change the checked state by itself: the voice status decides it.
    updateVoiceButton();
    switch (CommonData::instance()->getVoiceStatus()) {
    case VoiceRequesting:
        Q_EMIT showRequestVoiceChat();
        break;
    case VoiceIdle:
        Q_EMIT startVoiceChat();
        break;
    default:
        break;
    }
}

void ControlViewMainWindow::startVoiceControl(const QString& name)
{
    m_bVoiceActive = true;
    m_pVoiceControl->start(name, 1000);
    m_pVoiceControl->show();
    m_pVoiceControl->setFocus();
}

void ControlViewMainWindow::stopVoiceControl()
{
    m_bVoiceActive = false;
    if (m_pVoiceControl->isVisible()) {
        m_pVoiceControl->stop();
        m_pVoiceControl->close();
    }
}

void ControlViewMainWindow::onControlVoiceHangup()
{
    Q_EMIT hangupvoice();
}

void ControlViewMainWindow::onButtonClickedScreenShot()
{
    Q_EMIT startScreenShot();
}

void ControlViewMainWindow::onButtonClickedScreenRecord()
{
    setToolState(m_pRecordButton, true, "ToolRecordgscreen", "onToolRecordgscreen");
    DbusConnectInfo::instance().startScreenRecord();
}

void ControlViewMainWindow::resetButtonRecordStatus()
{
    setToolState(m_pRecordButton, false, "ToolRecordgscreen", "onToolRecordgscreen");
}
