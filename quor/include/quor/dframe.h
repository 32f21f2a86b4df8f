#pragma once

#include "quor/dpalette.h"

#include <QFrame>
#include <QWidget>

namespace Quor::Widget {

// A frame with rounded corners, filled with its background colour (a palette role or one of
// the toolkit palette's colour types) and outlined unless its line width is 0 or it has no
// frame shape.
class DFrame : public QFrame
{
    Q_OBJECT
public:
    explicit DFrame(QWidget *parent = nullptr);

    using QFrame::setBackgroundRole;
    void setBackgroundRole(Gui::DPalette::ColorType type);
    void setFrameRounded(bool rounded);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Gui::DPalette::ColorType m_backgroundType = Gui::DPalette::NoType;
    bool m_rounded = true;
};

// A plain widget.
class DWidget : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};

} // namespace Quor::Widget
