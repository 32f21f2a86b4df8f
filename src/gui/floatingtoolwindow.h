#pragma once
// What the controlled side's floating tool windows share: their window kind, the primary screen
// they live on and how they keep their place when that screen changes. GUI thread only.

#include <QCloseEvent>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

namespace floatingtool {

// The primary screen's full geometry; empty when there is none.
inline QRect primaryScreenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

// Frameless tool window on top of everything, outside the window manager, never focused.
inline void makeFloatingToolWindow(QWidget* window)
{
    window->setWindowFlags(Qt::Tool | Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint
                           | Qt::WindowStaysOnTopHint);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setFocusPolicy(Qt::NoFocus);
}

// Only the program closes a tool window; a close from the window system is refused.
inline void acceptProgramCloseOnly(QCloseEvent* event)
{
    event->setAccepted(!event->spontaneous());
}

// An offset from the screen's origin carried over to a screen of another size, in proportion to
// the screen's far edge. Integer arithmetic, truncating.
inline int rescaleOffset(int offset, int newOrigin, int newSize, int oldSize)
{
    const int oldFar = newOrigin + oldSize;
    return oldFar == 0 ? offset : (newOrigin + newSize) * offset / oldFar;
}

// Calls `slot` when the primary screen changes, a screen comes or goes, or the present primary
// screen changes its geometry.
template <typename Receiver, typename Slot>
void connectScreenChanges(Receiver* receiver, Slot slot)
{
    auto* app = qApp;
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, receiver, slot);
    QObject::connect(app, &QGuiApplication::screenAdded, receiver, slot);
    QObject::connect(app, &QGuiApplication::screenRemoved, receiver, slot);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QObject::connect(screen, &QScreen::geometryChanged, receiver, slot);
}

} // namespace floatingtool
