#pragma once

#include "quor/dframe.h"
#include "quor/dguiapplicationhelper.h"

class ChatFrame;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The chat panel: message column, input box (at most 500 characters, Return sends, Ctrl+Return
// breaks the line) and the Send button. GUI thread only.
class CustomerChatWidget : public Quor::Widget::DFrame {
    Q_OBJECT
public:
    explicit CustomerChatWidget(Quor::Widget::DFrame* parent = nullptr);
    ~CustomerChatWidget() override;

    void sendMessages();
    void recNewsData(const QString& text);
    void setFontSize(const QString& size);
    void onThemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType);

    ChatFrame* chatFrame() const { return m_chatFrame; }
    QTextEdit* inputEdit() const { return m_inputEdit; }
    QPushButton* sendButton() const { return m_sendButton; }

    // Characters (UTF-16 code units) one message may hold.
    static constexpr int kMaxLength = 500;

Q_SIGNALS:
    void sendChatData(QString messageData);

protected Q_SLOTS:
    void onInputEditChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void initUI();

    ChatFrame* m_chatFrame = nullptr;
    Quor::Widget::DFrame* m_inputArea = nullptr;
    QTextEdit* m_inputEdit = nullptr;
    QPushButton* m_sendButton = nullptr;
    QVBoxLayout* m_mainLayout = nullptr;
    int m_lastNoticeTime = 0;
};
