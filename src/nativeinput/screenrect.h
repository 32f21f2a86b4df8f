#pragma once

#include "nativeinput/screenpoint.h"

// Rectangle in root-window pixels. Width and height may be negative; the tests work on the
// normalized edges. A rectangle with width and height both 0 has no area for containment,
// intersection and bounding, wherever it sits.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    ScreenRect(int value = 0) : x(value), y(value), width(value), height(value) {}
    ScreenRect(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}
    ScreenRect(const ScreenPoint& pos, const ScreenSize& size) : x(pos.x), y(pos.y), width(size.width), height(size.height) {}

    bool isNull() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    bool isEmpty() const { return width == 0 || height == 0; }
    bool isValid() const { return width > 0 && height > 0; }

    int left() const { return x; }
    int top() const { return y; }
    int right() const { return x + width; }
    int bottom() const { return y + height; }
    void setLeft(int v) { x = v; }
    void setTop(int v) { y = v; }
    void setRight(int v) { width = v - x; }
    void setBottom(int v) { height = v - y; }
    void edges(int* l, int* t, int* r, int* b) const;
    void setEdges(int l, int t, int r, int b);
    void normalize();

    bool contains(int px, int py, bool inclusive = true) const;
    bool contains(const ScreenPoint& p, bool inclusive = true) const { return contains(p.x, p.y, inclusive); }
    bool contains(int px, int py, int w, int h, bool inclusive = true) const { return contains(ScreenRect(px, py, w, h), inclusive); }
    bool contains(const ScreenRect& other, bool inclusive = true) const;
    bool intersects(int px, int py, int w, int h, bool inclusive = true) const { return intersects(ScreenRect(px, py, w, h), inclusive); }
    bool intersects(const ScreenRect& other, bool inclusive = true) const;

    ScreenPoint position() const { return ScreenPoint(x, y); }
    void setPosition(const ScreenPoint& p) { x = p.x; y = p.y; }
    void setPosition(int px, int py) { x = px; y = py; }
    ScreenSize size() const { return ScreenSize(width, height); }
    void setSize(const ScreenSize& s) { width = s.width; height = s.height; }
    void setSize(int w, int h) { width = w; height = h; }
    ScreenPoint center() const;

    ScreenRect united(const ScreenRect& other) const;
    ScreenRect intersected(const ScreenRect& other) const;
    ScreenRect operator|(const ScreenRect& o) const { return united(o); }
    ScreenRect& operator|=(const ScreenRect& o) { return *this = united(o); }
    ScreenRect operator&(const ScreenRect& o) const { return intersected(o); }
    ScreenRect& operator&=(const ScreenRect& o) { return *this = intersected(o); }
    bool operator==(const ScreenRect& o) const { return x == o.x && y == o.y && width == o.width && height == o.height; }
    bool operator!=(const ScreenRect& o) const { return !(*this == o); }

private:
    bool hasNoArea() const { return width == 0 && height == 0; }
    ScreenRect normalized() const { ScreenRect r = *this; r.normalize(); return r; }
};
