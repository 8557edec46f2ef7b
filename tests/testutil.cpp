#include "tests/testutil.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qtesk {

namespace testutil {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "qtesk-test-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    root = templ;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave folders without write permission behind.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 251 is prime, so rows of 64 never repeat the same run.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + seed) % 256);
    }
    return bytes;
}

Bytes TileOf(const Bytes& pixels, std::size_t width, std::size_t n) {
    const std::size_t columns = width / 64;
    const std::size_t first = n / columns * 64 * width + n % columns * 64;
    Bytes tile;
    for (std::size_t row = 0; row < 64; ++row) {
        const auto from = pixels.begin() + static_cast<std::ptrdiff_t>(first + row * width);
        tile.insert(tile.end(), from, from + 64);
    }
    return tile;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write fixture " + path);
    }
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

bool MakeSparseFile(const std::string& path, std::int64_t length) {
    WriteBytes(path, {});
    std::error_code failed;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length), failed);
    return !failed;
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

image::LoadedImage MakeImage(std::int32_t width, std::int32_t height,
                             std::optional<Bytes> palette) {
    image::LoadedImage image;
    image.width = width;
    image.height = height;
    image.pixels = Pattern(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (palette) {
        image.palette = std::move(*palette);
        image.hasPalette = true;
    }
    return image;
}

image::Message Plain(const std::string& text) {
    return {text, image::MessageIcon::None};
}
image::Message Stop(const std::string& text) {
    return {text, image::MessageIcon::Stop};
}

}  // namespace testutil

}  // namespace qtesk
