#pragma once

#include "toolkit/pixels.h"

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

// Saves a picture of the page and answers how well the label's text stands out from the list's
// background at the label's height, near the page's left edge.
inline double labelContrast(QWidget* page, QWidget* label, const QString& name)
{
    const QImage shot = saveScreenshot(page, name);
    const QRect box(label->mapTo(page, QPoint(0, 0)), label->size());
    return peakContrast(shot, box, shot.pixelColor(5, box.center().y()));
}
