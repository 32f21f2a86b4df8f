#pragma once

#include "quor/dstyle.h"

#include <QAbstractButton>

namespace Quor::Widget {

// A button that shows an icon on a rounded (or round) background; flat buttons show the
// background only while hovered or pressed.
class DIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit DIconButton(QWidget *parent = nullptr);
    explicit DIconButton(QStyle::StandardPixmap iconType, QWidget *parent = nullptr);

    bool isFlat() const { return m_flat; }
    void setFlat(bool flat);
    void setEnabledCircle(bool circle);
    bool enabledCircle() const { return m_circle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void initStyleOption(DStyleOptionButton *option) const;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *e) override;

private:
    bool m_flat = false;
    bool m_circle = false;
};

} // namespace Quor::Widget
