// qtesk-floor: the least a tile split can do, as a command beside qtesk-split. It reads the
// image, then opens, writes and closes every tile file (and every palette copy) with the same
// names and bytes, with no checks beyond the system calls' results.
//
//   qtesk-floor [--no-truncate] WIDTH HEIGHT IMAGE STEM [PALETTE]
//
// STEM "out/map" gives out/map000.Raw, ... and, with PALETTE, out/map000.Act, ...
// --no-truncate writes over files that already exist without emptying them first; it gives the
// right bytes only when every old file is a tile of the same size, as in a re-split.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace qtesk {
namespace {

constexpr std::size_t SIDE = 64;
constexpr std::size_t TILE_BYTES = SIDE * SIDE;
constexpr std::size_t PALETTE_BYTES = 768;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "qtesk-floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

// Reads up to `size` bytes; a short file is an error.
void ReadInto(const char* path, std::uint8_t* into, std::size_t size) {
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) {
        Fail(path);
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, into + done, size - done);
        if (got <= 0) {
            if (got == 0) {
                errno = EINVAL;
            }
            Fail(path);
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(fd);
}

std::size_t ParseSide(const char* text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    if (*end != '\0' || value == 0 || value % SIDE != 0) {
        std::fprintf(stderr, "qtesk-floor: a side must be a multiple of 64: %s\n", text);
        std::exit(2);
    }
    return value;
}

int Run(int argc, char** argv) {
    int first = 1;
    int flags = O_WRONLY | O_CREAT | O_TRUNC;
    if (argc > 1 && std::string_view(argv[1]) == "--no-truncate") {
        flags &= ~O_TRUNC;
        ++first;
    }
    const int given = argc - first;
    if (given != 4 && given != 5) {
        std::fputs("usage: qtesk-floor [--no-truncate] WIDTH HEIGHT IMAGE STEM [PALETTE]\n",
                   stderr);
        return 2;
    }
    const std::size_t width = ParseSide(argv[first]);
    const std::size_t height = ParseSide(argv[first + 1]);
    const char* imagePath = argv[first + 2];
    const std::string stem = argv[first + 3];
    const char* palettePath = given == 5 ? argv[first + 4] : nullptr;

    // Not value-initialised: the read fills it, as it would in any program that loads a file.
    const std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[width * height]);
    ReadInto(imagePath, pixels.get(), width * height);
    std::uint8_t palette[PALETTE_BYTES];
    if (palettePath != nullptr) {
        ReadInto(palettePath, palette, PALETTE_BYTES);
    }

    std::string name;
    auto put = [&](const char* extension, std::int64_t n, const std::uint8_t* bytes,
                   std::size_t size) {
        char number[24];
        std::snprintf(number, sizeof number, "%03lld", static_cast<long long>(n));
        name.assign(stem).append(number).append(extension);
        const int fd = ::open(name.c_str(), flags, 0666);
        if (fd < 0 || ::write(fd, bytes, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) {
            Fail(name);
        }
    };

    std::uint8_t tile[TILE_BYTES];
    const std::size_t columns = width / SIDE;
    const std::int64_t count = static_cast<std::int64_t>(columns * (height / SIDE));
    for (std::int64_t n = 0; n < count; ++n) {
        const auto index = static_cast<std::size_t>(n);
        const std::uint8_t* from =
            pixels.get() + (index / columns) * SIDE * width + (index % columns) * SIDE;
        for (std::size_t row = 0; row < SIDE; ++row, from += width) {
            std::memcpy(tile + row * SIDE, from, SIDE);
        }
        put(".Raw", n, tile, TILE_BYTES);
        if (palettePath != nullptr) {
            put(".Act", n, palette, PALETTE_BYTES);
        }
    }
    return 0;
}

}  // namespace
}  // namespace qtesk

int main(int argc, char** argv) {
    return qtesk::Run(argc, argv);
}
