#pragma once

#include <QStringList>

#include "gui/message.h"
#include "quor/dframe.h"
#include "quor/dguiapplicationhelper.h"

class QHBoxLayout;
class QTextEdit;

// One chat bubble: a read-only text box sized to its lines, at the right for own messages and at
// the left for the partner's. The program breaks the text into lines itself (300 px) and writes
// it as escaped HTML, so spaces, line breaks and "<" show as typed. GUI thread only.
class MessageFrame : public Quor::Widget::DFrame {
    Q_OBJECT
public:
    MessageFrame(Message message, QWidget* parent);
    ~MessageFrame() override;

    Message getMessage() const { return m_message; }
    QTextEdit* textEdit() const { return m_textEdit; }

    // Widest line the bubble holds before it wraps.
    static constexpr int kMaxLineWidth = 300;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    QStringList adjustRect(QStringList messageList);
    void inputContent(QStringList messageList);
    QStringList parseEmtion(QString src);
    QStringList escapeTransformPath(QStringList& emotionList);
    void on_textedit_request_CustomContextMenu(QPoint pos);
    void OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType);

private:
    void initUI();
    void moveCursorToEnd();

    Message m_message;
    QHBoxLayout* m_rowLayout = nullptr;
    QTextEdit* m_textEdit = nullptr;
    int m_lastEventType = 0;
};
