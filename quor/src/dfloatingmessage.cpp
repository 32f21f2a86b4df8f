#include "quor/dfloatingmessage.h"

#include "quor/dmessagemanager.h"
#include "quor/dstyle.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace Quor::Widget {

namespace {
constexpr char kContainerName[] = "_quor_message_manager_content";
constexpr char kMarginsProperty[] = "_quor_message_margins";
constexpr int kIconSize = 24;
constexpr int kMessageSpacing = 10;
} // namespace

// DFloatingWidget

DFloatingWidget::DFloatingWidget(QWidget *parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setContentsMargins(12, 8, 12, 8);
    setAttribute(Qt::WA_TranslucentBackground);
}

void DFloatingWidget::setWidget(QWidget *widget)
{
    if (m_widget == widget)
        return;
    if (m_widget) {
        m_layout->removeWidget(m_widget);
        m_widget->hide();
    }
    m_widget = widget;
    if (widget) {
        m_layout->addWidget(widget);
        widget->show();
    }
}

void DFloatingWidget::setFramRadius(int radius)
{
    m_radius = radius;
    update();
}

void DFloatingWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor background = palette().color(QPalette::ToolTipBase);
    background.setAlpha(240);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(background);
    const int radius = m_radius >= 0 ? m_radius : DStyle::frameRadius(this);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// DFloatingMessage

DFloatingMessage::DFloatingMessage(MessageType type, QWidget *parent)
    : DFloatingWidget(parent), m_type(type), m_iconLabel(new QLabel), m_messageLabel(new QLabel),
      m_contentLayout(new QHBoxLayout)
{
    auto *content = new QWidget(this);
    m_contentLayout->setParent(nullptr);
    content->setLayout(m_contentLayout);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(8);
    m_iconLabel->setFixedSize(kIconSize, kIconSize);
    m_iconLabel->hide();
    m_messageLabel->setWordWrap(true);
    m_contentLayout->addWidget(m_iconLabel, 0, Qt::AlignVCenter);
    m_contentLayout->addWidget(m_messageLabel, 1, Qt::AlignVCenter);
    if (type == ResidentType) {
        m_closeButton = new QToolButton;
        m_closeButton->setAutoRaise(true);
        m_closeButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
        m_closeButton->setAccessibleName(QStringLiteral("closeButton"));
        m_contentLayout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
        connect(m_closeButton, &QToolButton::clicked, this, &DFloatingMessage::closeButtonClicked);
        connect(m_closeButton, &QToolButton::clicked, this, &QWidget::close);
    } else {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        connect(m_timer, &QTimer::timeout, this, &QWidget::close);
    }
    DFloatingWidget::setWidget(content);
    setAttribute(Qt::WA_DeleteOnClose);
}

void DFloatingMessage::setIcon(const QIcon &icon)
{
    m_iconLabel->setVisible(!icon.isNull());
    m_iconLabel->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
}

void DFloatingMessage::setMessage(const QString &message) { m_messageLabel->setText(message); }

QString DFloatingMessage::message() const { return m_messageLabel->text(); }

void DFloatingMessage::setWidget(QWidget *widget)
{
    // Resident messages may carry a widget (a button, say) after the text.
    if (widget)
        m_contentLayout->insertWidget(m_contentLayout->count() - (m_closeButton ? 1 : 0), widget);
}

void DFloatingMessage::setDuration(int msec)
{
    m_duration = msec;
    if (m_timer && m_timer->isActive())
        msec > 0 ? m_timer->start(msec) : m_timer->stop();
}

void DFloatingMessage::showEvent(QShowEvent *event)
{
    if (m_timer && m_duration > 0)
        m_timer->start(m_duration);
    DFloatingWidget::showEvent(event);
}

void DFloatingMessage::closeEvent(QCloseEvent *event)
{
    Q_EMIT messageClosed();
    DFloatingWidget::closeEvent(event);
}

// DMessageManager

DMessageManager *DMessageManager::instance()
{
    static DMessageManager manager;
    return &manager;
}

void DMessageManager::sendMessage(QWidget *par, const QIcon &icon, const QString &message)
{
    if (!par)
        return;
    auto *msg = new DFloatingMessage(DFloatingMessage::TransientType);
    msg->setIcon(icon);
    msg->setMessage(message);
    sendMessage(par, msg);
}

void DMessageManager::sendMessage(QWidget *par, DFloatingMessage *floMsg)
{
    if (!floMsg)
        return;
    if (!par) {
        delete floMsg;
        return;
    }
    auto *container = par->findChild<QWidget *>(QLatin1String(kContainerName), Qt::FindDirectChildrenOnly);
    if (!container) {
        container = new QWidget(par);
        container->setObjectName(QLatin1String(kContainerName));
        container->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        auto *layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(kMessageSpacing);
        par->installEventFilter(this);
        container->installEventFilter(this);
    }
    floMsg->setParent(container);
    static_cast<QVBoxLayout *>(container->layout())->addWidget(floMsg, 0, Qt::AlignHCenter);
    container->show();
    container->raise();
    floMsg->show();
    placeContainer(par);
}

bool DMessageManager::setContentMargens(QWidget *par, const QMargins &margins)
{
    if (!par)
        return false;
    par->setProperty(kMarginsProperty, QVariant::fromValue(margins));
    placeContainer(par);
    return true;
}

void DMessageManager::placeContainer(QWidget *par)
{
    auto *container = par->findChild<QWidget *>(QLatin1String(kContainerName), Qt::FindDirectChildrenOnly);
    if (!container)
        return;
    const QMargins margins = par->property(kMarginsProperty).value<QMargins>();
    const QRect area = par->rect().marginsRemoved(margins);
    container->layout()->activate();
    const QSize hint = container->sizeHint().boundedTo(area.size());
    container->setGeometry(area.left() + (area.width() - hint.width()) / 2, area.bottom() + 1 - hint.height(),
                           hint.width(), hint.height());
}

bool DMessageManager::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = static_cast<QWidget *>(watched);
    if (widget->objectName() == QLatin1String(kContainerName)) {
        // A message came or went: fit the stack, and drop it when empty.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ChildRemoved) {
            QPointer<QWidget> container(widget);
            QTimer::singleShot(0, widget, [this, container] {
                if (!container || !container->parentWidget())
                    return;
                if (container->layout()->count() == 0)
                    container->hide();
                else
                    placeContainer(container->parentWidget());
            });
        }
    } else if (event->type() == QEvent::Resize) {
        placeContainer(widget);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace Quor::Widget
