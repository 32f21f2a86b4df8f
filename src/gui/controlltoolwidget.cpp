#include "gui/controlltoolwidget.h"

#include "common/commondata.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "gui/controlltoolrightwidget.h"
#include "gui/floatingtoolwindow.h"
#include "quor/dframe.h"
#include "quor/diconbutton.h"
#include "quor/dtoolbutton.h"

#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kWidth = 196;
constexpr int kHeight = 40;

Quor::Widget::DToolButton* toolButton(QWidget* parent, const char* name, const char* icon, bool checkable)
{
    auto* button = new Quor::Widget::DToolButton(parent);
    button->setObjectName(name);
    button->setIcon(QIcon::fromTheme(icon));
    button->setFixedSize(25, 25);
    button->setIconSize(QSize(16, 16));
    button->setCheckable(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

bool darkTheme()
{
    return Quor::Gui::DGuiApplicationHelper::instance()->themeType() == Quor::Gui::DGuiApplicationHelper::DarkType;
}

} // namespace

ControllToolWidget::ControllToolWidget(QWidget* parent)
    : Quor::Widget::DBlurEffectWidget(parent)
{
    qDebug() << "ControlToolWidget initializing";
    initUI();
    initConnect();
    OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::instance()->themeType());
    WmTypeChanged(DbusConnectInfo::instance().getWmName());

    floatingtool::makeFloatingToolWindow(this);
    setBlendMode(BehindWindowBlend);

    const QRect screen = floatingtool::primaryScreenGeometry();
    qDebug() << "Primary screen geometry:" << screen;
    m_screenRect = screen;
    m_screenSize = screen.size();
    m_iOffsetX = 4 * screen.width() / 5;
    m_iOffsetY = 4 * screen.height() / 5;
    m_iMinX = screen.left() + 3 * screen.width() / 4;
    m_iMaxY = screen.bottom() - (kHeight - 1);
    m_iMaxX = screen.right() - (kWidth - 1);
    m_movePos = QPoint(screen.left() + m_iOffsetX, screen.top() + m_iOffsetY);
    move(m_movePos);
}

ControllToolWidget::~ControllToolWidget()
{
    qDebug() << "ControlToolWidget destroying";
    m_pRightWidget->deleteLater();
}

void ControllToolWidget::initUI()
{
    setFixedSize(kWidth, kHeight);
    m_pRightWidget = new ControllToolRightWidget(nullptr);
    m_pRightWidget->hide();

    m_pContainer = new QWidget(this);
    m_pChatButton = toolButton(this, "chatButton", "zim_lightchat", true);
    m_pVoiceButton = toolButton(this, "voiceButton", "zim_lightvoice", true);
    m_pScreenshotButton = toolButton(this, "screenshotButton", "zim_lightscreenshot", false);
    m_pRecordButton = toolButton(this, "recordButton", "zim_lightRecordgscreen", true);
    m_pFoldButton = new Quor::Widget::DIconButton(this);
    m_pFoldButton->setObjectName("foldButton");
    m_pFoldButton->setIcon(QIcon::fromTheme("fold"));
    m_pFoldButton->setFixedSize(16, 16);
    m_pFoldButton->setIconSize(QSize(16, 16));
    m_pFoldButton->setFlat(true);
    m_pFoldButton->setFocusPolicy(Qt::NoFocus);
    m_pSeparator = new Quor::Widget::DFrame(this);
    m_pSeparator->setLineWidth(0);
    m_pSeparator->setFixedSize(1, 20);
    m_pSeparator->setFrameRounded(false);
    m_pSeparator->setBackgroundRole(QPalette::Base);

    auto* row = new QHBoxLayout(m_pContainer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (QWidget* w : {static_cast<QWidget*>(m_pChatButton), static_cast<QWidget*>(m_pVoiceButton),
                       static_cast<QWidget*>(m_pScreenshotButton), static_cast<QWidget*>(m_pRecordButton)}) {
        row->addSpacing(15);
        row->addWidget(w, 0, Qt::AlignVCenter);
    }
    row->addSpacing(15);
    row->addWidget(m_pSeparator, 0, Qt::AlignVCenter);
    row->addSpacing(5);
    row->addWidget(m_pFoldButton, 0, Qt::AlignVCenter);
    row->addSpacing(15);

    m_pMainLayout = new QHBoxLayout;
    m_pMainLayout->setContentsMargins(0, 0, 0, 0);
    m_pMainLayout->addWidget(m_pContainer);
    setLayout(m_pMainLayout);
}

void ControllToolWidget::initConnect()
{
    connect(m_pChatButton, &QAbstractButton::clicked, this, &ControllToolWidget::onTextchatButtonClicked);
    connect(m_pVoiceButton, &QAbstractButton::clicked, this, &ControllToolWidget::onVoicechatButtonClicked);
    connect(m_pScreenshotButton, &QAbstractButton::clicked, this, &ControllToolWidget::onScreenshotButtonClicked);
    connect(m_pRecordButton, &QAbstractButton::clicked, this, &ControllToolWidget::onRecordscreenButtonClicked);
    connect(m_pFoldButton, &QAbstractButton::clicked, this, [this] {
        m_pRightWidget->show();
        hide();
    });
    connect(Quor::Gui::DGuiApplicationHelper::instance(), &Quor::Gui::DGuiApplicationHelper::themeTypeChanged, this,
            &ControllToolWidget::OnthemeTypeChanged);
    connect(m_pRightWidget, &ControllToolRightWidget::signalNoticeToolLeftShow, this,
            &ControllToolWidget::slotReciveInfoShow);
    connect(m_pRightWidget, &ControllToolRightWidget::signalNoticeToolLeftPos, this,
            &ControllToolWidget::slotReciveInfoPos);
    connect(&DbusConnectInfo::instance(), &DbusConnectInfo::SignalNotifyChangedtoTool, this,
            &ControllToolWidget::WmTypeChanged);
    // The recording is over only when the desktop services say so.
    connect(&DbusConnectInfo::instance(), &DbusConnectInfo::SignalNotifyButtontoTool, this,
            [this] { m_pRecordButton->setChecked(false); });
    floatingtool::connectScreenChanges(this, &ControllToolWidget::onScreenChanged);
}

void ControllToolWidget::setChatButtonActive(bool bAction)
{
    m_pChatButton->setChecked(bAction);
}

void ControllToolWidget::updateVoiceButton()
{
    if (!m_pVoiceButton->isVisible())
        return;
    m_pVoiceButton->setChecked(CommonData::instance()->getVoiceStatus() != VoiceIdle);
}

void ControllToolWidget::slotReciveInfoShow()
{
    raise();
    if (!isVisible())
        show();
}

void ControllToolWidget::slotReciveInfoPos(int dy)
{
    move(m_movePos.x(), dy);
    m_movePos.setY(dy);
    m_iOffsetY = dy - m_screenRect.top();
}

void ControllToolWidget::onTextchatButtonClicked()
{
    qDebug() << "Text chat button clicked";
    Q_EMIT openChatWidget();
}

void ControllToolWidget::onScreenshotButtonClicked()
{
    qDebug() << "Screenshot button clicked";
    Q_EMIT startScreenShot();
}

void ControllToolWidget::onRecordscreenButtonClicked()
{
    qDebug() << "Record screen button clicked";
    m_pRecordButton->setChecked(true);
    DbusConnectInfo::instance().startScreenRecord();
}

void ControllToolWidget::onVoicechatButtonClicked()
{
    qDebug() << "Voice chat button clicked";
    updateVoiceButton();
    switch (CommonData::instance()->getVoiceStatus()) {
    case VoiceTalking:
        qDebug() << "Voice already connected, ignoring";
        break;
    case VoiceIdle:
        qDebug() << "Starting voice chat";
        Q_EMIT startVoiceChat();
        break;
    case VoiceRequesting:
        qDebug() << "Showing voice chat request";
        Q_EMIT showRequestVoiceChat();
        break;
    }
}

void ControllToolWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
    DBlurEffectWidget::mousePressEvent(event);
}

void ControllToolWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    DBlurEffectWidget::mouseReleaseEvent(event);
}

void ControllToolWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bPressed) {
        DBlurEffectWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint target = event->globalPosition().toPoint() - m_dragOffset;
    const int x = target.x(), y = target.y();
    const bool rowAllowed = m_screenRect.top() < y && y <= m_iMaxY;
    if (m_iMinX <= x && x <= m_iMaxX) {
        if (rowAllowed) {
            m_movePos = QPoint(x, y);
            m_iOffsetX = x - m_screenRect.left();
            m_iOffsetY = y - m_screenRect.top();
        }
    } else if (x < m_iMinX || x <= m_iMaxX + kWidth) {
        // Just past either side the bar stays pinned to the limit; far right it stops following.
        if (rowAllowed) {
            m_movePos = QPoint(x < m_iMinX ? m_iMinX : m_iMaxX, y);
            m_iOffsetY = y - m_screenRect.top();
        }
    }
    move(m_movePos);
    m_pRightWidget->moveToY(m_movePos.y());
}

void ControllToolWidget::onScreenChanged()
{
    const QRect screen = floatingtool::primaryScreenGeometry();
    if (screen.isEmpty())
        return;
    applyScreen(screen);
}

void ControllToolWidget::applyScreen(const QRect& screen)
{
    m_iMinX = screen.left() + 3 * screen.width() / 4;
    m_iMaxX = screen.right() - (kWidth - 1);
    m_iMaxY = screen.bottom() - (kHeight - 1);
    m_iOffsetX = floatingtool::rescaleOffset(m_iOffsetX, screen.left(), screen.width(), m_screenSize.width());
    m_iOffsetY = floatingtool::rescaleOffset(m_iOffsetY, screen.top(), screen.height(), m_screenSize.height());
    const int x = qMax(qMin(screen.left() + m_iOffsetX, m_iMaxX), m_iMinX);
    const int y = qMax(qMin(screen.top() + m_iOffsetY, m_iMaxY), screen.top());
    m_movePos = QPoint(x, y);
    move(m_movePos);
    m_screenRect = screen;
    m_screenSize = screen.size();
}

void ControllToolWidget::OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::ColorType themeType)
{
    qDebug() << "Theme changed to:" << themeType;
    QPalette palette = m_pSeparator->palette();
    palette.setColor(QPalette::Base,
                     QColor(themeType == Quor::Gui::DGuiApplicationHelper::DarkType ? "#6D7C88" : "#526A7F"));
    m_pSeparator->setPalette(palette);
}

void ControllToolWidget::WmTypeChanged(const QString& wm)
{
    qDebug() << "Window manager type changed to:" << wm;
    m_bBlurWm = wm == QLatin1String("nimbra wm");
    m_pRightWidget->setBlurWm(m_bBlurWm);
    update();
    OnthemeTypeChanged(Quor::Gui::DGuiApplicationHelper::instance()->themeType());
}

void ControllToolWidget::paintEvent(QPaintEvent* event)
{
    QColor colour = darkTheme() ? QColor("#2A2A2A") : QColor(247, 247, 247);
    colour.setAlphaF(m_bBlurWm ? 0.6f : 0.9f);
    const int radius = m_bBlurWm ? 16 : 0;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::transparent);
    painter.drawRoundedRect(rect(), radius, radius);
    QPainterPath path;
    path.addRoundedRect(rect(), radius, radius);
    painter.drawPath(path);
    DBlurEffectWidget::paintEvent(event);
}

void ControllToolWidget::closeEvent(QCloseEvent* event)
{
    qInfo() << "ControllToolWidget::closeEvent ******* tool widget";
    floatingtool::acceptProgramCloseOnly(event);
}

void ControllToolWidget::hideEvent(QHideEvent* event)
{
    qInfo() << "ControllToolWidget::hideEvent ******* tool widget";
    DBlurEffectWidget::hideEvent(event);
}
