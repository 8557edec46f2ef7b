// The readers of Tiled's maps and tilesets on arbitrary text, each input read as both: each
// refuses by a map's kind or takes a map whose cells fill a size a join accepts, every tileset
// from a first id of at least 1 and either in a file of its own or in the map; and the cells
// taken, written again as CSV, read back the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exchange/tiledmap.h"
#include "fuzz/check.h"
#include "image/dimensions.h"

namespace qtesk {

namespace {

bool IsMapKind(image::Why kind) {
    return (kind >= image::Why::MapNotXml && kind <= image::Why::MapNotUtf8) ||
           kind == image::Why::OutOfMemory;
}

void CheckTileset(const exchange::ParsedTileset& tileset) {
    for (const auto& [id, name] : tileset.images) {
        FUZZ_CHECK(id >= 0);
    }
}

// A map of these cells with nothing else, as Tiled writes one in CSV.
std::string CsvMap(const exchange::ParsedMap& map) {
    std::string text = R"(<map orientation="orthogonal" width=")" + std::to_string(map.columns) +
                       "\" height=\"" + std::to_string(map.rows) +
                       "\" tilewidth=\"64\" tileheight=\"64\"><tileset firstgid=\"1\" "
                       "source=\"t.tsx\"/><layer><data encoding=\"csv\">";
    for (std::size_t n = 0; n < map.gids.size(); ++n) {
        text += (n == 0 ? "" : ",") + std::to_string(map.gids[n]);
    }
    return text + "</data></layer></map>";
}

void CheckMap(std::string_view text) {
    const image::Result<exchange::ParsedMap> read = exchange::ParseTiledMap(text, "m.tmx");
    if (!read.Ok()) {
        FUZZ_CHECK(IsMapKind(read.Failure().kind));
        FUZZ_CHECK(read.Failure().path == "m.tmx");
        return;
    }
    const exchange::ParsedMap& map = read.Value();
    FUZZ_CHECK(map.columns >= 1 && map.rows >= 1);
    FUZZ_CHECK(image::CheckJoinDimensions(std::int64_t{map.columns} * image::TILE_SIZE,
                                          std::int64_t{map.rows} * image::TILE_SIZE)
                   .Ok());
    FUZZ_CHECK(static_cast<std::int64_t>(map.gids.size()) == std::int64_t{map.columns} * map.rows);
    for (const exchange::ParsedMap::Tileset& tileset : map.tilesets) {
        FUZZ_CHECK(tileset.firstGid >= 1 && tileset.firstGid <= 0xFFFFFFFF);
        FUZZ_CHECK(tileset.source.empty() == tileset.inside.has_value());
        if (tileset.inside) {
            CheckTileset(*tileset.inside);
        }
    }
    // Kept small: a compressed layer of a few bytes can hold half a million cells.
    if (map.gids.size() <= 4096) {
        const image::Result<exchange::ParsedMap> again =
            exchange::ParseTiledMap(CsvMap(map), "m.tmx");
        FUZZ_CHECK(again.Ok());
        FUZZ_CHECK(again.Value().columns == map.columns && again.Value().rows == map.rows);
        FUZZ_CHECK(again.Value().gids == map.gids);
    }
}

void CheckTilesetText(std::string_view text) {
    const image::Result<exchange::ParsedTileset> read = exchange::ParseTileset(text, "t.tsx");
    if (!read.Ok()) {
        FUZZ_CHECK(IsMapKind(read.Failure().kind));
        FUZZ_CHECK(read.Failure().path == "t.tsx");
        return;
    }
    CheckTileset(read.Value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckMap(text);
    CheckTilesetText(text);
    return 0;
}

}  // namespace qtesk
