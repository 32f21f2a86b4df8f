#pragma once

#include "common/switchmode.h"

#include <QWidget>

// Stand-in for the controlled side's session page until the real one is in the tree: the
// signals and slots the main window's switchboard uses. The real src/gui/controlledwidget.h
// replaces this file (src/mainwindow.cmake picks it).
class ControlledWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ControlledWidget(QWidget *parent = nullptr);

    void resetModeButton() {}
    void closeConfirmDialog() {}
    void setHotkeyRegistered(bool registered) {}
    void setControlMode(bool control) {}

Q_SIGNALS:
    void disconnectRemote();
    void requestSwitchMode(SwitchMode mode);

public Q_SLOTS:
    void onConnectInfo(QString text) {}
    void onchangeMode(SwitchMode mode) {}
    void onSetconnectDurationTime(QString time) {}
};
