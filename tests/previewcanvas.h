#pragma once

// A picture drawn by the preview's reference form through the surface operations, one pixel at a
// time, to hold the faster forms against.

#include <cstdint>
#include <vector>

#include "preview/previewpainter.h"

namespace testutil {

inline constexpr Rgb32 BACKGROUND = 0xFF123456u;
inline constexpr Rgb32 BLACK = 0xFF000000u;

class Canvas : public PreviewSurface {
public:
    Canvas(std::int32_t canvasWidth, std::int32_t canvasHeight)
        : width(canvasWidth),
          height(canvasHeight),
          pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), BACKGROUND) {}

    void SetPixel(std::int32_t x, std::int32_t y, Colour colour) override {
        ++pixelsSet;
        Put(x, y, ToRgb32(colour));
    }
    void MoveTo(std::int32_t x, std::int32_t y) override { at = {x, y}; }
    void LineTo(std::int32_t x, std::int32_t y) override {
        ++linesDrawn;
        // Only level and upright lines are asked for.
        const std::int32_t dx = (x > at.x) - (x < at.x);
        const std::int32_t dy = (y > at.y) - (y < at.y);
        for (Point p = at; p != Point{x, y}; p = {p.x + dx, p.y + dy}) {
            Put(p.x, p.y, BLACK);
        }
        at = {x, y};
    }

    Rgb32 At(std::int32_t x, std::int32_t y) const { return pixels[Index(x, y)]; }

    // The same picture with ComposePreview laid over the background, area by area.
    static Canvas Composed(const LoadedImage& image, std::int32_t width, std::int32_t height,
                           Point anchor, const Rect& area) {
        Canvas canvas(width, height);
        ComposePreview(image, anchor, area, &canvas.pixels[canvas.Index(area.left, area.top)],
                       width);
        return canvas;
    }

    std::int32_t width;
    std::int32_t height;
    std::vector<Rgb32> pixels;
    int pixelsSet = 0;
    int linesDrawn = 0;

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    void Put(std::int32_t x, std::int32_t y, Rgb32 value) {
        if (x >= 0 && x < width && y >= 0 && y < height) {  // the surface clips
            pixels[Index(x, y)] = value;
        }
    }

    Point at;
};

}  // namespace testutil
