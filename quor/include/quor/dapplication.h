#pragma once

#include <QApplication>
#include <QIcon>
#include <QList>
#include <QLocale>
#include <QPointer>

namespace Quor::Widget {

class DAboutDialog;

// The application object of the toolkit: a QApplication with the toolkit's look, the
// product identity and the About dialog.
//
// Before Qt picks its platform plugin, a request for the toolkit's XCB compatibility plugin
// (QT_QPA_PLATFORM=quorxcb) is turned into Qt's own "xcb", which is what it stands for.
class DApplication : public QApplication
{
    Q_OBJECT
public:
    DApplication(int &argc, char **argv);
    ~DApplication() override;

    // Loads "<applicationName>_<locale>.qm" for the first locale that has a file, from the
    // "translations" folder of each data directory. false when none was found.
    bool loadTranslator(QList<QLocale> localeFallback = {QLocale::system()});

    QIcon productIcon() const { return m_productIcon; }
    void setProductIcon(const QIcon &icon);
    QString productName() const;
    void setProductName(const QString &name) { m_productName = name; }
    QString applicationDescription() const { return m_description; }
    void setApplicationDescription(const QString &description) { m_description = description; }

    // The About dialog once it has been shown; null before.
    DAboutDialog *aboutDialog() const;
    // Shows the About dialog with `parent` as its parent (the title bar's "About" entry).
    void handleAboutAction(QWidget *parent);

    // Whether the application runs on the toolkit's XCB compatibility platform: true on
    // Qt's "xcb" platform. QUOR_XCB_PLATFORM=1|0 overrides it.
    static bool isDXcbPlatform();

    static DApplication *instance() { return qobject_cast<DApplication *>(QCoreApplication::instance()); }

private:
    QIcon m_productIcon;
    QString m_productName;
    QString m_description;
    QPointer<DAboutDialog> m_aboutDialog;
};

} // namespace Quor::Widget
