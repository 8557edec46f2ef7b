/*
 * Gives back the pixels an image had before its tiles were edited, 64 rows at a time, from a raw
 * file or a PNG. Opening looks at the first bytes to choose between the two, checks the size and
 * takes the palette. After that one of three states answers a request: the image decoded whole, a
 * raw file readable at any row, or a PNG stream that only goes forward. The band last read and its
 * row number are shared by the tile reads and the hash. On a PNG stream the hash has to come
 * before the tiles, and the tiles in rising band order.
 */
#include "exchange/reference.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "exchange/pngimage.h"
#include "image/imageloader.h"

namespace qtesk::exchange {

image::Result<ReferenceImage> ReferenceImage::Open(const std::string& path, std::int32_t width,
                                                   std::int32_t height, bool anyOrder) {
    image::Result<image::InputFile> file = image::InputFile::Open(path);
    if (!file.Ok()) {
        return file.Failure();
    }
    const std::int64_t bytes = std::int64_t{width} * height;
    ReferenceImage reference(path, width, height);
    reference.identity = file.Value().Identity();
    std::array<std::uint8_t, 8> start{};
    // A file shorter than a signature is read only as far as it goes, so that it fails the size
    // check below and is refused for its size instead of for a failed read.
    const auto got =
        static_cast<std::size_t>(std::min<std::int64_t>(file.Value().Length(), start.size()));
    if (image::Result<> read = file.Value().ReadExactlyAt(std::span(start.data(), got), 0);
        !read.Ok()) {
        return read.Failure();
    }
    try {
        if (HasPngSignature(std::span(start.data(), got))) {
            image::Result<PngImageStream> png = PngImageStream::Open(std::move(file).Value());
            if (!png.Ok()) {
                return png.Failure();
            }
            if (png.Value().Width() != width || png.Value().Height() != height) {
                return image::Refusal{.kind = image::Why::ReferenceWrongSize,
                                      .path = path,
                                      .number = png.Value().Width(),
                                      .count = png.Value().Height()};
            }
            // Copied before the stream is moved out of the result on the next line.
            reference.palette = png.Value().Palette();
            reference.png = std::move(png).Value();
            if (anyOrder) {
                reference.band = image::ByteBuffer(static_cast<std::size_t>(bytes));
                // Counts whole bands, so height is taken to be a multiple of 64. Each band is
                // copied out to its own place, since the stream's next one replaces it.
                for (std::int64_t row = 0; row < height / image::TILE_SIZE; ++row) {
                    image::Result<std::span<const std::uint8_t>> next =
                        reference.png->Next(image::TILE_SIZE);
                    if (!next.Ok()) {
                        return next.Failure();
                    }
                    std::memcpy(reference.band.data() + row * image::TILE_SIZE * width,
                                next.Value().data(), next.Value().size());
                }
                reference.whole = true;
            }
            return reference;
        }
        // A raw file has no header to tell its width, so its length alone is compared: 128 x 64
        // pixels must be exactly 8192 bytes. The refusal therefore carries a length and no width.
        if (file.Value().Length() != bytes) {
            return image::Refusal{.kind = image::Why::ReferenceWrongSize,
                                  .path = path,
                                  .count = file.Value().Length()};
        }
        // A palette that is not found, or is too short, refuses nothing: the palette stays empty
        // and the image counts as having none. Bytes past PALETTE_BYTES are ignored.
        if (const image::Result<image::FoundPalette> found = image::FindPalette(path);
            found.Ok() && found.Value().content.length >= image::PALETTE_BYTES) {
            const image::ByteBuffer& colours = found.Value().content.bytes;
            reference.palette.assign(colours.begin(), colours.begin() + image::PALETTE_BYTES);
            reference.palettePath = found.Value().path;
            reference.paletteIdentity = found.Value().content.identity;
        }
        reference.band = image::ByteBuffer(static_cast<std::size_t>(width) * image::TILE_SIZE);
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
    reference.raw = std::move(file).Value();
    return reference;
}

std::vector<image::PlannedRead> ReferenceImage::Reads() const {
    std::vector<image::PlannedRead> reads{{path, image::FileRole::Reference, identity}};
    if (!palettePath.empty()) {
        reads.push_back({palettePath, image::FileRole::Reference, paletteIdentity});
    }
    return reads;
}

// Finds the tile's band, then copies 64 bytes from each of its 64 rows. With a width of 256 there
// are 4 columns, so tile 6 lies in band 1 at column 2, and its first pixel is 128 bytes into that
// band. The number n is not checked against TileCount.
image::Result<> ReferenceImage::Tile(std::int64_t n,
                                     std::span<std::uint8_t, image::TILE_BYTES> into) {
    const std::int64_t columns = width / image::TILE_SIZE;
    const std::int64_t row = n / columns;
    const auto rowBytes = static_cast<std::size_t>(width);
    const std::uint8_t* rows = nullptr;
    if (whole) {
        rows = band.data() + row * image::TILE_SIZE * width;
    } else if (raw) {
        // Tiles of one band share a single read; bandRow starts at -1, which matches no band, so
        // the first request reads.
        if (row != bandRow) {
            if (image::Result<> read = raw->ReadExactlyAt(band, row * image::TILE_SIZE * width);
                !read.Ok()) {
                return read;
            }
            bandRow = row;
        }
        rows = band.data();
    } else {
        // A join asks for its tiles in order, so the next band is the one wanted.
        while (bandRow < row) {
            image::Result<std::span<const std::uint8_t>> next = png->Next(image::TILE_SIZE);
            if (!next.Ok()) {
                return next.Failure();
            }
            pngBand = next.Value();
            ++bandRow;
        }
        // The stream is already past the wanted band and cannot go back. Asking for tiles in any
        // order needs the whole decode that Open offers.
        if (bandRow != row) {
            return image::Refused(image::Why::CannotRead, path);
        }
        rows = pngBand.data();
    }
    const std::uint8_t* first = rows + static_cast<std::size_t>(n % columns) * image::TILE_SIZE;
    for (std::size_t y = 0; y < image::TILE_SIZE; ++y) {
        std::memcpy(into.data() + y * image::TILE_SIZE, first + y * rowBytes, image::TILE_SIZE);
    }
    return image::Done{};
}

image::Result<TileHash> ReferenceImage::Hash() {
    sha256_ctx context{};
    sha256_init(&context);
    if (whole) {
        sha256_update(&context, band.size(), band.data());
    } else if (raw) {
        // A band at a time, through the band's own buffer, which the next tile reads again.
        const auto rows = static_cast<std::int64_t>(height / image::TILE_SIZE);
        for (std::int64_t row = 0; row < rows; ++row) {
            if (image::Result<> read = raw->ReadExactlyAt(band, row * image::TILE_SIZE * width);
                !read.Ok()) {
                return read.Failure();
            }
            bandRow = row;
            sha256_update(&context, band.size(), band.data());
        }
    } else {
        // Starts from where the stream stands, so the hash covers the whole image only when no
        // tile has been read from the stream yet.
        for (std::int64_t row = 0; row < height / image::TILE_SIZE; ++row) {
            image::Result<std::span<const std::uint8_t>> next = png->Next(image::TILE_SIZE);
            if (!next.Ok()) {
                return next.Failure();
            }
            sha256_update(&context, next.Value().size(), next.Value().data());
        }
        // Read again from its start for the tiles, the same file.
        const image::FileIdentity was = png->Identity();
        image::Result<image::InputFile> again = image::InputFile::Open(path);
        if (!again.Ok()) {
            return again.Failure();
        }
        // Without this check the tiles could come from a file put in place after the hashed one,
        // and the hash would vouch for pixels it never saw.
        if (again.Value().Identity() != was) {
            return image::Refused(image::Why::CannotRead, path, image::ChangedLengthWhileRead());
        }
        image::Result<PngImageStream> reopened = PngImageStream::Open(std::move(again).Value());
        if (!reopened.Ok()) {
            return reopened.Failure();
        }
        png = std::move(reopened).Value();
        // Forgets the old stream's band, so the next tile reads a new one before pngBand is used
        // again.
        bandRow = -1;
    }
    TileHash hash{};
    sha256_digest(&context, hash.size(), hash.data());
    return hash;
}

}  // namespace qtesk::exchange
