#pragma once

// An indexed or grey PNG taken as the image to split.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/bytebuffer.h"
#include "image/loadedimage.h"
#include "image/rawfile.h"
#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::exchange {

struct PngImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // One byte a pixel, rows from the top: the indices, or the grey values.
    image::ByteBuffer pixels;
    // PALETTE_BYTES, entries the file does not have black; empty for a grey file.
    std::vector<std::uint8_t> palette;
};

// Reads an indexed PNG (1 to 8 bits) or a grey one (1 to 8 bits, fewer scaled to 8) without an
// alpha channel; any other colour type, 16-bit samples, an index outside the file's palette, a
// size of more than 2^31 - 1 pixels or more than the file's bytes could hold, and a damaged or
// truncated file are refused, the file named as path (the open file's own path). The pixels are
// allocated only once the header has passed.
image::Result<PngImage> ReadPngImage(std::span<const std::uint8_t> png, const std::string& path);
image::Result<PngImage> ReadPngImage(image::InputFile& file);

// The PNG at path as the image: its size, indices and palette (none for a grey one) as the file
// holds them, its identity for a split to protect. fileName is left empty.
image::Result<image::LoadedImage> OpenPngImage(const std::string& path);

// An image named so is a PNG, read or written, as a user names it: the name ends in .png, in any
// case.
bool IsPngName(const std::string& path);

// The file starts as a PNG does.
bool HasPngSignature(std::span<const std::uint8_t> start);

}  // namespace qtesk::exchange
