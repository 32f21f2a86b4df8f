#pragma once

#include "quor/dmainwindow.h"

class QPlainTextEdit;
class QVBoxLayout;

// The window in which the end-user agreement is read again after its acceptance. The opener
// (the main window) creates it once, then centres it, calls initArgeenLanguage, shows and raises
// it at every opening; closing only hides it. GUI thread only.
class ViewAgreenMentWidget : public Quor::Widget::DMainWindow
{
    Q_OBJECT
public:
    explicit ViewAgreenMentWidget(Quor::Widget::DMainWindow* parent = nullptr);
    ~ViewAgreenMentWidget() override;

    void init();
    // Replaces the text with the agreement of the system language, scrolled to its top.
    void initArgeenLanguage();

    QPlainTextEdit* agreementText() const { return m_agreementText; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPlainTextEdit* m_agreementText = nullptr;
    QVBoxLayout* m_layout = nullptr;
};
