/*
 * Builds Tiled maps and tilesets as XML text and checks what the parsers accept, what they refuse
 * and why. Most inputs stay in memory, and the file name passed along only labels a failure; one
 * test writes a map and its tileset to a temporary folder, because ReadTiledMap follows the map to
 * its tileset. The helpers feed one another: the cells in GIDS become csv text, or bytes that may
 * be deflated and are then put into base64, and MapText wraps the outcome in a map of one layer.
 * The last tests read the writer's own texts back and compare FlipTile with a plain calculation.
 */
#include "exchange/tiledmap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/exchangetestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using exchangetest::Picture;
using exchangetest::ThePicture;
using image::Why;
using testutil::Bytes;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete when the caller goes on to read it. Binary mode keeps the line ends as given.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A map of 3 x 2 cells, in each of the ways Tiled stores a layer's cells, with every flag bit.
const std::vector<std::uint32_t> GIDS = {1, 2, 0x80000003, 0x40000001, 0x20000002, 0xE0000003};

// Takes three bytes at a time as one 24-bit number and writes it as four digits of six bits,
// highest first. The bytes 1, 0, 0 make 0x010000, whose digits are 0, 16, 0, 0: "AQAA". A last
// group of one or two bytes is filled up with zero bits, and "=" stands for each digit that would
// hold none of the input.
std::string Base64(const Bytes& bytes) {
    static constexpr char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Each byte is widened to 32 bits before its shift. The conditionals need their
        // parentheses, since | binds tighter than ?: does.
        const std::uint32_t n = std::uint32_t{bytes[i]} << 16 |
                                (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        // The shift binds tighter than &, so this takes the top six of the 24 bits without
        // parentheses.
        text += DIGITS[n >> 18 & 63];
        text += DIGITS[n >> 12 & 63];
        text += i + 1 < bytes.size() ? DIGITS[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? DIGITS[n & 63] : '=';
    }
    return text;
}

// Writes each gid as four bytes, lowest first, whatever the byte order of the machine: 0x80000003
// becomes 03 00 00 80. The six cells of GIDS make 24 bytes, the length the base64 cases build on.
Bytes LittleEndian(const std::vector<std::uint32_t>& gids) {
    Bytes bytes;
    for (const std::uint32_t gid : gids) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<std::uint8_t>(gid >> shift));
        }
    }
    return bytes;
}

// Deflated in a zlib stream, or with a gzip header (window bits 15 + 16).
Bytes Deflated(const Bytes& bytes, bool gzip) {
    // Zeroed fields leave the allocator hooks null, which tells zlib to use its own.
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzip ? 31 : 15, 8,
                           Z_DEFAULT_STRATEGY),
              Z_OK);
    // deflateBound depends on the settings given to deflateInit2, so it is asked after that call.
    // With room for the worst case, one call to deflate can finish the whole stream.
    Bytes out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 32);
    // zlib declares its input pointer without const by default, though deflate only reads through
    // it.
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END says that all the input was taken and the trailer written; any other result
    // would mean a cut-off stream.
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    // The buffer was sized for the worst case. The bytes past the end of the stream must go, or
    // they would end up in the base64 text.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Sets the cells out in rows of three, with a line break before the first, after each row's comma
// and at the end. GIDS gives "1,2,2147483651," on one line and "1073741825,536870914,3758096387"
// on the next, so a reader has to put up with white space between numbers.
std::string CsvOf(const std::vector<std::uint32_t>& gids) {
    std::string csv;
    for (std::size_t n = 0; n < gids.size(); ++n) {
        // The test for the first cell comes first because 0 % 3 is 0 too, and would put a comma
        // before it.
        csv += (n == 0 ? "\n" : n % 3 == 0 ? ",\n" : ",") + std::to_string(gids[n]);
    }
    return csv + "\n";
}

// A map around its layer's data element, with the map element's attributes as given.
std::string MapText(const std::string& data,
                    const std::string& attributes = R"(orientation="orthogonal" width="3" )"
                                                    R"(height="2" tilewidth="64" )"
                                                    R"(tileheight="64" infinite="0")") {
    // Only the data element and the map's attributes vary. The tileset entry, with its first gid
    // of 1, and the layer's size of 3 x 2 stay fixed, so attributes passed in replace the default
    // ones as a whole and must name everything a case needs.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.8\" " + attributes +
           ">\n <tileset firstgid=\"1\" source=\"t.tsx\"/>\n <layer id=\"1\" name=\"a\" "
           "width=\"3\" height=\"2\">\n  " +
           data + "\n </layer>\n</map>\n";
}

// Returns a whole map document, not just the cells. With the default cells it is one the parser
// accepts, which makes it the starting point for cases that spoil one thing.
std::string Csv(const std::vector<std::uint32_t>& gids = GIDS) {
    return MapText("<data encoding=\"csv\">" + CsvOf(gids) + "</data>");
}

// The same six cells go in as csv, as tile elements, and as base64 plain, in zlib and in gzip. One
// set of expectations serves them all, so no form may lose a cell, its order or its flag bits.
TEST(TiledMapTest, ReadsTheCellsInEveryEncodingTiledWrites) {
    std::string xml = "<data>";
    for (const std::uint32_t gid : GIDS) {
        xml += "<tile gid=\"" + std::to_string(gid) + "\"/>";
    }
    xml += "</data>";
    const Bytes raw = LittleEndian(GIDS);
    // The plain base64 case has line breaks and spaces around its digits, which the reader must
    // pass over.
    const std::string cases[] = {
        Csv(),
        MapText(xml),
        MapText("<data encoding=\"base64\">\n   " + Base64(raw) + "\n  </data>"),
        MapText(R"(<data encoding="base64" compression="zlib">)" + Base64(Deflated(raw, false)) +
                "</data>"),
        MapText(R"(<data encoding="base64" compression="gzip">)" + Base64(Deflated(raw, true)) +
                "</data>"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const image::Result<exchange::ParsedMap> parsed = exchange::ParseTiledMap(text, "m.tmx");
        ASSERT_TRUE(parsed.Ok()) << testutil::Describe(parsed.Failure());
        EXPECT_EQ(parsed.Value().columns, 3);
        EXPECT_EQ(parsed.Value().rows, 2);
        // The gids are compared with their flag bits still in place: the last cell stays
        // 0xE0000003, tile 3 with the top three bits set, and is not cut down to 3.
        EXPECT_EQ(parsed.Value().gids, GIDS);
        ASSERT_EQ(parsed.Value().tilesets.size(), 1u);
        EXPECT_EQ(parsed.Value().tilesets[0].firstGid, 1);
        EXPECT_EQ(parsed.Value().tilesets[0].source, "t.tsx");
    }
}

// Groups nest as deep as a file makes them: the layer is found at any depth, and a second one
// in another group counts.
TEST(TiledMapTest, FindsTheLayerInGroupsNestedAtAnyDepth) {
    const std::string csv = "<data encoding=\"csv\">" + CsvOf(GIDS) + "</data>";
    const std::string layer = R"(<layer width="3" height="2">)" + csv + "</layer>";
    std::string deep;
    // A reader that called itself once per level would need 200000 nested calls here, enough to
    // run out of stack, so this depth tells such a reader from one that keeps its own list.
    constexpr int DEPTH = 200000;
    for (int i = 0; i < DEPTH; ++i) {
        deep += "<group>";
    }
    deep += layer;
    for (int i = 0; i < DEPTH; ++i) {
        deep += "</group>";
    }
    // The map element is left open here; each parse below adds its own content and the closing
    // tag.
    const std::string map = R"(<map orientation="orthogonal" width="3" height="2" )"
                            R"(tilewidth="64" tileheight="64"><tileset firstgid="1" )"
                            R"(source="t.tsx"/>)";
    const image::Result<exchange::ParsedMap> one =
        exchange::ParseTiledMap(map + deep + "</map>", "m.tmx");
    ASSERT_TRUE(one.Ok()) << testutil::Describe(one.Failure());
    EXPECT_EQ(one.Value().gids, GIDS);

    const image::Result<exchange::ParsedMap> two =
        exchange::ParseTiledMap(map + deep + "<group>" + layer + "</group></map>", "m.tmx");
    ASSERT_FALSE(two.Ok());
    EXPECT_EQ(two.Failure().kind, image::Why::MapLayers);
    // The number in the refusal is the count of layers found: one at the bottom of the deep groups
    // and one in the group beside them.
    EXPECT_EQ(two.Failure().number, 2);
}

// A tileset the map names again and again is read once, and each tile is the split's that its
// entry says.
TEST(TiledMapTest, ATilesetNamedAgainIsReadOnce) {
    const testutil::TempDir dir;
    // Tile 0 carries a qtesk.tile property and tile 1 has none, so the origins expected below are
    // 5 for the first and -1 for the second. Neither image file exists, so the read has to succeed
    // without them.
    WriteText(dir / "t.tsx", R"(<tileset tilewidth="64" tileheight="64" columns="0">)"
                             R"(<tile id="0"><properties><property name="qtesk.tile" type="int" )"
                             R"(value="5"/></properties><image source="a.png"/></tile>)"
                             R"(<tile id="1"><image source="b.png"/></tile></tileset>)");
    std::string map = R"(<map orientation="orthogonal" width="3" height="1" tilewidth="64" )"
                      R"(tileheight="64">)";
    // Three entries name the same file, each with its own first gid. The cells 1, 11 and 21
    // written below then mean 1 - 1 = 0, 11 - 10 = 1 and 21 - 20 = 1: tile 0 once and tile 1
    // twice.
    for (const int first : {1, 10, 20}) {
        map += "<tileset firstgid=\"" + std::to_string(first) + R"(" source="t.tsx"/>)";
    }
    WriteText(dir / "m.tmx", map + R"(<layer><data encoding="csv">1,11,21</data></layer></map>)");
    const image::Result<exchange::TiledMap> read = exchange::ReadTiledMap(dir / "m.tmx");
    ASSERT_TRUE(read.Ok()) << testutil::Describe(read.Failure());
    EXPECT_EQ(read.Value().reads.size(), 2u);
    // Three cells give two tiles, since the second and third reach b.png through different
    // entries. Each origin stands at the same index as its tile.
    EXPECT_EQ(read.Value().tiles, (std::vector<std::string>{dir / "a.png", dir / "b.png"}));
    EXPECT_EQ(read.Value().origins, (std::vector<std::int64_t>{5, -1}));
}

// Each case names the one kind of refusal it must get, so a map turned down for some other reason
// fails the test as well.
TEST(TiledMapTest, RefusesAMapItCannotJoinByWhy) {
    const std::string size = R"(width="3" height="2" )";
    const std::string tiles = R"(tilewidth="64" tileheight="64" )";
    const Bytes raw = LittleEndian(GIDS);
    struct Case {
        std::string name;
        std::string text;
        Why kind;
    };
    // Several numbers sit just past a limit. The width 4294967299 is 2^32 + 3, which cut to 32
    // bits would pass as 3, and the gid 4294967296 would become 0; both must be refused, not
    // wrapped. The layer has six cells, so five and seven are each one off, and the short base64
    // case holds 23 bytes where 24 are due.
    const Case cases[] = {
        {"not XML", "<map", Why::MapNotXml},
        {"two roots", Csv() + "<map/>", Why::MapNotXml},
        {"a tileset for a map", R"(<tileset tilewidth="64" tileheight="64"/>)", Why::MapNotTiled},
        {"isometric", MapText(Csv(), R"(orientation="isometric" )" + size + tiles),
         Why::MapOrientation},
        {"hexagonal", MapText(Csv(), R"(orientation="hexagonal" )" + size + tiles),
         Why::MapOrientation},
        {"infinite", MapText(Csv(), R"(orientation="orthogonal" infinite="1" )" + size + tiles),
         Why::MapInfinite},
        {"32 x 32",
         MapText(Csv(),
                 R"(orientation="orthogonal" )" + size + R"(tilewidth="32" tileheight="32")"),
         Why::MapTileSize},
        {"no width", MapText(Csv(), R"(orientation="orthogonal" height="2" )" + tiles),
         Why::MapMissing},
        {"a negative width",
         MapText(Csv(), R"(orientation="orthogonal" width="-3" height="2" )" + tiles),
         Why::MapBadNumber},
        {"a width past 32 bits",
         MapText(Csv(), R"(orientation="orthogonal" width="4294967299" height="2" )" + tiles),
         Why::MapBadNumber},
        {"zstd", MapText(R"(<data encoding="base64" compression="zstd">KLUv/QBYAA==</data>)"),
         Why::MapEncoding},
        {"csv compressed", MapText(R"(<data encoding="csv" compression="zlib">1</data>)"),
         Why::MapEncoding},
        {"five cells of six", MapText("<data encoding=\"csv\">1,2,3,4,5</data>"),
         Why::MapCellCount},
        {"seven cells of six", MapText("<data encoding=\"csv\">1,2,3,4,5,6,7</data>"),
         Why::MapCellCount},
        {"base64 a byte short",
         MapText("<data encoding=\"base64\">" + Base64(Bytes(raw.begin(), raw.end() - 1)) +
                 "</data>"),
         Why::MapCellCount},
        {"zlib that is not", MapText(R"(<data encoding="base64" compression="zlib">AAAA</data>)"),
         Why::MapEncoding},
        {"a gid past 32 bits", MapText("<data encoding=\"csv\">1,2,3,4,5,4294967296</data>"),
         Why::MapBadNumber},
        {"no layer", "<map orientation=\"orthogonal\" " + size + tiles + "/>", Why::MapLayers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const image::Result<exchange::ParsedMap> parsed = exchange::ParseTiledMap(c.text, "m.tmx");
        EXPECT_FALSE(parsed.Ok());
        // A map accepted by mistake holds no failure to look at, so the loop notes it and moves on
        // to the remaining cases.
        if (parsed.Ok()) {
            continue;
        }
        EXPECT_EQ(parsed.Failure().kind, c.kind) << testutil::Describe(parsed.Failure());
        EXPECT_EQ(parsed.Failure().path, "m.tmx");
    }
}

TEST(TiledMapTest, ReadsATilesetOfImagesAndRefusesOneCutFromAnImage) {
    // The tileset element is left open so that each case can add its tiles and close it.
    const std::string head = R"(<tileset name="t" tilewidth="64" tileheight="64" columns="0">)";
    const image::Result<exchange::ParsedTileset> collection = exchange::ParseTileset(
        head + R"(<tile id="0"><image width="64" height="64" source="a000.png"/></tile>)" +
            R"(<tile id="7"><image width="64" height="64" source="sub/b.png"/></tile></tileset>)",
        "t.tsx");
    ASSERT_TRUE(collection.Ok()) << testutil::Describe(collection.Failure());
    // Images are kept by tile id, and ids may have gaps, as 0 and 7 do here. The source stays as
    // the file has it, with its subfolder and without the tileset's own folder in front.
    EXPECT_EQ(collection.Value().images,
              (std::map<std::int64_t, std::string>{{0, "a000.png"}, {7, "sub/b.png"}}));

    struct Case {
        std::string name;
        std::string text;
        Why kind;
    };
    // The first case has its image directly under the tileset, to be cut into tiles, while the
    // collection above has one image inside each tile element.
    const Case cases[] = {
        {"one image",
         R"(<tileset tilewidth="64" tileheight="64" columns="4"><image source="s.png" )"
         R"(width="256" height="128"/></tileset>)",
         Why::MapTilesetImage},
        {"tiles of 32", R"(<tileset tilewidth="32" tileheight="32" columns="0"></tileset>)",
         Why::MapTileSize},
        {"an image of no name", head + R"(<tile id="3"><image source=""/></tile></tileset>)",
         Why::MapMissing},
        {"a negative id",
         head + R"(<tile id="-1"><image width="64" height="64" source="a.png"/></tile></tileset>)",
         Why::MapBadNumber},
        {"a map for a tileset", Csv(), Why::MapNotTiled},
        {"not XML", "tileset", Why::MapNotXml},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const image::Result<exchange::ParsedTileset> parsed =
            exchange::ParseTileset(c.text, "t.tsx");
        EXPECT_FALSE(parsed.Ok());
        if (parsed.Ok()) {
            continue;
        }
        EXPECT_EQ(parsed.Failure().kind, c.kind) << testutil::Describe(parsed.Failure());
        EXPECT_EQ(parsed.Failure().path, "t.tsx");
    }
}

// Describes the eight tiles of the shared picture in a manifest, writes the map and tileset from
// it, and parses both texts again. Each cell must lead back to the right file name, with the
// repeated tile sharing the file of the one it copies.
TEST(TiledMapTest, TheMapWrittenReadsBackAsTheImagesDistinctTiles) {
    const Picture& picture = ThePicture();
    exchange::Manifest manifest;
    manifest.image = "sheet.raw";
    manifest.width = Picture::WIDTH;
    manifest.height = Picture::HEIGHT;
    manifest.format = exchange::TileFormat::Png;
    manifest.palette = picture.palette;
    {
        // The block ends the life of the object that fills the manifest before the manifest is
        // handed to the writer.
        exchange::ManifestTiles tiles(manifest);
        for (int n = 0; n < 8; ++n) {
            // The tile's pixels are not copied out first: the pointer goes to its top left pixel
            // within the whole picture, and the picture's width is the step from one row to the
            // next.
            tiles.Add("sheet" + image::TileNumberText(n) + ".png", n,
                      picture.pixels.data() + Picture::TileStart(n), Picture::WIDTH);
        }
    }
    const image::Result<exchange::TiledTexts> written =
        exchange::WriteTiledMap(manifest, "sheet.tsx");
    ASSERT_TRUE(written.Ok()) << testutil::Describe(written.Failure());
    EXPECT_EQ(written.Value().map.back(), '\n');
    EXPECT_EQ(written.Value().tileset.back(), '\n');

    const image::Result<exchange::ParsedMap> map =
        exchange::ParseTiledMap(written.Value().map, "sheet.tmx");
    ASSERT_TRUE(map.Ok()) << testutil::Describe(map.Failure());
    EXPECT_EQ(map.Value().columns, 4);
    EXPECT_EQ(map.Value().rows, 2);
    ASSERT_EQ(map.Value().tilesets.size(), 1u);
    EXPECT_EQ(map.Value().tilesets[0].source, "sheet.tsx");
    const image::Result<exchange::ParsedTileset> tileset =
        exchange::ParseTileset(written.Value().tileset, "sheet.tsx");
    ASSERT_TRUE(tileset.Ok()) << testutil::Describe(tileset.Failure());
    EXPECT_EQ(tileset.Value().images.size(), 7u) << "tile 5 repeats tile 1";
    ASSERT_EQ(map.Value().gids.size(), 8u);
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        // Tile 5 repeats tile 1, so its cell must point at the file of tile 1; every other cell
        // points at its own.
        const int first = n == Picture::COPIED_TILE ? Picture::COPY_OF : n;
        // Widening the gid first keeps the subtraction signed, so a gid of 0 would give a negative
        // id that the next check reports, not a huge one.
        const std::int64_t id = std::int64_t{map.Value().gids[static_cast<std::size_t>(n)]} -
                                map.Value().tilesets[0].firstGid;
        // This comes before at(), which throws for an id that is not there.
        ASSERT_TRUE(tileset.Value().images.contains(id));
        EXPECT_EQ(tileset.Value().images.at(id), "sheet" + image::TileNumberText(first) + ".png");
    }

    // XML cannot hold a name that is not UTF-8.
    manifest.tiles[3].name = "caf\xe9.png";
    // In UTF-8 the byte 0xE9 must be followed by two continuation bytes, and a full stop is not
    // one. That one name is enough to have the whole write refused.
    const image::Result<exchange::TiledTexts> latin1 = exchange::WriteTiledMap(manifest, "s.tsx");
    ASSERT_FALSE(latin1.Ok());
    EXPECT_EQ(latin1.Failure().kind, Why::MapNotUtf8);
}

// Tiled's order: across the diagonal from the top left first, then left to right, then top to
// bottom.
TEST(TiledMapTest, TurnsATileAsTiledDoes) {
    // Neighbouring bytes differ, so a pixel taken from the wrong place shows in the comparison.
    const Bytes tile = testutil::Pattern(image::TILE_BYTES, 3);
    // The values 0 to 7 run through every setting of three bits, from no turn at all to all three
    // together.
    for (std::uint8_t flips = 0; flips < 8; ++flips) {
        // Without the cast the trace would print the number as a character.
        SCOPED_TRACE(static_cast<int>(flips));
        Bytes expected(image::TILE_BYTES);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Works backwards from each target pixel to its source, so the steps are undone in
                // reverse: the mirrorings first, the diagonal last. With the horizontal and
                // diagonal flags, target (0, 0) gives u = 63, v = 0, and the swap makes that
                // column 0, row 63. The bottom left pixel lands at the top left, a quarter turn
                // clockwise.
                int u = (flips & exchange::FlipHorizontal) ? 63 - x : x;
                int v = (flips & exchange::FlipVertical) ? 63 - y : y;
                if (flips & exchange::FlipDiagonal) {
                    std::swap(u, v);
                }
                expected[static_cast<std::size_t>(y * 64 + x)] =
                    tile[static_cast<std::size_t>(v * 64 + u)];
            }
        }
        Bytes turned(image::TILE_BYTES);
        // Both spans have their length in their type, so the buffers must hold exactly one tile.
        // They are separate buffers, as the source must stay whole for the next round.
        exchange::FlipTile(
            std::span<const std::uint8_t, image::TILE_BYTES>(tile.data(), image::TILE_BYTES), flips,
            std::span<std::uint8_t, image::TILE_BYTES>(turned.data(), image::TILE_BYTES));
        EXPECT_EQ(turned, expected);
    }
}

}  // namespace

}  // namespace qtesk
