#pragma once

#include <QWidget>

namespace Quor::Widget {
class DLabel;
}

// A page that only informs: sign in with the desktop's account before connecting by
// identification code. No window of the program shows it yet. GUI thread only.
class UserLoginWidget : public QWidget
{
    Q_OBJECT
public:
    explicit UserLoginWidget(QWidget* parent = nullptr);

    void initUI();
    // Shows the description whole when it fits 400 px on one line, otherwise its first 20
    // characters with "..." and the whole text as tool tip.
    void setLabelWidth();

    Quor::Widget::DLabel* descriptionLabel() const { return m_descriptionLabel; }

protected:
    void changeEvent(QEvent* event) override;

private:
    Quor::Widget::DLabel* m_descriptionLabel = nullptr;
};
