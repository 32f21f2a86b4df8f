// The controller window itself: construction, the pages of a session's normal course (loading,
// remote screen, no data, end countdown), geometry with full screen and dragging, the close
// confirmation and the Tab key.

#include "gui/controlviewmainwindow.h"

#include "common/framelessbutton.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/loginaccountstatus.h"
#include "gui/cclosedlg.h"
#include "gui/screenselectwidget.h"
#include "gui/videorenderwidgetopengl.h"
#include "quor/dbuttonbox.h"
#include "quor/dframe.h"
#include "quor/diconbutton.h"
#include "quor/dlabel.h"
#include "quor/dspinner.h"
#include "quor/dtitlebar.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPointingDevice>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Quor::Widget;

namespace {

// The full-screen title bar: how often the pointer is looked at, how long it rests at the top
// edge before the bar shows, and how far below the bar it may go before the bar hides again.
constexpr int kEdgeTickMs = 100;
constexpr int kEdgeRestTicks = 4;
constexpr int kEdgeLeaveMargin = 20;

// Lays `column` out centred on a page: stretches above and below, and beside it.
void centreOnPage(QWidget* page, QVBoxLayout* column)
{
    column->insertStretch(0);
    column->addStretch();
    auto* row = new QHBoxLayout(page);
    row->addStretch();
    row->addLayout(column);
    row->addStretch();
}

} // namespace

ControlViewMainWindow::ControlViewMainWindow(QWidget* parent)
    : DMainWindow(parent)
{
    qRegisterMetaType<ControlViewMainWindow::AbnormalState>("AbnormalState");
    qRegisterMetaType<SwitchMode>("SwitchMode");
    qDebug() << "ControlViewMainWindow initializing";
    initCentralWidget();
    initConnect();

    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    setMinimumSize(available.width() / 2, available.height() / 2);
    setMaximumSize(available.width(), available.height());
    qInfo() << "init window size " << available.width() << "," << available.height();

    setMouseTracking(true);
    // Maximised before it is mapped, as showMaximized() does: set after the map, the window
    // manager's first report of the plain state can arrive in between and the resize it brings
    // takes the pending centring, which shows the window normal.
    setWindowState(Qt::WindowMaximized);
    show();
    m_bCenterPending = true;
    m_frontRect = parent ? parent->geometry() : QGuiApplication::primaryScreen()->geometry();
}

ControlViewMainWindow::~ControlViewMainWindow()
{
    qDebug() << "ControlViewMainWindow destructor";
    m_endTimer.stop();
    m_progressTimer.stop();
    m_reconnectTimer.stop();
    m_edgeTimer.stop();
    delete m_pCloseDlg;
    m_pCloseDlg = nullptr;
    delete m_pVideoRenderWidgetOpengl;
    m_pVideoRenderWidgetOpengl = nullptr;
}

void ControlViewMainWindow::initCentralWidget()
{
    auto* central = new CentralWidget(this);
    m_pStackedWidget = new QStackedWidget(this);
    m_pCentralLayout = new QVBoxLayout;
    m_pCentralLayout->setContentsMargins(0, 0, 0, 0);
    m_pCentralLayout->setSpacing(0);

    m_pVideoRenderWidgetOpengl = new VideoRenderWidgetOpengl(this);
    m_pVideoRenderWidgetOpengl->installEventFilter(this);
    connect(m_pVideoRenderWidgetOpengl->inputLink(), &RemoteInputLink::troubleChanged, this,
            &ControlViewMainWindow::onInputTrouble);

    initTitleBar();

    m_pLoadingPage = new DFrame(this);
    m_pSpinner = new DSpinner(m_pLoadingPage);
    m_pSpinner->setFixedSize(32, 32);
    m_pStatusLabel = new DLabel(tr("Entering remote desktop..."), m_pLoadingPage);
    auto* loading = new QVBoxLayout;
    loading->addWidget(m_pSpinner, 0, Qt::AlignHCenter);
    loading->addSpacing(30);
    loading->addWidget(m_pStatusLabel, 0, Qt::AlignHCenter);
    centreOnPage(m_pLoadingPage, loading);

    m_pStackedWidget->addWidget(m_pLoadingPage);
    m_pStackedWidget->addWidget(m_pVideoRenderWidgetOpengl);
    initTroublePages();
    m_pNoDataPage = buildNoDataPage();
    m_pStackedWidget->addWidget(m_pNoDataPage);

    m_pCentralLayout->addWidget(m_pStackedWidget);
    central->setMouseTracking(true);
    central->setLayout(m_pCentralLayout);
    setCentralWidget(central);
}

DFrame* ControlViewMainWindow::buildNoDataPage()
{
    auto* page = new DFrame(this);
    auto* icon = new DIconButton(page);
    icon->setIcon(QIcon::fromTheme("zim_connectfail"));
    icon->setIconSize(QSize(320, 256));
    icon->setEnabled(false);
    icon->setStyleSheet("background-color:rgba(0,0,0,0)");
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* label = new DLabel(tr("Failed to receive data from the remote desktop"), page);
    label->setFixedWidth(300);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    auto* confirm = new QPushButton(tr("Confirm", "button"), page);
    confirm->setFixedSize(300, 50);
    // The session is over by then: the main window comes back as after any failed session.
    connect(confirm, &QPushButton::clicked, this, [this] {
        hide();
        Q_EMIT remoteDisconnected();
    });
    auto* column = new QVBoxLayout;
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(label, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(confirm, 0, Qt::AlignHCenter);
    centreOnPage(page, column);
    return page;
}

void ControlViewMainWindow::initConnect()
{
    connect(m_pFullScreenButton, &QAbstractButton::clicked, this, &ControlViewMainWindow::maxMinWindow);
    connect(m_pControlButton, &QAbstractButton::clicked, this, &ControlViewMainWindow::controlButtonClicked);
    connect(m_pViewButton, &QAbstractButton::clicked, this, &ControlViewMainWindow::viewButtonClicked);
    connect(&m_endTimer, &QTimer::timeout, this, &ControlViewMainWindow::onTimeout);
    connect(m_pScreenButton, &QAbstractButton::clicked, this, &ControlViewMainWindow::screenButtonClicked);
    connect(&m_progressTimer, &QTimer::timeout, this, &ControlViewMainWindow::onProTimeout);
    qDebug() << "Signal connections initialized";
    connect(m_pChatButton, &QAbstractButton::clicked, this, &ControlViewMainWindow::onButtonClickedChat);
    connect(m_pVoiceButton, &QAbstractButton::clicked, this, &ControlViewMainWindow::onvoiceButtonClicked);
    connect(m_pScreenshotButton, &QAbstractButton::clicked, this,
            &ControlViewMainWindow::onButtonClickedScreenShot);
    connect(m_pRecordButton, &QAbstractButton::clicked, this,
            &ControlViewMainWindow::onButtonClickedScreenRecord);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ControlViewMainWindow::onReconnectTimeout);
    m_edgeTimer.setInterval(kEdgeTickMs);
    connect(&m_edgeTimer, &QTimer::timeout, this, &ControlViewMainWindow::checkTopEdge);
    DbusConnectInfo& desktop = DbusConnectInfo::instance();
    connect(&desktop, &DbusConnectInfo::SignalFrontendWindowRectChanged, this,
            &ControlViewMainWindow::onFrontRectChanged);
    connect(&desktop, &DbusConnectInfo::SignalNotifyButtontoTool, this,
            &ControlViewMainWindow::resetButtonRecordStatus);
}

void ControlViewMainWindow::setObserver(MainWindowObserver* observer)
{
    m_pVideoRenderWidgetOpengl->setObserver(observer);
}

int ControlViewMainWindow::currentPage() const
{
    return m_pStackedWidget->currentIndex();
}

QString ControlViewMainWindow::statusText() const
{
    return m_pStatusLabel->text();
}

void ControlViewMainWindow::setCurrentPage(QWidget* page)
{
    if (m_pStackedWidget->currentWidget() != page)
        m_pStackedWidget->setCurrentWidget(page);
    // Away from the picture the input is over; a page of its own tells of a broken link.
    if (page != m_pVideoRenderWidgetOpengl)
        m_pVideoRenderWidgetOpengl->inputLink()->reset();
}

void ControlViewMainWindow::startLoading()
{
    qDebug() << "Starting loading animation";
    if (m_reconnectTimer.isActive()) {
        qDebug() << "Stopping reconnect timer";
        m_reconnectTimer.stop();
    }
    // A new loading phase is a session the partner accepted: whatever reconnect led here has
    // succeeded, and the window no longer counts as reconnecting.
    m_iReconnectCount = 0;
    m_pToolFrame->hide();
    m_pStatusLabel->setText(tr("Entering remote desktop..."));
    m_pStatusLabel->show();
    setCurrentPage(m_pLoadingPage);
    m_pSpinner->start();
    m_pSpinner->show();
    m_bVideoShown = false;
}

void ControlViewMainWindow::showVideoPage()
{
    if (m_pStackedWidget->currentWidget() != m_pLoadingPage)
        return;
    m_bVideoShown = true;
    m_pSpinner->stop();
    m_pToolFrame->show();
    m_pLoadingPage->hide();
    updateVoiceButton();
    setChatButtonActive(false);
    resetButtonRecordStatus();
    setCurrentPage(m_pVideoRenderWidgetOpengl);
    m_pStatusLabel->setText(QString());
    m_pVideoRenderWidgetOpengl->setMouseTracking(true);
    m_pVideoRenderWidgetOpengl->setMode(m_iMode);
    m_pVideoRenderWidgetOpengl->setFocus();
}

void ControlViewMainWindow::showNoDataPage()
{
    qInfo() << "Showing the no-data page:" << m_pNoDataPage->findChild<DLabel*>()->text();
    m_pSpinner->stop();
    setCurrentPage(m_pNoDataPage);
}

void ControlViewMainWindow::showEndCountdown(bool show)
{
    LoginAccountStatus::instance().setReconnect(false);
    if (!show) {
        hide();
        return;
    }
    raise();
    m_pToolFrame->hide();
    setCurrentPage(m_pLoadingPage);
    m_pLoadingPage->show();
    m_pSpinner->stop();
    m_pSpinner->hide();
    m_bVideoShown = false;
    if (m_endTimer.isActive())
        return;
    closeCloseDialog();
    m_iEndCountdown = 3;
    onTimeout();
    m_endTimer.start(1000);
}

void ControlViewMainWindow::onTimeout()
{
    if (m_iEndCountdown != 0) {
        m_pStatusLabel->setText(tr("Connection ended (%1s)").arg(m_iEndCountdown));
        m_pStatusLabel->setVisible(true);
    } else {
        if (m_endTimer.isActive())
            m_endTimer.stop();
        m_iEndCountdown = 3;
        m_pStatusLabel->hide();
        Q_EMIT remoteDisconnected();
    }
    --m_iEndCountdown;
}

void ControlViewMainWindow::resetState()
{
    if (m_endTimer.isActive())
        m_endTimer.stop();
    m_iEndCountdown = 3;
    if (m_progressTimer.isActive())
        m_progressTimer.stop();
    m_iProgressCount = 60;
    m_bFullScreen = false;
    m_bVideoShown = false;
    m_pStatusLabel->setText(QString());
    m_pTitlebar->clearFocus();
}

bool ControlViewMainWindow::isSessionPage() const
{
    const int index = m_pStackedWidget->currentIndex();
    return (index == LoadingPage || index == VideoPage) && !m_endTimer.isActive();
}

void ControlViewMainWindow::closeCloseDialog()
{
    if (m_pCloseDlg && m_pCloseDlg->isVisible())
        m_pCloseDlg->close();
}

void ControlViewMainWindow::resizeEvent(QResizeEvent* event)
{
    if (m_bCenterPending && !(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))) {
        m_bCenterPending = false;
        showNormal();
        // Right and bottom are the rectangle's last column and row.
        const int x = (m_frontRect.left() + m_frontRect.right()) / 2 - width() / 2;
        const int y = (m_frontRect.top() + m_frontRect.bottom()) / 2 - height() / 2;
        move(x, y);
    }
    m_pVideoRenderWidgetOpengl->move(int((width() - m_pVideoRenderWidgetOpengl->width()) * 0.5), 0);
    if (m_pScreenSelectWidget)
        m_pScreenSelectWidget->setGeometry(0, 0, width(), height());
    DMainWindow::resizeEvent(event);
}

void ControlViewMainWindow::onFrontRectChanged()
{
    setMaximumSize(QGuiApplication::primaryScreen()->availableGeometry().size());
    if (windowState() & Qt::WindowMaximized)
        setWindowState(Qt::WindowMaximized);
}

void ControlViewMainWindow::maxMinWindow()
{
    // The click gave the keyboard to the title bar (it takes focus on a click): in and out of
    // full screen the keys go on to the partner.
    if (m_pStackedWidget->currentWidget() == m_pVideoRenderWidgetOpengl)
        m_pVideoRenderWidgetOpengl->setFocus();
    if (!m_bFullScreen) {
        m_bFullScreen = true;
        m_pFullScreenButton->setIcon(QIcon::fromTheme("zim_mini"));
        if (windowState() & Qt::WindowMaximized) {
            m_bWasMaximized = true;
            setWindowState(windowState() | Qt::WindowFullScreen);
        } else {
            setWindowState(Qt::WindowMaximized);
            m_bWasMaximized = false;
            QTimer::singleShot(50, this, [this] {
                if (m_bFullScreen) // not left again meanwhile
                    setWindowState(windowState() | Qt::WindowFullScreen);
            });
        }
        return;
    }
    leaveFullScreen();
}

void ControlViewMainWindow::leaveFullScreen()
{
    m_pFullScreenButton->setIcon(QIcon::fromTheme("zim_full"));
    m_bFullScreen = false;
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    if (!m_bWasMaximized)
        showNormal();
}

void ControlViewMainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        m_iEdgeRestTicks = 0;
        if (isFullScreen())
            m_edgeTimer.start();
        else
            m_edgeTimer.stop();
    }
    DMainWindow::changeEvent(event);
}

void ControlViewMainWindow::checkTopEdge()
{
    if (!isFullScreen()) {
        m_edgeTimer.stop();
        return;
    }
    const QPoint pointer = QCursor::pos();
    const QRect area = geometry();
    if (!m_pTitlebar->isVisible()) {
        // Resting, not passing: a pointer on its way to the partner's own top edge goes on.
        const bool atEdge = pointer.y() <= area.top() + 1 && pointer.x() >= area.left() && pointer.x() <= area.right();
        m_iEdgeRestTicks = atEdge ? m_iEdgeRestTicks + 1 : 0;
        if (m_iEdgeRestTicks >= kEdgeRestTicks) {
            m_iEdgeRestTicks = 0;
            qDebug() << "Full screen: showing the title bar";
            m_pTitlebar->show();
        }
        return;
    }
    // Kept while one of its menus or dialogs is open.
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    if (pointer.y() > area.top() + m_pTitlebar->height() + kEdgeLeaveMargin) {
        qDebug() << "Full screen: hiding the title bar";
        m_pTitlebar->hide();
    }
}

void ControlViewMainWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Only a drag that starts near the top edge moves the window; elsewhere the remote screen
    // takes the pointer.
    if ((event->buttons() & Qt::LeftButton) && geometry().top() - qRound(event->globalPosition().y()) >= -50)
        DMainWindow::mouseMoveEvent(event);
}

void ControlViewMainWindow::closeEvent(QCloseEvent* event)
{
    // The question and whatever follows it are asked of a window the user can leave: in full
    // screen the keys go to the partner and the title bar is hidden.
    if (isFullScreen() || m_bFullScreen)
        leaveFullScreen();
    if (!m_pCloseDlg)
        m_pCloseDlg = new CCloseDlg;
    event->ignore();
    // The session can end while the question is open and take this window with it.
    const QPointer<ControlViewMainWindow> self(this);
    // The disconnected page has no session left to disconnect: nothing to ask, unless a
    // reconnect is on its way there (its text says so until it fails or the session is back).
    const bool reconnecting = currentPage() == NetErrorPage && netErrorText() == tr("Reconnecting...");
    const bool sessionLeft = currentPage() != NetErrorPage || reconnecting;
    if (sessionLeft && (m_pCloseDlg->exec() != 1 || !self))
        return;
    LoginAccountStatus::instance().setReconnect(false);
    hide();
    m_iReconnectCount = 0;
    Q_EMIT closeWindow();
}

bool ControlViewMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab) {
            if (watched == m_pVideoRenderWidgetOpengl)
                m_pVideoRenderWidgetOpengl->sendKeyboardEvent(event->type(), key->key());
            return true;
        }
    }
    return DMainWindow::eventFilter(watched, event);
}

CentralWidget::CentralWidget(QWidget* parent)
    : QWidget(parent)
{
    qDebug() << "CentralWidget constructor";
}

CentralWidget::~CentralWidget()
{
    qDebug() << "CentralWidget destructor";
}

void CentralWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (QWidget* parent = parentWidget()) {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        const QPoint inParent = mapTo(parent, event->position().toPoint());
        if (QWidget* child = parent->childAt(inParent)) {
            const QPointF inChild = child->mapFrom(parent, inParent);
            auto* copy = new QMouseEvent(event->type(), inChild, child->mapToGlobal(inChild), event->button(),
                                         event->buttons(), event->modifiers(),
                                         QPointingDevice::primaryPointingDevice());
            QCoreApplication::postEvent(child, copy, Qt::NormalEventPriority);
        }
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    QWidget::mouseMoveEvent(event);
}
