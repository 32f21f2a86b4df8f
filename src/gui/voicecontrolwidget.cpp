#include "gui/voicecontrolwidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTime>
#include <QTimer>

#include "common/commondata.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "quor/dfontsizemanager.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"

namespace {

constexpr int kBarHeight = 50;
constexpr int kTextSpacing = 4;  // spaces between the text and the clock

QString clockText(const QTime& time, int extraHours)
{
    return QStringLiteral("%1:%2:%3")
        .arg(time.hour() + extraHours, 2, 10, QLatin1Char('0'))
        .arg(time.minute(), 2, 10, QLatin1Char('0'))
        .arg(time.second(), 2, 10, QLatin1Char('0'));
}

QRect primaryScreenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace

VoiceControlWidget::VoiceControlWidget(int flag, QWidget* parent) : Quor::Widget::DBlurEffectWidget(parent)
{
    qDebug() << "Creating VoiceControlWidget with flag:" << flag;
    m_pTime = new QTime(0, 0, 0, 0);
    initUI();
    initConnect();
    m_iWidthAllowance = widthAllowance();
    setFixedSize(200, kBarHeight);
    m_bEmbedded = false;
    setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setBlendMode(BehindWindowBlend);
    if (flag == 1) {
        setScreenRect(primaryScreenRect());
        const QRect& r = m_screenRect;
        m_iOffsetX = (4 * (r.right() - r.left()) + 4) / 5;
        m_iOffsetY = (4 * (r.bottom() - r.top()) + 4) / 5 - 72;
        m_movePos = QPoint(r.left() + m_iOffsetX, r.top() + m_iOffsetY);
        move(m_movePos);
    }
}

VoiceControlWidget::~VoiceControlWidget()
{
    delete m_pTime;
    m_pTime = nullptr;
}

void VoiceControlWidget::initUI()
{
    QFont font;
    font.setStyleName(QStringLiteral("Normal"));
    m_strText = tr("Voice chatting...");
    m_pLayout = new QHBoxLayout(this);
    m_pLabel = new Quor::Widget::DLabel(this);
    m_pLabel->setFont(font);
    m_pLabel->setAlignment(Qt::AlignVCenter);
    m_pLabel->adjustSize();
    Quor::Widget::DFontSizeManager::instance()->bind(m_pLabel, Quor::Widget::DFontSizeManager::T8);
    m_pHangupButton = new Quor::Widget::DIconButton(this);
    m_pHangupButton->setIcon(QIcon::fromTheme(QStringLiteral("zim_teehanlaxreject")));
    m_pHangupButton->setFixedSize(36, 36);
    m_pHangupButton->setIconSize(QSize(36, 36));
    m_pHangupButton->setEnabledCircle(true);
    m_pHangupButton->setFocusPolicy(Qt::NoFocus);
    m_pLayout->addStretch();
    m_pLayout->addWidget(m_pLabel, 0, Qt::AlignVCenter);
    m_pLayout->addSpacing(5);
    m_pLayout->addWidget(m_pHangupButton, 0, Qt::AlignVCenter);
    m_pLayout->setContentsMargins(10, 7, 7, 10);
    m_pTimer = new QTimer(this);
}

void VoiceControlWidget::initConnect()
{
    connect(m_pTimer, &QTimer::timeout, this, &VoiceControlWidget::refreshtime);
    connect(m_pHangupButton, &QAbstractButton::clicked, this, &VoiceControlWidget::oncontrolButtonClicked);
    connect(&DbusConnectInfo::instance(), &DbusConnectInfo::SignalNotifyChangedtoTool, this,
            &VoiceControlWidget::WmTypeChanged);
    connect(qApp, &QGuiApplication::screenAdded, this, &VoiceControlWidget::onslotScreenChanged);
    connect(qApp, &QGuiApplication::screenRemoved, this, &VoiceControlWidget::onslotScreenChanged);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        connect(screen, &QScreen::geometryChanged, this, &VoiceControlWidget::onslotScreenChanged);
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qApp, &QGuiApplication::fontChanged, this, &VoiceControlWidget::updatewidget);
    QT_WARNING_POP
}

// Width kept free at the right screen edge: 200 for fonts 17 to 33 px high, 380 for 34 to 50.
// Measured with the application's font: when it changes, the signal comes before the bar has it.
int VoiceControlWidget::widthAllowance() const
{
    const int h = QFontMetrics(QApplication::font(this)).height();
    double q = h / 17;
    if (h >= 34)
        q -= 0.1;
    return int(q * 200);
}

void VoiceControlWidget::setScreenRect(const QRect& rect)
{
    m_screenRect = rect;
    const int width = rect.right() - rect.left() + 1;
    m_iMinX = rect.left() + (3 * width) / 4;
    m_iMaxY = rect.bottom() - 49;
    m_iMaxX = rightLimit();
    m_screenSize = QSize(width, rect.bottom() - rect.top() + 1);
}

// The allowance is the idle bar's width; with its clock running the bar is wider, and the limit
// follows it so that the whole bar stays on the screen.
int VoiceControlWidget::rightLimit() const
{
    return m_screenRect.right() + 1 - qMax(m_iWidthAllowance, width());
}

// A floating bar that grew past the right screen edge moves back in, as far as the left limit.
void VoiceControlWidget::keepOnScreen()
{
    if (m_bEmbedded || m_screenRect.isNull())
        return;
    m_iMaxX = rightLimit();
    if (m_movePos.x() > m_iMaxX) {
        m_movePos.setX(qMax(m_iMaxX, m_iMinX));
        move(m_movePos);
    }
}

void VoiceControlWidget::setEmbedded()
{
    m_bEmbedded = true;
    repaint();
}

void VoiceControlWidget::fitToText(const QString& text)
{
    const int a = m_pLabel->fontMetrics().horizontalAdvance(text);
    if (a != 0)
        m_pLabel->setFixedWidth(a + 5);
    setFixedSize(a + 70, kBarHeight);
    keepOnScreen();
}

QString VoiceControlWidget::text() const { return m_pLabel->text(); }

bool VoiceControlWidget::isRunning() const { return m_pTimer->isActive(); }

void VoiceControlWidget::start(QString name, int msec)
{
    Q_UNUSED(name);  // the bar shows no name
    const QString full = m_strText + QString(kTextSpacing, QLatin1Char(' ')) + QStringLiteral("00:00:00");
    const QString shown = m_pLabel->fontMetrics().elidedText(full, Qt::ElideRight, width());
    m_pLabel->setText(shown);
    fitToText(shown);
    *m_pTime = QTime(0, 0, 0, 0);
    m_iExtraHours = 0;
    m_pTimer->start(msec);
}

void VoiceControlWidget::stop()
{
    if (m_pTimer->isActive()) {
        qDebug() << "Stopping voice control";
        m_pTimer->stop();
    }
}

void VoiceControlWidget::refreshtime()
{
    *m_pTime = m_pTime->addSecs(1);
    if (*m_pTime == QTime(0, 0, 0))
        m_iExtraHours += 24;
    const QString text = m_strText + QString(kTextSpacing, QLatin1Char(' ')) + clockText(*m_pTime, m_iExtraHours);
    m_pLabel->setText(text);
    fitToText(text);
}

void VoiceControlWidget::oncontrolButtonClicked()
{
    Q_EMIT hangupvoice();
    stop();
    hide();
}

void VoiceControlWidget::WmTypeChanged(const QString& wm)
{
    m_bBlurWm = wm == QLatin1String("nimbra wm");
    update();
}

void VoiceControlWidget::updatewidget()
{
    const QString text = m_pLabel->fontMetrics().elidedText(m_pLabel->text(), Qt::ElideRight, 350);
    m_pLabel->setText(text);
    m_pLabel->adjustSize();
    const int a = m_pLabel->fontMetrics().horizontalAdvance(text);
    if (a != 0)
        m_pLabel->setFixedWidth(a + 5);
    m_iWidthAllowance = widthAllowance();
    setFixedSize(a + 70, kBarHeight);
    m_iMaxX = rightLimit();
    keepOnScreen();
}

void VoiceControlWidget::onslotScreenChanged()
{
    if (CommonData::instance()->getControlStatus() != CommonData::BeControlled)
        return;
    const QSize previous = m_screenSize;
    const QRect rect = primaryScreenRect();
    // A bar never placed on a screen (built with flag 0) has nothing to re-place, and the
    // re-placement divides by the previous edges.
    if (previous.isEmpty() || rect.isNull() || rect.left() + previous.width() == 0
        || rect.top() + previous.height() == 0)
        return;
    setScreenRect(rect);
    const int l = rect.left();
    const int t = rect.top();

    m_iOffsetX = m_iOffsetX * (l + m_screenSize.width()) / (l + previous.width());
    int x = l + m_iOffsetX;
    if (x > m_iMaxX)
        x = m_iMaxX;
    if (x < m_iMinX)
        x = m_iMinX;

    m_iOffsetY = m_iOffsetY * (t + m_screenSize.height()) / (t + previous.height());
    int y = t + m_iOffsetY;
    if (y > m_iMaxY)
        y = m_iMaxY;
    if (y < t)
        y = t;

    m_movePos = QPoint(x, y);
    move(m_movePos);
}

void VoiceControlWidget::mousePressEvent(QMouseEvent* event)
{
    if (m_bEmbedded)
        return;
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
    }
}

void VoiceControlWidget::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_bPressed = false;
}

void VoiceControlWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bEmbedded)
        return;
    if (!m_bPressed) {
        Quor::Widget::DBlurEffectWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->globalPosition().toPoint() - m_dragOffset;
    const int x = p.x();
    const int y = p.y();
    const int top = m_screenRect.top();
    const bool yInRange = top < y && y <= m_iMaxY;
    if (m_iMinX <= x && x <= m_iMaxX) {
        if (yInRange) {
            m_movePos = QPoint(x, y);
            m_iOffsetX = x - m_screenRect.left();
            m_iOffsetY = y - top;
        }
        move(m_movePos);
        return;
    }
    // Up to the screen's right edge the bar is pinned at its limit, however wide its clock made it.
    if (x > m_iMaxX + qMax(m_iWidthAllowance, width())) {
        move(m_movePos);
        return;
    }
    // Past an edge: pinned at it, while the height still follows the pointer.
    if (yInRange) {
        if (x > m_iMaxX && x <= m_screenRect.right() + 1)
            m_movePos.setX(m_iMaxX);
        else if (x < m_iMinX)
            m_movePos.setX(m_iMinX);
        m_movePos.setY(y);
        m_iOffsetY = y - top;
    }
    move(m_movePos);
}

void VoiceControlWidget::paintEvent(QPaintEvent* event)
{
    const bool dark = Quor::Gui::DGuiApplicationHelper::instance()->themeType() == Quor::Gui::DGuiApplicationHelper::DarkType;
    QColor colour = dark ? QColor(QStringLiteral("#2A2A2A")) : QColor(0xF7, 0xF7, 0xF7);
    colour.setAlphaF(m_bBlurWm ? 0.4f : 0.9f);
    QPalette pal = m_pLabel->palette();
    const QColor textColour = dark ? Qt::white : Qt::black;
    if (pal.color(QPalette::Active, QPalette::WindowText) != textColour) {
        pal.setColor(QPalette::All, QPalette::WindowText, textColour);
        pal.setColor(QPalette::All, QPalette::Text, textColour);
        m_pLabel->setPalette(pal);
    }

    QPainter painter(this);
    painter.setBrush(colour);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::transparent);
    if (m_bEmbedded) {
        painter.setBrush(Qt::transparent);
        painter.drawRect(rect());
    } else {
        // The translucent colour is laid twice: once directly, once through the path.
        const int radius = m_bBlurWm ? 15 : 0;
        painter.drawRoundedRect(rect(), radius, radius);
        QPainterPath path;
        path.addRoundedRect(rect(), radius, radius);
        painter.fillPath(path, colour);
    }
    painter.end();
    Quor::Widget::DBlurEffectWidget::paintEvent(event);
}

void VoiceControlWidget::closeEvent(QCloseEvent* event)
{
    // The window manager's close (its shortcut, for one) is refused; the program's own go through.
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}
