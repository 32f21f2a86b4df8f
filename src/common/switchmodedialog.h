#pragma once

#include "quor/ddialog.h"

#include <QTimer>

// Asks the controlled user, during a session, whether the controller may switch to control
// mode. exec(): 1 Allow, 0 Decline, -1 closed without a button (countdown end, close()).
// GUI thread only.
class SwitchModeDialog : public Quor::Widget::DDialog
{
    Q_OBJECT
public:
    explicit SwitchModeDialog(QWidget *parent = nullptr);
    ~SwitchModeDialog() override;

    // The count restarts at 60; a running timer keeps its interval.
    void start(int msec);
    void stop();

public Q_SLOTS:
    void onCountDownTimer();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    quint16 m_iRemainSeconds = 60;
    QTimer m_countdownTimer;
};
