#include "common/switchmodedialog.h"

#include "quor/dsuggestbutton.h"

#include <QCloseEvent>
#include <QDebug>

namespace {
constexpr quint16 kCountdownSeconds = 60;
} // namespace

SwitchModeDialog::SwitchModeDialog(QWidget *parent) : Quor::Widget::DDialog(parent)
{
    qDebug() << "SwitchModeDialog constructor";
    setProperty("widgetModel", true);
    setWordWrapMessage(true);
    setTextFormat(Qt::PlainText);  // the partner's name is not markup
    setIcon(QIcon::fromTheme(QStringLiteral("velmo-remote-assistance")));
    setMinimumWidth(440);
    setMaximumWidth(480);
    addButton(tr("Decline"), false);
    insertButton(1, new Quor::Widget::DSuggestButton(tr("Allow", "button")));
    m_iRemainSeconds = kCountdownSeconds;
    clearFocus();
    connect(&m_countdownTimer, &QTimer::timeout, this, &SwitchModeDialog::onCountDownTimer);
}

SwitchModeDialog::~SwitchModeDialog()
{
    qDebug() << "SwitchModeDialog destructor";
    stop();
}

void SwitchModeDialog::start(int msec)
{
    qDebug() << "Starting switch mode dialog countdown with interval" << msec << "ms";
    m_iRemainSeconds = kCountdownSeconds;
    if (!m_countdownTimer.isActive())
        m_countdownTimer.start(msec);
}

void SwitchModeDialog::stop()
{
    if (m_countdownTimer.isActive()) {
        qDebug() << "Stopping switch mode dialog countdown";
        m_countdownTimer.stop();
    }
}

void SwitchModeDialog::onCountDownTimer()
{
    if (m_iRemainSeconds == 0) {
        qDebug() << "Switch mode dialog countdown finished, closing";
        m_countdownTimer.stop();
        close();
        return;
    }
    qDebug() << "Switch mode dialog countdown tick:" << m_iRemainSeconds << "seconds remaining";
    setButtonText(0, tr("Decline (%1s)").arg(m_iRemainSeconds));
    --m_iRemainSeconds;
}

void SwitchModeDialog::closeEvent(QCloseEvent *event)
{
    qDebug() << "Switch mode dialog close event";
    if (property("widgetModel").toBool())
        Quor::Widget::DDialog::closeEvent(event);
}
