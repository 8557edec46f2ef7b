/*
 * Turns the manifest of a split image into a Tiled tileset and map, and reads an edited map back
 * as the tile files, cells and flips a join works from. Writing builds two XML documents in memory
 * and returns their texts. Reading parses the text with a reader that throws at the first refusal,
 * caught in one place, then follows the tileset and picture names within the map's folder and
 * looks up each cell's number as a picture. Effects such as opacity or a hidden layer are
 * collected as notes and do not stop the reading.
 */
#include "exchange/tiledmap.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "image/dimensions.h"
#include "image/rawfile.h"

namespace qtesk::exchange {

namespace {

// The top bits of a cell's number say how its tile is turned, and the low 28 say which tile it is:
// 0x80000005 is tile number 5 mirrored left to right.
constexpr std::uint32_t FLIPPED_HORIZONTALLY = 0x80000000U;
constexpr std::uint32_t FLIPPED_VERTICALLY = 0x40000000U;
constexpr std::uint32_t FLIPPED_DIAGONALLY = 0x20000000U;
// The bit below them turns a hexagonal map's tile, and Tiled passes it over on an orthogonal one.
constexpr std::uint32_t GID_BITS = 0x0FFFFFFFU;

// What the split writes for a join to find the image's indices again: Tiled keeps custom
// properties through its edits.
constexpr const char* ORIGIN_PROPERTY = "qtesk.tile";
// The image's size in pixels, kept beside the map's own size, which counts cells. The two are read
// back as a pair or not at all.
constexpr const char* WIDTH_PROPERTY = "qtesk.imageWidth";
constexpr const char* HEIGHT_PROPERTY = "qtesk.imageHeight";

// The most cells a join's image has.
constexpr std::int64_t MAX_CELLS = image::MAX_FILE_BYTES / image::TILE_BYTES;
// pugixml takes about 64 bytes for each element: a bound on what a hostile file can make it hold.
constexpr std::size_t MAX_TEXT_BYTES = std::size_t{32} << 20;
// Far more than a map is made of, and few enough that their files are not read without end.
constexpr std::int64_t MAX_TILESETS = 4096;

// Text XML can hold in an attribute: UTF-8, without the control characters XML 1.0 forbids.
bool IsXmlText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Tab, line feed and carriage return are turned down here as well, so a name that passes
        // is on one line.
        if (c < 0x20) {
            return false;
        }
        std::size_t more = 0;
        std::uint32_t lowest = 0;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            more = 1;
            lowest = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            lowest = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            lowest = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte would be at i + more, so that position has to exist. A lead
        // byte at the very end of the text is refused here before anything past it is read.
        if (i + more >= text.size()) {
            return false;
        }
        // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for one, two or three bytes
        // to follow. For C3 A9 that leaves 3, and 3 << 6 | 0x29 gives 0xE9.
        std::uint32_t code = c & (0x3FU >> more);
        for (std::size_t k = 1; k <= more; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = code << 6 | (next & 0x3FU);
        }
        // Refuses a character written longer than it needs, one past the end of Unicode, and the
        // surrogates. C0 AF decodes to 0x2F, which is below the 0x80 a two-byte form starts at.
        if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += more + 1;
    }
    return true;
}

// Receives pugixml's output piece by piece and appends it to a string it only refers to, so that
// string must outlive the writer.
class StringWriter final : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& into) : text(into) {}
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }

private:
    std::string& text;
};

// Saves as UTF-8 to match the encoding that Declare writes into the document.
std::string Saved(const pugi::xml_document& document) {
    std::string text;
    StringWriter writer(text);
    document.save(writer, " ", pugi::format_default, pugi::encoding_utf8);
    return text;
}

// Has to run before the root is appended, because an XML declaration comes first in its document.
void Declare(pugi::xml_document& document) {
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
}

// A whole-number custom property, as Tiled writes one.
void AddProperty(pugi::xml_node& element, const char* name, std::int64_t value) {
    // A second property goes into the element made for the first, so that the map's width and
    // height share one list.
    pugi::xml_node properties = element.child("properties");
    if (!properties) {
        properties = element.append_child("properties");
    }
    pugi::xml_node property = properties.append_child("property");
    property.append_attribute("name") = name;
    property.append_attribute("type") = "int";
    property.append_attribute("value") = static_cast<long long>(value);
}

// A file's name as a path from its folder: Tiled takes a name with a colon for an address of
// that scheme.
std::string Relative(const std::string& name) {
    // A name such as a:1.png becomes ./a:1.png. WithinFolder passes over the dot when the name is
    // read back, so both lead to the same file.
    return name.find(':') == std::string::npos ? name : "./" + name;
}

// Refusals of one file, thrown from deep in its reading and caught once.
struct Thrown {
    image::Refusal refusal;
};

// Reads one file's XML: Parse fills the document, Root checks its outermost element, and Map or
// Tileset takes the values out. It keeps a reference to the path, which must outlive it.
class Reader {
public:
    explicit Reader(const std::string& named) : path(named) {}

    // Puts the path into the refusal, so the callers leave it out. As it does not return, code
    // after a call to it can rely on the condition that was checked.
    [[noreturn]] void Refuse(image::Refusal refusal) const {
        refusal.path = path;
        throw Thrown{std::move(refusal)};
    }

    void Parse(pugi::xml_document& document, std::string_view text) const {
        // ReadText stops one byte past this limit, so a longer file arrives here just over it and
        // is refused, not parsed as if its cut-off text were the whole.
        if (text.size() > MAX_TEXT_BYTES) {
            Refuse({.kind = image::Why::MapBadNumber,
                    .other = std::to_string(text.size()),
                    .count = static_cast<std::int64_t>(MAX_TEXT_BYTES),
                    .field = "length in bytes"});
        }
        // No DTD is read and no entity of one expanded: the text alone is the map.
        const pugi::xml_parse_result parsed =
            document.load_buffer(text.data(), text.size(),
                                 pugi::parse_default & ~pugi::parse_doctype, pugi::encoding_utf8);
        if (!parsed) {
            Refuse({.kind = image::Why::MapNotXml,
                    .other = parsed.description(),
                    .number = static_cast<std::int64_t>(parsed.offset)});
        }
    }

    // The node returned is a handle into the document and is of use only while the document lives.
    pugi::xml_node Root(const pugi::xml_document& document, const char* name) const {
        const pugi::xml_node root = document.document_element();
        // XML has one root; pugixml would take a second without a word.
        const auto elements = std::count_if(
            document.children().begin(), document.children().end(),
            [](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
        if (elements > 1) {
            Refuse({.kind = image::Why::MapNotXml, .other = "a second root element"});
        }
        if (std::strcmp(root.name(), name) != 0) {
            Refuse({.kind = image::Why::MapNotTiled, .other = root.name(), .field = name});
        }
        return root;
    }

    // A whole number from low to high: what an attribute of Tiled's holds.
    std::int64_t Number(const pugi::xml_node& node, const char* attribute, std::int64_t low,
                        std::int64_t high, std::optional<std::int64_t> absent = {}) const {
        const pugi::xml_attribute found = node.attribute(attribute);
        const std::string field = std::string(node.name()) + " " + attribute;
        // The default stands in for a missing attribute only. One that is there but unreadable or
        // out of range is refused even when a default was given.
        if (!found) {
            if (absent) {
                return *absent;
            }
            Refuse({.kind = image::Why::MapMissing, .field = field});
        }
        const std::string_view text = found.value();
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The number must take up the whole text: an empty value, " 64", "+64" and "64.0" are all
        // refused, the last because reading stops at the point.
        if (error != std::errc() || end != text.data() + text.size() || value < low ||
            value > high) {
            Refuse({.kind = image::Why::MapBadNumber,
                    .other = std::string(text),
                    .count = high,
                    .field = field});
        }
        return value;
    }

    void TileSize(const pugi::xml_node& node) const {
        // The range reaches far beyond 64 so that a map of, say, 32 x 32 tiles is refused for its
        // tile size, with both numbers told, and not for a bad number.
        const std::int64_t width = Number(node, "tilewidth", 0, 1 << 20);
        const std::int64_t height = Number(node, "tileheight", 0, 1 << 20);
        if (width != image::TILE_SIZE || height != image::TILE_SIZE) {
            Refuse({.kind = image::Why::MapTileSize, .number = width, .count = height});
        }
    }

    // Serves a tileset written inside a map as well as one in a file of its own. It gathers each
    // tile's picture name as written and leaves following the names to ReadTiledMap.
    ParsedTileset Tileset(const pugi::xml_node& node) const {
        TileSize(node);
        // A picture directly under the tileset is one sheet cut into tiles, whereas the join needs
        // a file for each tile.
        if (node.child("image")) {
            Refuse({.kind = image::Why::MapTilesetImage});
        }
        ParsedTileset tileset;
        if (const pugi::xml_node offset = node.child("tileoffset");
            offset && (Number(offset, "x", INT32_MIN, INT32_MAX, 0) != 0 ||
                       Number(offset, "y", INT32_MIN, INT32_MAX, 0) != 0)) {
            NotDrawn(tileset.notDrawn, "the tileset",
                     std::string("offsetting its tiles by ") +
                         offset.attribute("x").as_string("0") + ", " +
                         offset.attribute("y").as_string("0"));
        }
        for (const pugi::xml_node& tile : node.children("tile")) {
            // An id stays below GID_BITS because the tileset's first number is at least 1, and the
            // sum of the two has to fit in the bits a cell has for it.
            const std::int64_t id = Number(tile, "id", 0, GID_BITS - 1);
            const pugi::xml_node picture = tile.child("image");
            // A tile without a picture is no fault by itself; a cell that uses it is refused later
            // as unknown.
            if (!picture) {
                continue;
            }
            const pugi::xml_attribute source = picture.attribute("source");
            if (!source || *source.value() == '\0') {
                Refuse({.kind = image::Why::MapMissing, .field = "image source"});
            }
            // When an id appears twice, the later picture replaces the earlier one.
            tileset.images.insert_or_assign(id, source.value());
            // Tiles added in the editor lack this property and get no origin here, which
            // ReadTiledMap records as -1. A property that is there must hold a valid number, or
            // the file is refused.
            if (const pugi::xml_node origin = Property(tile, ORIGIN_PROPERTY)) {
                tileset.origins.insert_or_assign(id, Number(origin, "value", 0, MAX_CELLS - 1));
            }
        }
        return tileset;
    }

    // Turns down the kinds of map that cannot be joined first, then reads the size, the tilesets,
    // the one tile layer and its cells. The cells come last because the checked size decides how
    // many there must be.
    ParsedMap Map(const pugi::xml_node& map) const {
        ParsedMap parsed;
        const std::string_view orientation = map.attribute("orientation").value();
        if (orientation != "orthogonal") {
            Refuse({.kind = image::Why::MapOrientation, .other = std::string(orientation)});
        }
        if (Number(map, "infinite", 0, 1, 0) == 1) {
            Refuse({.kind = image::Why::MapInfinite});
        }
        TileSize(map);
        // The width in pixels of the largest file when it is a single row of tiles high; divided
        // by 64 again it is that width in cells. The limit keeps the multiplications below from
        // overflowing, while CheckJoinDimensions judges the two sides together.
        const std::int64_t highest = image::MAX_FILE_BYTES / image::TILE_SIZE;
        const std::int64_t columns = Number(map, "width", 1, highest / image::TILE_SIZE);
        const std::int64_t rows = Number(map, "height", 1, highest / image::TILE_SIZE);
        if (const image::Result<image::Dimensions> size =
                image::CheckJoinDimensions(columns * image::TILE_SIZE, rows * image::TILE_SIZE);
            !size.Ok()) {
            Refuse({.kind = image::Why::MapTooLarge, .number = columns, .count = rows});
        }
        parsed.columns = static_cast<std::int32_t>(columns);
        parsed.rows = static_cast<std::int32_t>(rows);
        const pugi::xml_node width = Property(map, WIDTH_PROPERTY);
        const pugi::xml_node height = Property(map, HEIGHT_PROPERTY);
        // With one of the two missing, or a pair that CheckJoinDimensions turns down, the image
        // size is left unset and the map is still read.
        if (width && height) {
            const std::int64_t w = Number(width, "value", 1, highest);
            const std::int64_t h = Number(height, "value", 1, highest);
            if (image::CheckJoinDimensions(w, h).Ok()) {
                parsed.imageWidth = static_cast<std::int32_t>(w);
                parsed.imageHeight = static_cast<std::int32_t>(h);
            }
        }

        for (const pugi::xml_node& set : map.children("tileset")) {
            // Checked before the next one is read, so the map may have exactly MAX_TILESETS and is
            // refused at one more.
            if (std::ssize(parsed.tilesets) == MAX_TILESETS) {
                Refuse({.kind = image::Why::MapBadNumber,
                        .other = "more",
                        .count = MAX_TILESETS,
                        .field = "tilesets"});
            }
            ParsedMap::Tileset tileset;
            tileset.firstGid = Number(set, "firstgid", 1, GID_BITS);
            // A source attribute means the tileset is in a file of its own, which is only named
            // here and opened by ReadTiledMap. Without one its tiles are written inside this
            // element.
            if (const pugi::xml_attribute source = set.attribute("source")) {
                tileset.source = source.value();
                if (tileset.source.empty()) {
                    Refuse({.kind = image::Why::MapMissing, .field = "tileset source"});
                }
            } else {
                tileset.inside = Tileset(set);
            }
            parsed.tilesets.push_back(std::move(tileset));
        }

        const Layers layers = LayersOf(map);
        // A map with no tile layer is refused just as one with several, the number found being
        // told.
        if (layers.tiles.size() != 1) {
            Refuse({.kind = image::Why::MapLayers, .number = std::ssize(layers.tiles)});
        }
        const pugi::xml_node& layer = layers.tiles.front();
        // What Tiled draws of the layer and the groups around it besides its tiles.
        const auto differs = [](const pugi::xml_node& at, const char* name, double plain) {
            // Compares as numbers, so that "1", "1.0" and a missing attribute all count as an
            // opacity of 1.
            const char* value = at.attribute(name).value();
            return *value != '\0' && std::strtod(value, nullptr) != plain;
        };
        // Climbs from the layer through the groups around it up to the map, since a hidden or
        // faded group has the same effect on the layer inside it.
        for (pugi::xml_node at = layer; at && at != map; at = at.parent()) {
            const std::string whose =
                std::string(std::strcmp(at.name(), "layer") == 0 ? "the layer \""
                                                                 : "the group \"") +
                at.attribute("name").value() + "\"";
            if (std::string_view(at.attribute("visible").value()) == "0") {
                NotDrawn(parsed.notDrawn, whose, "hidden");
            }
            if (differs(at, "opacity", 1.0)) {
                NotDrawn(parsed.notDrawn, whose,
                         std::string("of opacity ") + at.attribute("opacity").value());
            }
            if (differs(at, "offsetx", 0.0) || differs(at, "offsety", 0.0)) {
                NotDrawn(parsed.notDrawn, whose,
                         std::string("offset by ") + at.attribute("offsetx").as_string("0") + ", " +
                             at.attribute("offsety").as_string("0"));
            }
            // White leaves the colours as they are, with or without the alpha digits, so it is not
            // worth a note.
            if (const std::string_view tint = at.attribute("tintcolor").value();
                !tint.empty() && tint != "#ffffff" && tint != "#ffffffff") {
                NotDrawn(parsed.notDrawn, whose, "tinted " + std::string(tint));
            }
        }
        if (layers.images) {
            NotDrawn(parsed.notDrawn, "an image layer", "");
        }
        if (layers.objects) {
            NotDrawn(parsed.notDrawn, "an object layer", "");
        }
        // A layer that gives no size is taken to have the map's. A different size is refused
        // because the cells are placed by the map's column count.
        const std::int64_t layerColumns = Number(layer, "width", 0, highest, columns);
        const std::int64_t layerRows = Number(layer, "height", 0, highest, rows);
        if (layerColumns != columns || layerRows != rows) {
            Refuse({.kind = image::Why::MapCellCount,
                    .number = layerColumns * layerRows,
                    .count = columns * rows});
        }
        const pugi::xml_node data = layer.child("data");
        if (!data) {
            Refuse({.kind = image::Why::MapMissing, .field = "layer data"});
        }
        parsed.gids = Cells(data, columns * rows);
        return parsed;
    }

private:
    // A custom property of the element, by its name.
    static pugi::xml_node Property(const pugi::xml_node& element, const char* name) {
        // Gives an empty node when there is no such property or no list at all; pugixml lets the
        // lookups run on empty nodes.
        return element.child("properties").find_child_by_attribute("property", "name", name);
    }

    // Adds a note and carries on, unlike Refuse. It fills in the path itself since it does not go
    // through there.
    void NotDrawn(std::vector<image::Refusal>& into, std::string what, std::string value) const {
        into.push_back({.kind = image::Why::MapNotDrawn,
                        .path = path,
                        .other = std::move(value),
                        .field = std::move(what)});
    }

    // The map's layers, in its groups too: the tile layers, and whether there are layers of
    // pictures or objects, which draw nothing of a tile's.
    struct Layers {
        std::vector<pugi::xml_node> tiles;
        bool images = false;
        bool objects = false;
    };
    // Without recursion: a hostile map may nest groups without end.
    static Layers LayersOf(const pugi::xml_node& map) {
        // Keeps the groups still to be visited in a list of its own. Layers may come out in
        // another order than the file's, which does no harm as Map accepts exactly one.
        Layers layers;
        std::vector<pugi::xml_node> groups{map};
        while (!groups.empty()) {
            const pugi::xml_node parent = groups.back();
            groups.pop_back();
            for (const pugi::xml_node& child : parent.children()) {
                const std::string_view name = child.name();
                if (name == "layer") {
                    layers.tiles.push_back(child);
                } else if (name == "group") {
                    groups.push_back(child);
                } else if (name == "imagelayer") {
                    layers.images = true;
                } else if (name == "objectgroup") {
                    layers.objects = true;
                }
            }
        }
        return layers;
    }

    // Where the count is broken off early, found is cells + 1 and means at least one too many.
    [[noreturn]] void WrongCount(std::int64_t found, std::int64_t cells) const {
        Refuse({.kind = image::Why::MapCellCount, .number = found, .count = cells});
    }

    // Reads the three ways the cells may be written, as elements, as CSV or as base64, into one
    // number for each cell with its flip bits still in place. Whatever the way, exactly the
    // expected count must come out.
    std::vector<std::uint32_t> Cells(const pugi::xml_node& data, std::int64_t cells) const {
        const std::string_view encoding = data.attribute("encoding").value();
        const std::string_view compression = data.attribute("compression").value();
        // Only an infinite map stores its cells in chunks, so this catches one whose attribute
        // does not say so.
        if (data.child("chunk")) {
            Refuse({.kind = image::Why::MapInfinite});
        }
        std::vector<std::uint32_t> gids;
        gids.reserve(static_cast<std::size_t>(cells));
        if (encoding.empty()) {
            for (const pugi::xml_node& tile : data.children("tile")) {
                if (std::ssize(gids) == cells) {
                    WrongCount(cells + 1, cells);
                }
                // The range is that of all 32 bits because the flip bits are part of the number. A
                // missing gid reads as 0, an empty cell, which ReadTiledMap refuses with its
                // position.
                gids.push_back(static_cast<std::uint32_t>(
                    Number(tile, "gid", 0, std::numeric_limits<std::uint32_t>::max(), 0)));
            }
        } else if (encoding == "csv" && compression.empty()) {
            Csv(data.text().get(), cells, gids);
        } else if (encoding == "base64" &&
                   (compression.empty() || compression == "zlib" || compression == "gzip")) {
            const std::vector<std::uint8_t> bytes =
                Inflated(Base64(data.text().get()), compression, cells);
            // Four bytes make a cell. Checked before the loop below, which reads them four at a
            // time and would run past the end of an odd length.
            if (std::ssize(bytes) != cells * 4) {
                WrongCount(std::ssize(bytes) / 4, cells);
            }
            for (std::size_t i = 0; i < bytes.size(); i += 4) {
                // The lowest byte comes first: 05 00 00 80 is 0x80000005, tile number 5 mirrored
                // left to right.
                gids.push_back(std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
                               std::uint32_t{bytes[i + 2]} << 16 |
                               std::uint32_t{bytes[i + 3]} << 24);
            }
        } else {
            Refuse({.kind = image::Why::MapEncoding,
                    .other = compression.empty()
                                 ? std::string(encoding)
                                 : std::string(encoding) + " with " + std::string(compression)});
        }
        // Catches too few cells in the element and CSV forms; too many were already refused while
        // they were being read.
        if (std::ssize(gids) != cells) {
            WrongCount(std::ssize(gids), cells);
        }
        return gids;
    }

    // Numbers may be parted by a comma, by blanks or by both, and a comma after the last one is
    // accepted. Two commas in a row leave an empty number between them, which is refused.
    void Csv(std::string_view text, std::int64_t cells, std::vector<std::uint32_t>& gids) const {
        const auto blank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
        std::size_t at = 0;
        while (at < text.size()) {
            while (at < text.size() && blank(text[at])) {
                ++at;
            }
            if (at == text.size()) {
                break;
            }
            std::size_t end = at;
            while (end < text.size() && text[end] != ',' && !blank(text[end])) {
                ++end;
            }
            std::uint32_t gid = 0;
            const auto [stop, error] = std::from_chars(text.data() + at, text.data() + end, gid);
            if (error != std::errc() || stop != text.data() + end) {
                // Quotes no more than 40 characters of the text, as a run without commas may be as
                // long as the file.
                Refuse({.kind = image::Why::MapBadNumber,
                        .other = std::string(text.substr(at, std::min<std::size_t>(end - at, 40))),
                        .count = std::numeric_limits<std::uint32_t>::max(),
                        .field = "cell " + std::to_string(gids.size())});
            }
            // Stops at the first cell too many, so a long list cannot grow the vector past what
            // was reserved for it.
            if (std::ssize(gids) == cells) {
                WrongCount(cells + 1, cells);
            }
            gids.push_back(gid);
            at = end;
            while (at < text.size() && blank(text[at])) {
                ++at;
            }
            if (at < text.size() && text[at] == ',') {
                ++at;
            }
        }
    }

    std::vector<std::uint8_t> Base64(std::string_view text) const {
        std::array<std::int8_t, 256> value{};
        // -1 marks the characters that are not base64 digits, so one lookup both tells them apart
        // and gives the value.
        value.fill(-1);
        constexpr std::string_view LETTERS =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < LETTERS.size(); ++i) {
            value[static_cast<unsigned char>(LETTERS[i])] = static_cast<std::int8_t>(i);
        }
        std::vector<std::uint8_t> bytes;
        bytes.reserve(text.size() / 4 * 3);
        std::uint32_t bits = 0;
        int held = 0;
        bool ended = false;
        for (const char c : text) {
            if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                continue;
            }
            // After the first padding sign only blanks and more padding may follow; a digit there
            // is refused below.
            if (c == '=') {
                ended = true;
                continue;
            }
            const std::int8_t v = value[static_cast<unsigned char>(c)];
            if (v < 0 || ended) {
                Refuse({.kind = image::Why::MapEncoding, .other = "base64 with a stray character"});
            }
            // Each digit adds six bits, and a byte is taken off the top as soon as eight are held.
            // "AQID" is 0, 16, 8, 3 and gives the bytes 1, 2, 3. Older bits run off the top of the
            // word, and bits left over at the end are dropped.
            bits = bits << 6 | static_cast<std::uint32_t>(v);
            held += 6;
            if (held >= 8) {
                held -= 8;
                bytes.push_back(static_cast<std::uint8_t>(bits >> held));
            }
        }
        return bytes;
    }

    // At most one byte more than the cells take: enough to tell that there are too many.
    std::vector<std::uint8_t> Inflated(std::vector<std::uint8_t> bytes,
                                       std::string_view compression, std::int64_t cells) const {
        if (compression.empty()) {
            return bytes;
        }
        z_stream stream{};
        // Adding 16 makes zlib expect a gzip header in place of its own. A failure to start is
        // thrown as lack of memory, which ParseRoot turns into a refusal.
        if (inflateInit2(&stream, compression == "gzip" ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK) {
            throw std::bad_alloc();
        }
        std::vector<std::uint8_t> out(static_cast<std::size_t>(cells * 4 + 1));
        stream.next_in = bytes.data();
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        // One call is enough, since the whole input and all the room for output are given at once.
        const int ended = inflate(&stream, Z_FINISH);
        const std::size_t made = out.size() - stream.avail_out;
        inflateEnd(&stream);
        // A full output without the end of the stream means more bytes than the cells take. It is
        // let through here for Cells to refuse by its count, while any other early stop means
        // damaged or cut-off data. For 4 cells the output has 17 bytes, and a right stream ends
        // after 16.
        if (ended != Z_STREAM_END && !(ended == Z_BUF_ERROR && stream.avail_out == 0)) {
            Refuse({.kind = image::Why::MapEncoding,
                    .other = "base64 with " + std::string(compression) + " that is damaged"});
        }
        out.resize(made);
        return out;
    }

    const std::string& path;
};

// A name as a map or tileset writes it, made a path within the map's folder from the folder
// (ending in '/', or empty) of the file that names it. None when it would lead out.
std::optional<std::string> WithinFolder(const std::string& from, std::string_view name) {
    // An absolute name, an empty one and one that ends as a folder are turned down before the
    // parts are counted.
    if (name.empty() || name.front() == '/' || name.back() == '/') {
        return std::nullopt;
    }
    // Kept as written, for the open to resolve as the check did.
    std::string joined = from + std::string(name);
    // Counts how deep the path is after each part; below zero it has left the folder, even if a
    // later part would lead back in. From "sets/", "../a.png" goes 1, 0, 1 and is accepted, while
    // "../../a.png" reaches -1. This goes by the text alone, and Folder looks at links.
    std::int64_t depth = 0;
    std::size_t at = 0;
    while (at <= joined.size()) {
        std::size_t end = joined.find('/', at);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string_view part = std::string_view(joined).substr(at, end - at);
        if (part == "..") {
            if (--depth < 0) {
                return std::nullopt;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = end + 1;
    }
    return joined;
}

}  // namespace

// Walks over the pixels of the result and looks up where each came from, so the two spans must not
// overlap. With a horizontal and a diagonal flip, the pixel at x 0, y 5 first becomes 63, 5 and
// after the swap 5, 63: it is taken from column 5 of the last row.
void FlipTile(std::span<const std::uint8_t, image::TILE_BYTES> from, std::uint8_t flips,
              std::span<std::uint8_t, image::TILE_BYTES> into) {
    constexpr std::size_t LAST = image::TILE_SIZE - 1;
    for (std::size_t y = 0; y < image::TILE_SIZE; ++y) {
        for (std::size_t x = 0; x < image::TILE_SIZE; ++x) {
            // Undone in the reverse order: the vertical mirror, the horizontal, the diagonal.
            std::size_t sx = x;
            std::size_t sy = y;
            if ((flips & FlipVertical) != 0) {
                sy = LAST - sy;
            }
            if ((flips & FlipHorizontal) != 0) {
                sx = LAST - sx;
            }
            if ((flips & FlipDiagonal) != 0) {
                std::swap(sx, sy);
            }
            into[y * image::TILE_SIZE + x] = from[sy * image::TILE_SIZE + sx];
        }
    }
}

image::Result<TiledTexts> WriteTiledMap(const Manifest& manifest, const std::string& tilesetName) {
    // Both names end up in attributes, so they are checked before anything is built. The names of
    // the tiles are checked as they are used.
    for (const std::string* name : {&manifest.image, &tilesetName}) {
        if (!IsXmlText(*name)) {
            return image::Refusal{.kind = image::Why::MapNotUtf8, .other = *name};
        }
    }
    // A name without a dot is kept whole, as substr takes npos for the rest of the text.
    const std::string title = tilesetName.substr(0, tilesetName.find_last_of('.'));
    // Each distinct tile's entry, by the first tile of its values.
    std::unordered_map<std::int64_t, std::int64_t> entryOf;
    pugi::xml_document tileset;
    Declare(tileset);
    pugi::xml_node set = tileset.append_child("tileset");
    set.append_attribute("version") = "1.8";
    set.append_attribute("name") = title.c_str();
    set.append_attribute("tilewidth") = image::TILE_SIZE;
    set.append_attribute("tileheight") = image::TILE_SIZE;
    // Added now to keep its place among the attributes and filled in after the loop, when the
    // number of distinct tiles is known.
    pugi::xml_attribute count = set.append_attribute("tilecount");
    // Tiled writes 0 columns for a tileset whose tiles are separate pictures.
    set.append_attribute("columns") = 0;
    pugi::xml_node grid = set.append_child("grid");
    grid.append_attribute("orientation") = "orthogonal";
    grid.append_attribute("width") = 1;
    grid.append_attribute("height") = 1;

    std::string cells;
    cells.reserve(manifest.tiles.size() * 6 + 2);
    cells += '\n';
    const std::int32_t columns = manifest.Columns();
    for (std::size_t n = 0; n < manifest.tiles.size(); ++n) {
        const ManifestTile& tile = manifest.tiles[n];
        std::int64_t entry = 0;
        // A duplicate uses the entry of the tile it repeats. If tile 2 repeats tile 0, tiles 0 to
        // 2 get the entries 0, 1, 0 and the cells 1, 2, 1. A duplicate whose first tile has no
        // entry falls through and gets one of its own.
        if (const auto first = tile.duplicateOf ? entryOf.find(*tile.duplicateOf) : entryOf.end();
            first != entryOf.end()) {
            entry = first->second;
        } else {
            if (!IsXmlText(tile.name)) {
                return image::Refusal{.kind = image::Why::MapNotUtf8, .other = tile.name};
            }
            // Taken before the insertion below, so the ids run from 0 without gaps.
            entry = std::ssize(entryOf);
            entryOf.emplace(tile.number, entry);
            pugi::xml_node element = set.append_child("tile");
            element.append_attribute("id") = static_cast<long long>(entry);
            // Tile numbers and entry ids drift apart after the first duplicate, so the number is
            // written down for the way back.
            AddProperty(element, ORIGIN_PROPERTY, tile.number);
            pugi::xml_node picture = element.append_child("image");
            picture.append_attribute("width") = image::TILE_SIZE;
            picture.append_attribute("height") = image::TILE_SIZE;
            picture.append_attribute("source") = Relative(tile.name).c_str();
        }
        // One more than the id because the map gives the tileset the first number 1; 0 would be an
        // empty cell.
        cells += std::to_string(entry + 1);
        const bool rowEnds = (static_cast<std::int64_t>(n) + 1) % columns == 0;
        // Every cell but the last gets a comma, even at the end of a row: four cells in two
        // columns are written as "1,2,", then "3,4" on the next line.
        if (n + 1 < manifest.tiles.size()) {
            cells += ',';
        }
        if (rowEnds) {
            cells += '\n';
        }
    }
    count = static_cast<long long>(entryOf.size());

    pugi::xml_document map;
    Declare(map);
    pugi::xml_node root = map.append_child("map");
    root.append_attribute("version") = "1.8";
    root.append_attribute("orientation") = "orthogonal";
    root.append_attribute("renderorder") = "right-down";
    root.append_attribute("width") = columns;
    root.append_attribute("height") = manifest.Rows();
    root.append_attribute("tilewidth") = image::TILE_SIZE;
    root.append_attribute("tileheight") = image::TILE_SIZE;
    root.append_attribute("infinite") = 0;
    // The next free number, as the single layer below takes 1.
    root.append_attribute("nextlayerid") = 2;
    root.append_attribute("nextobjectid") = 1;
    AddProperty(root, WIDTH_PROPERTY, manifest.width);
    AddProperty(root, HEIGHT_PROPERTY, manifest.height);
    pugi::xml_node uses = root.append_child("tileset");
    // Must agree with the 1 added to each entry when the cells were written.
    uses.append_attribute("firstgid") = 1;
    uses.append_attribute("source") = Relative(tilesetName).c_str();
    pugi::xml_node layer = root.append_child("layer");
    layer.append_attribute("id") = 1;
    layer.append_attribute("name") = manifest.image.c_str();
    layer.append_attribute("width") = columns;
    layer.append_attribute("height") = manifest.Rows();
    pugi::xml_node data = layer.append_child("data");
    data.append_attribute("encoding") = "csv";
    data.append_child(pugi::node_pcdata).set_value(cells.c_str());
    return TiledTexts{Saved(tileset), Saved(map)};
}

namespace {

// The document's root, read by the reader's way for it; a refusal from anywhere in it returned.
template <typename Parsed, typename ReadRoot>
image::Result<Parsed> ParseRoot(std::string_view text, const std::string& path, const char* name,
                                const ReadRoot& read) {
    const Reader reader(path);
    try {
        // Lives until read has returned, as the nodes handed to it point into this document. What
        // read returns must not hold on to them.
        pugi::xml_document document;
        reader.Parse(document, text);
        return read(reader, reader.Root(document, name));
    } catch (const Thrown& thrown) {
        return thrown.refusal;
    } catch (const std::bad_alloc&) {
        return image::Refusal{image::Why::OutOfMemory, path};
    }
}

}  // namespace

// Works on the text alone, and the path only names the file in refusals. Tilesets in files of
// their own stay names here.
image::Result<ParsedMap> ParseTiledMap(std::string_view text, const std::string& path) {
    return ParseRoot<ParsedMap>(text, path, "map", [](const Reader& reader, pugi::xml_node root) {
        return reader.Map(root);
    });
}

image::Result<ParsedTileset> ParseTileset(std::string_view text, const std::string& path) {
    return ParseRoot<ParsedTileset>(
        text, path, "tileset",
        [](const Reader& reader, pugi::xml_node root) { return reader.Tileset(root); });
}

namespace {

// A file's text together with the identity it had when read, which goes into the list of files the
// map was read from.
struct Text {
    std::string text;
    image::FileIdentity identity;
};

image::Result<Text> ReadText(const std::string& path) {
    // Asks for one byte more than is allowed, so that Parse can tell a file over the limit from
    // one exactly at it.
    const image::Result<image::FileContent> read = image::ReadFileStart(path, MAX_TEXT_BYTES + 1);
    if (!read.Ok()) {
        return read.Failure();
    }
    const image::ByteBuffer& bytes = read.Value().bytes;
    return Text{std::string(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<std::size_t>(read.Value().length)),
                read.Value().identity};
}

// Where the names of a file in the map's folder lead: refused when a link takes one out of it.
class Folder {
public:
    // The set is filled from the member path, which is declared first and so already holds its
    // value.
    explicit Folder(std::string within) : path(std::move(within)), plain(PlainFilesIn(path)) {
        real = image::RealPath(path.empty() ? "." : path).value_or(std::string());
        // The closing slash keeps a neighbour with a longer name apart: "/maps2/a.png" begins with
        // "/maps" but not with "/maps/".
        if (!real.empty() && real.back() != '/') {
            real += '/';
        }
    }

    // The name, written in the file at from (a path in the folder), as a path from here.
    image::Result<std::string> Follow(const std::string& from, std::string_view name) const {
        // Cuts the map's folder off the front, so that depth is counted from there. For the folder
        // "maps/" and the name "../t.png" in "maps/sets/a.tsx", "sets/" is left; the joined
        // "sets/../t.png" stays inside, and the folder is put back in front of it.
        const std::string base = from.substr(0, from.find_last_of('/') + 1);
        const std::optional<std::string> within =
            WithinFolder(base.substr(std::min(base.size(), path.size())), name);
        image::Refusal leaves{
            .kind = image::Why::MapNameLeaves, .path = from, .other = std::string(name)};
        if (!within) {
            return leaves;
        }
        std::string full = path + *within;
        // A name in this set is returned at once, which spares resolving the path of every picture
        // in a large tileset.
        if (plain.contains(*within)) {
            return full;
        }
        // A name that is not there leads nowhere; its open tells so.
        if (const std::optional<std::string> to = image::RealPath(full);
            to && !real.empty() && to->compare(0, real.size(), real) != 0) {
            return leaves;
        }
        return full;
    }

private:
    std::string path;
    std::string real;
    std::unordered_set<std::string> plain;
};

}  // namespace

// Works in three steps: the map's own text is parsed, the names in its tilesets are made into
// paths, and each cell's number is turned into an index among the pictures used. Pictures that no
// cell uses are left out of the result, and the picture files themselves are not opened here.
image::Result<TiledMap> ReadTiledMap(const std::string& path) {
    const image::Result<Text> text = ReadText(path);
    if (!text.Ok()) {
        return text.Failure();
    }
    image::Result<ParsedMap> parsed = ParseTiledMap(text.Value().text, path);
    if (!parsed.Ok()) {
        return parsed.Failure();
    }
    // Beside the map's own file, wherever a link to it lies.
    const image::Result<std::string> naming = NamingPath(path);
    if (!naming.Ok()) {
        return naming.Failure();
    }
    const std::string& mapPath = naming.Value();
    // Keeps the slash at the end. For a path without one, npos + 1 wraps to 0 and the folder is
    // empty, which stands for the current one.
    const Folder within(mapPath.substr(0, mapPath.find_last_of('/') + 1));
    TiledMap map;
    map.columns = parsed.Value().columns;
    map.rows = parsed.Value().rows;
    map.reads.push_back({path, image::FileRole::Manifest, text.Value().identity});

    map.imageWidth = parsed.Value().imageWidth;
    map.imageHeight = parsed.Value().imageHeight;
    map.notDrawn = std::move(parsed.Value().notDrawn);

    // Each tileset's images by id, as paths from here, and the split's tile each is: read once
    // for each file however many times the map names it.
    struct Images {
        std::map<std::int64_t, std::pair<std::string, std::int64_t>> byId;
    };
    // Tilesets refer to this list by index, since a pointer to an element would not survive the
    // list's growth.
    std::vector<Images> read;
    std::unordered_map<std::string, std::size_t> readFrom;
    const auto resolve = [&](const ParsedTileset& tileset,
                             const std::string& from) -> image::Result<std::size_t> {
        Images images;
        for (const auto& [id, source] : tileset.images) {
            image::Result<std::string> picture = within.Follow(from, source);
            if (!picture.Ok()) {
                return picture.Failure();
            }
            const auto origin = tileset.origins.find(id);
            images.byId.emplace(id,
                                std::pair(std::move(picture).Value(),
                                          origin == tileset.origins.end() ? -1 : origin->second));
        }
        // Done once for each tileset file read, so naming a file twice does not repeat its notes.
        map.notDrawn.insert(map.notDrawn.end(), tileset.notDrawn.begin(), tileset.notDrawn.end());
        read.push_back(std::move(images));
        return read.size() - 1;
    };
    struct Set {
        std::int64_t firstGid = 1;
        std::size_t images = 0;
    };
    std::vector<Set> sets;
    for (ParsedMap::Tileset& tileset : parsed.Value().tilesets) {
        Set set{.firstGid = tileset.firstGid};
        if (tileset.inside) {
            // Names in a tileset inside the map are relative to the map; those in a tileset file
            // are relative to that file, which is why the other call passes its path.
            const image::Result<std::size_t> images = resolve(*tileset.inside, mapPath);
            if (!images.Ok()) {
                return images.Failure();
            }
            set.images = images.Value();
        } else {
            image::Result<std::string> file = within.Follow(mapPath, tileset.source);
            if (!file.Ok()) {
                image::Refusal refusal = file.Failure();
                // The faulty name is in the map, so the refusal gives the map's path as the caller
                // wrote it, not the one found for it.
                refusal.path = path;
                return refusal;
            }
            if (const auto known = readFrom.find(file.Value()); known != readFrom.end()) {
                set.images = known->second;
            } else {
                const image::Result<Text> tilesetText = ReadText(file.Value());
                if (!tilesetText.Ok()) {
                    return tilesetText.Failure();
                }
                const image::Result<ParsedTileset> inner =
                    ParseTileset(tilesetText.Value().text, file.Value());
                if (!inner.Ok()) {
                    return inner.Failure();
                }
                map.reads.push_back(
                    {file.Value(), image::FileRole::Manifest, tilesetText.Value().identity});
                const image::Result<std::size_t> images = resolve(inner.Value(), file.Value());
                if (!images.Ok()) {
                    return images.Failure();
                }
                set.images = images.Value();
                readFrom.emplace(file.Value(), set.images);
            }
        }
        sets.push_back(set);
    }
    // The search below needs the tilesets in ascending order. Among equal first numbers the file's
    // order is kept, and the search then takes the last of them.
    std::stable_sort(sets.begin(), sets.end(),
                     [](const Set& a, const Set& b) { return a.firstGid < b.firstGid; });

    std::unordered_map<std::string, std::int32_t> tileOf;
    map.cells.reserve(parsed.Value().gids.size());
    const std::vector<std::uint32_t>& gids = parsed.Value().gids;
    for (std::size_t n = 0; n < gids.size(); ++n) {
        const std::uint32_t written = gids[n];
        const std::uint32_t gid = written & GID_BITS;
        const auto x = static_cast<std::int32_t>(n % static_cast<std::size_t>(map.columns));
        const auto y = static_cast<std::int32_t>(n / static_cast<std::size_t>(map.columns));
        // Tested without the flip bits, so an empty cell that carries them is still empty. The
        // whole map is refused, as the join would have no pixels for that place.
        if (gid == 0) {
            return image::Refusal{.kind = image::Why::MapCellEmpty, .path = path, .x = x, .y = y};
        }
        // Finds the first tileset that starts beyond the number; the one before it is where the
        // number belongs. With first numbers 1 and 101, number 105 is id 4 of the second and
        // number 100 is id 99 of the first.
        const auto after =
            std::upper_bound(sets.begin(), sets.end(), std::int64_t{gid},
                             [](std::int64_t g, const Set& set) { return g < set.firstGid; });
        const std::pair<std::string, std::int64_t>* picture = nullptr;
        // A number below the first tileset's belongs to none and is refused as unknown, like one
        // whose id has no picture.
        if (after != sets.begin()) {
            const Set& set = *std::prev(after);
            const auto& byId = read[set.images].byId;
            if (const auto found = byId.find(gid - set.firstGid); found != byId.end()) {
                picture = &found->second;
            }
        }
        if (picture == nullptr) {
            return image::Refusal{
                .kind = image::Why::MapCellUnknown, .path = path, .number = gid, .x = x, .y = y};
        }
        // The size before the insertion is the index the new picture will have. Cells whose
        // numbers lead to the same path share one tile, which keeps the origin met first.
        const auto [at, fresh] =
            tileOf.try_emplace(picture->first, static_cast<std::int32_t>(map.tiles.size()));
        if (fresh) {
            map.tiles.push_back(picture->first);
            map.origins.push_back(picture->second);
        }
        // Translates the bits of the file into the flags that FlipTile tests.
        std::uint8_t flips = 0;
        if ((written & FLIPPED_HORIZONTALLY) != 0) {
            flips |= FlipHorizontal;
        }
        if ((written & FLIPPED_VERTICALLY) != 0) {
            flips |= FlipVertical;
        }
        if ((written & FLIPPED_DIAGONALLY) != 0) {
            flips |= FlipDiagonal;
        }
        map.cells.push_back({at->second, flips});
    }
    return map;
}

FormatJoinRequest MapJoin(const TiledMap& map) {
    FormatJoinRequest request;
    request.format = TileFormat::Png;
    // Taken from the cells and not from the recorded image size, so a map enlarged in the editor
    // gives a larger image: 5 columns make 320 pixels.
    request.width = map.columns * image::TILE_SIZE;
    request.height = map.rows * image::TILE_SIZE;
    request.alsoRead = map.reads;
    request.tiles = map.tiles;
    request.origins = map.origins;
    request.cells.reserve(map.cells.size());
    request.flips.reserve(map.cells.size());
    // Splits each cell over two lists of equal length and order, so entry n of both belongs to the
    // same cell.
    for (const TiledMap::Cell& cell : map.cells) {
        request.cells.push_back(cell.tile);
        request.flips.push_back(cell.flips);
    }
    return request;
}

}  // namespace qtesk::exchange
