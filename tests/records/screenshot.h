#pragma once

#include <QDir>
#include <QImage>
#include <QSet>
#include <QString>
#include <QWidget>

// Saves what the widget shows under <build>/test-artifacts/<name>.png and answers the image.
inline QImage saveScreenshot(QWidget* widget, const QString& name)
{
    const QImage shot = widget->grab().toImage();
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    shot.save(dir + "/" + name + ".png");
    return shot;
}

inline int colourCount(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}
