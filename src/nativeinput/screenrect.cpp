#include "nativeinput/screenrect.h"

#include <algorithm>

void ScreenRect::edges(int* l, int* t, int* r, int* b) const
{
    if (l) *l = left();
    if (t) *t = top();
    if (r) *r = right();
    if (b) *b = bottom();
}

void ScreenRect::setEdges(int l, int t, int r, int b)
{
    x = l;
    y = t;
    width = r - l;
    height = b - t;
}

void ScreenRect::normalize()
{
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
}

bool ScreenRect::contains(int px, int py, bool inclusive) const
{
    const ScreenRect n = normalized();
    if (inclusive)
        return n.left() <= px && px <= n.right() && n.top() <= py && py <= n.bottom();
    return n.left() < px && px < n.right() && n.top() < py && py < n.bottom();
}

bool ScreenRect::contains(const ScreenRect& other, bool inclusive) const
{
    if (hasNoArea() || other.hasNoArea())
        return false;
    const ScreenRect a = normalized(), b = other.normalized();
    if (inclusive)
        return a.left() <= b.left() && b.right() <= a.right() && a.top() <= b.top() && b.bottom() <= a.bottom();
    return a.left() < b.left() && b.right() < a.right() && a.top() < b.top() && b.bottom() < a.bottom();
}

bool ScreenRect::intersects(const ScreenRect& other, bool inclusive) const
{
    if (hasNoArea() || other.hasNoArea())
        return false;
    const ScreenRect a = normalized(), b = other.normalized();
    if (inclusive)
        return b.left() <= a.right() && a.left() <= b.right() && b.top() <= a.bottom() && a.top() <= b.bottom();
    return b.left() < a.right() && a.left() < b.right() && b.top() < a.bottom() && a.top() < b.bottom();
}

ScreenPoint ScreenRect::center() const
{
    return ScreenPoint(x + static_cast<int>(width * 0.5f), y + static_cast<int>(height * 0.5f));
}

ScreenRect ScreenRect::united(const ScreenRect& other) const
{
    if (hasNoArea())
        return other.normalized();
    if (other.hasNoArea())
        return normalized();
    const ScreenRect a = normalized(), b = other.normalized();
    ScreenRect r;
    r.setEdges(std::min(a.left(), b.left()), std::min(a.top(), b.top()),
               std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom()));
    return r;
}

ScreenRect ScreenRect::intersected(const ScreenRect& other) const
{
    if (hasNoArea() || other.hasNoArea())
        return ScreenRect();
    const ScreenRect a = normalized(), b = other.normalized();
    if (b.right() < a.left() || a.right() < b.left() || b.bottom() < a.top() || a.bottom() < b.top())
        return ScreenRect();
    ScreenRect r;
    r.setEdges(std::max(a.left(), b.left()), std::max(a.top(), b.top()),
               std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom()));
    return r;
}
