#pragma once

#include "quor/diconbutton.h"

#include <QPixmap>
#include <QString>

class QAction;
class QMenu;

namespace Quor::Widget {
class DDialog;
}

// The account button of the main window's title bar: the signed-in user's round picture or the
// default one. A click signs in (signed out, or network last seen down) or opens the menu with
// the user's name and "Exit"; "Exit" signs out, after asking when the signaling client holds a
// partner. Sign-in and sign-out only start here; their outcome arrives through the account
// client's signals. GUI thread only.
class UserTitleBar : public Quor::Widget::DIconButton
{
    Q_OBJECT
public:
    explicit UserTitleBar(QWidget* parent = nullptr);
    ~UserTitleBar() override;

    // The main window calls it on every change of the network state.
    void networkChange();
    // Closes the sign-out question when it is on screen; the sign-out is then cancelled.
    void closeExitDialog();
    void slotFontChanged(const QFont& font);

    // `pix` cut to the ellipse inscribed in it, at the device pixel ratio `ratio`.
    static QPixmap roundPixmap(const QPixmap& pix, qreal ratio);

    QMenu* userMenu() const { return m_userMenu; }
    QAction* userNameAction() const { return m_userNameAction; }
    QAction* exitAction() const { return m_exitAction; }
    Quor::Widget::DDialog* exitDialog() const { return m_exitDialog; }

Q_SIGNALS:
    void closeConnect();

private Q_SLOTS:
    void clickEixtButton(bool checked);
    void slotloggedIn();
    void clickUserInfoButton(bool checked);
    void slotUserinfo();

private:
    void initUI();
    void initConnections();
    void fitUserName(const QFontMetrics& metrics);

    int m_netState = 0;
    QMenu* m_userMenu = nullptr;
    QAction* m_userNameAction = nullptr;
    QAction* m_exitAction = nullptr;
    Quor::Widget::DDialog* m_exitDialog = nullptr;
    QString m_avatarPath;
    QString m_userName;
};
