#include "quor/dapplication.h"

#include "quor/daboutdialog.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dstyle.h"

#include <QDir>
#include <QStandardPaths>
#include <QTranslator>

namespace Quor::Widget {

namespace {

// Runs before QApplication's constructor, which chooses the platform plugin.
int &mapPlatformRequest(int &argc)
{
    if (qgetenv("QT_QPA_PLATFORM").trimmed() == "quorxcb")
        qputenv("QT_QPA_PLATFORM", "xcb");
    return argc;
}

} // namespace

DApplication::DApplication(int &argc, char **argv) : QApplication(mapPlatformRequest(argc), argv)
{
    setStyle(new DStyle);
    // The helper applies the palette of the current theme.
    Gui::DGuiApplicationHelper::instance();
}

DApplication::~DApplication() = default;

bool DApplication::loadTranslator(QList<QLocale> localeFallback)
{
    QStringList dirs;
    dirs << QCoreApplication::applicationDirPath() + QStringLiteral("/translations");
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::AppDataLocation))
        dirs << dir + QStringLiteral("/translations");
    for (const QLocale &locale : localeFallback) {
        for (const QString &dir : std::as_const(dirs)) {
            auto *translator = new QTranslator(this);
            if (translator->load(locale, applicationName(), QStringLiteral("_"), dir)) {
                installTranslator(translator);
                return true;
            }
            delete translator;
        }
    }
    return false;
}

void DApplication::setProductIcon(const QIcon &icon)
{
    m_productIcon = icon;
    setWindowIcon(icon);
}

QString DApplication::productName() const
{
    return m_productName.isEmpty() ? applicationDisplayName() : m_productName;
}

bool DApplication::isDXcbPlatform()
{
    if (!qEnvironmentVariableIsEmpty("QUOR_XCB_PLATFORM"))
        return qEnvironmentVariableIntValue("QUOR_XCB_PLATFORM") != 0;
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

DAboutDialog *DApplication::aboutDialog() const { return m_aboutDialog; }

void DApplication::handleAboutAction(QWidget *parent)
{
    if (m_aboutDialog && m_aboutDialog->parentWidget() != parent) {
        m_aboutDialog->deleteLater();
        m_aboutDialog = nullptr;
    }
    if (!m_aboutDialog) {
        m_aboutDialog = new DAboutDialog(parent);
        m_aboutDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_aboutDialog->setProductIcon(m_productIcon);
    m_aboutDialog->setProductName(productName());
    m_aboutDialog->setVersion(applicationVersion());
    m_aboutDialog->setDescription(m_description);
    m_aboutDialog->show();
    m_aboutDialog->raise();
    m_aboutDialog->activateWindow();
}

} // namespace Quor::Widget
