#pragma once

#include <QObject>

namespace Quor::Gui {

// What the window manager offers. GUI thread only; create the application object first.
//
// The window manager offers blurred windows when it lists _KDE_NET_WM_BLUR_BEHIND_REGION in
// the root window's _NET_SUPPORTED (X11 only); changes of that list are followed.
// QUOR_HAS_BLUR_WINDOW=1|0 fixes the answer (tests, sessions without X11).
class DWindowManagerHelper : public QObject
{
    Q_OBJECT
public:
    static DWindowManagerHelper *instance();

    bool hasBlurWindow() const { return m_hasBlurWindow; }

Q_SIGNALS:
    void hasBlurWindowChanged();

private:
    DWindowManagerHelper();
    ~DWindowManagerHelper() override;
    bool readBlurSupport() const;
    void refresh();

    class X11Watcher;
    X11Watcher *m_watcher = nullptr;
    bool m_hasBlurWindow = false;
};

} // namespace Quor::Gui
