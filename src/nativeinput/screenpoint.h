#pragma once

#include <cstdint>

// Plain pixel values of the native input library. Arithmetic wraps in 32 bits on purpose: the
// unsigned detour keeps that wrap defined behaviour.
namespace nativeinput_detail {
inline int wrapAdd(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int wrapSub(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
}

struct ScreenSize;

struct ScreenPoint {
    int x = 0;
    int y = 0;

    ScreenPoint(int value = 0) : x(value), y(value) {}
    ScreenPoint(int px, int py) : x(px), y(py) {}

    bool isNull() const { return x == 0 && y == 0; }
    ScreenSize toSize() const;

    ScreenPoint& operator+=(const ScreenPoint& o)
    {
        x = nativeinput_detail::wrapAdd(x, o.x);
        y = nativeinput_detail::wrapAdd(y, o.y);
        return *this;
    }
    ScreenPoint& operator-=(const ScreenPoint& o)
    {
        x = nativeinput_detail::wrapSub(x, o.x);
        y = nativeinput_detail::wrapSub(y, o.y);
        return *this;
    }
    ScreenPoint operator+(const ScreenPoint& o) const { ScreenPoint r = *this; return r += o; }
    ScreenPoint operator-(const ScreenPoint& o) const { ScreenPoint r = *this; return r -= o; }
    ScreenPoint operator-() const { return ScreenPoint(nativeinput_detail::wrapSub(0, x), nativeinput_detail::wrapSub(0, y)); }
    bool operator==(const ScreenPoint& o) const { return x == o.x && y == o.y; }
    bool operator!=(const ScreenPoint& o) const { return !(*this == o); }
};

struct ScreenSize {
    int width = 0;
    int height = 0;

    ScreenSize(int value = 0) : width(value), height(value) {}
    ScreenSize(int w, int h) : width(w), height(h) {}

    bool isNull() const { return width == 0 && height == 0; }
    bool isEmpty() const { return width == 0 || height == 0; }
    ScreenPoint toPoint() const { return ScreenPoint(width, height); }

    ScreenSize& operator+=(const ScreenSize& o)
    {
        width = nativeinput_detail::wrapAdd(width, o.width);
        height = nativeinput_detail::wrapAdd(height, o.height);
        return *this;
    }
    ScreenSize& operator-=(const ScreenSize& o)
    {
        width = nativeinput_detail::wrapSub(width, o.width);
        height = nativeinput_detail::wrapSub(height, o.height);
        return *this;
    }
    ScreenSize operator+(const ScreenSize& o) const { ScreenSize r = *this; return r += o; }
    ScreenSize operator-(const ScreenSize& o) const { ScreenSize r = *this; return r -= o; }
    bool operator==(const ScreenSize& o) const { return width == o.width && height == o.height; }
    bool operator!=(const ScreenSize& o) const { return !(*this == o); }
};

inline ScreenSize ScreenPoint::toSize() const { return ScreenSize(x, y); }
