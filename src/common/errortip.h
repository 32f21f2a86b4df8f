#pragma once

#include "quor/dfloatingwidget.h"

class QHBoxLayout;
namespace Quor::Widget {
class DToolTip;
}

// The floating message under a line edit: one word-wrapped label in the warning colour on a
// translucent panel, with rounded corners while the window manager draws blurred windows.
// GUI thread only.
class ErrorTip : public Quor::Widget::DFloatingWidget
{
    Q_OBJECT
public:
    explicit ErrorTip(QWidget *parent = nullptr);
    ~ErrorTip() override;

    // The label wraps at maxWidth; its text and size change only when the text does.
    void setText(const QString &text, int maxWidth);
    void setWmstate(bool rounded);
    bool isEmpty() const;
    void clearText();
    void setMaximumTextWidth(int width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_pContent;
    Quor::Widget::DToolTip *m_pLabel;
    QHBoxLayout *m_pLayout;
    void fitLabelToText();

    bool m_bRounded = false;
};
