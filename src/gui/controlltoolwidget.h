#pragma once
// The controlled side's floating tool bar during a session: chat, voice call, screenshot and
// screen recording, and a button that folds the bar into a handle at the right screen edge. It
// stays on top near the bottom right of the primary screen and can be dragged within the right
// quarter. Created without parent by the main window for each controlled session. GUI thread only.

#include "quor/dblureffectwidget.h"
#include "quor/dguiapplicationhelper.h"

#include <QPoint>
#include <QRect>
#include <QSize>

class ControllToolRightWidget;
class QHBoxLayout;

namespace Quor::Widget {
class DFrame;
class DIconButton;
class DToolButton;
}

class ControllToolWidget : public Quor::Widget::DBlurEffectWidget
{
    Q_OBJECT
public:
    explicit ControllToolWidget(QWidget* parent = nullptr);
    ~ControllToolWidget() override;

    // While the bar is shown, the voice button's checked state follows the voice status.
    void updateVoiceButton();
    // Refits the bar to a new primary screen of `screen` geometry, keeping its relative place.
    void applyScreen(const QRect& screen);
    ControllToolRightWidget* rightWidget() const { return m_pRightWidget; }

Q_SIGNALS:
    void openChatWidget();
    void startVoiceChat();
    void showRequestVoiceChat();
    void startScreenShot();

public Q_SLOTS:
    void slotReciveInfoShow();
    void slotReciveInfoPos(int dy);
    void setChatButtonActive(bool bAction);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void initUI();
    void initConnect();
    void onTextchatButtonClicked();
    void onVoicechatButtonClicked();
    void onScreenshotButtonClicked();
    void onRecordscreenButtonClicked();
    void OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType);
    void WmTypeChanged(const QString& wm);
    void onScreenChanged();

    QRect m_screenRect{0, 0, -1, -1};
    int m_iMinX = 0;
    int m_iMaxY = 0;
    int m_iMaxX = 0;
    QSize m_screenSize;
    QPoint m_dragOffset;
    QPoint m_movePos;
    int m_iOffsetX = 0;
    int m_iOffsetY = 0;
    bool m_bPressed = false;
    bool m_bBlurWm = false;
    QHBoxLayout* m_pMainLayout = nullptr;
    QWidget* m_pContainer = nullptr;
    Quor::Widget::DFrame* m_pSeparator = nullptr;
    Quor::Widget::DToolButton* m_pChatButton = nullptr;
    Quor::Widget::DToolButton* m_pVoiceButton = nullptr;
    Quor::Widget::DToolButton* m_pScreenshotButton = nullptr;
    Quor::Widget::DToolButton* m_pRecordButton = nullptr;
    Quor::Widget::DIconButton* m_pFoldButton = nullptr;
    ControllToolRightWidget* m_pRightWidget = nullptr;
};
