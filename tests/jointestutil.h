#pragma once

// Tiles as a split leaves them, made directly, for the tests of the join.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include "image/tilesplitter.h"
#include "tests/testutil.h"

namespace qtesk::jointest {

using testutil::Bytes;

// Bytes from a seeded engine, so that a tile put in the wrong place cannot match by chance.
inline Bytes Noise(std::size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(engine() >> 24);
    }
    return bytes;
}

// Writes the tiles of a width x height image under the stem, row by row, and gives back the
// image they make.
inline Bytes WriteTiles(const std::string& stem, std::int64_t width, std::int64_t height,
                        unsigned seed = 1) {
    const std::int64_t columns = width / 64;
    Bytes image(static_cast<std::size_t>(width * height));
    for (std::int64_t n = 0; n < columns * (height / 64); ++n) {
        const Bytes tile = Noise(4096, seed + static_cast<unsigned>(n));
        testutil::WriteBytes(image::TileFileName(stem, n), tile);
        const std::int64_t x = n % columns * 64;
        const std::int64_t y = n / columns * 64;
        for (std::int64_t r = 0; r < 64; ++r) {
            std::copy_n(tile.begin() + r * 64, 64, image.begin() + (y + r) * width + x);
        }
    }
    return image;
}

inline void WritePaletteCopies(const std::string& stem, std::int64_t count, const Bytes& palette) {
    for (std::int64_t n = 0; n < count; ++n) {
        testutil::WriteBytes(image::TilePaletteFileName(stem, n), palette);
    }
}

// Sets the time of the last change, in seconds since 1970.
inline bool SetModified(const std::string& path, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// What a folder holds, each name with its kind and mode, a file's length and a digest of its
// bytes, a link's target: two equal snapshots mean nothing in it changed.
inline std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> held;
    for (const std::string& name : testutil::ListFiles(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info {};
        ::lstat(path.c_str(), &info);
        std::string kind = std::to_string(info.st_mode) + " ";
        if (S_ISREG(info.st_mode)) {
            const Bytes bytes = testutil::ReadBytes(path);
            kind += std::to_string(bytes.size()) + " " +
                    std::to_string(std::hash<std::string_view>()(std::string_view(
                        reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        } else if (S_ISLNK(info.st_mode)) {
            kind += std::filesystem::read_symlink(path).string();
        }
        held[name] = kind;
    }
    return held;
}

inline mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

}  // namespace qtesk::jointest
