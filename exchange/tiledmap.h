#pragma once

// Maps for Tiled, the map editor: a split's tiles as a tileset of separate images and a map that
// lays them out as the image was, and a map read back, however it was edited, as the tile each
// cell shows.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/formatjoin.h"
#include "exchange/manifest.h"
#include "image/fileplan.h"
#include "image/loadedimage.h"
#include "image/result.h"

namespace qtesk::exchange {

// How Tiled turns a cell's tile, from the top bits of its global id: mirrored left to right, top
// to bottom, and across the diagonal from the top left corner, which Tiled does first. A quarter
// turn is the diagonal and one of the others.
enum TileFlip : std::uint8_t {
    FlipHorizontal = 1,
    FlipVertical = 2,
    FlipDiagonal = 4,
};

// The tile as Tiled draws it turned so.
void FlipTile(std::span<const std::uint8_t, image::TILE_BYTES> from, std::uint8_t flips,
              std::span<std::uint8_t, image::TILE_BYTES> into);

// The tileset and the map as XML texts, each ending in a new line.
struct TiledTexts {
    std::string tileset;
    std::string map;
};

// The tileset, a collection of the manifest's distinct tiles (a repeat uses the entry of the
// first tile with its values), and the map, of one tile layer of the image's cells. The tiles lie
// beside both under their manifest names; the tileset is tilesetName beside the map. Each entry
// says which tile of the image it was split as, and the map the image's size, as properties
// that Tiled keeps through its edits. Refused when a name is not UTF-8, which XML cannot hold
// (MapNotUtf8).
image::Result<TiledTexts> WriteTiledMap(const Manifest& manifest, const std::string& tilesetName);

// What a tileset's text says: each tile's id and its image's name as written, and the tile of
// the split image it is, where it says so.
struct ParsedTileset {
    std::map<std::int64_t, std::string> images;
    std::map<std::int64_t, std::int64_t> origins;
    // What Tiled would draw that the image does not take (MapNotDrawn).
    std::vector<image::Refusal> notDrawn;
};

// A map's text as written: its cells' global ids, row by row, flags included, and the tilesets
// they index, each from its first id: in a file of its own (source) or in the map.
struct ParsedMap {
    struct Tileset {
        std::int64_t firstGid = 1;
        std::string source;
        std::optional<ParsedTileset> inside;
    };
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<Tileset> tilesets;
    std::vector<std::uint32_t> gids;
    // The size of the image the map was split from, where it says so; 0 otherwise.
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::vector<image::Refusal> notDrawn;
};

// Reads texts from anywhere: every value is checked for its range before it is taken, and no
// more is allocated than the map's size, bounded as a join's, allows. An orthogonal, finite map of
// 64 x 64 tiles with one tile layer, in CSV, XML or base64, plain, zlib or gzip; a tileset of
// 64 x 64 tiles, each its own image. path names the file in a failure. What Tiled draws besides
// the cells' tiles (a layer's opacity, offset or tint, a hidden layer, other layers) is told in
// notDrawn.
image::Result<ParsedMap> ParseTiledMap(std::string_view text, const std::string& path);
image::Result<ParsedTileset> ParseTileset(std::string_view text, const std::string& path);

// A map as it reads: its size in cells, each cell's tile and how it is turned.
struct TiledMap {
    struct Cell {
        std::int32_t tile = 0;  // in tiles
        std::uint8_t flips = 0;
    };
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    // The images the cells show, each once, by their paths.
    std::vector<std::string> tiles;
    std::vector<Cell> cells;  // row by row
    // For each of tiles, the tile of the split image it is, or -1.
    std::vector<std::int64_t> origins;
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    // The map and the tileset files it names, for a join's plan.
    std::vector<image::PlannedRead> reads;
    std::vector<image::Refusal> notDrawn;
};

// Reads the map at path and its tilesets, each file once. A name in either, a tileset's or a
// tile's, is followed only within the map's folder: relative, no ".." above it, and no link out
// of it (MapNameLeaves). An empty cell or one of a global id no tileset holds is refused naming
// the cell.
image::Result<TiledMap> ReadTiledMap(const std::string& path);

// The join of the map's cells, each its tile turned as the cell says, at the map's size; a tile
// keeps the indices of the reference's tile it was split as.
FormatJoinRequest MapJoin(const TiledMap& map);

}  // namespace qtesk::exchange
