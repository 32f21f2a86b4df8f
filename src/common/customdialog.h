#pragma once

#include "quor/ddialog.h"

#include <QTimer>

class QRadioButton;
namespace Quor::Widget {
class DSuggestButton;
}

// Asks the controlled user whether to accept an incoming request: View or Control mode, then
// Allow, Decline or (requests by IP address) Add to Blacklist. The countdown on the Decline
// button closes it unanswered. Made once and reused: the user prepares it with
// setRequestContent and clears its buttons and contents after each request. The dialog only
// reports how it was left; its users decide. GUI thread only.
//
// exec(): by IP 0 Add to Blacklist, 1 Decline, 2 Allow; by code 0 Decline, 1 Allow; -1 closed
// without a button (countdown end, shutDown, Esc).
class CustomDialog : public Quor::Widget::DDialog
{
    Q_OBJECT
public:
    explicit CustomDialog(QWidget *parent = nullptr);
    ~CustomDialog() override;

    // Written by the session engine when it force-closes the dialog: whether the requester
    // withdrew. Never read by the dialog.
    bool m_bActiveCancel = true;

    // The count restarts at 60; a running timer keeps its interval.
    void start(int msec);
    void stop();
    void setRequestContent(bool byIp);
    void initModeRow();
    // Control preselected and View unavailable, for a partner of another protocol version.
    void forceControlMode();
    int countdown() const { return m_iRemainSeconds; }
    void setCountdown(int seconds) { m_iRemainSeconds = quint16(seconds); }

Q_SIGNALS:
    void isSelectControlMode(bool Mode);

public Q_SLOTS:
    void onCountDownTimer();
    void clickControlButton(bool checked);
    void clickViewButton(bool checked);
    void shutDown();
    bool getCloseReason() const { return m_bForcedClose; }
    void setCloseReason() { m_bForcedClose = false; }
    bool getClickESCStatus() const { return m_bClickEsc; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // A click on the Control (true) or View radio button.
    void chooseMode(bool control, bool checked);

    quint16 m_iRemainSeconds = 60;
    QTimer m_countdownTimer;
    bool m_bRequestByIp = false;
    bool m_bClickEsc = false;
    QRadioButton *m_pControlButton = nullptr;
    QRadioButton *m_pViewButton = nullptr;
    Quor::Widget::DSuggestButton *m_pAllowButton = nullptr;
    bool m_bForcedClose = false;
};
