#include "gui/voicerequestdialog.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDebug>
#include <QIcon>

#include "gui/voicedialogcommon.h"

VoiceRequestDialog::VoiceRequestDialog(QWidget* parent) : Quor::Widget::DDialog(parent)
{
    qDebug() << "VoiceRequestDialog constructor start";
    initUI();
    connect(&m_countdownTimer, &QTimer::timeout, this, &VoiceRequestDialog::onCountDownTimer);
}

VoiceRequestDialog::~VoiceRequestDialog() { stop(); }

void VoiceRequestDialog::initUI()
{
    setWordWrapMessage(true);
    setTitle(tr("Voice Chat Request"));
    setMessage(tr("Voice calling..."));
    setIcon(QIcon::fromTheme(QStringLiteral("velmo-remote-assistance")));
    setFixedWidth(380);
    m_iCancelButton = addButton(tr("Cancel", "button"));
}

void VoiceRequestDialog::start(int msec)
{
    m_bActive = true;
    m_countdown = 59;
    m_bTimeout = false;
    m_bPeerAnswered = false;
    setButtonText(m_iCancelButton, tr("Cancel (%1s)").arg(60));
    if (!m_countdownTimer.isActive())
        m_countdownTimer.start(msec);
}

void VoiceRequestDialog::stop() { voicedialog::stopCountdown(m_countdownTimer); }

void VoiceRequestDialog::onCountDownTimer()
{
    voicedialog::countdownTick(this, m_countdownTimer, m_countdown, m_bTimeout, m_iCancelButton, tr("Cancel (%1s)"));
}

void VoiceRequestDialog::keyPressEvent(QKeyEvent* event)
{
    voicedialog::handleKey(this, event);
    Quor::Widget::DDialog::keyPressEvent(event);
}

void VoiceRequestDialog::closeEvent(QCloseEvent* event)
{
    stop();
    Quor::Widget::DDialog::closeEvent(event);
}
