/*
 * Reads sizes from text and decides which width and height pairs fit a file or a join.
 * CheckDimensions passes both prompt texts through ReadDecimal and tests the numbers against the
 * file's length; CheckJoinDimensions tests numbers against a size limit instead. DefaultSide and
 * AcceptedSizes go the other way, from a file's length to sides. Nothing here keeps state, and the
 * first test that fails names the refusal.
 */
#include "image/dimensions.h"

#include <algorithm>
#include <limits>

#include "image/loadedimage.h"
#include "image/rawfile.h"

namespace qtesk::image {

namespace {

constexpr std::int64_t INT32_LIMIT = std::numeric_limits<std::int32_t>::max();

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

}  // namespace

std::int64_t ReadDecimal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && IsSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::int64_t limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Tested before multiplying, so nothing wraps: after 922337203685477580 a 7 still fits and
        // gives the limit exactly, while an 8 gives the limit by saturation. Once there, the value
        // stays there.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}

std::int64_t DefaultSide(std::int64_t fileSize) {
    if (fileSize <= 0) {
        return 0;
    }
    // Bisection on integers: exact where a floating-point root could land one off.
    std::int64_t low = 0;
    std::int64_t high = std::min<std::int64_t>(fileSize, 3037000499);  // floor(sqrt(2^63 - 1))
    while (low < high) {
        // Rounded up so that low = mid always moves on; with low 2 and high 3, rounding down would
        // give 2 for ever. For size 10, mid runs 5, 2, 3, 4 and the answer is 3.
        const std::int64_t mid = low + (high - low + 1) / 2;
        if (mid * mid <= fileSize) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

Result<Dimensions> CheckDimensions(std::string_view widthText, std::string_view heightText,
                                   std::int64_t fileSize) {
    const std::int64_t w = ReadDecimal(widthText);
    const std::int64_t h = ReadDecimal(heightText);
    if (w < 0 || h < 0) {
        return Refused(Why::SizesNegative);
    }
    if (w > INT32_LIMIT || h > INT32_LIMIT) {
        return Refused(Why::SizesTooLarge);
    }
    if (w % TILE_SIZE != 0 || h % TILE_SIZE != 0) {
        return Refused(Why::SizesNotDivisible);
    }
    // Both are below 2^31, so the product cannot wrap in 64 bits.
    if (w * h != fileSize) {
        return Refused(Why::SizesDoNotMatch);
    }
    return Dimensions{static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

std::vector<Dimensions> AcceptedSizes(std::int64_t fileSize) {
    if (fileSize == 0) {
        return {{0, 0}};
    }
    std::vector<Dimensions> sizes;
    if (fileSize < 0 || fileSize % TILE_BYTES != 0) {
        return sizes;
    }
    const std::int64_t tiles = fileSize / TILE_BYTES;
    // Each divisor is one column count: 6 tiles give 64 x 384, 128 x 192, 192 x 128 and 384 x 64.
    for (std::int64_t columns = 1; columns <= tiles; ++columns) {
        if (tiles % columns == 0) {
            sizes.push_back({static_cast<std::int32_t>(columns * TILE_SIZE),
                             static_cast<std::int32_t>(tiles / columns * TILE_SIZE)});
        }
    }
    return sizes;
}

Result<Dimensions> CheckJoinDimensions(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0) {
        return Refused(Why::SizesNegative);
    }
    // The sides are tested first, so the product is taken only of values that cannot wrap it.
    if (width > MAX_FILE_BYTES || height > MAX_FILE_BYTES || width * height > MAX_FILE_BYTES) {
        return Refused(Why::SizesTooLarge);
    }
    if (width % TILE_SIZE != 0 || height % TILE_SIZE != 0) {
        return Refused(Why::SizesNotDivisible);
    }
    // Zero is a multiple of 64 and passes the tests above, so it needs its own.
    if (width == 0 || height == 0) {
        return Refused(Why::SizesTooSmall);
    }
    return Dimensions{static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
}

}  // namespace qtesk::image
