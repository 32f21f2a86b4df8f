#include "gui/controlltoolrightwidget.h"

#include "gui/floatingtoolwindow.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/diconbutton.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kWidth = 20;
constexpr int kHeight = 36;
} // namespace

// The unfold icon comes with this library (outside any namespace, as the resource macro needs).
static void loadIcons()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(controllerwindow);
        return true;
    }();
    Q_UNUSED(loaded);
}

ControllToolRightWidget::ControllToolRightWidget(QWidget* parent)
    : QWidget(parent)
{
    loadIcons();
    initUI();
    floatingtool::makeFloatingToolWindow(this);
    const QRect screen = floatingtool::primaryScreenGeometry();
    m_screenRect = screen;
    m_iPosX = screen.right() - (kWidth - 1);
    m_iMaxY = screen.bottom() - (kHeight - 1);
    m_screenSize = screen.size();
    m_iOffsetY = 4 * screen.height() / 5;
    move(m_iPosX, screen.top() + m_iOffsetY);
}

void ControllToolRightWidget::initUI()
{
    setFixedSize(kWidth, kHeight);
    m_pUnfoldButton = new Quor::Widget::DIconButton(this);
    m_pUnfoldButton->setObjectName("unfoldButton");
    m_pUnfoldButton->setIcon(QIcon::fromTheme("unfold"));
    m_pUnfoldButton->setFixedSize(16, 16);
    m_pUnfoldButton->setIconSize(QSize(16, 16));
    m_pUnfoldButton->setFlat(true);
    m_pUnfoldButton->setFocusPolicy(Qt::NoFocus);
    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(4, 0, 0, 0);
    m_pLayout->addWidget(m_pUnfoldButton);
    connect(m_pUnfoldButton, &Quor::Widget::DIconButton::clicked, this, [this] {
        hide();
        Q_EMIT signalNoticeToolLeftShow();
    });
    floatingtool::connectScreenChanges(this, &ControllToolRightWidget::onScreenChanged);
}

void ControllToolRightWidget::moveToY(int y)
{
    m_iOffsetY = y - m_screenRect.top();
    move(m_iPosX, y);
}

void ControllToolRightWidget::setBlurWm(bool blur)
{
    m_bBlurWm = blur;
    update();
}

void ControllToolRightWidget::onScreenChanged()
{
    const QRect screen = floatingtool::primaryScreenGeometry();
    if (screen.isEmpty())
        return;
    applyScreen(screen);
}

void ControllToolRightWidget::applyScreen(const QRect& screen)
{
    m_screenRect = screen;
    m_iPosX = screen.right() - (kWidth - 1);
    m_iMaxY = screen.bottom() - (kHeight - 1);
    m_iOffsetY = floatingtool::rescaleOffset(m_iOffsetY, screen.top(), screen.height(), m_screenSize.height());
    const int y = qMax(qMin(screen.top() + m_iOffsetY, m_iMaxY), screen.top());
    move(m_iPosX, y);
    m_screenSize = screen.size();
}

void ControllToolRightWidget::mouseMoveEvent(QMouseEvent* event)
{
    // No grab offset: the handle's top edge follows the pointer.
    const int y = qRound(event->globalPosition().y());
    if (m_screenRect.top() < y && y <= m_iMaxY) {
        m_iOffsetY = y - m_screenRect.top();
        move(m_iPosX, y);
        Q_EMIT signalNoticeToolLeftPos(y);
    }
    QWidget::mouseMoveEvent(event);
}

void ControllToolRightWidget::paintEvent(QPaintEvent* event)
{
    const bool dark = Quor::Gui::DGuiApplicationHelper::instance()->themeType()
        == Quor::Gui::DGuiApplicationHelper::DarkType;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(dark ? QColor("#2A2A2A") : QColor(247, 247, 247));
    painter.setPen(QColor(0, 0, 0, 12));
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (m_bBlurWm) {
        // A tab rounded on its left side.
        path.moveTo(20, 0);
        path.lineTo(18, 0);
        path.arcTo(QRectF(0, 0, 36, 36), 90, 90);
        path.moveTo(0, 18);
        path.lineTo(0, 18);
        path.arcTo(QRectF(0, height() - 36, 36, 36), 180, 90);
        path.lineTo(20, 36);
        path.lineTo(20, 0);
    } else {
        path.addRect(0, 0, width(), height());
    }
    painter.drawPath(path);
    QWidget::paintEvent(event);
}

void ControllToolRightWidget::closeEvent(QCloseEvent* event)
{
    qInfo() << "ControllToolRightWidget::closeEvent ******* toolright widget";
    floatingtool::acceptProgramCloseOnly(event);
}
