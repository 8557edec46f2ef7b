#pragma once

// A picture drawn by the preview's reference form through the surface operations, one pixel at a
// time, to hold the faster forms against.

#include <cstdint>
#include <vector>

#include "preview/previewpainter.h"
#include "tests/support/previewreference.h"

namespace qtesk {

namespace testutil {

inline constexpr preview::Rgb32 BACKGROUND = 0xFF123456u;
inline constexpr preview::Rgb32 BLACK = 0xFF000000u;

class Canvas : public preview::PreviewSurface {
public:
    Canvas(std::int32_t canvasWidth, std::int32_t canvasHeight)
        : width(canvasWidth),
          height(canvasHeight),
          pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), BACKGROUND) {}

    void SetPixel(std::int32_t x, std::int32_t y, image::Colour colour) override {
        ++pixelsSet;
        Put(x, y, preview::ToRgb32(colour));
    }
    void MoveTo(std::int32_t x, std::int32_t y) override { at = {x, y}; }
    void LineTo(std::int32_t x, std::int32_t y) override {
        ++linesDrawn;
        // Only level and upright lines are asked for.
        const std::int32_t dx = (x > at.x) - (x < at.x);
        const std::int32_t dy = (y > at.y) - (y < at.y);
        for (preview::Point p = at; p != preview::Point{x, y}; p = {p.x + dx, p.y + dy}) {
            Put(p.x, p.y, BLACK);
        }
        at = {x, y};
    }

    preview::Rgb32 At(std::int32_t x, std::int32_t y) const { return pixels[Index(x, y)]; }

    // The same picture with ComposePreview laid over the background, area by area.
    static Canvas Composed(const image::LoadedImage& image, std::int32_t width, std::int32_t height,
                           preview::Point anchor, const preview::Rect& area) {
        Canvas canvas(width, height);
        preview::ComposePreview(image, anchor, area,
                                &canvas.pixels[canvas.Index(area.left, area.top)], width);
        return canvas;
    }

    std::int32_t width;
    std::int32_t height;
    std::vector<preview::Rgb32> pixels;
    int pixelsSet = 0;
    int linesDrawn = 0;

private:
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
    void Put(std::int32_t x, std::int32_t y, preview::Rgb32 value) {
        if (x >= 0 && x < width && y >= 0 && y < height) {  // the surface clips
            pixels[Index(x, y)] = value;
        }
    }

    preview::Point at;
};

}  // namespace testutil

}  // namespace qtesk
