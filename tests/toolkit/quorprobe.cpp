// Started by the toolkit tests as a separate process.
//   quor_probe platform          prints "<platform name> <isDXcbPlatform>"
//   quor_probe instance <key>    claims the instance lock; prints "first" and then one line
//                                "new <pid> <arguments...>" per later instance, or "second"
//                                and exits with 3 when another process holds the lock
//   quor_probe log <file> [debug] logs one line of each level to the console and <file>
//   quor_probe log-at-exit <file> returns from main while another thread logs to <file>, as a
//                                program's threads may while it quits
#include "quor/dapplication.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dlogmanager.h"

#include <QTextStream>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

using Quor::Gui::DGuiApplicationHelper;
using Quor::Widget::DApplication;

int main(int argc, char **argv)
{
    DApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("platform")) {
        out << QGuiApplication::platformName() << ' ' << (DApplication::isDXcbPlatform() ? 1 : 0) << Qt::endl;
        return 0;
    }
    if (args.value(1) == QLatin1String("instance")) {
        auto *helper = DGuiApplicationHelper::instance();
        DGuiApplicationHelper::setSingleInstanceInterval(-1);
        if (!helper->setSingleInstance(args.value(2), DGuiApplicationHelper::UserScope)) {
            out << "second" << Qt::endl;
            return 3;
        }
        QObject::connect(helper, &DGuiApplicationHelper::newProcessInstance, &app,
                         [&out](qint64 pid, const QStringList &arguments) {
                             out << "new " << pid << ' ' << arguments.mid(1).join(QLatin1Char(' ')) << Qt::endl;
                         });
        out << "first" << Qt::endl;
        return app.exec();
    }
    if (args.value(1) == QLatin1String("log")) {
        Quor::Core::DLogManager::setlogFilePath(args.value(2));
        Quor::Core::DLogManager::setDebugEnabled(args.value(3) == QLatin1String("debug"));
        Quor::Core::DLogManager::registerConsoleAppender();
        Quor::Core::DLogManager::registerFileAppender();
        qDebug() << "debug line" << 1;
        qInfo("info line");
        qWarning("warning line");
        return 0;
    }
    if (args.value(1) == QLatin1String("log-at-exit")) {
        Quor::Core::DLogManager::setlogFilePath(args.value(2));
        Quor::Core::DLogManager::registerFileAppender();
        static std::atomic<int> lines{0};
        std::thread([] {
            for (;;) {
                qInfo("a line from a thread that outlives main");
                ++lines;
            }
        }).detach();
        while (lines < 100)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 0;
    }
    return 2;
}
