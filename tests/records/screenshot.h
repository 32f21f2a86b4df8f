#pragma once

#include "quor/dguiapplicationhelper.h"
#include "toolkit/pixels.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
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

// Shows an empty page (a test's Page, with its `widget` and `view`) in the light or the dark
// theme and checks that the tip with the given text reads as ordinary text should: contrast 4.5
// or more against the list.
template <typename Page>
void verifyEmptyTipReadable(bool dark, const QString& tipText, const QString& name)
{
    using Helper = Quor::Gui::DGuiApplicationHelper;
    Helper::instance()->setPaletteType(dark ? Helper::DarkType : Helper::LightType);
    Page page;
    QLabel* tip = nullptr;
    for (QLabel* label : page.view->template findChildren<QLabel*>())
        if (label->text() == tipText)
            tip = label;
    QVERIFY(tip);
    QTest::qWait(50);
    const double contrast = labelContrast(&page.widget, tip, name + (dark ? "-dark" : "-light"));
    QVERIFY2(contrast >= 4.5, qPrintable(QString("contrast %1").arg(contrast)));
}
