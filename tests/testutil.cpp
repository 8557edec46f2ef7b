/*
 * Gives the tests folders and file flags that undo themselves, byte patterns and images to work
 * on, and the core's results as plain text. Files go through WriteBytes and ReadBytes as whole
 * byte vectors, and TileOf cuts one tile's bytes out of an image's pixels. Refusals become one
 * line through Describe, which RunOf, OutcomeOf and Says share, so expected and actual outcomes
 * can be compared as strings.
 */
#include "tests/testutil.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace qtesk {

namespace testutil {

TempDir::TempDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "qtesk-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in the string itself, so it needs a buffer it may write to,
    // and templ holds the real name only afterwards. If it fails, the constructor throws and the
    // destructor does not run, so nothing is removed.
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    root = templ;
}

TempDir::~TempDir() {
    // The overloads that take an error code report a file system error instead of throwing it,
    // which in a destructor would end the program.
    std::error_code ignored;
    // Tests may leave folders without write permission behind.
    std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(root, ignored);
}

// Sets the immutable flag on an existing file, which then cannot be written, renamed or removed.
// That takes a privilege and a file system with such flags, so failure does not throw: made
// records whether it worked. The old flags stay in flags for the destructor to put back.
Immutable::Immutable(const std::string& path) : fd(::open(path.c_str(), O_RDONLY)) {
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        const int set = flags | FS_IMMUTABLE_FL;
        made = ::ioctl(fd, FS_IOC_SETFLAGS, &set) == 0;
    }
}

Immutable::~Immutable() {
    // Done before the close, as the flags are restored through the same descriptor. For a file in
    // a TempDir this object must be destroyed before the folder, or the file cannot be removed.
    if (made) {
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) {
        ::close(fd);
    }
}

// The same size and seed give the same bytes. Without i / 251 the pattern would repeat every 256
// bytes; with it, for seed 0, byte 0 is 0 but byte 256 is (1792 + 1) % 256 = 1. Another seed
// shifts each byte by the same amount, so two patterns of one size then differ everywhere.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 251 is prime, so rows of 64 never repeat the same run.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 251 + seed) % 256);
    }
    return bytes;
}

// Tiles are counted from 0 along each row of tiles, then down. With width 128 and n = 3 there are
// 2 columns, so first is 3 / 2 * 64 * 128 + 3 % 2 * 64 = 8256: row 64, column 64. The width must
// be at least 64, or columns is 0, and the tile must lie wholly inside pixels.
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
    // A failed open also ends up here, since the stream stays in its failed state through the
    // write.
    if (!out) {
        throw std::runtime_error("cannot write fixture " + path);
    }
}

// A file that cannot be opened reads as no bytes, just like an empty one; Exists tells a missing
// one apart.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Grows an empty file to the length without writing data, so a huge input takes little disk space
// where the file system keeps holes; the bytes read as zero. False means the resize failed, while
// a file that cannot be created throws from WriteBytes.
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
    // The directory iterator promises no order, so sorting is what makes the list comparable.
    // Subfolders are listed by name too, but not entered.
    std::sort(names.begin(), names.end());
    return names;
}

// The pixels are Pattern with its default seed, so two images of one size have the same ones. An
// empty palette that is given still sets hasPalette: the optional decides, not the length.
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

namespace {

// No default label, so a compiler that warns about unhandled enumerators points here when a kind
// is added. Describe starts its text with these names.
const char* KindName(image::Why kind) {
    using image::Why;
    switch (kind) {
        case Why::CannotOpen:
            return "CannotOpen";
        case Why::TooLarge:
            return "TooLarge";
        case Why::CannotRead:
            return "CannotRead";
        case Why::OutOfMemory:
            return "OutOfMemory";
        case Why::PaletteTooShort:
            return "PaletteTooShort";
        case Why::PalettePassedOver:
            return "PalettePassedOver";
        case Why::SizesNegative:
            return "SizesNegative";
        case Why::SizesTooLarge:
            return "SizesTooLarge";
        case Why::SizesNotDivisible:
            return "SizesNotDivisible";
        case Why::SizesDoNotMatch:
            return "SizesDoNotMatch";
        case Why::SizesTooSmall:
            return "SizesTooSmall";
        case Why::CannotWrite:
            return "CannotWrite";
        case Why::IsTheImage:
            return "IsTheImage";
        case Why::IsThePalette:
            return "IsThePalette";
        case Why::IsARunImage:
            return "IsARunImage";
        case Why::IsARunPalette:
            return "IsARunPalette";
        case Why::NameTaken:
            return "NameTaken";
        case Why::TileOfAnotherImage:
            return "TileOfAnotherImage";
        case Why::TileWrongLength:
            return "TileWrongLength";
        case Why::PaletteCopyWrongLength:
            return "PaletteCopyWrongLength";
        case Why::IsATile:
            return "IsATile";
        case Why::PaletteOverImage:
            return "PaletteOverImage";
        case Why::NoSuchTile:
            return "NoSuchTile";
        case Why::PaletteCopiesDiffer:
            return "PaletteCopiesDiffer";
        case Why::NoPaletteName:
            return "NoPaletteName";
        case Why::StalePalette:
            return "StalePalette";
        case Why::PaletteCopiesOlderThanTiles:
            return "PaletteCopiesOlderThanTiles";
        case Why::NothingToDraw:
            return "NothingToDraw";
        case Why::PictureTooLarge:
            return "PictureTooLarge";
        case Why::StalePaletteCopies:
            return "StalePaletteCopies";
        case Why::PngDamaged:
            return "PngDamaged";
        case Why::PngTruncated:
            return "PngTruncated";
        case Why::PngTileWrongSize:
            return "PngTileWrongSize";
        case Why::PngBitDepth:
            return "PngBitDepth";
        case Why::PngPartialAlpha:
            return "PngPartialAlpha";
        case Why::PngForeignColour:
            return "PngForeignColour";
        case Why::PngTransparentForeign:
            return "PngTransparentForeign";
        case Why::PngIndexOutsidePalette:
            return "PngIndexOutsidePalette";
        case Why::PngImageNotIndexed:
            return "PngImageNotIndexed";
        case Why::PngImageBitDepth:
            return "PngImageBitDepth";
        case Why::PngImageTooLarge:
            return "PngImageTooLarge";
        case Why::PngImageTooShort:
            return "PngImageTooShort";
        case Why::PngInterlacedTooLarge:
            return "PngInterlacedTooLarge";
        case Why::PngLowestIndexTaken:
            return "PngLowestIndexTaken";
        case Why::PngNewColourShared:
            return "PngNewColourShared";
        case Why::PngLowestInMoreTiles:
            return "PngLowestInMoreTiles";
        case Why::PngNoTileAsWritten:
            return "PngNoTileAsWritten";
        case Why::PngPaletteTie:
            return "PngPaletteTie";
        case Why::ReferenceWrongSize:
            return "ReferenceWrongSize";
        case Why::ReferenceChanged:
            return "ReferenceChanged";
        case Why::ManifestNotJson:
            return "ManifestNotJson";
        case Why::ManifestMissing:
            return "ManifestMissing";
        case Why::ManifestNotObject:
            return "ManifestNotObject";
        case Why::ManifestNotArray:
            return "ManifestNotArray";
        case Why::ManifestNotText:
            return "ManifestNotText";
        case Why::ManifestNotInteger:
            return "ManifestNotInteger";
        case Why::ManifestNotBoolean:
            return "ManifestNotBoolean";
        case Why::ManifestVersion:
            return "ManifestVersion";
        case Why::ManifestNegative:
            return "ManifestNegative";
        case Why::ManifestTooLarge:
            return "ManifestTooLarge";
        case Why::ManifestNotWholeTiles:
            return "ManifestNotWholeTiles";
        case Why::ManifestTileSize:
            return "ManifestTileSize";
        case Why::ManifestDisagrees:
            return "ManifestDisagrees";
        case Why::ManifestTileFormat:
            return "ManifestTileFormat";
        case Why::ManifestBadColour:
            return "ManifestBadColour";
        case Why::ManifestBadHash:
            return "ManifestBadHash";
        case Why::ManifestNameLeaves:
            return "ManifestNameLeaves";
        case Why::ManifestNameRepeated:
            return "ManifestNameRepeated";
        case Why::ManifestNotEarlier:
            return "ManifestNotEarlier";
        case Why::ManifestNotDuplicate:
            return "ManifestNotDuplicate";
        case Why::ManifestNotUtf8:
            return "ManifestNotUtf8";
        case Why::IsAnInput:
            return "IsAnInput";
        case Why::PaletteBesideLink:
            return "PaletteBesideLink";
        case Why::WouldRemove:
            return "WouldRemove";
        case Why::OutputsMeet:
            return "OutputsMeet";
        case Why::ManifestTileLeaves:
            return "ManifestTileLeaves";
        case Why::ManifestStale:
            return "ManifestStale";
        case Why::StaleManifestRemoved:
            return "StaleManifestRemoved";
        case Why::MapNotXml:
            return "MapNotXml";
        case Why::MapNotTiled:
            return "MapNotTiled";
        case Why::MapMissing:
            return "MapMissing";
        case Why::MapBadNumber:
            return "MapBadNumber";
        case Why::MapOrientation:
            return "MapOrientation";
        case Why::MapInfinite:
            return "MapInfinite";
        case Why::MapTileSize:
            return "MapTileSize";
        case Why::MapLayers:
            return "MapLayers";
        case Why::MapEncoding:
            return "MapEncoding";
        case Why::MapCellCount:
            return "MapCellCount";
        case Why::MapCellEmpty:
            return "MapCellEmpty";
        case Why::MapCellUnknown:
            return "MapCellUnknown";
        case Why::MapTilesetImage:
            return "MapTilesetImage";
        case Why::MapNameLeaves:
            return "MapNameLeaves";
        case Why::MapTooLarge:
            return "MapTooLarge";
        case Why::MapNotUtf8:
            return "MapNotUtf8";
        case Why::MapNotDrawn:
            return "MapNotDrawn";
    }
    return "?";
}

}  // namespace

// The kind comes first, then just the parts that are set, in a fixed order: TooLarge with path
// a.raw and number 5 reads "TooLarge a.raw number=5". An empty text or a zero counts as not set,
// so a number that is really 0 does not show.
std::string Describe(const image::Refusal& refusal) {
    std::string text = KindName(refusal.kind);
    for (const std::string* part : {&refusal.path, &refusal.other, &refusal.image}) {
        if (!part->empty()) {
            text += " " + *part;
        }
    }
    if (refusal.number != 0) {
        text += " number=" + std::to_string(refusal.number);
    }
    if (refusal.count != 0) {
        text += " count=" + std::to_string(refusal.count);
    }
    if (!refusal.field.empty()) {
        text += " field=" + refusal.field;
    }
    // One value other than 0 brings in all three: colour 5 at the top-left pixel gives "at=(0, 0)
    // colour=5", while colour 0 there adds nothing.
    if (refusal.x != 0 || refusal.y != 0 || refusal.colour != 0) {
        text += " at=(" + std::to_string(refusal.x) + ", " + std::to_string(refusal.y) +
                ") colour=" + std::to_string(refusal.colour);
    }
    return text;
}

// The two checks are independent, so a result holding both a value and a failure keeps both. The
// value must come first, because it assigns the whole run and would wipe a failure already noted.
SplitRun RunOf(const image::Result<image::Written>& split) {
    SplitRun run;
    if (split.HasValue()) {
        const image::Written& written = split.Value();
        run = {written.tiles,  written.files, written.firstFile, written.lastFile, {}, {},
               written.stopped};
    }
    if (!split.Ok()) {
        run.failure = Describe(split.Failure());
        run.reason = split.Failure().reason;
    }
    return run;
}

std::string OutcomeOf(const image::Result<image::OpenOutcome>& opened) {
    if (!opened.Ok()) {
        return Describe(opened.Failure());
    }
    return opened.Value() == image::OpenOutcome::Accepted ? "accepted" : "cancelled";
}

// The expected text for a refusal, made by the same Describe as the actual one, so a change of its
// wording does not break the comparison.
std::string Says(image::Why kind, const std::string& path) {
    return Describe(image::Refused(kind, path));
}

}  // namespace testutil

}  // namespace qtesk
