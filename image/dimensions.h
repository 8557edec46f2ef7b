#pragma once

// The reading rule of the dimensions prompt and the tests its answer must pass.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "image/refusal.h"
#include "image/result.h"

namespace qtesk::image {

// Text to number as the dimensions prompt reads it: leading white space, an optional sign, then
// the longest run of digits; anything after is ignored and no digits read as 0. Runs of digits
// beyond the 64-bit range saturate.
std::int64_t ReadDecimal(std::string_view text);

// The largest n with n * n not above size: what the prompt offers for both sides.
std::int64_t DefaultSide(std::int64_t fileSize);

struct Dimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const Dimensions&) const = default;
};

// The tests an answer of the prompt must pass, in their order.
Result<Dimensions> CheckDimensions(std::string_view widthText, std::string_view heightText,
                                   std::int64_t fileSize);

// Every width and height that the tests accept for a file of this length, widths ascending.
// An empty file is listed as 0 x 0 alone.
std::vector<Dimensions> AcceptedSizes(std::int64_t fileSize);

// Sizes a join accepts: multiples of 64, at least 64, an image file of at most 2^31 - 1 bytes.
Result<Dimensions> CheckJoinDimensions(std::int64_t width, std::int64_t height);

}  // namespace qtesk::image
