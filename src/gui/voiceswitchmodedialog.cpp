#include "gui/voiceswitchmodedialog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QIcon>

#include "gui/voicedialogcommon.h"
#include "quor/dsuggestbutton.h"

VoiceSwitchModeDialog::VoiceSwitchModeDialog(QWidget* parent) : Quor::Widget::DDialog(parent)
{
    qDebug() << "VoiceSwitchModeDialog constructor start";
    initUI();
}

VoiceSwitchModeDialog::~VoiceSwitchModeDialog() { stop(); }

void VoiceSwitchModeDialog::initUI()
{
    setTitle(tr("Voice Chat Request"));
    setIcon(QIcon::fromTheme(QStringLiteral("velmo-remote-assistance")));
    setWordWrapMessage(true);
    setTextFormat(Qt::PlainText);  // the partner's name is not markup
    setFixedWidth(440);
    addButton(tr("Decline", "button"));
    auto* accept = new Quor::Widget::DSuggestButton(this);
    accept->setText(tr("Accept", "button"));
    insertButton(1, accept, false);
    connect(&m_countdownTimer, &QTimer::timeout, this, &VoiceSwitchModeDialog::onCountDownTimer);
}

void VoiceSwitchModeDialog::start(int msec)
{
    m_bActive = true;
    m_countdown = 60;
    m_bTimeout = false;
    m_bNeedAnswer = true;
    setButtonText(0, tr("Decline (%1s)").arg(m_countdown));
    m_countdown = 59;
    if (!m_countdownTimer.isActive())
        m_countdownTimer.start(msec);
}

void VoiceSwitchModeDialog::stop() { voicedialog::stopCountdown(m_countdownTimer); }

void VoiceSwitchModeDialog::onCountDownTimer()
{
    voicedialog::countdownTick(this, m_countdownTimer, m_countdown, m_bTimeout, 0, tr("Decline (%1s)"));
}

void VoiceSwitchModeDialog::keyPressEvent(QKeyEvent* event)
{
    voicedialog::handleKey(this, event);
    Quor::Widget::DDialog::keyPressEvent(event);
}

void VoiceSwitchModeDialog::closeEvent(QCloseEvent* event)
{
    stop();
    Quor::Widget::DDialog::closeEvent(event);
}
