#pragma once
// The fold handle of the controlled side's tool bar: a narrow tab at the right screen edge that
// unfolds the bar again. A window of its own; it and the bar share their height on the screen.
// GUI thread only.

#include <QRect>
#include <QSize>
#include <QWidget>

class QHBoxLayout;

namespace Quor::Widget {
class DIconButton;
}

class ControllToolRightWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ControllToolRightWidget(QWidget* parent = nullptr);

    // Follows the bar's drag to height `y`.
    void moveToY(int y);
    void setBlurWm(bool blur);
    // Refits the handle to a new primary screen of `screen` geometry.
    void applyScreen(const QRect& screen);

Q_SIGNALS:
    void signalNoticeToolLeftShow();
    void signalNoticeToolLeftPos(int dy);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void initUI();
    void onScreenChanged();

    int m_iPosX = 0;
    int m_iMaxY = 0;
    QSize m_screenSize;
    int m_iOffsetY = 0;
    bool m_bBlurWm = false;
    QRect m_screenRect;
    Quor::Widget::DIconButton* m_pUnfoldButton = nullptr;
    QHBoxLayout* m_pLayout = nullptr;
};
