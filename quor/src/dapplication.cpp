#include "quor/dapplication.h"

#include "quor/daboutdialog.h"
#include "quor/dguiapplicationhelper.h"
#include "quor/dstyle.h"

#include <QDir>
#include <QStandardPaths>
#include <QTranslator>

// Resources of a static library are registered explicitly, and only from the global namespace.
static void initQuorResources()
{
    Q_INIT_RESOURCE(quor_icons);
}

namespace Quor::Widget {

namespace {

// The built-in theme icons: one icon theme per colour theme, in front of the system's.
void useIconTheme(Gui::DGuiApplicationHelper::ColorType type)
{
    QIcon::setThemeName(type == Gui::DGuiApplicationHelper::DarkType ? QStringLiteral("dark")
                                                                     : QStringLiteral("light"));
}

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
    initQuorResources();
    const QString systemTheme = QIcon::themeName();
    if (!systemTheme.isEmpty() && systemTheme != QLatin1String("light") && systemTheme != QLatin1String("dark"))
        QIcon::setFallbackThemeName(systemTheme);
    QIcon::setThemeSearchPaths(QStringList{QStringLiteral(":/icons/nimbra/builtin")} + QIcon::themeSearchPaths());
    // The helper applies the palette of the current theme.
    auto *helper = Gui::DGuiApplicationHelper::instance();
    useIconTheme(helper->themeType()); // the helper switches it with the theme from now on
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
