#pragma once

#include "common/switchmode.h"

#include <QWidget>

class IntroductionWidget;
class QHotkey;
class QPushButton;
namespace Quor::Widget {
class DDialog;
class DLabel;
}

// The page the controlled computer shows while a partner is connected: the introduction panel,
// who is connected, the session clock, the mode button and Disconnect. It owns the global hotkey
// Ctrl+Q with which the controlled user leaves Control mode; the hotkey exists only on the
// toolkit's XCB platform and is grabbed only while the session is in Control mode. Created once
// by the main window as the second page of its stack. GUI thread only.
class ControlledWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ControlledWidget(QWidget *parent = nullptr);
    ~ControlledWidget() override;

    // Grabs (true) or releases Ctrl+Q; nothing without the hotkey.
    void setHotkeyRegistered(bool registered);
    // The session has entered Control mode; the hotkey acts only then.
    void setControlMode(bool controlMode) { m_bControlMode = controlMode; }
    void resetModeButton();
    void setModeButtonEnabled(bool enabled);
    void closeConfirmDialog();

Q_SIGNALS:
    void disconnectRemote();
    void requestSwitchMode(SwitchMode mode);

public Q_SLOTS:
    void onConnectInfo(const QString &text);
    void onSetconnectDurationTime(const QString &time);
    void onchangeMode(SwitchMode mode);
    void onSwitchMode();
    void onDisconnect();
    void onHotKeyResponse();

private:
    void initUI();

    IntroductionWidget *m_pIntroductionWidget = nullptr;
    Quor::Widget::DLabel *m_pPeerLabel = nullptr;
    Quor::Widget::DLabel *m_pDurationLabel = nullptr;
    QPushButton *m_pModeButton = nullptr;
    QPushButton *m_pDisconnectButton = nullptr;
    QHotkey *m_pHotkey = nullptr;
    bool m_bControlMode = false;
    Quor::Widget::DDialog *m_pDisconnectDialog = nullptr;
};
