#pragma once
// Test frames of known colours, and the colours the renderer's shader and the screenshot's
// conversion make of them.

#include "desktopcollect/webrtcadapter.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

struct Yuv
{
    uint8_t y, u, v;
};

// BT.601 limited-range primaries.
constexpr Yuv kRed{81, 90, 240};
constexpr Yuv kGreen{145, 54, 34};
constexpr Yuv kBlue{41, 240, 110};
constexpr Yuv kWhite{235, 128, 128};
constexpr Yuv kYellow{210, 16, 146};

// A w x h frame whose rows are `pad` bytes longer than their planes; the padding holds bytes that
// show as a loud colour if a row is read at the wrong stride. Luma takes colourAt(x, y) per pixel,
// chroma that of the top-left pixel of each 2 x 2 block.
inline rtc::scoped_refptr<webrtc::I420Buffer> makeFrame(int w, int h, int pad,
                                                        const std::function<Yuv(int, int)>& colourAt)
{
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    auto frame = webrtc::I420Buffer::Create(w, h, w + pad, cw + pad, cw + pad);
    std::fill_n(frame->MutableDataY(), frame->StrideY() * h, 255);
    std::fill_n(frame->MutableDataU(), frame->StrideU() * ch, 0);
    std::fill_n(frame->MutableDataV(), frame->StrideV() * ch, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame->MutableDataY()[y * frame->StrideY() + x] = colourAt(x, y).y;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const Yuv c = colourAt(2 * x, 2 * y);
            frame->MutableDataU()[y * frame->StrideU() + x] = c.u;
            frame->MutableDataV()[y * frame->StrideV() + x] = c.v;
        }
    return frame;
}

inline rtc::scoped_refptr<webrtc::I420Buffer> solidFrame(int w, int h, Yuv c)
{
    return makeFrame(w, h, 0, [c](int, int) { return c; });
}

inline int toByte(double v)
{
    return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// BT.601 limited range, as the renderer's shader and a screenshot convert.
inline QColor screenshotColour(Yuv c)
{
    const double y = 1.164 * (c.y - 16), u = c.u - 128.0, v = c.v - 128.0;
    return QColor(toByte((y + 1.596 * v) / 255), toByte((y - 0.391 * u - 0.813 * v) / 255),
                  toByte((y + 2.018 * u) / 255));
}

inline QColor shaderColour(Yuv c)
{
    return screenshotColour(c);
}

inline bool near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}
