#pragma once
// Measures of drawn pixels shared by the widget tests: contrast as the eye gets it, and where a
// drawn text starts and ends.

#include <QColor>
#include <QImage>
#include <QPair>
#include <QRect>
#include <algorithm>
#include <cmath>

// The contrast ratio of two colours, 1 (same luminance) to 21 (black on white).
inline double contrastRatio(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast against `background` of any pixel inside `rect`: what the eye gets
// from the darkest (or lightest) stroke of a text drawn there.
inline double peakContrast(const QImage& image, const QRect& rect, const QColor& background)
{
    double peak = 1;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            peak = std::max(peak, contrastRatio(image.pixelColor(x, y), background));
    return peak;
}

// The smallest box holding every pixel inside `rect` that is far from `background`: where a
// drawn text or picture lies. A null rectangle when there is none.
inline QRect inkRect(const QImage& image, const QRect& rect, const QColor& background)
{
    QRect ink;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 150)
                ink |= QRect(x, y, 1, 1);
        }
    return ink;
}

// First and last column inside `rect` holding a pixel far from `background`: where a text drawn
// there starts and ends. (-1, -1) when there is none.
inline QPair<int, int> inkColumns(const QImage& image, const QRect& rect, const QColor& background)
{
    const QRect ink = inkRect(image, rect, background);
    return ink.isNull() ? qMakePair(-1, -1) : qMakePair(ink.left(), ink.right());
}
