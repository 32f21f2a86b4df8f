// The program: prepares the process, chooses how it runs (normal, background service, started
// over D-Bus, or the Wayland clipboard helper), builds the main window and the session engine's
// conductor, and runs the event loop.

#include "businessService/conductorobserver.h"
#include "businessService/filetransfer.h"
#include "common/appinfo.h"
#include "common/eventlogutils.h"
#include "common/utils.h"
#include "dbusConnect/dbusconnectinfo.h"
#include "dbusConnect/loginaccountstatus.h"
#include "desktopcollect/webrtcadapter.h"
#include "mainwindow.h"

#include "quor/dapplication.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dlogmanager.h"
#include "quor/dwidgetutil.h"

#include <QClipboard>
#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QMimeData>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QSurfaceFormat>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace {

// Lines logged before the log file exists are held back and written once it does, so the file
// begins with the start of the process. A process that ends before that prints them to stderr.
struct EarlyLine {
    QtMsgType type;
    QByteArray category, function, file;
    int line;
    QString message;
};
QList<EarlyLine> *g_earlyLines = nullptr;
QtMessageHandler g_defaultHandler = nullptr;

void printEarlyLinesToStderr();

void holdEarlyLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    g_earlyLines->append({type, context.category, context.function, context.file, context.line, message});
    // Qt aborts right after a fatal line (no display for the platform plugin, say): what the
    // start said until then is all the user gets.
    if (type == QtFatalMsg)
        printEarlyLinesToStderr();
}

void replayEarlyLines(QtMessageHandler handler)
{
    if (!g_earlyLines)
        return;
    QList<EarlyLine> lines = std::move(*g_earlyLines);
    delete g_earlyLines;
    g_earlyLines = nullptr;
    for (const EarlyLine &l : lines) {
        if (!Quor::Core::DLogManager::isWritten(l.type))
            continue;
        const QMessageLogContext context(l.file.constData(), l.line, l.function.constData(), l.category.constData());
        if (handler)
            handler(l.type, context, l.message);
        else
            qt_message_output(l.type, context, l.message);
    }
}

void printEarlyLinesToStderr()
{
    if (!g_earlyLines)
        return;
    qInstallMessageHandler(g_defaultHandler);
    replayEarlyLines(g_defaultHandler);
}

// Debug lines are for a developer who asks for them: they tell what the program does step by step.
bool debugLogAsked()
{
    const QByteArray value = qgetenv("RA_DEBUG_LOG");
    return !value.isEmpty() && value != "0";
}

void holdEarlyLog()
{
    Quor::Core::DLogManager::setDebugEnabled(debugLogAsked());
    g_earlyLines = new QList<EarlyLine>;
    g_defaultHandler = qInstallMessageHandler(holdEarlyLine);
    std::atexit(printEarlyLinesToStderr);
}

void BlockSigno(int signo)
{
    qDebug() << "Enter BlockSigno, blocking signal:" << signo;
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    qDebug() << "Exit BlockSigno";
}

void fixCurrentDesktop()
{
    const QString desktop = QString::fromUtf8(qgetenv("XDG_CURRENT_DESKTOP")).toLower();
    if (!desktop.startsWith(QLatin1String("nimbra")))
        qputenv("XDG_CURRENT_DESKTOP", "Nimbra");
}

bool isWaylandSession()
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    return env.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland")
        || env.value(QStringLiteral("WAYLAND_DISPLAY")).contains(QLatin1String("wayland"), Qt::CaseInsensitive);
}

// The clipboard helper of a Wayland session: one empty entry of the asked type on the clipboard
// of the platform the environment selects, then quit a second later.
int remoteWaylandProc(int argc, char *argv[])
{
    qDebug() << "Enter remoteWaylandProc, argc:" << argc << "argv[1]:" << (argc >= 2 ? argv[1] : "null");
    static Quor::Widget::DApplication app(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "wayland") == 0) {
        const int kind = argc >= 3 ? int(std::strtol(argv[2], nullptr, 10)) : -1;
        const char *type = kind == 1 ? "velmo/remote-copied-files" : kind == 0 ? "x-special/gnome-copied-files" : nullptr;
        if (type) {
            auto *data = new QMimeData;
            data->setData(QString::fromLatin1(type), QByteArray());
            QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        }
    }
    QTimer::singleShot(1000, &app, &QCoreApplication::quit);
    return app.exec();
}

// The log folder: under XDG_CACHE_HOME when it is set, else under the home directory's cache.
QString logFolder()
{
    QString cache = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/nimbra/velmo-remote-assistance");
}

void setUpLogging()
{
    qDebug() << "Configuring logging system";
    const QString folder = logFolder();
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/velmo-remote-assistance.log");
    Quor::Core::DLogManager::setlogFilePath(path);
    Quor::Core::DLogManager::registerConsoleAppender();
    Quor::Core::DLogManager::registerFileAppender();
    replayEarlyLines(nullptr);
}

void addOptions(QCommandLineParser &parser, const QCommandLineOption &server)
{
    parser.setApplicationDescription(QStringLiteral("Remote Assistance is a wonderful remote connection tool!"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(server);
    // Not an option: the first argument alone selects it, but a user reading the help meets it
    // in the README and in the desktop's D-Bus activation file.
    parser.addPositionalArgument(QStringLiteral("dbusstart"),
                                 QStringLiteral("Start hidden, as the desktop's D-Bus activation does."),
                                 QStringLiteral("[dbusstart]"));
}

// --help, --version and a command line the parser refuses are answered before the GUI
// application exists, which needs a display: with a core application, which the parser ends the
// process with (status 0, or 1 for a refused line). Nothing runs on another thread yet.
void answerCommandLineWithoutDisplay(int argc, char *argv[], const QCommandLineOption &server)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addOptions(parser, server);
    if (parser.parse(arguments) && !parser.isSet(QStringLiteral("help")) && !parser.isSet(QStringLiteral("version"))
        && !parser.isSet(QStringLiteral("help-all")))
        return;
    delete g_earlyLines;
    g_earlyLines = nullptr;
    qInstallMessageHandler(g_defaultHandler);
    QCoreApplication core(argc, argv);
    AppInfo::apply();
    parser.process(core);
}

// The program draws on an X display (under Wayland through its X server too); without one the
// GUI application would abort without a word that a user understands.
bool needsXDisplay()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    return platform.isEmpty() || platform.startsWith(QLatin1String("xcb")) || platform.startsWith(QLatin1String("quorxcb"));
}

bool xDisplayOpens()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

[[noreturn]] void endWithoutDisplay()
{
    // The start's own lines ("init start ...") say nothing to a user whose program cannot run:
    // the reason below is the whole answer.
    delete g_earlyLines;
    g_earlyLines = nullptr;
    qInstallMessageHandler(g_defaultHandler);
    const QByteArray name = qgetenv("DISPLAY");
    if (name.isEmpty())
        std::fprintf(stderr, "remote-assistance: no X display (DISPLAY is not set); it needs an X11 session\n");
    else
        std::fprintf(stderr, "remote-assistance: cannot open the X display \"%s\"; it needs an X11 session\n",
                     name.constData());
    std::exit(1);
}

// SIGTERM (log-out, shutdown), SIGINT and SIGHUP end the program as its Exit does: the first is
// written to a pipe the event loop reads, so a session is closed with its partner told and its
// record written; the second ends the process at once, however busy the event loop is.
int g_quitSignalPipe[2] = {-1, -1};
// Each signal the process is sent may run its handler on another thread, two of them at once (a
// SIGINT and a SIGTERM that waited for a stopped process): the first is the one that sets it.
std::atomic_flag g_quitSignalSeen = ATOMIC_FLAG_INIT;
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onQuitSignal(int signo)
{
    if (g_quitSignalSeen.test_and_set()) {
        // Blocked while this handler runs, the signal raised again takes its default action as
        // soon as the handler returns.
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigaction(signo, &dfl, nullptr);
        raise(signo);
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signo);
    [[maybe_unused]] const ssize_t written = ::write(g_quitSignalPipe[1], &byte, 1);
    errno = saved;
}

void quitOnSignals(MainWindow *window)
{
    if (::pipe2(g_quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning() << "No pipe for the quit signals:" << std::strerror(errno) << "- they end the program at once";
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    action.sa_flags = SA_RESTART;
    // One handler at a time: a SIGINT during the SIGTERM's handler waits for it.
    sigemptyset(&action.sa_mask);
    for (int signo : kQuitSignals)
        sigaddset(&action.sa_mask, signo);
    auto *notifier = new QSocketNotifier(g_quitSignalPipe[0], QSocketNotifier::Read, window);
    QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier, quit = action.sa_mask] {
        unsigned char signo = 0;
        if (::read(g_quitSignalPipe[0], &signo, 1) != 1)
            return;
        notifier->setEnabled(false);
        // A second one sent before this thread ran (both waiting on a stopped process) may still
        // be on its way to another thread: it ends the process as if it had come first, once
        // unblocked here.
        sigset_t before, pending;
        pthread_sigmask(SIG_BLOCK, &quit, &before);
        sigpending(&pending);
        for (int other : kQuitSignals)
            if (sigismember(&pending, other))
                signal(other, SIG_DFL);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        qInfo() << "Signal" << int(signo) << "received: quitting";
        window->quitOnSignal();
    });
    for (int signo : kQuitSignals)
        sigaction(signo, &action, nullptr);
}

// With RA_TRACE, how late the GUI thread runs a 1 ms timer, for the benchmarks: whatever blocks
// the event loop (a wait for a process, say) shows as a late tick. Only ticks 2 ms late or more
// are written.
void traceGuiLateness(QObject *parent)
{
    if (!webrtcadapter::traceEnabled())
        return;
    auto *tick = new QTimer(parent);
    tick->setTimerType(Qt::PreciseTimer);
    tick->setInterval(1);
    auto *clock = new QElapsedTimer;
    clock->start();
    QObject::connect(tick, &QTimer::timeout, tick, [clock] {
        const double lateMs = double(clock->nsecsElapsed()) / 1e6 - 1.0;
        clock->start();
        if (lateMs >= 2.0)
            webrtcadapter::trace("gui-late", QByteArray::number(lateMs, 'f', 1).constData());
    });
    QObject::connect(tick, &QObject::destroyed, [clock] { delete clock; });
    tick->start();
}

}  // namespace

int main(int argc, char *argv[])
{
    // Frame-sized blocks (pictures, codec buffers) always get mappings of their own, handed back
    // when freed. The allocator would otherwise raise this bound to the largest block freed so far,
    // put later frames in the threads' heaps and keep tens of megabytes there after a session.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    holdEarlyLog();
    qDebug() << "Enter main, argc:" << argc;
    // Before any thread exists, so every later thread inherits it: a write to a closed socket
    // then fails instead of ending the process.
    BlockSigno(SIGPIPE);
    fixCurrentDesktop();
    qInfo().noquote().nospace() << "init start " << AppInfo::kVersion;

    qputenv("QUOR_FORCE_RASTER_WIDGETS", "FALSE");
    if (isWaylandSession()) {
        qDebug() << "Wayland session detected";
        if (argc == 3 && std::strcmp(argv[1], "wayland") == 0) {
            qInstallMessageHandler(g_defaultHandler);
            replayEarlyLines(g_defaultHandler);
            remoteWaylandProc(argc, argv);
            return 0;
        }
        qputenv("QUORXCB_FAKE_PLATFORM_NAME_XCB", "true");
        qputenv("QT_QPA_PLATFORM", "quorxcb");
    }

    const QCommandLineOption server(QStringLiteral("server"), QStringLiteral("Run in the background, without window or tray icon."));
    answerCommandLineWithoutDisplay(argc, argv, server);
    if (needsXDisplay() && !xDisplayOpens())
        endWithoutDisplay();

    Quor::Widget::DApplication app(argc, argv);
    // The package query takes seconds; its answer is in long before anyone copies a file.
    Utils::askFileManager();
    Quor::Gui::DGuiApplicationHelper::instance()->setPaletteType(Quor::Gui::DGuiApplicationHelper::UnknownType);
    app.setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    // A widget that needs a native window (one shown over the remote picture) gets it alone.
    app.setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
    app.loadTranslator({QLocale::system()});
    AppInfo::apply();
    app.setProductIcon(QIcon::fromTheme(QString::fromLatin1(AppInfo::kApplicationName)));
    app.setApplicationDisplayName(QObject::tr("Remote Assistance"));
    app.setApplicationDescription(QObject::tr("Remote Assistance is a wonderful remote connection tool \n"
                                              "for remote access and remote computer support."));
    QGuiApplication::setQuitOnLastWindowClosed(false);

    qDebug() << "Initializing command line parser";
    QCommandLineParser parser;
    addOptions(parser, server);
    parser.process(app);

    qDebug() << "Setting up OpenGL surface format";
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    QSurfaceFormat::setDefaultFormat(format);

    setUpLogging();

    Quor::Gui::DGuiApplicationHelper::setSingleInstanceInterval(-1);
    if (!Quor::Gui::DGuiApplicationHelper::instance()->setSingleInstance(
            QString::fromLatin1(AppInfo::kApplicationName), Quor::Gui::DGuiApplicationHelper::UserScope)) {
        qCritical() << "Failed to set single instance, application already running";
        return -1;
    }

    DbusConnectInfo::instance().checkFFmpegProcess();

    qDebug() << "Creating main window";
    auto *window = new MainWindow();
    Quor::Widget::moveToCenter(window);

    const QString first = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argc == 1) {
        window->show();
        qInfo() << "normal init start ";
        EventLogUtils::get()->writeLogs(
            QJsonObject{{"tid", 1000000003}, {"version", QString::fromLatin1(AppInfo::kVersion)}, {"mode", 1}});
    } else if (parser.isSet(server) && first == QLatin1String("--server")) {
        if (QSystemTrayIcon *tray = window->getSystemTrayIcon())
            tray->hide();
        window->hide();
    } else if (first == QLatin1String("dbusstart")) {
        LoginAccountStatus::instance().setProcessRemoteStart(true);
        qInfo() << "Dbus init start ";
    } else {
        // The help, then an orderly end: showHelp() would exit() under the engine's running threads.
        std::fputs(qPrintable(parser.helpText()), stdout);
        delete window;
        // The event loop never runs here: what the window's objects and the D-Bus connections
        // queued for it (the buses' start of delivery holds an object until it runs) is done
        // and freed now.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return 1;
    }

    rtc::scoped_refptr<ConductorObserver> conductor =
        rtc::make_ref_counted<ConductorObserver>(window->getMainWindowProxy());

    traceGuiLateness(&app);
    quitOnSignals(window);
    qDebug() << "Starting application event loop";
    const int result = app.exec();
    // The engine ends first, while the window and the process-wide objects it uses are still
    // there; a pending WebRTC operation may hold the conductor a little longer.
    conductor->shutdown();
    conductor = nullptr;
    // The coordinator is a static that outlives main: its progress window goes with the others.
    FileTransfer::instance()->setProgressView(nullptr);
    delete window;
    return result;
}
