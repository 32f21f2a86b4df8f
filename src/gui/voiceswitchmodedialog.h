#pragma once

#include <QTimer>

#include "quor/ddialog.h"

// Shown by the computer that is asked for a voice call: Decline counting down 60 s, and Accept.
// The owner sets the message, reacts to the buttons and the close, and reads the flags to choose
// the voice answer. GUI thread only.
class VoiceSwitchModeDialog : public Quor::Widget::DDialog {
    Q_OBJECT
public:
    explicit VoiceSwitchModeDialog(QWidget* parent = nullptr);
    ~VoiceSwitchModeDialog() override;

    void start(int msec);
    void stop();

    bool isTimeout() const { return m_bTimeout; }
    void setNeedAnswer(bool need) { m_bNeedAnswer = need; }
    bool needAnswer() const { return m_bNeedAnswer; }
    void setActive(bool active) { m_bActive = active; }
    bool isActive() const { return m_bActive; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void onCountDownTimer();

private:
    void initUI();

    quint16 m_countdown = 0;
    QTimer m_countdownTimer;
    bool m_bTimeout = false;
    bool m_bNeedAnswer = true;
    bool m_bActive = true;
};
