#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "quor/dblureffectwidget.h"

class QHBoxLayout;
class QTime;
class QTimer;
namespace Quor::Widget {
class DIconButton;
class DLabel;
}

// The bar of a running voice call: "Voice chatting..." with the call's running time, and a round
// hang-up button that emits hangupvoice. Flag 1 makes the controlled side's floating bar: a
// translucent tool window near the lower right of the primary screen that can be dragged within
// the screen's right quarter and follows its geometry. Flag 0 with setEmbedded is the bar inside
// the controller window's title bar, which never moves and paints no background. GUI thread only.
class VoiceControlWidget : public Quor::Widget::DBlurEffectWidget {
    Q_OBJECT
public:
    VoiceControlWidget(int flag, QWidget* parent = nullptr);
    ~VoiceControlWidget() override;

    void setEmbedded();
    void start(QString name, int msec);
    void stop();
    void oncontrolButtonClicked();
    void WmTypeChanged(const QString& wm);

    QString text() const;
    bool isRunning() const;
    Quor::Widget::DIconButton* hangupButton() const { return m_pHangupButton; }

Q_SIGNALS:
    void hangupvoice();

public Q_SLOTS:
    void refreshtime();
    void onslotScreenChanged();
    void updatewidget();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void initUI();
    void initConnect();
    int widthAllowance() const;
    void setScreenRect(const QRect& rect);
    void fitToText(const QString& text);
    int rightLimit() const;
    void keepOnScreen();
    void moveTo(const QPoint& pos);

    Quor::Widget::DLabel* m_pLabel = nullptr;
    Quor::Widget::DIconButton* m_pHangupButton = nullptr;
    QHBoxLayout* m_pLayout = nullptr;
    QTime* m_pTime = nullptr;
    QTimer* m_pTimer = nullptr;
    bool m_bPressed = false;
    bool m_bBlurWm = false;
    QPoint m_dragOffset;
    int m_iOffsetX = 0;
    int m_iOffsetY = 0;
    QRect m_screenRect;
    int m_iMinX = 0;
    int m_iMaxY = 0;
    int m_iMaxX = 0;
    QSize m_screenSize{0, 0};
    QPoint m_movePos;
    bool m_bEmbedded = false;
    int m_iExtraHours = 0;
    int m_iWidthAllowance = 0;
    QString m_strText;
};
