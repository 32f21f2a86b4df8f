#pragma once

#include "quor/dfloatingwidget.h"

#include <QIcon>

class QLabel;
class QTimer;
class QToolButton;

namespace Quor::Widget {

// A notice inside a window: icon and text. A transient message closes (and deletes) itself
// after its duration; a resident one stays until its close button is pressed.
class DFloatingMessage : public DFloatingWidget
{
    Q_OBJECT
public:
    enum MessageType { TransientType, ResidentType };
    Q_ENUM(MessageType)

    explicit DFloatingMessage(MessageType type = TransientType, QWidget *parent = nullptr);

    MessageType messageType() const { return m_type; }
    void setIcon(const QIcon &icon);
    void setMessage(const QString &message);
    QString message() const;
    void setWidget(QWidget *widget);
    // Milliseconds; transient messages only. 0 keeps the message until it is closed.
    void setDuration(int msec);
    int duration() const { return m_duration; }

Q_SIGNALS:
    void closeButtonClicked();
    void messageClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    MessageType m_type;
    QLabel *m_iconLabel;
    QLabel *m_messageLabel;
    QHBoxLayout *m_contentLayout;
    QToolButton *m_closeButton = nullptr;
    QTimer *m_timer = nullptr;
    int m_duration = 4000;
};

} // namespace Quor::Widget
