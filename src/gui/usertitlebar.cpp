#include "gui/usertitlebar.h"

#include "dbusConnect/loginaccountstatus.h"
#include "dbusConnect/nimbraaccount.h"
#include "quor/ddialog.h"
#include "quor/dwarningbutton.h"
#include "service/signalingservicemanager.h"

#include <QApplication>
#include <QDebug>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

using namespace Quor::Widget;

namespace {
constexpr int kUserNameWidth = 100;
constexpr int kAvatarDelayMs = 100;
}

UserTitleBar::UserTitleBar(QWidget* parent)
    : DIconButton(parent)
{
    qDebug() << "UserTitleBar initializing";
    initUI();
    initConnections();
    NimbraAccount::instance().initStatus();
    m_netState = LoginAccountStatus::instance().getLoginState();
}

UserTitleBar::~UserTitleBar()
{
    if (m_exitDialog) {
        m_exitDialog->deleteLater();
        m_exitDialog = nullptr;
    }
}

void UserTitleBar::initUI()
{
    setFixedSize(24, 24);
    setAutoFillBackground(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIcon(QIcon::fromTheme(QStringLiteral("quib_avatar")));
    setFlat(true);
    setIconSize(QSize(24, 24));

    m_userMenu = new QMenu(this);
    m_userMenu->setToolTipsVisible(true);
    m_userMenu->setFixedWidth(150);
    m_userNameAction = new QAction(m_userMenu);
    m_userNameAction->setText(QString());
    m_userNameAction->setEnabled(false);
    m_exitAction = new QAction(m_userMenu);
    m_exitAction->setText(tr("Exit"));
    m_userMenu->addAction(m_userNameAction);
    m_userMenu->addSeparator();
    m_userMenu->addAction(m_exitAction);

    slotFontChanged(QApplication::font());
    // Deprecated in favour of ApplicationFontChange events, but it hands over the new font.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qApp, &QGuiApplication::fontChanged, this, &UserTitleBar::slotFontChanged);
    QT_WARNING_POP
}

void UserTitleBar::initConnections()
{
    connect(m_exitAction, &QAction::triggered, this, &UserTitleBar::clickEixtButton);
    connect(&NimbraAccount::instance(), &NimbraAccount::loggedIn, this, &UserTitleBar::slotloggedIn);
    connect(&NimbraAccount::instance(), &NimbraAccount::loggedOut, this,
            [this](bool) { setIcon(QIcon::fromTheme(QStringLiteral("quib_avatar"))); });
    connect(&LoginAccountStatus::instance(), &LoginAccountStatus::avatarPixmap, this,
            [this](const QPixmap& pix) { setIcon(roundPixmap(pix, devicePixelRatioF())); });
    connect(this, &UserTitleBar::clicked, this, &UserTitleBar::clickUserInfoButton);
}

void UserTitleBar::clickUserInfoButton(bool)
{
    if (m_netState == Disconnect || !NimbraAccount::instance().isLoggedIn) {
        NimbraAccount::instance().signUp();
        return;
    }
    m_userMenu->popup(mapToGlobal(QPoint(0, height() + 9)));
}

void UserTitleBar::clickEixtButton(bool)
{
    qDebug() << "Exit button clicked";
    if (signaling::SignalingServiceManager::instance()->hasPeer()) {
        qDebug() << "Active connection exists, showing confirmation dialog";
        if (m_exitDialog) {
            m_exitDialog->deleteLater();
            m_exitDialog = nullptr;
        }
        m_exitDialog = new DDialog(this);
        m_exitDialog->setIcon(QIcon::fromTheme(QStringLiteral("zim_warning")));
        m_exitDialog->setMessage(tr("Do you want to disconnect the remote session?"));
        m_exitDialog->addButton(tr("Cancel", "button"), false, DDialog::ButtonNormal);
        m_exitDialog->setWordWrapMessage(true);
        auto* disconnect = new DWarningButton(m_exitDialog);
        disconnect->setText(tr("Disconnect"));
        m_exitDialog->insertButton(1, disconnect, false);
        if (m_exitDialog->exec() != 1) {
            qDebug() << "User canceled logout";
            return;
        }
        qDebug() << "User confirmed logout";
    }
    qDebug() << "Logging out account";
    NimbraAccount::instance().logout();
}

void UserTitleBar::slotloggedIn()
{
    qDebug() << "User logged in";
    const AccountUserInfo info = NimbraAccount::instance().userInfo;
    m_userName = info.username;
    m_avatarPath = info.profileImage;
    qDebug() << "User name:" << m_userName << "Avatar path:" << m_avatarPath;
    fitUserName(QFontMetrics(m_userNameAction->font()));
    qDebug() << "Scheduling avatar update";
    QTimer::singleShot(kAvatarDelayMs, this, &UserTitleBar::slotUserinfo);
}

void UserTitleBar::slotUserinfo()
{
    qDebug() << "Updating user avatar from path:" << m_avatarPath;
    LoginAccountStatus::instance().requestAvatar(m_avatarPath);
}

void UserTitleBar::networkChange()
{
    qDebug() << "Network state changed";
    const int state = LoginAccountStatus::instance().getLoginState();
    if (state != Disconnect && NimbraAccount::instance().isLoggedIn) {
        qDebug() << "Scheduling user info update due to network change";
        QTimer::singleShot(kAvatarDelayMs, this, &UserTitleBar::slotUserinfo);
    }
    m_netState = state;
    qDebug() << "New login state:" << m_netState;
    closeExitDialog();
}

void UserTitleBar::closeExitDialog()
{
    if (m_exitDialog && m_exitDialog->isVisible())
        m_exitDialog->close();
}

void UserTitleBar::slotFontChanged(const QFont& font)
{
    fitUserName(QFontMetrics(font));
}

void UserTitleBar::fitUserName(const QFontMetrics& metrics)
{
    m_userNameAction->setToolTip(m_userName);
    m_userNameAction->setText(metrics.elidedText(m_userName, Qt::ElideRight, kUserNameWidth));
}

QPixmap UserTitleBar::roundPixmap(const QPixmap& pix, qreal ratio)
{
    const int w = int(pix.width() * ratio);
    const int h = int(pix.height() * ratio);
    QPixmap round(w, h);
    round.fill(Qt::transparent);
    if (w <= 0 || h <= 0 || pix.width() <= 0)
        return round;
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath ellipse;
    ellipse.addEllipse(0, 0, w, h);
    painter.setClipPath(ellipse, Qt::ReplaceClip);
    const int scaledHeight = w * pix.height() / pix.width();
    painter.drawPixmap(QRect(0, (h - scaledHeight) / 2, w, scaledHeight),
                       pix.scaled(w, scaledHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.end();
    round.setDevicePixelRatio(ratio);
    return round;
}
