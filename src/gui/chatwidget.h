#pragma once

#include "quor/dmainwindow.h"

class CustomerChatWidget;
class QVBoxLayout;
namespace Quor::Widget {
class DLabel;
}

// The chat window of a session: fixed 550 x 500, "Chat with <partner>" in its title bar. Closing
// or Escape only hides it, with its messages kept. The owner sends what sendMainSignal carries to
// the partner and feeds the partner's texts into recNewsData. GUI thread only.
class ChatWidget : public Quor::Widget::DMainWindow {
    Q_OBJECT
public:
    explicit ChatWidget(QWidget* parent = nullptr);
    ~ChatWidget() override;

    void setTitleName(const QString& name);
    void recNewsData(const QString& text);

    CustomerChatWidget* chatPanel() const { return m_chatPanel; }
    QString titleText() const;

Q_SIGNALS:
    void sendMainSignal(QString messageData);
    void hideSignal();

public Q_SLOTS:
    void sendDataSlot(QString strData);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void initUI();

    Quor::Widget::DLabel* m_titleLabel = nullptr;
    QVBoxLayout* m_mainLayout = nullptr;
    CustomerChatWidget* m_chatPanel = nullptr;
};
