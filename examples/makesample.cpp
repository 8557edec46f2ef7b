// Writes the bundled sample: a 256 x 192 raw image (4 x 3 tiles) and its 768-byte palette.
// Integer arithmetic only, so every machine makes the same bytes.
//
//   qtesk-makesample IMAGE PALETTE

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int WIDTH = 256;
constexpr int HEIGHT = 192;

int IntegerRoot(int n) {
    int r = 0;
    while ((r + 1) * (r + 1) <= n) {
        ++r;
    }
    return r;
}

// A rainbow: six ramps between the primary and secondary colours.
std::vector<std::uint8_t> MakePalette() {
    std::vector<std::uint8_t> palette;
    for (int i = 0; i < 256; ++i) {
        const int sector = i * 6 / 256;
        const int rise = i * 6 % 256;
        const int fall = 255 - rise;
        int r = 0, g = 0, b = 0;
        switch (sector) {
            case 0:
                r = 255, g = rise;
                break;
            case 1:
                r = fall, g = 255;
                break;
            case 2:
                g = 255, b = rise;
                break;
            case 3:
                g = fall, b = 255;
                break;
            case 4:
                r = rise, b = 255;
                break;
            default:
                r = 255, b = fall;
                break;
        }
        palette.push_back(static_cast<std::uint8_t>(r));
        palette.push_back(static_cast<std::uint8_t>(g));
        palette.push_back(static_cast<std::uint8_t>(b));
    }
    return palette;
}

// Rings around the centre, shifted on a checkerboard of half-tiles so every tile looks different.
std::vector<std::uint8_t> MakeImage() {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const int dx = x - WIDTH / 2;
            const int dy = y - HEIGHT / 2;
            const int ring = IntegerRoot(dx * dx + dy * dy) * 3;
            const int checker = ((x / 32 + y / 32) % 2) * 96;
            pixels.push_back(static_cast<std::uint8_t>((ring + checker + x / 4) % 256));
        }
    }
    return pixels;
}

bool Write(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: qtesk-makesample IMAGE PALETTE\n", stderr);
        return 2;
    }
    if (!Write(argv[1], MakeImage()) || !Write(argv[2], MakePalette())) {
        std::perror("qtesk-makesample");
        return 1;
    }
    return 0;
}
