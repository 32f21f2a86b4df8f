#pragma once
// Pictures of the widgets under test, for a person to look at: written to the folder that
// CONTROLLERWINDOW_SHOT_DIR names, else to <build>/test-artifacts when run by CTest.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

inline QString shotDir()
{
    QString dir = qEnvironmentVariable("CONTROLLERWINDOW_SHOT_DIR");
    if (dir.isEmpty() && qEnvironmentVariableIsSet("RA_BUILD_DIR"))
        dir = qEnvironmentVariable("RA_BUILD_DIR") + "/test-artifacts";
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

inline void saveShot(const QImage& image, const QString& name)
{
    const QString dir = shotDir();
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + ".png"));
}

inline void saveShot(QWidget* widget, const QString& name)
{
    saveShot(widget->grab().toImage(), name);
}
