#pragma once

#include <QFrame>
#include <QIcon>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

#include <memory>

class QHBoxLayout;
class QLabel;
class QMenu;

namespace Quor::Widget {

namespace detail {
class WindowDrag;
}

// The title bar's menu button.
class DWindowOptionButton : public QToolButton
{
    Q_OBJECT
public:
    explicit DWindowOptionButton(QWidget *parent = nullptr);
};

// The toolkit's title bar: icon, title (or a custom widget), widgets added at the left, the
// centre or the right, the menu button, and the minimise, maximise, full-screen and close
// buttons of the window it sits in. Pressing and dragging it moves that window.
//
// The menu shows the caller's entries followed by the toolkit's own "About" and "Exit".
class DTitlebar : public QFrame
{
    Q_OBJECT
public:
    explicit DTitlebar(QWidget *parent = nullptr);
    ~DTitlebar() override;

    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon);
    QString title() const;
    void setTitle(const QString &title);

    QMenu *menu() const;
    void setMenu(QMenu *menu);
    void setMenuVisible(bool visible);
    void setMenuDisabled(bool disabled);
    void setQuitMenuVisible(bool visible);
    void setQuitMenuDisabled(bool disabled);

    // Left, right or (any other alignment) centre.
    void addWidget(QWidget *w, Qt::Alignment alignment = {});
    void removeWidget(QWidget *w);
    // Replaces the title; fixCenterPos keeps it centred on the whole bar.
    void setCustomWidget(QWidget *w, bool fixCenterPos = false);
    QWidget *customWidget() const { return m_customWidget; }

    // Buttons of the given window hints are never shown (e.g. Qt::WindowMaximizeButtonHint).
    void setDisableFlags(Qt::WindowFlags flags);
    Qt::WindowFlags disableFlags() const { return m_disableFlags; }
    void setFullScreenButtonVisible(bool visible);
    void setAutoHideOnFullscreen(bool autoHide) { m_autoHideOnFullscreen = autoHide; }
    bool autoHideOnFullscreen() const { return m_autoHideOnFullscreen; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void optionClicked();
    void doubleClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *e) override;

private:
    void showMenu();
    void updateButtons();
    void updateCenter();
    void toggleMaximized();
    void toggleFullScreen();
    void watchWindow();
    QToolButton *makeButton(const QString &accessibleName, const char *iconName, QStyle::StandardPixmap pixmap);

    QIcon m_icon;
    QLabel *m_iconLabel;
    QLabel *m_titleLabel;
    QHBoxLayout *m_leftLayout;
    QHBoxLayout *m_centerLayout;
    QHBoxLayout *m_rightLayout;
    QWidget *m_centerArea;
    QWidget *m_customWidget = nullptr;
    bool m_fixCenter = true;
    DWindowOptionButton *m_optionButton;
    QToolButton *m_minButton;
    QToolButton *m_maxButton;
    QToolButton *m_fullScreenButton;
    QToolButton *m_closeButton;
    QPointer<QMenu> m_menu;
    QMenu *m_ownMenu = nullptr; // shown when the caller set none
    QAction *m_aboutAction;
    QAction *m_quitAction;
    QPointer<QWidget> m_watchedWindow;
    Qt::WindowFlags m_disableFlags;
    bool m_menuVisible = true;
    bool m_fullScreenVisible = false;
    bool m_autoHideOnFullscreen = false;
    std::unique_ptr<detail::WindowDrag> m_drag;
};

} // namespace Quor::Widget
