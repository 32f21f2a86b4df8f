#pragma once

#include <QPushButton>

namespace Quor::Widget {

// The highlighted push button of the recommended action.
class DSuggestButton : public QPushButton
{
    Q_OBJECT
public:
    explicit DSuggestButton(QWidget *parent = nullptr);
    explicit DSuggestButton(const QString &text, QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;
};

// The push button of a destructive action, with warning-coloured text.
class DWarningButton : public QPushButton
{
    Q_OBJECT
public:
    explicit DWarningButton(QWidget *parent = nullptr);
    explicit DWarningButton(const QString &text, QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;
};

} // namespace Quor::Widget
