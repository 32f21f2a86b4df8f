#include "common/appinfo.h"
#include "common/settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    AppInfo::apply();

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(AppInfo::kDisplayName));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.process(app);

    Settings::instance()->doInitialSetup();
    return 0;
}
