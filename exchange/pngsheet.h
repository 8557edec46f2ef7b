#pragma once

// The joined image written as a PNG, for an editor to open as the whole sheet.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "image/rawfile.h"
#include "image/result.h"
#include "image/tilejoiner.h"

namespace qtesk::exchange {

// Writes the image as an 8-bit PNG: indexed with all 256 entries of its palette in their order,
// or grey with the values as they are when it has none. Failures name the image as path.
class PngSheet final : public image::ImageEncoder {
public:
    explicit PngSheet(std::string path);
    ~PngSheet() override;

    image::Result<> Begin(image::Replacement& file, std::int32_t width, std::int32_t height,
                          std::span<const std::uint8_t> palette) override;
    image::Result<> Write(std::span<const std::uint8_t> rows) override;
    image::Result<> Finish() override;

private:
    struct Encoding;

    // What stopped libpng: the failed write, or else memory.
    image::Refusal Failure() const;

    std::string path;
    std::int32_t width = 0;
    std::unique_ptr<Encoding> encoding;
};

}  // namespace qtesk::exchange
