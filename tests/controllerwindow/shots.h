#pragma once
// Pictures of the widgets under test, for a person to look at: written only when
// CONTROLLERWINDOW_SHOT_DIR names a folder.

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

inline void saveShot(QWidget* widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("CONTROLLERWINDOW_SHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name + ".png"));
}

inline void saveShot(const QImage& image, const QString& name)
{
    const QString dir = qEnvironmentVariable("CONTROLLERWINDOW_SHOT_DIR");
    if (!dir.isEmpty())
        image.save(QDir(dir).filePath(name + ".png"));
}
