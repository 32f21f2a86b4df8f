#pragma once

// Helpers shared by the settings and account widget tests.
#include <QDir>
#include <QHash>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace settingstest {

// Saves a picture of the window under <build>/test-artifacts and checks that it is not blank:
// a fair number of colours and no colour covering nearly all of it.
inline bool saveScreenshot(QWidget* w, const QString& name, QString* why, int minColours = 20)
{
    QTest::qWait(100);
    const QImage image = w->grab().toImage();
    const QString dir = qEnvironmentVariable("RA_BUILD_DIR", QDir::tempPath()) + "/test-artifacts";
    QDir().mkpath(dir);
    if (!image.save(dir + "/" + name + ".png")) {
        *why = "cannot save " + name;
        return false;
    }
    QHash<QRgb, int> counts;
    int total = 0, largest = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            ++counts[image.pixel(x, y)];
    for (int c : std::as_const(counts)) {
        total += c;
        largest = std::max(largest, c);
    }
    if (counts.size() < minColours || largest > total * 0.97) {
        *why = QString("%1 looks blank (%2 colours)").arg(name).arg(counts.size());
        return false;
    }
    return true;
}

} // namespace settingstest

#define VERIFY_SCREENSHOT_COLOURS(widget, name, minColours)                                        \
    do {                                                                                           \
        QString why_;                                                                              \
        QVERIFY2(settingstest::saveScreenshot(widget, name, &why_, minColours), qPrintable(why_)); \
    } while (false)
#define VERIFY_SCREENSHOT(widget, name) VERIFY_SCREENSHOT_COLOURS(widget, name, 20)
