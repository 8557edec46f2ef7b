// The tile names on arbitrary base paths: the stem is the base with its last four characters cut,
// but never past the last '/', so every tile lands in the folder the base names; each name is the
// stem, the tile's number and the suffix.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "image/tilesplitter.h"

namespace qtesk {

namespace {

// Everything up to and with the last '/'; empty when there is none.
std::string FolderOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && path[end - 1] != '/') {
        --end;
    }
    return path.substr(0, end);
}

// Three digits for the first hundred tiles, the plain number after.
std::string NumberText(std::int64_t n) {
    std::string digits = std::to_string(n);
    while (digits.size() < 3) {
        digits = "0" + digits;
    }
    return digits;
}

std::string ExpectedStem(const std::string& base) {
    const std::size_t folderLength = FolderOf(base).size();
    const std::size_t cut = base.size() >= 4 ? base.size() - 4 : 0;
    return base.substr(0, cut > folderLength ? cut : folderLength);
}

// A typed name without an extension gets "." and the default one; a name with a dot, or no
// name at all (a folder), stays as it is.
std::string ExpectedWithExtension(const std::string& path, const std::string& extension) {
    const std::string name = path.substr(FolderOf(path).size());
    if (name.empty() || name.find('.') != std::string::npos) {
        return path;
    }
    return path + "." + extension;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const auto n = input.ConsumeIntegralInRange<std::int64_t>(0, std::int64_t{1} << 40);
    const auto other = input.ConsumeIntegralInRange<std::int64_t>(0, 2000);
    const std::string extension = input.ConsumeRandomLengthString(8);
    const std::string base = input.ConsumeRemainingBytesAsString();

    const std::string stem = image::TileStem(base);
    FUZZ_CHECK(stem == ExpectedStem(base));
    const std::string tile = image::TileFileName(stem, n);
    const std::string palette = image::TilePaletteFileName(stem, n);
    FUZZ_CHECK(tile == stem + NumberText(n) + ".Raw");
    FUZZ_CHECK(palette == stem + NumberText(n) + ".Act");
    FUZZ_CHECK(FolderOf(tile) == FolderOf(base) && FolderOf(palette) == FolderOf(base));
    // No two tiles of one split share a name.
    FUZZ_CHECK((image::TileFileName(stem, other) == tile) == (other == n));

    const std::string typed = image::WithDefaultExtension(base, extension);
    FUZZ_CHECK(typed == ExpectedWithExtension(base, extension));
    if (extension.find('/') == std::string::npos) {
        FUZZ_CHECK(image::WithDefaultExtension(typed, extension) == typed);
    }
    return 0;
}

}  // namespace qtesk
