#pragma once

#include "quor/diconbutton.h"

// A flat icon button exactly as large as its icon that fills its background only while the
// mouse is over it.
class FramelessButton : public Quor::Widget::DIconButton
{
    Q_OBJECT
public:
    explicit FramelessButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    // Sets auto-fill on every paint, overriding what the user of the button set before.
    void paintEvent(QPaintEvent *event) override;
};
