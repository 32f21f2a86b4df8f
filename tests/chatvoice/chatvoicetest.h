#pragma once

// Shared bits of the chat and voice tests: where screenshots go, and switching the theme.
#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>
#include <QtTest>

#include "quor/dguiapplicationhelper.h"

namespace chatvoicetest {

inline QString artifactPath(const QString& name)
{
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts/chatvoice";
    QDir().mkpath(dir);
    return dir + "/" + name;
}

inline void setTheme(Quor::Gui::DGuiApplicationHelper::ColorType type)
{
    Quor::Gui::DGuiApplicationHelper::instance()->setPaletteType(type);
    QCoreApplication::processEvents();
}

// Saves the image and checks it is not one flat colour.
inline void saveShot(const QImage& shot, const QString& name)
{
    QSet<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3)
            colours.insert(shot.pixel(x, y));
    QVERIFY2(colours.size() > 8, qPrintable(name + " looks blank"));
    QVERIFY(shot.save(artifactPath(name)));
}

inline bool hasDisplay() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

} // namespace chatvoicetest
