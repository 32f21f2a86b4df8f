#include "common/lineeditwidget.h"

#include "common/errortip.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "quor/dlineedit.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

using Quor::Widget::DLineEdit;
using Quor::Widget::DPasswordEdit;

namespace {
// The window-manager text while it draws blurred (composited) windows.
const QString kBlurWm = QStringLiteral("nimbra wm");
} // namespace

LineEditWidget::LineEditWidget(bool passwordMode, QWidget *parent)
    : QWidget(parent), m_pLineEdit(nullptr), m_pErrorTip(nullptr), m_pLayout(new QHBoxLayout(this))
{
    qDebug() << "Creating LineEditWidget, password mode:" << passwordMode;
    // No parent: the tip is a window of its own, deleted with this widget.
    m_pErrorTip = new ErrorTip(nullptr);
    m_pErrorTip->setWindowFlags(Qt::Popup);
    m_pErrorTip->setAttribute(Qt::WA_TranslucentBackground);
    m_pLineEdit = passwordMode ? new DPasswordEdit(this) : new DLineEdit(this);
    m_pErrorTip->hide();

    m_pLineEdit->setFocusPolicy(Qt::StrongFocus);
    m_pLineEdit->lineEdit()->installEventFilter(this);
    m_pLayout->setSpacing(0);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->addWidget(m_pLineEdit);
    m_pLineEdit->setClearButtonEnabled(true);
    m_pLineEdit->lineEdit()->setAttribute(Qt::WA_InputMethodEnabled, false);

    // Order matters: an edit first removes the alert, then reports the change.
    connect(m_pLineEdit, &DLineEdit::textChanged, this, &LineEditWidget::hideAlertMessage);
    connect(m_pLineEdit, &DLineEdit::textChanged, this, &LineEditWidget::textChanged);

    DbusConnectInfo &desktop = DbusConnectInfo::instance();
    connect(&desktop, &DbusConnectInfo::SignalNotifyChangedtoTool, this, &LineEditWidget::wmTypeChanged);
    m_pErrorTip->setWmstate(desktop.getWmName() == kBlurWm);
}

LineEditWidget::~LineEditWidget()
{
    qDebug() << "Destroying LineEditWidget";
    m_pErrorTip->deleteLater();
    m_pLayout->deleteLater();
}

void LineEditWidget::showAlertMessage(QWidget *, const QString &text, int msec)
{
    if (text.isEmpty())
        return;
    qDebug() << "Showing alert message:" << text << "for" << msec << "ms";
    setAlert(true);
    m_pErrorTip->setText(text, int(m_pLineEdit->width() * 0.9));
    m_pErrorTip->adjustSize();
    if (m_pErrorTip->isEmpty() || m_pErrorTip->isVisible())
        return;
    const QPoint bottomLeft = m_pLineEdit->mapToGlobal(QPoint(0, m_pLineEdit->height() - 1));
    m_pErrorTip->move(bottomLeft + QPoint(0, 4));
    m_pErrorTip->show();
    QTimer::singleShot(msec, this, &LineEditWidget::hideAlertMessage);
}

void LineEditWidget::setAlert(bool alert) { m_pLineEdit->setAlert(alert); }

void LineEditWidget::hideAlertMessage()
{
    setAlert(false);
    m_pErrorTip->hide();
}

void LineEditWidget::clear() { m_pLineEdit->lineEdit()->clear(); }

void LineEditWidget::setReadOnly(bool readOnly) { m_pLineEdit->lineEdit()->setReadOnly(readOnly); }

void LineEditWidget::setText(const QString &text) { m_pLineEdit->setText(text); }

void LineEditWidget::setPlaceholderText(const QString &text) { m_pLineEdit->lineEdit()->setPlaceholderText(text); }

void LineEditWidget::wmTypeChanged(const QString &type)
{
    qDebug() << "Window manager type changed to:" << type;
    m_pErrorTip->setWmstate(type == kBlurWm);
}

bool LineEditWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pLineEdit->lineEdit()) {
        if (event->type() == QEvent::KeyRelease) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                qDebug() << "Enter/Return key pressed in line edit";
                Q_EMIT returnPressed();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The tip stays: it is a popup, so showing it is what took the focus.
            qDebug() << "Line edit focus out";
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LineEditWidget::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pLineEdit->setFocus(Qt::OtherFocusReason);
}

void LineEditWidget::resizeEvent(QResizeEvent *event)
{
    m_pErrorTip->setMaximumTextWidth(int(width() * 0.9));
    QWidget::resizeEvent(event);
}
