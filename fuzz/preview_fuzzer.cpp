// The fast preview against the reference drawing on random images and exposed areas: the same
// pixels inside the area, nothing written outside it, and no image byte read outside it.

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/asan_interface.h>

#include <cstdint>
#include <vector>

#include "fuzz/check.h"
#include "preview/previewpainter.h"
#include "tests/previewcanvas.h"
#include "tests/support/previewreference.h"

namespace qtesk {

namespace {

using testutil::BACKGROUND;
using testutil::Canvas;

// Only the bytes of the area's rows stay readable while the preview is composed.
class AreaOnly {
public:
    AreaOnly(const image::LoadedImage& shown, preview::Point at, const preview::Rect& exposed)
        : image(shown), anchor(at), area(exposed) {
        ASAN_POISON_MEMORY_REGION(image.pixels.data(), image.pixels.size());
        for (std::int32_t y = area.top; y < area.bottom; ++y) {
            ASAN_UNPOISON_MEMORY_REGION(Row(y), static_cast<std::size_t>(area.Width()));
        }
    }
    ~AreaOnly() { ASAN_UNPOISON_MEMORY_REGION(image.pixels.data(), image.pixels.size()); }
    AreaOnly(const AreaOnly&) = delete;
    AreaOnly& operator=(const AreaOnly&) = delete;

private:
    const std::uint8_t* Row(std::int32_t y) const {
        return image.pixels.data() +
               static_cast<std::size_t>(y - anchor.y) * static_cast<std::size_t>(image.width) +
               static_cast<std::size_t>(area.left - anchor.x);
    }

    const image::LoadedImage& image;
    preview::Point anchor;
    preview::Rect area;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    image::LoadedImage image;
    image.width = 64 * input.ConsumeIntegralInRange<std::int32_t>(1, 4);
    image.height = 64 * input.ConsumeIntegralInRange<std::int32_t>(1, 3);
    // Every position of the grid against the anchor, and a canvas one pixel larger than needed.
    const preview::Point anchor{input.ConsumeIntegralInRange<std::int32_t>(0, 127),
                                input.ConsumeIntegralInRange<std::int32_t>(0, 127)};
    const std::int32_t width = anchor.x + image.width + 1;
    const std::int32_t height = anchor.y + image.height + 1;
    const preview::Rect extent = preview::PreviewExtent(image, true, anchor);
    const std::int32_t left = input.ConsumeIntegralInRange(extent.left, extent.right - 1);
    const std::int32_t top = input.ConsumeIntegralInRange(extent.top, extent.bottom - 1);
    const preview::Rect area{left, top, input.ConsumeIntegralInRange(left + 1, extent.right),
                             input.ConsumeIntegralInRange(top + 1, extent.bottom)};
    // A palette may be longer than its 256 entries; one is held but unused while the flag is 0.
    const std::uint8_t paletteChoice = input.ConsumeIntegral<std::uint8_t>();
    image.hasPalette = paletteChoice % 3 != 0;
    image.palette.resize(
        paletteChoice % 3 == 0 && paletteChoice % 2 == 0 ? 0 : 768 + paletteChoice / 8);
    for (std::uint8_t& byte : image.palette) {
        byte = input.ConsumeIntegral<std::uint8_t>();
    }
    const std::vector<std::uint8_t> pattern = input.ConsumeRemainingBytes<std::uint8_t>();
    image.pixels = image::ByteBuffer(static_cast<std::size_t>(image.width) *
                                     static_cast<std::size_t>(image.height));
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] =
            pattern.empty()
                ? 0
                : static_cast<std::uint8_t>(pattern[i % pattern.size()] + i / pattern.size());
    }

    Canvas expected(width, height);
    preview::PaintPreview(image, true, anchor, expected);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            if (!preview::PointInRect(area, {x, y})) {
                expected.pixels[static_cast<std::size_t>(y * width + x)] = BACKGROUND;
            }
        }
    }
    const AreaOnly readable(image, anchor, area);
    const Canvas composed = Canvas::Composed(image, width, height, anchor, area);
    FUZZ_CHECK(composed.pixels == expected.pixels);
    return 0;
}

}  // namespace qtesk
