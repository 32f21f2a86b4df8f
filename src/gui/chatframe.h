#pragma once

#include <QDateTime>
#include <QList>
#include <QScrollArea>

#include "gui/message.h"

class MessageFrame;
class QScrollBar;
class QVBoxLayout;
namespace Quor::Widget {
class DLabel;
}

// The chat window's scrolling column of messages: stamps each message with the time, puts a time
// label before a message that follows a pause of more than 59 s, and keeps the newest 1000
// messages. GUI thread only.
class ChatFrame : public QScrollArea {
    Q_OBJECT
public:
    explicit ChatFrame(QWidget* parent = nullptr);
    ~ChatFrame() override;

    void addMessage(Message message);

    // In the order they were added; the column widget owns them.
    const QList<MessageFrame*>& messageFrames() const { return m_messages; }
    const QList<Quor::Widget::DLabel*>& timeLabels() const { return m_timeLabels; }

    static constexpr int kMaxMessages = 1000;
    static constexpr const char* kTimeFormat = "yyyy.MM.dd hh:mm:ss";

protected:
    // The clock the stamps and labels come from.
    virtual QDateTime currentTime() const { return QDateTime::currentDateTime(); }

private:
    void dropOldestMessage();

    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QScrollBar* m_scrollBar = nullptr;
    QList<MessageFrame*> m_messages;
    QList<Quor::Widget::DLabel*> m_timeLabels;
    int m_lastMessageTime = 0;
};
