#pragma once

#include "nativeinput/screenrect.h"

#include <memory>
#include <string>
#include <vector>

class ProcessInfo;

// Handle on one X window (in practice a top-level window carrying _NET_WM_PID). Copies share one
// slot, so setHandle through any copy changes all of them. Uses the library's display
// (XInputDisplay); like the injectors, one thread at a time. X errors inside an operation are
// swallowed and the operation returns its empty value.
class DesktopWindow
{
public:
    using WindowId = unsigned long;

    DesktopWindow(WindowId id = 0);

    bool isValid() const;
    WindowId handle() const { return *m_id; }
    bool setHandle(WindowId id);

    void destroy();
    bool isAbove() const;
    bool isIconified() const;
    bool isMaximized() const;
    bool isUndecorated() const;
    void setUndecorated(bool undecorated);
    void setAbove(bool above);
    void setIconified(bool iconified);
    void setMaximized(bool maximized);

    int pid() const;
    ProcessInfo process() const;
    std::string title() const;
    void setTitle(const char* text);

    ScreenRect clientRect() const;
    ScreenRect frameRect() const;
    void setClientRect(int x, int y, int width, int height);
    void setClientRect(const ScreenRect& r) { setClientRect(r.x, r.y, r.width, r.height); }
    void setFrameRect(int x, int y, int width, int height);
    void setFrameRect(const ScreenRect& r) { setFrameRect(r.x, r.y, r.width, r.height); }
    ScreenPoint toClient(const ScreenPoint& p) const;
    ScreenRect toClient(const ScreenRect& r) const;
    ScreenPoint toScreen(const ScreenPoint& p) const;
    ScreenRect toScreen(const ScreenRect& r) const;

    void activate();

    static DesktopWindow activeWindow();
    static std::vector<DesktopWindow> findWindows(const char* titlePattern, int pid);
    static std::vector<DesktopWindow> findWindows(const char* titlePattern = nullptr) { return findWindows(titlePattern, 0); }

    bool operator==(const DesktopWindow& o) const { return handle() == o.handle(); }
    bool operator!=(const DesktopWindow& o) const { return !(*this == o); }
    bool operator==(WindowId id) const { return handle() == id; }
    bool operator!=(WindowId id) const { return handle() != id; }

private:
    bool queryState(int which) const;
    void changeState(int which, bool on);
    std::shared_ptr<WindowId> m_id;
};
