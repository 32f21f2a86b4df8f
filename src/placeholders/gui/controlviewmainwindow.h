#pragma once

#include "quor/dmainwindow.h"

class MainWindowObserver;

// Stand-in for the controller's session window until the real one is in the tree: what the main
// window's frame calls on it. The real src/gui/controlviewmainwindow.h replaces this file
// (src/mainwindow.cmake picks it).
class ControlViewMainWindow : public Quor::Widget::DMainWindow
{
    Q_OBJECT
public:
    explicit ControlViewMainWindow(QWidget *parent = nullptr) : Quor::Widget::DMainWindow(parent) {}

    void setObserver(MainWindowObserver *observer) { m_pObserver = observer; }
    bool isReconnecting() const { return false; }
    bool isSessionPage() const { return true; }
    void onNetErrorStateChanged(int state) {}
    void showEndCountdown(bool showEnded) {}
    void setSwitchModeEnable(bool enable) {}
    void setScreenNum(int count) {}

private:
    MainWindowObserver *m_pObserver = nullptr;
};
