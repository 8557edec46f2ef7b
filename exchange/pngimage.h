#pragma once

// An indexed or grey PNG taken as the image to split, read a band of rows at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/bytebuffer.h"
#include "image/loadedimage.h"
#include "image/rawfile.h"
#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::exchange {

// An interlaced PNG spreads every row over its seven passes, so it is decoded whole: above this
// many pixels (4096 x 4096) it is refused.
inline constexpr std::int64_t MOST_INTERLACED_PIXELS = std::int64_t{1} << 24;

// An indexed PNG (1 to 8 bits) or a grey one (1 to 8 bits, fewer scaled to 8) without an alpha
// channel, its header read and its rows left in the file until asked for. Refused at the open:
// any other colour type, 16-bit samples, a size of more than 2^31 - 1 pixels or more than the
// file's bytes could hold, an interlaced image of more than MOST_INTERLACED_PIXELS; while read:
// an index outside the file's palette, a damaged or truncated file. Every refusal names the path
// (the open file's own). Only a band's rows are held, or the whole of an interlaced image.
class PngImageStream {
public:
    static image::Result<PngImageStream> Open(image::InputFile file);
    static image::Result<PngImageStream> Open(std::span<const std::uint8_t> png,
                                              const std::string& path);

    PngImageStream(PngImageStream&&) noexcept;
    PngImageStream& operator=(PngImageStream&&) noexcept;
    ~PngImageStream();

    std::int32_t Width() const;
    std::int32_t Height() const;
    // PALETTE_BYTES, entries the file does not have black; empty for a grey file.
    const std::vector<std::uint8_t>& Palette() const;
    // The file read; unknown for bytes in memory.
    image::FileIdentity Identity() const;

    // The next rows, one byte a pixel, valid until the call after the next (a split reads the
    // next band while the last one's tiles are written); the last of them are read with the rest
    // of the file, to its end. Asking past the last row is refused as a truncated file.
    image::Result<std::span<const std::uint8_t>> Next(std::int32_t rows);

private:
    struct State;
    explicit PngImageStream(std::unique_ptr<State> state);
    // Sets the state's input up, then reads the header; running out of memory is refused.
    static image::Result<PngImageStream> Started(const std::string& path,
                                                 const std::function<void(State&)>& input);

    std::unique_ptr<State> state;
};

// What a PNG says of itself as the image: its sides, its own palette and its file; no pixels.
image::LoadedImage ImageOf(const PngImageStream& png, const std::string& path);

// The PNG at path as the image: its size, indices and palette (none for a grey one) as the file
// holds them, its identity for a split to protect. fileName is left empty.
image::Result<image::LoadedImage> OpenPngImage(const std::string& path);

// An image named so is a PNG, read or written, as a user names it: the name ends in .png, in any
// case.
bool IsPngName(const std::string& path);

// The file starts as a PNG does.
bool HasPngSignature(std::span<const std::uint8_t> start);

}  // namespace qtesk::exchange
