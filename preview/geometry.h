#pragma once

#include <algorithm>
#include <cstdint>

namespace qtesk::preview {

// Client coordinates: pixels from the top-left corner of a dialog's client area, x to the right,
// y downwards.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    bool operator==(const Point&) const = default;
};

// Right and bottom are exclusive.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }

    bool operator==(const Rect&) const = default;
};

inline bool PointInRect(const Rect& rect, Point point) {
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y &&
           point.y < rect.bottom;
}

inline Rect Intersect(const Rect& a, const Rect& b) {
    Rect both{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
    return both.IsEmpty() ? Rect{} : both;
}

}  // namespace qtesk::preview
