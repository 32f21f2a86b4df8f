#include "quor/dtitlebar.h"

#include "quor/dapplication.h"
#include "windowdrag.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QWindow>

namespace Quor::Widget {

namespace {

// The toolkit's own glyphs, or the style's where the built-in icons are not installed.
QIcon themeIcon(const char *name, const QWidget *w, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), w->style()->standardIcon(fallback));
}

constexpr int kDefaultHeight = 50;
constexpr int kButtonSize = 36;
constexpr int kIconSize = 32;
} // namespace

DWindowOptionButton::DWindowOptionButton(QWidget *parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(kButtonSize, kButtonSize);
    setIcon(themeIcon("quor_titlebar_menu", this, QStyle::SP_TitleBarUnshadeButton));
    setToolTip(tr("Main menu"));
}

DTitlebar::DTitlebar(QWidget *parent)
    : QFrame(parent), m_iconLabel(new QLabel(this)), m_titleLabel(new QLabel(this)),
      m_leftLayout(new QHBoxLayout), m_centerLayout(new QHBoxLayout), m_rightLayout(new QHBoxLayout),
      m_centerArea(new QWidget(this)), m_optionButton(new DWindowOptionButton(this)),
      m_drag(std::make_unique<detail::WindowDrag>())
{
    setFixedHeight(kDefaultHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusPolicy(Qt::ClickFocus);

    m_minButton = makeButton(QStringLiteral("minimizeButton"), "quor_titlebar_min", QStyle::SP_TitleBarMinButton);
    m_maxButton = makeButton(QStringLiteral("maximizeButton"), "quor_titlebar_max", QStyle::SP_TitleBarMaxButton);
    m_fullScreenButton = makeButton(QStringLiteral("fullScreenButton"), "quor_titlebar_fullscreen",
                                    QStyle::SP_TitleBarNormalButton);
    m_closeButton = makeButton(QStringLiteral("closeButton"), "quor_titlebar_close", QStyle::SP_TitleBarCloseButton);
    m_fullScreenButton->hide();
    connect(m_minButton, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maxButton, &QToolButton::clicked, this, &DTitlebar::toggleMaximized);
    connect(m_fullScreenButton, &QToolButton::clicked, this, &DTitlebar::toggleFullScreen);
    connect(m_closeButton, &QToolButton::clicked, this, [this] { window()->close(); });
    connect(m_optionButton, &QToolButton::clicked, this, &DTitlebar::showMenu);
    connect(m_optionButton, &QToolButton::clicked, this, &DTitlebar::optionClicked);
    connect(this, &DTitlebar::doubleClicked, this, &DTitlebar::toggleMaximized);

    m_iconLabel->setFixedSize(kIconSize, kIconSize);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    m_centerLayout->setContentsMargins(0, 0, 0, 0);
    m_centerLayout->addWidget(m_titleLabel);
    m_centerArea->setLayout(m_centerLayout);
    m_centerArea->setAttribute(Qt::WA_TransparentForMouseEvents, false);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 6, 0);
    layout->setSpacing(4);
    layout->addWidget(m_iconLabel, 0, Qt::AlignVCenter);
    m_leftLayout->setSpacing(4);
    layout->addLayout(m_leftLayout);
    layout->addStretch(1);
    m_rightLayout->setSpacing(4);
    layout->addLayout(m_rightLayout);
    for (QToolButton *b : {static_cast<QToolButton *>(m_optionButton), m_minButton, m_maxButton,
                           m_fullScreenButton, m_closeButton})
        layout->addWidget(b, 0, Qt::AlignVCenter);
    m_optionButton->setAccessibleName(QStringLiteral("DTitlebarDWindowOptionButton"));

    m_ownMenu = new QMenu(this);
    m_aboutAction = new QAction(tr("About"), this);
    m_quitAction = new QAction(tr("Exit"), this);
    connect(m_aboutAction, &QAction::triggered, this, [this] {
        if (auto *app = DApplication::instance())
            app->handleAboutAction(window());
    });
    connect(m_quitAction, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    updateCenter();
}

DTitlebar::~DTitlebar() = default;

QToolButton *DTitlebar::makeButton(const QString &accessibleName, const char *iconName, QStyle::StandardPixmap pixmap)
{
    auto *b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(kButtonSize, kButtonSize);
    b->setIcon(themeIcon(iconName, this, pixmap));
    b->setAccessibleName(accessibleName);
    return b;
}

void DTitlebar::setIcon(const QIcon &icon)
{
    m_icon = icon;
    m_iconLabel->setPixmap(icon.pixmap(QSize(kIconSize, kIconSize), devicePixelRatioF()));
}

QString DTitlebar::title() const { return m_titleLabel->text(); }

void DTitlebar::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
    if (QWidget *w = window(); w && w != this)
        w->setWindowTitle(title);
}

QMenu *DTitlebar::menu() const { return m_menu; }

void DTitlebar::setMenu(QMenu *menu) { m_menu = menu; }

void DTitlebar::setMenuVisible(bool visible)
{
    m_menuVisible = visible;
    m_optionButton->setVisible(visible);
}

void DTitlebar::setMenuDisabled(bool disabled) { m_optionButton->setDisabled(disabled); }
void DTitlebar::setQuitMenuVisible(bool visible) { m_quitAction->setVisible(visible); }
void DTitlebar::setQuitMenuDisabled(bool disabled) { m_quitAction->setDisabled(disabled); }

void DTitlebar::showMenu()
{
    QMenu *menu = m_menu ? m_menu.data() : m_ownMenu;
    // The toolkit's entries always come last, after the caller's.
    menu->removeAction(m_aboutAction);
    menu->removeAction(m_quitAction);
    menu->addAction(m_aboutAction);
    menu->addAction(m_quitAction);
    menu->popup(m_optionButton->mapToGlobal(QPoint(0, m_optionButton->height())));
}

void DTitlebar::addWidget(QWidget *w, Qt::Alignment alignment)
{
    if (!w)
        return;
    if (alignment & Qt::AlignLeft)
        m_leftLayout->addWidget(w, 0, Qt::AlignVCenter);
    else if (alignment & Qt::AlignRight)
        m_rightLayout->addWidget(w, 0, Qt::AlignVCenter);
    else
        m_centerLayout->addWidget(w, 0, Qt::AlignCenter);
    w->show();
}

void DTitlebar::removeWidget(QWidget *w)
{
    for (QHBoxLayout *l : {m_leftLayout, m_centerLayout, m_rightLayout})
        l->removeWidget(w);
    if (w == m_customWidget)
        m_customWidget = nullptr;
    updateCenter();
}

void DTitlebar::setCustomWidget(QWidget *w, bool fixCenterPos)
{
    if (m_customWidget && m_customWidget != w) {
        m_centerLayout->removeWidget(m_customWidget);
        m_customWidget->hide();
    }
    m_customWidget = w;
    m_fixCenter = fixCenterPos;
    if (w) {
        w->setParent(m_centerArea);
        m_centerLayout->addWidget(w);
        w->show();
    }
    m_titleLabel->setVisible(!w);
    updateCenter();
}

void DTitlebar::updateCenter()
{
    // Items of the bar: icon, left part, [centre,] stretch, right part, buttons. A fixed
    // centre lies on top of the bar, centred on its whole width; otherwise it fills the room
    // between the left and right parts.
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    constexpr int kCenterIndex = 2;
    if (m_fixCenter) {
        if (layout->indexOf(m_centerArea) >= 0) {
            layout->removeWidget(m_centerArea);
            layout->setStretch(kCenterIndex, 1);
        }
        const int w = std::min(m_centerArea->sizeHint().width(), width());
        m_centerArea->setGeometry((width() - w) / 2, 0, w, height());
        m_centerArea->raise();
    } else if (layout->indexOf(m_centerArea) < 0) {
        layout->insertWidget(kCenterIndex, m_centerArea, 1);
        layout->setStretch(kCenterIndex + 1, 0);
    }
}

void DTitlebar::setDisableFlags(Qt::WindowFlags flags)
{
    m_disableFlags = flags;
    updateButtons();
}

void DTitlebar::setFullScreenButtonVisible(bool visible)
{
    m_fullScreenVisible = visible;
    updateButtons();
}

void DTitlebar::updateButtons()
{
    QWidget *w = window();
    const Qt::WindowFlags flags = (w && w != this) ? w->windowFlags() : Qt::WindowFlags(Qt::Window);
    const bool fixedSize = w && w->minimumSize() == w->maximumSize();
    const auto allowed = [&](Qt::WindowType hint, bool defaultOn) {
        if (m_disableFlags & hint)
            return false;
        // A frameless window without any hint still gets the usual buttons.
        const bool anyHint = flags & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        return anyHint ? bool(flags & hint) : defaultOn;
    };
    m_minButton->setVisible(allowed(Qt::WindowMinimizeButtonHint, true));
    m_maxButton->setVisible(!fixedSize && allowed(Qt::WindowMaximizeButtonHint, true));
    m_closeButton->setVisible(allowed(Qt::WindowCloseButtonHint, true));
    m_fullScreenButton->setVisible(m_fullScreenVisible && !(m_disableFlags & Qt::WindowFullscreenButtonHint));
    m_optionButton->setVisible(m_menuVisible);
    if (w && w != this) {
        m_maxButton->setIcon(w->isMaximized() ? themeIcon("quor_titlebar_normal", this, QStyle::SP_TitleBarNormalButton)
                                              : themeIcon("quor_titlebar_max", this, QStyle::SP_TitleBarMaxButton));
    }
}

void DTitlebar::toggleMaximized()
{
    QWidget *w = window();
    if (w == this || !m_maxButton->isVisible())
        return;
    w->isMaximized() ? w->showNormal() : w->showMaximized();
}

void DTitlebar::toggleFullScreen()
{
    QWidget *w = window();
    if (w != this)
        w->isFullScreen() ? w->showNormal() : w->showFullScreen();
}

void DTitlebar::watchWindow()
{
    QWidget *w = window();
    if (w == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = w;
    if (w && w != this)
        w->installEventFilter(this);
}

bool DTitlebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (m_autoHideOnFullscreen)
                setVisible(!m_watchedWindow->isFullScreen());
            updateButtons();
            break;
        case QEvent::Show:
        case QEvent::WindowTitleChange:
            if (event->type() == QEvent::WindowTitleChange && m_titleLabel->text().isEmpty())
                break;
            updateButtons();
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void DTitlebar::showEvent(QShowEvent *event)
{
    watchWindow();
    updateButtons();
    updateCenter();
    QFrame::showEvent(event);
}

void DTitlebar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    updateCenter();
}

void DTitlebar::mousePressEvent(QMouseEvent *event)
{
    m_drag->press(this, event);
    QFrame::mousePressEvent(event);
}

void DTitlebar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag->move(this, event))
        QFrame::mouseMoveEvent(event);
}

void DTitlebar::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag->release();
    QFrame::mouseReleaseEvent(event);
}

void DTitlebar::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked();
    QFrame::mouseDoubleClickEvent(event);
}

bool DTitlebar::event(QEvent *e)
{
    if (e->type() == QEvent::ApplicationPaletteChange)
        setIcon(m_icon); // the icon follows the theme
    return QFrame::event(e);
}

QSize DTitlebar::sizeHint() const { return QSize(QFrame::sizeHint().width(), kDefaultHeight); }

} // namespace Quor::Widget
