#pragma once

#include <QMargins>
#include <QWidget>

class QLayout;

namespace Quor::Widget {

// Draws one rounded block behind the widgets of its layout, split by thin gaps between them.
class DBackgroundGroup : public QWidget
{
    Q_OBJECT
public:
    explicit DBackgroundGroup(QLayout *layout = nullptr, QWidget *parent = nullptr);

    int itemSpacing() const;
    void setItemSpacing(int spacing);
    QMargins itemMargins() const { return m_itemMargins; }
    void setItemMargins(const QMargins &margins);
    // true: the block takes the group's background role; false: the item background.
    void setUseWidgetBackground(bool use);
    bool useWidgetBackground() const { return m_useWidgetBackground; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMargins m_itemMargins;
    bool m_useWidgetBackground = true;
};

// A widget with a translucent background; the window manager's blur is not asked for.
class DBlurEffectWidget : public QWidget
{
    Q_OBJECT
public:
    enum BlendMode { InWindowBlend, BehindWindowBlend, InWidgetBlend };
    Q_ENUM(BlendMode)

    explicit DBlurEffectWidget(QWidget *parent = nullptr);

    BlendMode blendMode() const { return m_blendMode; }
    void setBlendMode(BlendMode mode);
    void setBlurRectXRadius(int radius) { m_xRadius = radius; }
    void setBlurRectYRadius(int radius) { m_yRadius = radius; }
    void setMaskColor(const QColor &color) { m_maskColor = color; }
    QColor maskColor() const { return m_maskColor; }

private:
    BlendMode m_blendMode = InWindowBlend;
    int m_xRadius = 0;
    int m_yRadius = 0;
    QColor m_maskColor;
};

} // namespace Quor::Widget
