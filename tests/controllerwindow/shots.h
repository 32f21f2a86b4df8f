#pragma once
// Pictures of the widgets under test, for a person to look at: written in every run under
// <build>/test-artifacts/controllerwindow/.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

inline QString shotPath(const QString& name)
{
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts/controllerwindow";
    QDir().mkpath(dir);
    return QDir(dir).filePath(name + ".png");
}

inline void saveShot(const QImage& image, const QString& name)
{
    image.save(shotPath(name));
}

inline void saveShot(QWidget* widget, const QString& name)
{
    saveShot(widget->grab().toImage(), name);
}
