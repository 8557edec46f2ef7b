// The reading rule and the dimension checks against their 128-bit reference.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/reference.h"
#include "image/imageloader.h"
#include "image/rawfile.h"

namespace qtesk {

namespace {

using reference::Check;
using reference::ReadWide;
using reference::Verdict;
using reference::Wide;

void CheckReading(std::string_view text) {
    FUZZ_CHECK(image::ReadDecimal(text) == reference::Saturated(ReadWide(text)));
}

void CheckAnswer(const std::string& widthText, const std::string& heightText,
                 std::int64_t fileSize) {
    const Wide width = ReadWide(widthText);
    const Wide height = ReadWide(heightText);
    const Verdict verdict = Check(width, height, fileSize);
    const image::Result<image::Dimensions> check =
        image::CheckDimensions(widthText, heightText, fileSize);
    if (verdict == Verdict::Accepted) {
        FUZZ_CHECK(check.Ok());
        FUZZ_CHECK(check.Value().width == width && check.Value().height == height);
    } else {
        FUZZ_CHECK(!check.Ok() && check.Failure() == reference::RefusalOf(verdict));
    }
}

void CheckDefaultSide(std::int64_t fileSize) {
    const Wide side = image::DefaultSide(fileSize);
    FUZZ_CHECK(side == reference::SquareSide(fileSize));
    FUZZ_CHECK(fileSize <= 0 || (side * side <= fileSize && (side + 1) * (side + 1) > fileSize));
}

// Every pair the checks accept is listed once, widths ascending, and nothing else.
void CheckAcceptedSizes(std::int64_t fileSize) {
    const std::vector<image::Dimensions> sizes = image::AcceptedSizes(fileSize);
    if (fileSize == 0) {
        // Any side with a 0 beside it fits an empty file; the list names the one to use.
        FUZZ_CHECK(sizes.size() == 1 && sizes[0] == image::Dimensions{});
        return;
    }
    std::size_t expected = 0;
    if (fileSize > 0 && fileSize % 4096 == 0) {
        // Both sides are 64 times a factor, and the two factors multiply to the tile count.
        const std::int64_t tiles = fileSize / 4096;
        for (std::int64_t d = 1; d * d <= tiles; ++d) {
            if (tiles % d == 0) {
                expected += d * d == tiles ? 1u : 2u;
            }
        }
    }
    FUZZ_CHECK(sizes.size() == expected);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        FUZZ_CHECK(Check(sizes[i].width, sizes[i].height, fileSize) == Verdict::Accepted);
        FUZZ_CHECK(i == 0 || sizes[i - 1].width < sizes[i].width);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::uint8_t mode = input.ConsumeIntegral<std::uint8_t>();
    std::int64_t fileSize = input.ConsumeIntegral<std::int64_t>();
    const std::string widthText = input.ConsumeRandomLengthString(64);
    const std::string heightText = input.ConsumeRemainingBytesAsString();

    CheckReading(widthText);
    CheckReading(heightText);
    CheckDefaultSide(fileSize);

    // Mostly a length a file can have, often one the answer fits, so that acceptance is reached.
    if ((mode & 1) != 0) {
        fileSize =
            static_cast<std::int64_t>(static_cast<std::uint64_t>(fileSize) %
                                      (static_cast<std::uint64_t>(image::MAX_FILE_BYTES) + 1));
    }
    if ((mode & 2) != 0) {
        const Wide width = ReadWide(widthText);
        const Wide height = ReadWide(heightText);
        if (width >= 0 && height >= 0 && width <= image::MAX_FILE_BYTES &&
            height <= image::MAX_FILE_BYTES && width * height <= image::MAX_FILE_BYTES) {
            fileSize = static_cast<std::int64_t>(width * height) + (mode >> 4) % 3 - 1;
        }
    }
    CheckAnswer(widthText, heightText, fileSize);
    CheckDefaultSide(fileSize);
    if (fileSize >= -image::MAX_FILE_BYTES && fileSize <= image::MAX_FILE_BYTES) {
        CheckAcceptedSizes((mode & 4) != 0 ? fileSize / 4096 * 4096 : fileSize);
    }
    return 0;
}

}  // namespace qtesk
