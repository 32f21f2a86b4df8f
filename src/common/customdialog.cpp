#include "common/customdialog.h"

#include "quor/dsuggestbutton.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRadioButton>

namespace {
constexpr quint16 kCountdownSeconds = 60;
} // namespace

CustomDialog::CustomDialog(QWidget *parent) : Quor::Widget::DDialog(parent)
{
    qDebug() << "CustomDialog constructor";
    setProperty("widgetModel", true);
    setWordWrapMessage(true);
    setTextFormat(Qt::PlainText);  // the partner's name is not markup
    setIcon(QIcon::fromTheme(QStringLiteral("velmo-remote-assistance")));
    setMinimumWidth(440);
    setMaximumWidth(480);
    m_iRemainSeconds = kCountdownSeconds;
    connect(&m_countdownTimer, &QTimer::timeout, this, &CustomDialog::onCountDownTimer);
}

CustomDialog::~CustomDialog()
{
    qDebug() << "CustomDialog destructor";
    stop();
}

void CustomDialog::setRequestContent(bool byIp)
{
    m_bRequestByIp = byIp;
    m_bClickEsc = false;
    initModeRow();
    connect(m_pControlButton, &QRadioButton::clicked, this, &CustomDialog::clickControlButton);
    connect(m_pViewButton, &QRadioButton::clicked, this, &CustomDialog::clickViewButton);

    m_pAllowButton = new Quor::Widget::DSuggestButton(tr("Allow", "button"));
    if (byIp) {
        insertButton(0, tr("Add to Blacklist"), false);
        insertButton(1, tr("Decline"), false);
        insertButton(2, m_pAllowButton);
    } else {
        insertButton(0, tr("Decline"), false);
        insertButton(1, m_pAllowButton);
    }
    // Allow waits for a mode.
    m_pAllowButton->setEnabled(false);
}

void CustomDialog::initModeRow()
{
    setWindowModality(Qt::ApplicationModal);
    clearFocus();
    // The dialog holds the keyboard focus itself: a window without a focus widget hands it to
    // its first child when it opens, and Control mode would open framed as if chosen by key.
    setFocus(Qt::OtherFocusReason);
    auto *row = new QWidget;
    row->setFixedHeight(65);
    m_pControlButton = new QRadioButton(tr("Control mode"), row);
    m_pControlButton->setToolTip(tr("Take full control of your computer"));
    m_pViewButton = new QRadioButton(tr("View mode"), row);
    m_pViewButton->setToolTip(tr("View your computer screen"));

    auto *layout = new QHBoxLayout(row);
    layout->addStretch();
    layout->addWidget(m_pControlButton);
    layout->addSpacing(65);
    layout->addWidget(m_pViewButton);
    layout->addStretch();
    addContent(row, Qt::AlignHCenter | Qt::AlignVCenter);
}

void CustomDialog::forceControlMode()
{
    m_pControlButton->setChecked(true);
    m_pViewButton->setEnabled(false);
    m_pAllowButton->setEnabled(true);
    Q_EMIT isSelectControlMode(true);
}

void CustomDialog::clickControlButton(bool checked) { chooseMode(true, checked); }

void CustomDialog::clickViewButton(bool checked) { chooseMode(false, checked); }

void CustomDialog::chooseMode(bool control, bool checked)
{
    const char *name = control ? "Control" : "View";
    QRadioButton *chosen = control ? m_pControlButton : m_pViewButton;
    QRadioButton *other = control ? m_pViewButton : m_pControlButton;
    qDebug().noquote() << name << "button clicked, checked:" << checked;
    chosen->setChecked(checked);
    if (checked) {
        qDebug().noquote() << name << "mode selected";
        m_pAllowButton->setEnabled(true);
        other->setChecked(false);
        Q_EMIT isSelectControlMode(control);
    }
}

void CustomDialog::start(int msec)
{
    qDebug() << "Starting countdown timer with interval" << msec << "ms";
    m_iRemainSeconds = kCountdownSeconds;
    if (!m_countdownTimer.isActive())
        m_countdownTimer.start(msec);
}

void CustomDialog::stop()
{
    if (m_countdownTimer.isActive()) {
        qDebug() << "Stopping countdown timer";
        m_countdownTimer.stop();
    }
}

void CustomDialog::onCountDownTimer()
{
    if (m_iRemainSeconds == 0) {
        qDebug() << "Countdown finished, closing dialog";
        m_countdownTimer.stop();
        close();
        return;
    }
    qDebug() << "Countdown tick:" << m_iRemainSeconds << "seconds remaining";
    setButtonText(m_bRequestByIp ? 1 : 0, tr("Decline (%1s)").arg(m_iRemainSeconds));
    --m_iRemainSeconds;
}

void CustomDialog::shutDown()
{
    qWarning() << "Dialog forced shutdown";
    m_bForcedClose = true;
    close();
}

void CustomDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        qDebug() << "ESC key pressed in dialog";
        m_bClickEsc = true;
    }
    Quor::Widget::DDialog::keyPressEvent(event);
}

void CustomDialog::closeEvent(QCloseEvent *event)
{
    qDebug() << "Dialog close event";
    if (property("widgetModel").toBool())
        Quor::Widget::DDialog::closeEvent(event);
}
