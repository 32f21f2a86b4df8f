#include "quor/dlineedit.h"

#include "quor/dpalette.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>

namespace Quor::Widget {

DLineEdit::DLineEdit(QWidget *parent) : QWidget(parent), m_lineEdit(new QLineEdit(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_lineEdit);
    m_lineEdit->setMinimumHeight(36);
    setFocusProxy(m_lineEdit);
    m_lineEdit->installEventFilter(this);
    connect(m_lineEdit, &QLineEdit::textChanged, this, &DLineEdit::textChanged);
    connect(m_lineEdit, &QLineEdit::textEdited, this, &DLineEdit::textEdited);
    connect(m_lineEdit, &QLineEdit::editingFinished, this, &DLineEdit::editingFinished);
    connect(m_lineEdit, &QLineEdit::returnPressed, this, &DLineEdit::returnPressed);
}

// QWidget's destructor takes the focus from the field, and the focus-out would reach this
// object and its subclasses' slots when they are already half destroyed.
DLineEdit::~DLineEdit()
{
    m_lineEdit->removeEventFilter(this);
    m_lineEdit->disconnect(this);
}

void DLineEdit::setAlert(bool alert)
{
    if (alert == m_alert)
        return;
    m_alert = alert;
    applyAlertColours();
    Q_EMIT alertChanged(alert);
}

void DLineEdit::applyAlertColours()
{
    QPalette p = QApplication::palette(m_lineEdit);
    if (m_alert) {
        const QColor warning = Gui::DPalette(p).color(QPalette::Active, Gui::DPalette::TextWarning);
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            QColor base = p.color(group, QPalette::Base);
            // A light wash of the warning colour over the field.
            base.setRgb((base.red() * 4 + warning.red()) / 5, (base.green() * 4 + warning.green()) / 5,
                        (base.blue() * 4 + warning.blue()) / 5);
            p.setColor(group, QPalette::Base, base);
            p.setColor(group, QPalette::Highlight, warning);
        }
    }
    m_lineEdit->setPalette(p);
}

bool DLineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_lineEdit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        Q_EMIT focusChanged(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

bool DLineEdit::event(QEvent *e)
{
    if (e->type() == QEvent::ApplicationPaletteChange)
        applyAlertColours();
    return QWidget::event(e);
}

DPasswordEdit::DPasswordEdit(QWidget *parent) : DLineEdit(parent), m_echoAction(new QAction(this))
{
    lineEdit()->addAction(m_echoAction, QLineEdit::TrailingPosition);
    connect(m_echoAction, &QAction::triggered, this, [this] {
        setEchoMode(isEchoMode() ? QLineEdit::Password : QLineEdit::Normal);
    });
    setEchoMode(QLineEdit::Password);
}

void DPasswordEdit::setEchoMode(QLineEdit::EchoMode mode)
{
    const bool changed = mode != echoMode();
    DLineEdit::setEchoMode(mode);
    updateEchoAction();
    if (changed)
        Q_EMIT echoModeChanged(isEchoMode());
}

void DPasswordEdit::setEchoButtonIsVisible(bool visible) { m_echoAction->setVisible(visible); }

void DPasswordEdit::updateEchoAction()
{
    m_echoAction->setIcon(QIcon::fromTheme(isEchoMode() ? QStringLiteral("quor_password_hide")
                                                        : QStringLiteral("quor_password_show")));
    m_echoAction->setToolTip(isEchoMode() ? tr("Hide password") : tr("Show password"));
}

} // namespace Quor::Widget
