// Window handles against real windows managed by openbox, and process handles against real
// processes.
#include <QtTest>

#include "nativeinput/desktopwindow.h"
#include "nativeinput/inputinjector.h"
#include "nativeinput/processinfo.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace {

bool waitFor(const std::function<bool()>& cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Test-side X client that makes windows the way applications do.
class Client
{
public:
    Client() : d(XOpenDisplay(nullptr)) {}
    ~Client() { XCloseDisplay(d); }

    Window make(const char* title, bool withPid = true, long pid = getpid(), bool map = true)
    {
        XSetWindowAttributes attrs{};
        attrs.event_mask = ButtonPressMask | StructureNotifyMask;
        const Window w = XCreateWindow(d, DefaultRootWindow(d), 50, 60, 400, 300, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWEventMask, &attrs);
        XStoreName(d, w, title);
        if (withPid)
            XChangeProperty(d, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&pid), 1);
        if (map)
            XMapWindow(d, w);
        XSync(d, False);
        return w;
    }
    Atom atom(const char* name) { return XInternAtom(d, name, False); }
    void setUtf8Name(Window w, const char* text)
    {
        XChangeProperty(d, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text), int(strlen(text)));
        XSync(d, False);
    }
    // Framed and shown by the window manager. Openbox sets the frame extents before it places
    // and maps the frame: until the window is viewable, a click at its place reaches another.
    bool managed(Window w)
    {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable)
            return false;
        Atom type;
        int format;
        unsigned long n = 0, after;
        unsigned char* data = nullptr;
        XGetWindowProperty(d, w, atom("_NET_FRAME_EXTENTS"), 0, 4, False, AnyPropertyType, &type, &format, &n,
                           &after, &data);
        if (data)
            XFree(data);
        return n == 4;
    }
    // Position of the last button press inside w, in w's own coordinates.
    bool lastPress(Window w, int& x, int& y)
    {
        bool got = false;
        XSync(d, False);
        XEvent ev;
        while (XCheckTypedWindowEvent(d, w, ButtonPress, &ev)) {
            x = ev.xbutton.x;
            y = ev.xbutton.y;
            got = true;
        }
        return got;
    }
    Display* d;
};

pid_t spawn(const char* path, const char* arg)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(path, path, arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

} // namespace

class TestDesktopWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(XInputDisplay);
        QVERIFY(m_client.d);
        m_main = m_client.make("Probe Window");
        QVERIFY(waitFor([&] { return m_client.managed(m_main); }));
    }

    void windowWithoutPid()
    {
        const Window bare = m_client.make("No Pid", false);
        DesktopWindow w;
        QVERIFY(!w.setHandle(bare));
        QCOMPARE(w.handle(), 0UL);
        QVERIFY(!w.isValid());
        QCOMPARE(w.title(), std::string());
        QCOMPARE(w.pid(), 0);
        QVERIFY(w.clientRect().isNull());
        QVERIFY(!DesktopWindow(424242).isValid()); // no such window: the error is swallowed
        QVERIFY(DesktopWindow::findWindows("No Pid").empty());
    }

    void sharedSlotAndTitle()
    {
        DesktopWindow a(m_main);
        DesktopWindow b = a;
        QVERIFY(a.isValid());
        QCOMPARE(a.pid(), int(getpid()));
        QCOMPARE(a.process().pid(), int(getpid()));
        QCOMPARE(a.title(), std::string("Probe Window"));
        b.setHandle(0);
        QCOMPARE(a.handle(), 0UL);
        QVERIFY(a == 0UL);

        const Window w = m_client.make("Plain Name", true, getpid(), false);
        m_client.setUtf8Name(w, "");
        QCOMPARE(DesktopWindow(w).title(), std::string("Plain Name")); // empty _NET_WM_NAME falls back
        DesktopWindow(w).setTitle("Zeichen \xc3\xa4");
        QCOMPARE(DesktopWindow(w).title(), std::string("Zeichen \xc3\xa4"));
        DesktopWindow(w).setTitle(nullptr);
        QCOMPARE(DesktopWindow(w).title(), std::string("Zeichen \xc3\xa4"));
    }

    void stateProperties()
    {
        // Unmapped, so no window manager rewrites the state we set.
        const Window w = m_client.make("State", true, getpid(), false);
        Atom one[] = {m_client.atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        XChangeProperty(m_client.d, w, m_client.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(one), 1);
        XSync(m_client.d, False);
        DesktopWindow h(w);
        QVERIFY(!h.isMaximized());
        Atom both[] = {m_client.atom("_NET_WM_STATE_MAXIMIZED_VERT"), m_client.atom("_NET_WM_STATE_MAXIMIZED_HORZ")};
        XChangeProperty(m_client.d, w, m_client.atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(both), 2);
        XSync(m_client.d, False);
        QVERIFY(h.isMaximized());
        QVERIFY(!h.isAbove());
        // No frame extents on an unmanaged window: the frame is the client area.
        QVERIFY(h.frameRect() == h.clientRect());
        QVERIFY(h.clientRect() == ScreenRect(50, 60, 400, 300));
        QVERIFY(!h.isUndecorated());
        h.setUndecorated(true);
        QVERIFY(h.isUndecorated());
        h.setUndecorated(false);
        QVERIFY(!h.isUndecorated());
    }

    void geometryOfReparentedWindow()
    {
        DesktopWindow w(m_main);
        const ScreenRect client = w.clientRect();
        const ScreenRect frame = w.frameRect();
        QVERIFY(frame.width > client.width || frame.height > client.height); // openbox decorates it
        QVERIFY(frame.contains(client));
        QCOMPARE(client.width, 400);
        // A click at the window's own (7, 9), placed through toScreen, lands there.
        MouseInjector mouse;
        const ScreenPoint p = w.toScreen(ScreenPoint(7, 9));
        QCOMPARE(w.toClient(p), ScreenPoint(7, 9));
        mouse.moveTo(p.x, p.y);
        mouse.click(MouseLeft);
        int x = -1, y = -1;
        QVERIFY(waitFor([&] { return m_client.lastPress(m_main, x, y); }));
        QCOMPARE(QPoint(x, y), QPoint(7, 9));

        w.setClientRect(200, 150, 320, 240);
        QVERIFY(waitFor([&] { return w.clientRect() == ScreenRect(200, 150, 320, 240); }));
        const ScreenRect f = w.frameRect();
        w.setFrameRect(f.x + 10, f.y + 20, f.width, f.height);
        QVERIFY(waitFor([&] { return w.frameRect() == ScreenRect(f.x + 10, f.y + 20, f.width, f.height); }));
    }

    void windowManagerStates()
    {
        const Window other = m_client.make("Second Window");
        QVERIFY(waitFor([&] { return m_client.managed(other); }));
        DesktopWindow w(m_main);
        w.activate();
        QVERIFY(waitFor([&] { return DesktopWindow::activeWindow() == m_main; }));
        DesktopWindow(other).activate();
        QVERIFY(waitFor([&] { return DesktopWindow::activeWindow() == other; }));

        w.setAbove(true);
        QVERIFY(waitFor([&] { return w.isAbove(); }));
        w.setAbove(false);
        QVERIFY(waitFor([&] { return !w.isAbove(); }));

        w.setMaximized(true);
        QVERIFY(waitFor([&] { return w.isMaximized(); }));
        w.setIconified(true);
        QVERIFY(waitFor([&] { return w.isIconified(); }));
        // Removing the maximized state still activates first, which brings the window back.
        w.setMaximized(false);
        QVERIFY(waitFor([&] { return !w.isIconified() && !w.isMaximized(); }));
        QVERIFY(waitFor([&] { return DesktopWindow::activeWindow() == m_main; }));

        DesktopWindow(other).destroy();
        QVERIFY(waitFor([&] { return !DesktopWindow(other).isValid(); }));
    }

    void findWindows_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<bool>("found");
        QTest::newRow("whole title") << QByteArray("Probe Window") << true;
        QTest::newRow("letter case ignored") << QByteArray("probe WINDOW") << true;
        QTest::newRow("regex whole") << QByteArray("Pro.*dow") << true;
        QTest::newRow("beginning only") << QByteArray("Probe") << false;
        QTest::newRow("unbalanced") << QByteArray("Probe (Window") << false;
    }
    void findWindows()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(bool, found);
        const auto list = DesktopWindow::findWindows(pattern.constData());
        QCOMPARE(std::count(list.begin(), list.end(), DesktopWindow(m_main)) == 1, found);
        QCOMPARE(ProcessInfo::current().windows(pattern.constData()).size() == 1, found);
    }

    void findWindowsByPid()
    {
        const auto all = DesktopWindow::findWindows(nullptr, 0);
        QVERIFY(std::find(all.begin(), all.end(), DesktopWindow(m_main)) != all.end());
        QVERIFY(DesktopWindow::findWindows(nullptr, getpid() + 100000).empty());
    }

    void attachEdges()
    {
        ProcessInfo p;
        QVERIFY(!p.attach(0));
        QVERIFY(!p.attach(-5));
        QVERIFY(!p.isRunning());
        QVERIFY(ProcessInfo::hostIs64Bit());
        QVERIFY(ProcessInfo(1) == 1);
    }

    void realProcess()
    {
        const pid_t pid = spawn("/bin/sleep", "30");
        QVERIFY(waitFor([&] { return ProcessInfo(pid).name() == "sleep"; })); // exec done
        ProcessInfo p(pid);
        QVERIFY(p.isRunning());
        QCOMPARE(p.name(), std::string("sleep"));
        QVERIFY(QByteArray::fromStdString(p.path()).endsWith("/sleep"));
        QVERIFY(p.is64Bit());
        ProcessInfo copy = p;
        const auto found = ProcessInfo::findProcesses("SLEEP");
        QVERIFY(std::find(found.begin(), found.end(), ProcessInfo(pid)) != found.end());
        const auto partial = ProcessInfo::findProcesses("slee");
        QVERIFY(std::find(partial.begin(), partial.end(), ProcessInfo(pid)) == partial.end());
        QVERIFY(ProcessInfo::findProcesses("(sleep").empty());

        p.terminate();
        int status = 0;
        QCOMPARE(waitpid(pid, &status, 0), pid);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        QVERIFY(copy.hasExited());
        copy.terminate(); // ended: nothing happens
        copy.kill();
        QCOMPARE(copy.name(), std::string("sleep")); // fields stay until overwritten
        QVERIFY(copy.mappedModules().empty());
        QVERIFY(copy.windows().empty());
    }

    void deletedExecutable()
    {
        const QString dir = QDir::temp().filePath("ra-input-del-" + QString::number(getpid()));
        QDir().mkpath(dir);
        const QString exe = dir + "/mysleep";
        QVERIFY(QFile::copy("/bin/sleep", exe));
        QFile::setPermissions(exe, QFile::ExeOwner | QFile::ReadOwner);
        const pid_t pid = spawn(exe.toLocal8Bit().constData(), "30");
        QVERIFY(waitFor([&] { return ProcessInfo(pid).name() == "mysleep"; }));
        QFile::remove(exe);
        ProcessInfo p(pid);
        QCOMPARE(p.name(), std::string("mysleep (deleted)"));
        p.kill();
        waitpid(pid, nullptr, 0);
        QDir(dir).removeRecursively();
    }

    void mappedModules()
    {
        const long page = sysconf(_SC_PAGESIZE);
        const QString dir = QDir::temp().filePath("ra-input-maps-" + QString::number(getpid()));
        QDir().mkpath(dir);
        auto makeFile = [&](const QString& name) {
            QFile f(dir + "/" + name);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(int(page * 3), 'x'));
            f.close();
            return ::open(f.fileName().toLocal8Bit().constData(), O_RDONLY);
        };
        const int a = makeFile("Alpha.dat"), b = makeFile("beta.dat"), blank = makeFile("with blank.dat");
        // alpha, anonymous, alpha: one module. gamma=alpha, beta, alpha: two modules of alpha.
        char* base = static_cast<char*>(mmap(nullptr, page * 8, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        QVERIFY(base != MAP_FAILED);
        QVERIFY(mmap(base, page, PROT_READ, MAP_PRIVATE | MAP_FIXED, a, 0) != MAP_FAILED);
        QVERIFY(mmap(base + page, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0) != MAP_FAILED);
        QVERIFY(mmap(base + 2 * page, page, PROT_READ, MAP_PRIVATE | MAP_FIXED, a, page) != MAP_FAILED);
        QVERIFY(mmap(base + 3 * page, page, PROT_READ, MAP_PRIVATE | MAP_FIXED, b, 0) != MAP_FAILED);
        QVERIFY(mmap(base + 4 * page, page, PROT_READ, MAP_PRIVATE | MAP_FIXED, a, 2 * page) != MAP_FAILED);
        QVERIFY(mmap(base + 6 * page, page, PROT_READ, MAP_PRIVATE | MAP_FIXED, blank, 0) != MAP_FAILED);

        const auto alpha = ProcessInfo::current().mappedModules("alpha\\.DAT");
        QCOMPARE(alpha.size(), size_t(2));
        QCOMPARE(alpha[0].start(), quint64(quintptr(base)));
        QCOMPARE(alpha[0].size(), quint64(3 * page));
        QCOMPARE(alpha[1].start(), quint64(quintptr(base + 4 * page)));
        QVERIFY(alpha[0].contains(quintptr(base) + 3 * page - 1) && !alpha[0].contains(quintptr(base) + 3 * page));
        QVERIFY(alpha[0] < alpha[1]);
        QCOMPARE(alpha[0].process().pid(), int(getpid()));
        QVERIFY(ProcessInfo::current().mappedModules("alpha").empty()); // part of the name only
        QVERIFY(ProcessInfo::current().mappedModules("[").empty());
        const auto blanks = ProcessInfo::current().mappedModules("with");
        QCOMPARE(blanks.size(), size_t(1));
        QCOMPARE(blanks[0].path(), (dir + "/with").toStdString());

        const auto all = ProcessInfo::current().mappedModules();
        QVERIFY(std::is_sorted(all.begin(), all.end()));
        QVERIFY(std::none_of(all.begin(), all.end(), [](const MappedModule& m) { return m.name().front() == '['; }));
        QVERIFY(!MappedModule().isValid());
        munmap(base, page * 8);
        ::close(a);
        ::close(b);
        ::close(blank);
        QDir(dir).removeRecursively();
    }

private:
    Client m_client;
    Window m_main = 0;
};

QTEST_GUILESS_MAIN(TestDesktopWindow)
#include "tst_desktopwindow.moc"
