#pragma once

#include <QTimer>

#include "quor/ddialog.h"

// Shown by the computer that asked for a voice call while it waits for the answer: "Voice
// calling..." and a Cancel button counting down 60 s, after which the dialog closes itself. It only
// counts and shows; the owner reacts to its buttons and its close and reads the flags to choose
// the voice answer. GUI thread only.
class VoiceRequestDialog : public Quor::Widget::DDialog {
    Q_OBJECT
public:
    explicit VoiceRequestDialog(QWidget* parent = nullptr);
    ~VoiceRequestDialog() override;

    void start(int msec);
    void stop();

    bool isTimeout() const { return m_bTimeout; }
    void setPeerAnswered(bool answered) { m_bPeerAnswered = answered; }
    bool isPeerAnswered() const { return m_bPeerAnswered; }
    void setActive(bool active) { m_bActive = active; }
    bool isActive() const { return m_bActive; }

    int cancelButtonIndex() const { return m_iCancelButton; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void onCountDownTimer();

private:
    void initUI();

    quint16 m_countdown = 0;
    QTimer m_countdownTimer;
    int m_iCancelButton = -1;
    bool m_bTimeout = false;
    bool m_bPeerAnswered = false;
    bool m_bActive = true;
};
