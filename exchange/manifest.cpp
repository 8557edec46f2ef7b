/*
 * Records what a split wrote as JSON, and turns such JSON back into a Manifest after checking it.
 * While tiles are written, ManifestTiles hashes them one by one, and the image along with them;
 * Finish must follow the last tile to store the image's hash before WriteManifest produces the
 * text. ReadManifest parses a text and has Reader compare its fields with one another, so that
 * sizes, positions, numbers and duplicates agree in what it returns. The remaining functions hold
 * a manifest against the files around it: whether a palette copy still matches, and which
 * manifests in a folder name given tiles.
 */
#include "exchange/manifest.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "image/rawfile.h"
#include "image/tilegrid.h"

namespace qtesk::exchange {

using Json = nlohmann::json;

// A manifest of the largest image holds about 200 bytes for each of its 524,288 tiles.
constexpr std::int64_t MOST_MANIFEST_BYTES = std::int64_t{1} << 28;
// Written in the order a reader expects them, the tiles last.
using OrderedJson = nlohmann::ordered_json;

// stride is the distance in bytes between the starts of two rows. The bytes between rows are left
// out of the hash, so a tile inside a band and the same tile stored on its own hash alike.
TileHash HashTile(const std::uint8_t* tile, std::size_t stride) {
    sha256_ctx context{};
    sha256_init(&context);
    for (std::size_t y = 0; y < image::TILE_SIZE; ++y) {
        sha256_update(&context, image::TILE_SIZE, tile + y * stride);
    }
    TileHash hash{};
    sha256_digest(&context, hash.size(), hash.data());
    return hash;
}

// Two lower-case digits for each byte, the high half first: the byte 0x3f becomes "3f".
std::string HashText(const TileHash& hash) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : hash) {
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0xF];
    }
    return text;
}

// Holds the running hash of the whole image, which grows from one Add to the next.
struct ManifestTiles::ImageHasher {
    sha256_ctx context{};
};

// The context has to be initialised before the first Add feeds it.
ManifestTiles::ManifestTiles(Manifest& filled)
    : manifest(filled), image(std::make_unique<ImageHasher>()) {
    sha256_init(&image->context);
}

// Defaulted here, where ImageHasher is complete: the unique_ptr cannot delete an incomplete type.
ManifestTiles::~ManifestTiles() = default;

// To be called once, after the last Add: sha256_digest also resets the context, so a second call
// would store the hash of no bytes at all. Until it is called this object sets no imageHash, and
// WriteManifest leaves "imageSha256" out when there is none.
void ManifestTiles::Finish() {
    TileHash hash{};
    sha256_digest(&image->context, hash.size(), hash.data());
    manifest.imageHash = hash;
}

// Tiles have to come in the order of their numbers, since both the image's hash and duplicateOf
// depend on what came before. The manifest's width must be set before the first call, because the
// columns are counted from it.
void ManifestTiles::Add(const std::string& name, std::int64_t n, const std::uint8_t* tile,
                        std::size_t stride) {
    // The first tile of a grid row stands at the left edge of the image, so whole pixel rows can
    // be hashed from its pointer: with 4 columns that happens at tiles 0, 4 and 8. It hashes the
    // image from top to bottom, as if its pixels were read in one piece.
    if (n % manifest.Columns() == 0) {
        for (std::size_t y = 0; y < image::TILE_SIZE; ++y) {
            // Reads the full width of the image and not just the tile, so tile must point into a
            // band that holds complete rows.
            sha256_update(&image->context, static_cast<std::size_t>(manifest.width),
                          tile + y * stride);
        }
    }
    ManifestTile entry;
    entry.name = name;
    entry.number = n;
    const std::int32_t columns = manifest.Columns();
    // With 4 columns, tile 6 is in column 2 of row 1, so its x is 2 * TILE_SIZE and its y is
    // TILE_SIZE.
    entry.x = static_cast<std::int32_t>(n % columns) * image::TILE_SIZE;
    entry.y = static_cast<std::int32_t>(n / columns) * image::TILE_SIZE;
    entry.hash = HashTile(tile, stride);
    entry.singleColour = true;
    // Compares with the tile's first pixel and stops after the first row that holds another value.
    for (std::size_t y = 0; y < image::TILE_SIZE && entry.singleColour; ++y) {
        const std::uint8_t* row = tile + y * stride;
        entry.singleColour =
            std::all_of(row, row + image::TILE_SIZE, [&](std::uint8_t v) { return v == tile[0]; });
    }
    // Equal hashes are taken for equal tiles: SHA-256 has no known collisions, and the tiles
    // before this one are no longer held.
    const auto [first, fresh] = firstWith.try_emplace(entry.hash, n);
    if (!fresh) {
        entry.duplicateOf = first->second;
    }
    manifest.tiles.push_back(std::move(entry));
}

// The way from the manifest's folder to the image: for a manifest in /a/out and the image
// /a/in/pic.raw it is ../in/pic.raw. An empty result means that one of the folders could not be
// resolved, and WriteManifest then writes no "imagePath".
std::string ImagePathFrom(const std::string& manifestPath, const std::string& imagePath) {
    const auto folderOf = [](const std::string& path) {
        // The folders are resolved first because lexically_relative works on the text alone, and a
        // ".." that crosses a link would lead elsewhere.
        return image::RealPath(image::FolderPath(path));
    };
    const std::optional<std::string> from = folderOf(manifestPath);
    const std::optional<std::string> to = folderOf(imagePath);
    if (!from || !to) {
        return {};
    }
    const std::string name = imagePath.substr(imagePath.find_last_of('/') + 1);
    // The image's own name is put back unresolved, so an image that is a link keeps the link's
    // name.
    return (std::filesystem::path(*to) / name).lexically_relative(*from).string();
}

// True for a name that stays in the folder it is looked up in.
bool IsPlainName(std::string_view name) {
    // The length 2 is given because a view made from the bare literal would end at its NUL and
    // search for '/' alone.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

namespace {

constexpr std::string_view HEX = "0123456789abcdef";

// The bytes 255, 128, 0 become "#ff8000", the form that Reader::Palette takes back.
std::string ColourText(const std::uint8_t* rgb) {
    std::string text = "#";
    for (int i = 0; i < 3; ++i) {
        text += HEX[rgb[i] >> 4];
        text += HEX[rgb[i] & 0xF];
    }
    return text;
}

const char* FormatText(TileFormat format) {
    return format == TileFormat::Png ? "png" : "raw";
}

}  // namespace

// The keys appear in the order in which they are assigned here, since ordered_json keeps it. Keys
// that Reader looks up with At must be written even when there is no value, as null; just
// "imagePath" and "imageSha256" may be absent.
image::Result<std::string> WriteManifest(const Manifest& manifest) {
    OrderedJson root;
    root["version"] = MANIFEST_VERSION;
    root["image"] = manifest.image;
    if (!manifest.imagePath.empty()) {
        root["imagePath"] = manifest.imagePath;
    }
    if (manifest.imageHash) {
        root["imageSha256"] = HashText(*manifest.imageHash);
    }
    root["width"] = manifest.width;
    root["height"] = manifest.height;
    root["tileSize"] = image::TILE_SIZE;
    root["columns"] = manifest.Columns();
    root["rows"] = manifest.Rows();
    root["tileFormat"] = FormatText(manifest.format);
    // A palette of another length counts as none. Three bytes make a colour.
    if (manifest.palette.size() == image::PALETTE_BYTES) {
        OrderedJson colours = OrderedJson::array();
        for (std::size_t i = 0; i < image::PALETTE_BYTES; i += 3) {
            colours.push_back(ColourText(manifest.palette.data() + i));
        }
        root["palette"] = std::move(colours);
    } else {
        root["palette"] = nullptr;
    }
    OrderedJson tiles = OrderedJson::array();
    for (const ManifestTile& tile : manifest.tiles) {
        OrderedJson entry;
        entry["name"] = tile.name;
        entry["number"] = tile.number;
        entry["x"] = tile.x;
        entry["y"] = tile.y;
        entry["sha256"] = HashText(tile.hash);
        entry["singleColour"] = tile.singleColour;
        // A default OrderedJson is null, which stands for a tile that repeats no earlier one; both
        // branches need the same type.
        entry["duplicateOf"] = tile.duplicateOf ? OrderedJson(*tile.duplicateOf) : OrderedJson();
        tiles.push_back(std::move(entry));
    }
    root["tiles"] = std::move(tiles);
    try {
        // dump checks the encoding of strings only now, so a bad name is not noticed while the
        // tree is built.
        return root.dump(2) + "\n";
    } catch (const OrderedJson::type_error&) {
        // Only a string that is not UTF-8 makes dump throw; say which.
        const auto bad = [](const std::string& text) {
            try {
                (void)Json(text).dump();
                return false;
            } catch (const Json::type_error&) {
                return true;
            }
        };
        if (bad(manifest.image)) {
            return image::Refusal{
                .kind = image::Why::ManifestNotUtf8, .other = manifest.image, .field = "image"};
        }
        if (bad(manifest.imagePath)) {
            return image::Refusal{.kind = image::Why::ManifestNotUtf8,
                                  .other = manifest.imagePath,
                                  .field = "imagePath"};
        }
        for (const ManifestTile& tile : manifest.tiles) {
            if (bad(tile.name)) {
                return image::Refusal{.kind = image::Why::ManifestNotUtf8,
                                      .other = tile.name,
                                      .field = "tiles[" + std::to_string(tile.number) + "].name"};
            }
        }
        // Reached when none of the strings tried alone is at fault, so no field is named.
        return image::Refusal{.kind = image::Why::ManifestNotUtf8};
    }
}

namespace {

// A refusal thrown from deep in the checks and caught once at the top.
struct Thrown {
    image::Refusal failure;
};

// Turns a parsed document into a Manifest, or throws Thrown at the first thing that does not fit.
// The path serves the refusals alone and is held by reference, so the string must outlive the
// reader.
class Reader {
public:
    explicit Reader(const std::string& named) : path(named) {}

    // The order of the checks matters. The version comes first, so a document of another version
    // is refused as that and not for a field it lacks. The sides come before columns, rows and
    // tiles, which are checked against counts worked out from them.
    Manifest Read(const Json& root) {
        if (!root.is_object()) {
            Fail(image::Why::ManifestNotObject, "");
        }
        Manifest manifest;
        const std::int64_t version = Integer(root, "version", "");
        if (version != MANIFEST_VERSION) {
            throw Thrown{{.kind = image::Why::ManifestVersion, .path = path, .number = version}};
        }
        manifest.image = Name(root, "image", "");
        // May be absent, but not empty when present. It is a path, so '/' and ".." are allowed in
        // it, unlike in the names that Name reads.
        if (root.contains("imagePath")) {
            manifest.imagePath = Text(root, "imagePath", "");
            if (manifest.imagePath.empty() || manifest.imagePath.find('\0') != std::string::npos) {
                throw Thrown{{.kind = image::Why::ManifestNameLeaves,
                              .path = path,
                              .other = manifest.imagePath,
                              .field = "imagePath"}};
            }
        }
        // Left unset when absent, so a caller can tell a missing hash from a given one.
        if (root.contains("imageSha256")) {
            manifest.imageHash = Hash(Text(root, "imageSha256", ""), "imageSha256");
        }
        const std::int64_t width = Side(root, "width");
        const std::int64_t height = Side(root, "height");
        // Both sides fit in 32 bits by now, so their 64-bit product cannot overflow. The count in
        // the refusal is the largest height that this width allows, in whole tiles: if tiles were
        // 64 pixels, a width of 65536 would give 2147483647 / 65536 = 32767, rounded down to
        // 32704. Side has refused a width of 0, so the division holds.
        if (width * height > std::numeric_limits<std::int32_t>::max()) {
            throw Thrown{{.kind = image::Why::ManifestTooLarge,
                          .path = path,
                          .other = std::to_string(height),
                          .count = std::numeric_limits<std::int32_t>::max() / width /
                                   image::TILE_SIZE * image::TILE_SIZE,
                          .field = "height"}};
        }
        manifest.width = static_cast<std::int32_t>(width);
        manifest.height = static_cast<std::int32_t>(height);
        // The grid and the positions below are worked out with TILE_SIZE, so a manifest with tiles
        // of another size cannot be used.
        if (const std::int64_t size = Integer(root, "tileSize", ""); size != image::TILE_SIZE) {
            throw Thrown{{.kind = image::Why::ManifestTileSize, .path = path, .number = size}};
        }
        // Columns and rows follow from the sides; the written ones are compared and not stored.
        Agrees(Integer(root, "columns", ""), manifest.Columns(), "columns");
        Agrees(Integer(root, "rows", ""), manifest.Rows(), "rows");
        const std::string format = Text(root, "tileFormat", "");
        if (format != "raw" && format != "png") {
            throw Thrown{{.kind = image::Why::ManifestTileFormat,
                          .path = path,
                          .other = format,
                          .field = "tileFormat"}};
        }
        manifest.format = format == "png" ? TileFormat::Png : TileFormat::Raw;
        // The key must be there even without a palette, with null as its value.
        manifest.palette = Palette(At(root, "palette", ""));
        Tiles(At(root, "tiles", ""), manifest);
        return manifest;
    }

private:
    // Marked noreturn because callers go on to use the value they have just checked, with no
    // return of their own.
    [[noreturn]] void Fail(image::Why kind, const std::string& field) const {
        throw Thrown{{.kind = kind, .path = path, .field = field}};
    }

    // Names a value by its place in the document: "name" within "tiles[3]" is "tiles[3].name", and
    // a key at the top stands alone.
    static std::string Field(const std::string& within, const std::string& key) {
        return within.empty() ? key : within + "." + key;
    }

    // The reference points into the parsed document. A key whose value is null counts as present.
    const Json& At(const Json& object, const char* key, const std::string& within) const {
        const auto found = object.find(key);
        if (found == object.end()) {
            Fail(image::Why::ManifestMissing, Field(within, key));
        }
        return *found;
    }

    // Accepts numbers written as integers; 3.0 is a floating-point value to the parser and is
    // refused.
    std::int64_t Integer(const Json& object, const char* key, const std::string& within) const {
        const Json& value = At(object, key, within);
        if (!value.is_number_integer()) {
            Fail(image::Why::ManifestNotInteger, Field(within, key));
        }
        // The parser keeps non-negative integers as unsigned 64-bit values. Without this check one
        // above the signed range would wrap: 18446744073709551615 would be read as -1.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw Thrown{{.kind = image::Why::ManifestTooLarge,
                          .path = path,
                          .other = value.dump(),
                          .count = std::numeric_limits<std::int64_t>::max(),
                          .field = Field(within, key)}};
        }
        return value.get<std::int64_t>();
    }

    std::string Text(const Json& object, const char* key, const std::string& within) const {
        const Json& value = At(object, key, within);
        if (!value.is_string()) {
            Fail(image::Why::ManifestNotText, Field(within, key));
        }
        return value.get<std::string>();
    }

    // For names that are later looked up in a folder: Text followed by IsPlainName, so that a
    // manifest cannot point outside that folder.
    std::string Name(const Json& object, const char* key, const std::string& within) const {
        std::string name = Text(object, key, within);
        if (!IsPlainName(name)) {
            throw Thrown{{.kind = image::Why::ManifestNameLeaves,
                          .path = path,
                          .other = name,
                          .field = Field(within, key)}};
        }
        return name;
    }

    // A side of the image: a whole number of tiles that a 32-bit count holds.
    std::int64_t Side(const Json& object, const char* key) const {
        const std::int64_t side = Integer(object, key, "");
        // Tested before the whole-tile rule, so a negative side gets a refusal of its own.
        if (side < 0) {
            throw Thrown{{.kind = image::Why::ManifestNegative,
                          .path = path,
                          .other = std::to_string(side),
                          .field = key}};
        }
        // Rounded down to whole tiles, so the limit that a refusal reports is itself a valid side:
        // with tiles of 64 pixels it would be 2147483584.
        constexpr std::int64_t LARGEST =
            std::numeric_limits<std::int32_t>::max() / image::TILE_SIZE * image::TILE_SIZE;
        if (side > LARGEST) {
            throw Thrown{{.kind = image::Why::ManifestTooLarge,
                          .path = path,
                          .other = std::to_string(side),
                          .count = LARGEST,
                          .field = key}};
        }
        // 0 is a multiple of any tile size, so it needs its own test; this is what keeps Columns
        // and the divisions by the width from being zero.
        if (side == 0 || side % image::TILE_SIZE != 0) {
            throw Thrown{{.kind = image::Why::ManifestNotWholeTiles,
                          .path = path,
                          .number = side,
                          .field = key}};
        }
        return side;
    }

    // The refusal carries the value found as number and the one expected as count.
    void Agrees(std::int64_t value, std::int64_t expected, const std::string& field) const {
        if (value != expected) {
            throw Thrown{{.kind = image::Why::ManifestDisagrees,
                          .path = path,
                          .number = value,
                          .count = expected,
                          .field = field}};
        }
    }

    // Setting bit 0x20 turns 'A' to 'F' into lower case and leaves '0' to '9' alone, as they have
    // it set already. -1 means that HEX does not hold the result.
    static int HexValue(char c) {
        const std::size_t at = HEX.find(static_cast<char>(c | 0x20));
        return at == std::string_view::npos ? -1 : static_cast<int>(at);
    }

    // Hex digits into bytes; false unless the text is exactly that many bytes' digits.
    static bool FromHex(std::string_view text, std::uint8_t* bytes, std::size_t count) {
        // Comes before the loop, which indexes the text without further checks.
        if (text.size() != 2 * count) {
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const int high = HexValue(text[2 * i]);
            const int low = HexValue(text[2 * i + 1]);
            if (high < 0 || low < 0) {
                return false;
            }
            // "a5" gives 10 << 4 | 5 = 165. After a false return the bytes before the bad digit
            // have been written, so the output is of use only on success.
            bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        }
        return true;
    }

    TileHash Hash(const std::string& text, const std::string& field) const {
        TileHash hash{};
        if (!FromHex(text, hash.data(), hash.size())) {
            throw Thrown{
                {.kind = image::Why::ManifestBadHash, .path = path, .other = text, .field = field}};
        }
        return hash;
    }

    // null gives an empty vector, the counterpart of what WriteManifest writes when there is no
    // palette.
    std::vector<std::uint8_t> Palette(const Json& value) const {
        if (value.is_null()) {
            return {};
        }
        if (!value.is_array()) {
            Fail(image::Why::ManifestNotArray, "palette");
        }
        // Exactly 256 entries, so the writes at 3 * i below stay within the PALETTE_BYTES
        // allocated.
        Agrees(static_cast<std::int64_t>(value.size()), 256, "palette");
        std::vector<std::uint8_t> palette(image::PALETTE_BYTES);
        for (std::size_t i = 0; i < value.size(); ++i) {
            const std::string field = "palette[" + std::to_string(i) + "]";
            if (!value[i].is_string()) {
                Fail(image::Why::ManifestNotText, field);
            }
            const std::string text = value[i].get<std::string>();
            // The length is tested first, so text[0] and substr(1) have something to read.
            // "#0a141e" puts 10, 20 and 30 at the colour's place.
            if (text.size() != 7 || text[0] != '#' ||
                !FromHex(std::string_view(text).substr(1), palette.data() + 3 * i, 3)) {
                throw Thrown{{.kind = image::Why::ManifestBadColour,
                              .path = path,
                              .other = text,
                              .field = field}};
            }
        }
        return palette;
    }

    // Needs the manifest's width and height set. Each entry is checked against its place in the
    // array and against the entries before it, then appended.
    void Tiles(const Json& value, Manifest& manifest) const {
        if (!value.is_array()) {
            Fail(image::Why::ManifestNotArray, "tiles");
        }
        const std::int64_t count = std::int64_t{manifest.Columns()} * manifest.Rows();
        // Once the size agrees with the grid, value[n] is in range for each n, and the reservation
        // is bounded by the size of the image.
        Agrees(static_cast<std::int64_t>(value.size()), count, "tiles");
        std::unordered_map<std::string, std::int64_t> named;
        manifest.tiles.reserve(value.size());
        for (std::int64_t n = 0; n < count; ++n) {
            const Json& entry = value[static_cast<std::size_t>(n)];
            const std::string within = "tiles[" + std::to_string(n) + "]";
            if (!entry.is_object()) {
                Fail(image::Why::ManifestNotObject, within);
            }
            ManifestTile tile;
            tile.name = Name(entry, "name", within);
            // Two tiles under one name would share a file. The map remembers the first user of a
            // name, so the refusal can tell which tile that was.
            if (const auto [first, fresh] = named.try_emplace(tile.name, n); !fresh) {
                throw Thrown{{.kind = image::Why::ManifestNameRepeated,
                              .path = path,
                              .other = tile.name,
                              .number = first->second,
                              .field = within + ".name"}};
            }
            tile.number = Integer(entry, "number", within);
            // Entry n must be tile n, which is why a tile's number can serve as an index into
            // manifest.tiles.
            Agrees(tile.number, n, within + ".number");
            // The same sums as in ManifestTiles::Add; the written positions have to match them.
            tile.x = static_cast<std::int32_t>(n % manifest.Columns()) * image::TILE_SIZE;
            tile.y = static_cast<std::int32_t>(n / manifest.Columns()) * image::TILE_SIZE;
            Agrees(Integer(entry, "x", within), tile.x, within + ".x");
            Agrees(Integer(entry, "y", within), tile.y, within + ".y");
            tile.hash = Hash(Text(entry, "sha256", within), within + ".sha256");
            const Json& single = At(entry, "singleColour", within);
            if (!single.is_boolean()) {
                Fail(image::Why::ManifestNotBoolean, within + ".singleColour");
            }
            tile.singleColour = single.get<bool>();
            // At also refuses an entry without the key; null means that the tile repeats none.
            if (!At(entry, "duplicateOf", within).is_null()) {
                const std::int64_t earlier = Integer(entry, "duplicateOf", within);
                const std::string field = within + ".duplicateOf";
                // Just the n tiles before this one are in manifest.tiles, so the bound also keeps
                // the index below in range. Tile 0 can therefore never be a duplicate.
                if (earlier < 0 || earlier >= n) {
                    throw Thrown{{.kind = image::Why::ManifestNotEarlier,
                                  .path = path,
                                  .number = earlier,
                                  .count = n,
                                  .field = field}};
                }
                // Compares the hashes written in the manifest, not the tiles' files. The earlier
                // tile may be a duplicate itself: 9 may name 5 while 5 names 2.
                if (manifest.tiles[static_cast<std::size_t>(earlier)].hash != tile.hash) {
                    throw Thrown{{.kind = image::Why::ManifestNotDuplicate,
                                  .path = path,
                                  .number = earlier,
                                  .field = field}};
                }
                tile.duplicateOf = earlier;
            }
            manifest.tiles.push_back(std::move(tile));
        }
    }

    const std::string& path;
};

}  // namespace

// Every refusal carries path, which is used for messages and not opened here. What Reader throws
// ends here as an ordinary result.
image::Result<Manifest> ReadManifest(std::string_view text, const std::string& path) {
    try {
        const Json root = Json::parse(text);
        return Reader(path).Read(root);
    } catch (const Json::parse_error& error) {
        // byte is the position at which the parser gave up, for the message.
        return image::Refusal{.kind = image::Why::ManifestNotJson,
                              .path = path,
                              .other = error.what(),
                              .number = static_cast<std::int64_t>(error.byte)};
    } catch (const Json::out_of_range& error) {
        // A number too large even for a double: the parser stops there, but says not where.
        return image::Refusal{
            .kind = image::Why::ManifestNotJson, .path = path, .other = error.what(), .number = -1};
    } catch (const Thrown& thrown) {
        return thrown.failure;
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
}

// Refuses a manifest as stale when the palette copy beside the first raw tile speaks against it.
// PNG tiles have no such copies, so for them there is nothing to compare.
image::Result<> CheckPaletteCopies(const Manifest& manifest, const std::string& manifestPath,
                                   const std::string& firstTile) {
    if (manifest.format != TileFormat::Raw) {
        return image::Done{};
    }
    // sheet000.Raw has its copy in sheet000.Act.
    const std::string copy = image::TileStem(firstTile) + ".Act";
    const image::Result<image::FileContent> read = image::ReadFileStart(copy, image::PALETTE_BYTES);
    // A copy that is missing, unreadable or of another length proves nothing, so the check passes.
    if (!read.Ok() || read.Value().length != image::PALETTE_BYTES) {
        return image::Done{};
    }
    // With a palette in the manifest the bytes alone decide: a copy that differs is refused
    // whatever its age.
    if (manifest.palette.size() == image::PALETTE_BYTES) {
        if (std::equal(manifest.palette.begin(), manifest.palette.end(),
                       read.Value().bytes.begin())) {
            return image::Done{};
        }
    } else {
        // Without a palette of its own, copies older than the manifest are an earlier split's;
        // a newer one came with tiles written over it.
        const std::optional<struct timespec> made = image::ModifiedAt(manifestPath);
        const std::optional<struct timespec> copied = image::ModifiedAt(copy);
        // Pairs compare seconds first and nanoseconds only on a tie, so 101 s 0 ns is later than
        // 100 s 9 ns. Equal times count as not newer, and a time that cannot be read lets the
        // manifest pass.
        if (!made || !copied ||
            std::pair(copied->tv_sec, copied->tv_nsec) <= std::pair(made->tv_sec, made->tv_nsec)) {
            return image::Done{};
        }
    }
    // The refusal names both files: the manifest as its path and the copy as other.
    image::Refusal refusal = image::Refused(image::Why::ManifestStale, manifestPath);
    refusal.other = copy;
    return refusal;
}

namespace {

// Lowers the letters of name alone, so end must be given in lower case: "A.PNG" ends with ".png".
// Letters outside A to Z are compared as they are.
bool EndsWithAnyCase(std::string_view name, std::string_view end) {
    return name.size() >= end.size() &&
           std::equal(
               end.begin(), end.end(), name.end() - static_cast<std::ptrdiff_t>(end.size()),
               [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

// The file's first byte but blanks opens a JSON object.
bool StartsAnObject(const image::InputFile& file) {
    // Looks at no more than the first 64 bytes, so a file that opens with 64 or more blanks is
    // taken for something else.
    std::array<std::uint8_t, 64> start{};
    const auto count = static_cast<std::size_t>(std::min<std::int64_t>(file.Length(), 64));
    if (!file.ReadExactlyAt(std::span(start).first(count), 0).Ok()) {
        return false;
    }
    for (const std::uint8_t byte : std::span(start).first(count)) {
        if (byte != ' ' && byte != '\n' && byte != '\r' && byte != '\t') {
            return byte == '{';
        }
    }
    // An empty file, or one with nothing but blanks in the bytes read, ends here.
    return false;
}

}  // namespace

// Paths of the manifests in the folder that name at least one of the given files, by the last part
// of each name. A file that cannot be opened, read or accepted by ReadManifest is passed over
// without a word, and a folder that cannot be listed gives an empty result.
std::vector<std::string> ManifestsNaming(const std::string& folder,
                                         const std::vector<std::string>& names) {
    std::vector<std::string> found;
    const std::optional<std::vector<std::string>> listed = image::NamesInFolder(folder);
    if (names.empty() || !listed) {
        return found;
    }
    // Made once a manifest is met, which most splits never do.
    std::unordered_set<std::string_view> named;
    // What goes before an entry to make its path: nothing for ".", "out/" for "out", while "out/"
    // and an empty folder stay as they are.
    const std::string prefix = folder == "."                             ? std::string()
                               : folder.empty() || folder.ends_with('/') ? folder
                                                                         : folder + "/";
    for (const std::string& entry : *listed) {
        if (EndsWithAnyCase(entry, ".raw") || EndsWithAnyCase(entry, ".act") ||
            EndsWithAnyCase(entry, ".png")) {
            continue;  // tiles, images and palettes
        }
        const std::string path = prefix + entry;
        image::Result<image::InputFile> file = image::InputFile::Open(path);
        // The length is tested before anything is allocated, so a huge file in the folder costs no
        // more than its opening.
        if (!file.Ok() || file.Value().Length() > MOST_MANIFEST_BYTES) {
            continue;
        }
        // A manifest may have any name; what is not JSON is passed over from its first byte.
        if (!EndsWithAnyCase(entry, ".json") && !StartsAnObject(file.Value())) {
            continue;
        }
        // A link to a manifest elsewhere names the tiles beside that one, not these.
        if (image::StatusOf(path).isLink) {
            const std::optional<std::string> real = image::RealPath(path);
            // A link that stays within the folder is still read; one that cannot be resolved is
            // passed over.
            if (!real || image::FolderOf(*real) != image::FolderOf(path)) {
                continue;
            }
        }
        std::string text;
        try {
            // Memory running out for one file skips that file and lets the search go on.
            text.resize(static_cast<std::size_t>(file.Value().Length()));
        } catch (const std::bad_alloc&) {
            continue;
        }
        if (!file.Value()
                 .ReadExactlyAt(
                     std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()), 0)
                 .Ok()) {
            continue;
        }
        const image::Result<Manifest> manifest = ReadManifest(text, path);
        if (!manifest.Ok()) {
            continue;
        }
        // Filled once, as names is not empty here. The views point into the caller's strings,
        // which outlive the set.
        if (named.empty()) {
            for (const std::string& name : names) {
                named.insert(std::string_view(name).substr(name.find_last_of('/') + 1));
            }
        }
        // One common name is enough, and the names are compared exactly, upper and lower case
        // apart.
        if (std::any_of(manifest.Value().tiles.begin(), manifest.Value().tiles.end(),
                        [&](const ManifestTile& tile) { return named.contains(tile.name); })) {
            found.push_back(path);
        }
    }
    return found;
}

}  // namespace qtesk::exchange
