#include "gui/chatframe.h"

#include <QDebug>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/messageframe.h"
#include "quor/dlabel.h"

namespace {
constexpr quint32 kLabelPause = 59;  // seconds; a longer pause gets a time label
}

ChatFrame::ChatFrame(QWidget* parent) : QScrollArea(parent)
{
    m_column = new QWidget(this);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setSpacing(10);
    m_columnLayout->setContentsMargins(20, 0, 20, 20);
    m_columnLayout->addStretch(10);  // stays last, so the messages gather at the top

    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollBar = new QScrollBar(Qt::Vertical, this);
    setVerticalScrollBar(m_scrollBar);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    setWidget(m_column);
    qDebug() << "ChatFrame constructor";
    qDebug() << "ChatFrame initialized with scrollable area";
}

ChatFrame::~ChatFrame()
{
    qDebug() << "ChatFrame destructor";
    qDebug() << "ChatFrame resources released";
}

void ChatFrame::addMessage(Message message)
{
    const QDateTime now = currentTime();
    const int nowSecs = int(now.toSecsSinceEpoch());
    const QString stamp = now.toString(QLatin1String(kTimeFormat));
    // Unsigned, so a clock that went back also gets a label.
    if (quint32(nowSecs - m_lastMessageTime) > kLabelPause) {
        auto* label = new Quor::Widget::DLabel(m_column);
        QFont font = label->font();
        font.setPointSize(9);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        label->setText(stamp);
        m_columnLayout->insertWidget(m_columnLayout->count() - 1, label);
        m_timeLabels << label;
    }
    m_lastMessageTime = nowSecs;
    message.time = stamp;

    auto* frame = new MessageFrame(std::move(message), m_column);
    m_columnLayout->insertWidget(m_columnLayout->count() - 1, frame);
    m_scrollBar->setRange(0, m_column->height());
    frame->setFocusPolicy(Qt::NoFocus);
    m_messages << frame;

    QTimer::singleShot(10, this, [this] { m_scrollBar->setValue(m_scrollBar->maximum()); });

    if (m_messages.size() > kMaxMessages) {
        dropOldestMessage();
        m_scrollBar->setRange(0, m_column->height());
        m_scrollBar->setValue(m_scrollBar->maximum());
    }
}

void ChatFrame::dropOldestMessage()
{
    MessageFrame* oldest = m_messages.takeFirst();
    m_columnLayout->removeWidget(oldest);
    oldest->setParent(nullptr);
    delete oldest;

    if (m_timeLabels.size() <= 1)
        return;
    const QString format = QLatin1String(kTimeFormat);
    const QDateTime secondLabel = QDateTime::fromString(m_timeLabels.at(1)->text(), format);
    const QDateTime oldestTime = QDateTime::fromString(m_messages.first()->getMessage().time, format);
    // The first label heads no message any more.
    if (oldestTime >= secondLabel) {
        Quor::Widget::DLabel* label = m_timeLabels.takeFirst();
        m_columnLayout->removeWidget(label);
        delete label;
    }
}
