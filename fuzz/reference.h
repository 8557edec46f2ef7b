#pragma once

// The reading rule and the dimension checks worked out in 128-bit integers, where no product or
// run of digits that matters can wrap: what the fuzzers hold the program's own forms against.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "image/refusal.h"

namespace qtesk {

namespace reference {

using Wide = __int128;

inline constexpr Wide INT64_LIMIT = std::numeric_limits<std::int64_t>::max();
inline constexpr Wide INT32_LIMIT = std::numeric_limits<std::int32_t>::max();
// Far beyond every 64-bit value, so a number held at this cap reads the same in every rule below.
inline constexpr Wide CAP = Wide{1} << 100;

// Skip white space, take one optional sign, then the longest run of digits; no digits read 0.
inline Wide ReadWide(std::string_view text) {
    constexpr std::string_view SPACE = " \t\n\v\f\r";
    std::size_t at = 0;
    while (at < text.size() && SPACE.find(text[at]) != std::string_view::npos) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    Wide value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        value = value * 10 + (text[at] - '0');
        value = value > CAP ? CAP : value;
        ++at;
    }
    return negative ? -value : value;
}

// The 64-bit reading holds the magnitude at the largest 64-bit value.
inline std::int64_t Saturated(Wide value) {
    const Wide magnitude = value < 0 ? -value : value;
    const Wide held = magnitude > INT64_LIMIT ? INT64_LIMIT : magnitude;
    return static_cast<std::int64_t>(value < 0 ? -held : held);
}

// The largest n with n * n not above size; 0 for sizes below 1.
inline Wide SquareSide(Wide size) {
    Wide side = 0;
    for (Wide step = Wide{1} << 62; step > 0; step >>= 1) {
        if ((side + step) * (side + step) <= size) {
            side += step;
        }
    }
    return side;
}

enum class Verdict { Accepted, Negative, TooLarge, NotDivisible, DoNotMatch };

// The tests of an answer, in their order.
inline Verdict Check(Wide width, Wide height, Wide fileSize) {
    if (width < 0 || height < 0) {
        return Verdict::Negative;
    }
    if (width > INT32_LIMIT || height > INT32_LIMIT) {
        return Verdict::TooLarge;
    }
    if (width % 64 != 0 || height % 64 != 0) {
        return Verdict::NotDivisible;
    }
    return width * height == fileSize ? Verdict::Accepted : Verdict::DoNotMatch;
}

inline Verdict CheckTexts(std::string_view widthText, std::string_view heightText, Wide fileSize) {
    return Check(ReadWide(widthText), ReadWide(heightText), fileSize);
}

// The refusal of a verdict other than Accepted.
inline image::Refusal RefusalOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Negative:
            return image::Refused(image::Why::SizesNegative);
        case Verdict::TooLarge:
            return image::Refused(image::Why::SizesTooLarge);
        case Verdict::NotDivisible:
            return image::Refused(image::Why::SizesNotDivisible);
        case Verdict::DoNotMatch:
            return image::Refused(image::Why::SizesDoNotMatch);
        case Verdict::Accepted:
            break;
    }
    return {};
}

}  // namespace reference

}  // namespace qtesk
