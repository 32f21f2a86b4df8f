// Writes the start-up event record through the event-log writer, as the program does after
// showing its window; the test runs it with different library search paths.
#include "common/appinfo.h"
#include "common/eventlogutils.h"

#include <QCoreApplication>
#include <QJsonObject>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    AppInfo::apply();
    EventLogUtils::get()->writeLogs(QJsonObject{
        {"tid", 1000000003},
        {"version", QCoreApplication::applicationVersion()},
        {"mode", 1},
    });
    return 0;
}
