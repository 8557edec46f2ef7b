/*
 * Works out where the preview image lies and composes it as 32-bit words with tile lines drawn
 * over it. ComposePreview checks no bounds itself: it relies on its area lying within the
 * rectangle PreviewExtent gives. Each palette value goes through ToRgb32 once, before the first
 * row, so a pixel costs one table lookup.
 */
#include "preview/previewpainter.h"

#include <array>

namespace qtesk::preview {

Rect PreviewExtent(const image::LoadedImage& image, bool previewOn, Point anchor) {
    if (!previewOn || image.width <= 0 || image.height <= 0) {
        return {};
    }
    // An anchor far enough right or down pushes the image out of the coordinate range, where
    // nothing can be seen anyway.
    const std::int64_t right = std::int64_t{anchor.x} + image.width;
    const std::int64_t bottom = std::int64_t{anchor.y} + image.height;
    constexpr std::int64_t LIMIT = INT32_MAX;
    return {anchor.x, anchor.y, static_cast<std::int32_t>(std::min(right, LIMIT)),
            static_cast<std::int32_t>(std::min(bottom, LIMIT))};
}

// Red is the lowest byte of a Colour but the third of an Rgb32, so red and blue change places:
// 0x00332211 becomes 0xFF112233.
Rgb32 ToRgb32(image::Colour colour) {
    const Rgb32 red = colour & 0xFFu;
    const Rgb32 green = (colour >> 8) & 0xFFu;
    const Rgb32 blue = (colour >> 16) & 0xFFu;
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

void ComposePreview(const image::LoadedImage& image, Point anchor, const Rect& area, Rgb32* out,
                    std::ptrdiff_t stride) {
    std::array<Rgb32, 256> colours{};
    for (std::size_t value = 0; value < colours.size(); ++value) {
        colours[value] = ToRgb32(image::ColourOf(image, static_cast<std::uint8_t>(value)));
    }
    constexpr Rgb32 GRID = 0xFF000000u;
    const std::int32_t width = area.Width();
    // The first grid column at or right of the area's left edge, in area coordinates.
    const std::int32_t firstLine =
        (image::TILE_SIZE - (area.left - anchor.x) % image::TILE_SIZE) % image::TILE_SIZE;

    for (std::int32_t y = area.top; y < area.bottom; ++y) {
        Rgb32* row = out + stride * (y - area.top);
        const std::int32_t imageY = y - anchor.y;
        if (imageY % image::TILE_SIZE == 0) {
            std::fill(row, row + width, GRID);
            continue;
        }
        // Both offsets must be zero or more: a negative one would turn into a huge index when cast
        // to std::size_t.
        const std::uint8_t* source =
            &image.pixels[static_cast<std::size_t>(image.width) * static_cast<std::size_t>(imageY) +
                          static_cast<std::size_t>(area.left - anchor.x)];
        for (std::int32_t x = 0; x < width; ++x) {
            row[x] = colours[source[x]];
        }
        // Drawn after the pixels, so the lines stay on top. For an area starting 70 pixels into
        // the image, firstLine is 64 - 6 = 58, which is image column 128.
        for (std::int32_t x = firstLine; x < width; x += image::TILE_SIZE) {
            row[x] = GRID;
        }
    }
}

}  // namespace qtesk::preview
