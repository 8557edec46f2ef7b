// The PNG image reader on arbitrary bytes, a band at a time as the split reads it: every band is
// as long as its rows, a refusal names the file and a pixel of the image, and nothing is given
// past the last row.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "exchange/pngimage.h"
#include "fuzz/check.h"
#include "image/loadedimage.h"

namespace qtesk {

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    image::Result<exchange::PngImageStream> opened =
        exchange::PngImageStream::Open(std::span(data, size), "i.png");
    if (!opened.Ok()) {
        FUZZ_CHECK(opened.Failure().path == "i.png");
        return 0;
    }
    exchange::PngImageStream& png = opened.Value();
    const std::int64_t width = png.Width();
    const std::int64_t height = png.Height();
    FUZZ_CHECK(width > 0 && height > 0 && width * height <= 0x7FFFFFFF);
    FUZZ_CHECK(png.Palette().empty() || png.Palette().size() == image::PALETTE_BYTES);
    for (std::int64_t y = 0; y < height; y += image::TILE_SIZE) {
        const auto rows =
            static_cast<std::int32_t>(std::min<std::int64_t>(image::TILE_SIZE, height - y));
        const image::Result<std::span<const std::uint8_t>> band = png.Next(rows);
        if (!band.Ok()) {
            const image::Refusal& refusal = band.Failure();
            FUZZ_CHECK(refusal.path == "i.png");
            if (refusal.kind == image::Why::PngIndexOutsidePalette) {
                FUZZ_CHECK(refusal.x >= 0 && refusal.x < width);
                FUZZ_CHECK(refusal.y >= y && refusal.y < y + rows);
            }
            // libpng cannot go on: the stream gives the same refusal again.
            const image::Result<std::span<const std::uint8_t>> again = png.Next(rows);
            FUZZ_CHECK(!again.Ok() && again.Failure() == refusal);
            return 0;
        }
        FUZZ_CHECK(static_cast<std::int64_t>(band.Value().size()) == width * rows);
    }
    FUZZ_CHECK(!png.Next(1).Ok());
    return 0;
}

}  // namespace qtesk
