/*
 * Checks that a sheet's manifest, the JSON text that lists its tiles, is built and written
 * correctly, reads back without loss, and is refused with the exact reason when something in it is
 * wrong. Most tests start from PictureManifest, which describes one fixed picture of 256 x 128
 * pixels in eight tiles, and from Written, which turns a manifest into text. The tests of reading
 * parse that text, change the JSON, dump it again and give it to ReadManifest, then compare the
 * whole manifest or the whole Refusal. They share only constants and the fixed picture, so they
 * may run in any order.
 */
#include "exchange/manifest.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "tests/exchangetestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using exchangetest::Picture;
using exchangetest::ThePicture;
using image::Refusal;
using image::Why;
using testutil::Bytes;
using testutil::TempDir;
using testutil::WriteBytes;
using Json = nlohmann::json;

namespace {

// Only a label here: ReadManifest is given the text itself, and this name comes back as the path
// in each refusal. No test creates a file called this.
const std::string PATH = "sheet.json";

// Builds the manifest in memory, without writing any tile files. The names follow the format, so
// tile 5 is "sheet005.png" or "sheet005.Raw", and the tests below spell these names out. Without a
// palette the field stays as a new Manifest has it.
exchange::Manifest PictureManifest(exchange::TileFormat format, bool withPalette) {
    const Picture& picture = ThePicture();
    exchange::Manifest manifest;
    manifest.image = "sheet.raw";
    manifest.width = Picture::WIDTH;
    manifest.height = Picture::HEIGHT;
    manifest.format = format;
    if (withPalette) {
        manifest.palette = picture.palette;
    }
    // Add puts its entries into the manifest given here, so the tests read the result from
    // manifest.tiles and not from this helper.
    exchange::ManifestTiles tiles(manifest);
    for (int n = 0; n < 8; ++n) {
        // The pointer is to the tile's first pixel inside the whole picture, and the last argument
        // is the distance between rows. A tile's rows therefore lie 256 bytes apart, and code that
        // took its 4096 bytes as one run would mix in the neighbouring tiles.
        tiles.Add("sheet" + image::TileNumberText(n) +
                      (format == exchange::TileFormat::Png ? ".png" : ".Raw"),
                  n, picture.pixels.data() + Picture::TileStart(n), Picture::WIDTH);
    }
    return manifest;
}

// Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns a
// string. After a failure the caller gets an empty string, which is not JSON, so the calling test
// fails as well.
std::string Written(const exchange::Manifest& manifest) {
    const image::Result<std::string> text = exchange::WriteManifest(manifest);
    EXPECT_TRUE(text.Ok());
    return text.Ok() ? text.Value() : std::string();
}

TEST(ManifestTest, SaysWhereEachTileLiesWhatItHoldsAndWhichItRepeats) {
    const exchange::Manifest manifest = PictureManifest(exchange::TileFormat::Png, true);
    ASSERT_EQ(manifest.tiles.size(), 8u);
    for (const exchange::ManifestTile& tile : manifest.tiles) {
        SCOPED_TRACE(tile.number);
        // Tiles are numbered along the rows, four to a row. Tile 5 is at x = 5 % 4 * 64 = 64 and y
        // = 5 / 4 * 64 = 64, where the integer division must come before the multiplication.
        EXPECT_EQ(tile.x, tile.number % 4 * 64);
        EXPECT_EQ(tile.y, tile.number / 4 * 64);
        EXPECT_EQ(tile.singleColour, tile.number == Picture::SINGLE_TILE);
        // Also checks that the other seven tiles are not called duplicates. The value is wrapped
        // in an optional because the two arms of the conditional need a common type with
        // std::nullopt.
        EXPECT_EQ(tile.duplicateOf, tile.number == Picture::COPIED_TILE
                                        ? std::optional<std::int64_t>(Picture::COPY_OF)
                                        : std::nullopt);
    }
}

TEST(ManifestTest, ASingleColourTileIsOneValueThroughout) {
    struct Case {
        std::string name;
        std::size_t changed;  // the pixel made another value; past the tile for none
        bool single;
    };
    // The changed pixels are the places a comparison could miss: the first pixel, which the others
    // might be measured against, the start of the second row at offset 64, and the very last one
    // at 4095.
    const Case cases[] = {{"every pixel alike", image::TILE_BYTES, true},
                          {"the first pixel another", 0, false},
                          {"the second row's first pixel another", 64, false},
                          {"the last pixel another", image::TILE_BYTES - 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes tile(image::TILE_BYTES, 9);
        // TILE_BYTES is one past the last pixel, so the case that uses it changes nothing and the
        // tile stays all 9.
        if (c.changed < tile.size()) {
            tile[c.changed] = 10;
        }
        exchange::Manifest manifest;
        manifest.width = 64;
        manifest.height = 64;
        // The tile lies in memory by itself here, so the distance between its rows is its own
        // width of 64.
        exchange::ManifestTiles(manifest).Add("t000.Raw", 0, tile.data(), 64);
        ASSERT_EQ(manifest.tiles.size(), 1u);
        EXPECT_EQ(manifest.tiles[0].singleColour, c.single);
    }
}

// The hash is the one sha256sum gives for the tile's raw file.
TEST(ManifestTest, TheHashIsWhatSha256sumSaysOfTheRawTile) {
    const exchange::Manifest manifest = PictureManifest(exchange::TileFormat::Raw, false);
    TempDir dir;
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        // The file holds the tile's rows one after another, while the manifest's hash was taken
        // from rows spread through the picture. The two agree only if the hash covers just the
        // tile's own pixels, row by row. The same file is overwritten for each tile.
        WriteBytes(dir / "tile.Raw", ThePicture().Tile(n));
        const std::string said = exchangetest::Output("sha256sum '" + (dir / "tile.Raw") + "'");
        // sha256sum prints 64 hex digits, then the file's name, so only the first 64 characters
        // are compared. If the command prints nothing, the empty text differs from the hash and
        // the check fails.
        EXPECT_EQ(said.substr(0, 64),
                  exchange::HashText(manifest.tiles[static_cast<std::size_t>(n)].hash));
    }
}

TEST(ManifestTest, ReadsBackWhatItWrote) {
    struct Case {
        exchange::TileFormat format;
        bool withPalette;
    };
    // Format and palette are independent, so all four combinations are tried.
    for (const Case& c :
         {Case{exchange::TileFormat::Png, true}, Case{exchange::TileFormat::Png, false},
          Case{exchange::TileFormat::Raw, true}, Case{exchange::TileFormat::Raw, false}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.format)) + " " +
                     std::to_string(c.withPalette));
        const exchange::Manifest manifest = PictureManifest(c.format, c.withPalette);
        const image::Result<exchange::Manifest> read =
            exchange::ReadManifest(Written(manifest), PATH);
        // ASSERT leaves the test here, before Value() is asked of a result that failed.
        ASSERT_TRUE(read.Ok()) << static_cast<int>(read.Failure().kind) << " "
                               << read.Failure().field;
        // Compares the manifests as wholes rather than field by field.
        EXPECT_EQ(read.Value(), manifest);
    }
}

TEST(ManifestTest, WritesTheFieldsAScriptReads) {
    // Looks at the text through a plain JSON parser and not through ReadManifest, because a key
    // misspelt alike by writer and reader would pass the round trip above unnoticed.
    const Json json = Json::parse(Written(PictureManifest(exchange::TileFormat::Png, true)));
    EXPECT_EQ(json["version"], 1);
    EXPECT_EQ(json["image"], "sheet.raw");
    EXPECT_EQ(json["width"], 256);
    EXPECT_EQ(json["height"], 128);
    EXPECT_EQ(json["tileSize"], 64);
    EXPECT_EQ(json["columns"], 4);
    EXPECT_EQ(json["rows"], 2);
    EXPECT_EQ(json["tileFormat"], "png");
    ASSERT_EQ(json["palette"].size(), 256u);
    // Entry 1 has red 0x01, green 0x25 and blue 0xfe. The writer uses lower-case digits, though
    // the reader takes capitals too.
    EXPECT_EQ(json["palette"][1], "#0125fe");
    const Json& copied = json["tiles"][Picture::COPIED_TILE];
    EXPECT_EQ(copied["name"], "sheet005.png");
    EXPECT_EQ(copied["number"], 5);
    EXPECT_EQ(copied["x"], 64);
    EXPECT_EQ(copied["y"], 64);
    // The copy and the tile it repeats carry the same hash; ReadManifest refuses a duplicateOf
    // that points to a tile of other content.
    EXPECT_EQ(copied["sha256"], json["tiles"][Picture::COPY_OF]["sha256"]);
    EXPECT_EQ(copied["singleColour"], false);
    EXPECT_EQ(copied["duplicateOf"], Picture::COPY_OF);
    // A tile that repeats nothing has the field with null in it. It may not simply be left out,
    // since the reader refuses a tile without the key.
    EXPECT_TRUE(json["tiles"][0]["duplicateOf"].is_null());
    EXPECT_EQ(json["tiles"][Picture::SINGLE_TILE]["singleColour"], true);
    EXPECT_TRUE(Json::parse(Written(PictureManifest(exchange::TileFormat::Raw, false)))["palette"]
                    .is_null());
}

TEST(ManifestTest, RefusesToWriteANameThatIsNotUtf8) {
    exchange::Manifest manifest = PictureManifest(exchange::TileFormat::Raw, false);
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, \xff003 would be read as a single escape too large for a char. The byte 0xff
    // never occurs in UTF-8.
    manifest.tiles[3].name =
        "sheet\xff"
        "003.Raw";
    const image::Result<std::string> text = exchange::WriteManifest(manifest);
    ASSERT_FALSE(text.Ok());
    // The refusal carries the name's raw bytes and the field's place in the manifest. Its path is
    // empty, since WriteManifest makes text and is told of no file.
    EXPECT_EQ(text.Failure(), (Refusal{.kind = Why::ManifestNotUtf8,
                                       .other = manifest.tiles[3].name,
                                       .field = "tiles[3].name"}));
}

// A manifest from anywhere: each case changes the good one and names what must be refused.
TEST(ManifestTest, RefusesAHostileManifestNamingTheField) {
    // A paletted PNG manifest, so that the cases can damage the palette entries as well as the
    // tiles.
    const Json good = Json::parse(Written(PictureManifest(exchange::TileFormat::Png, true)));
    using Change = std::function<void(Json&)>;
    // The returned function runs long after this call has ended, so it captures copies of the
    // pointer and the value; references to the parameters would dangle by then.
    const auto set = [](const Json::json_pointer& at, const Json& value) -> Change {
        return [=](Json& json) { json[at] = value; };
    };
    // Takes a key out of the top object, or out of one tile when its index is given. Both arms of
    // the conditional are lvalues of Json, so it yields a reference and the erase acts on the
    // document itself, not on a copy.
    const auto drop = [](const std::string& key, std::optional<std::size_t> tile = {}) -> Change {
        return [=](Json& json) { (tile ? json["tiles"][*tile] : json).erase(key); };
    };
    const auto p = [](const std::string& text) { return Json::json_pointer(text); };
    // Fills in the path every refusal from ReadManifest must carry and leaves zero or empty
    // whatever a case does not name. The comparison covers all these fields, so a refusal that
    // sets an extra number or text fails too.
    const auto failure = [](Why kind, std::string field, std::string other = {},
                            std::int64_t number = 0, std::int64_t count = 0) {
        return Refusal{.kind = kind,
                       .path = PATH,
                       .other = std::move(other),
                       .number = number,
                       .count = count,
                       .field = std::move(field)};
    };
    // The limit named for a number that does not even fit a signed 64-bit integer, as opposed to
    // the narrower limit on a side.
    constexpr std::int64_t BIGGEST = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::string name;
        Change change;
        Refusal expected;
    };
    // Each case breaks one thing, except the one that enlarges both sides. A width of 2^31 is told
    // the largest allowed, 2147483584, which is 2^31 - 64, the last whole number of tiles below
    // it. For values that disagree, number is what the manifest says and count what it should say:
    // tile 3 must have x = 3 * 64 = 192. For a name used twice, number is the earlier tile that
    // has it.
    const Case cases[] = {
        {"an array", [](Json& json) { json = Json::array(); }, failure(Why::ManifestNotObject, "")},
        {"no version", drop("version"), failure(Why::ManifestMissing, "version")},
        {"another version", set(p("/version"), 2), failure(Why::ManifestVersion, "", "", 2)},
        {"the image a path", set(p("/image"), "../sheet.raw"),
         failure(Why::ManifestNameLeaves, "image", "../sheet.raw")},
        {"no width", drop("width"), failure(Why::ManifestMissing, "width")},
        {"width as text", set(p("/width"), "256"), failure(Why::ManifestNotInteger, "width")},
        {"width with a fraction", set(p("/width"), 256.0),
         failure(Why::ManifestNotInteger, "width")},
        {"width true", set(p("/width"), true), failure(Why::ManifestNotInteger, "width")},
        {"width negative", set(p("/width"), -256), failure(Why::ManifestNegative, "width", "-256")},
        {"width past 64 bits", set(p("/width"), std::numeric_limits<std::uint64_t>::max()),
         failure(Why::ManifestTooLarge, "width", "18446744073709551615", 0, BIGGEST)},
        {"width past 32 bits", set(p("/width"), std::int64_t{1} << 31),
         failure(Why::ManifestTooLarge, "width", "2147483648", 0, 2147483584)},
        {"width not of whole tiles", set(p("/width"), 100),
         failure(Why::ManifestNotWholeTiles, "width", "", 100)},
        {"height 0", set(p("/height"), 0), failure(Why::ManifestNotWholeTiles, "height", "", 0)},
        {"more pixels than a 32-bit count",
         [](Json& json) {
             // Either side alone would pass, but 65536 * 65536 is 2^32 pixels. The height is
             // blamed, with the largest that suits this width: 2147483647 / 65536 = 32767, rounded
             // down to whole tiles gives 32704. The columns and rows still describe the old size,
             // so the size must be checked before them for this refusal to come out.
             json["width"] = 65536;
             json["height"] = 65536;
         },
         failure(Why::ManifestTooLarge, "height", "65536", 0, 32704)},
        {"another tile size", set(p("/tileSize"), 32), failure(Why::ManifestTileSize, "", "", 32)},
        {"columns against the width", set(p("/columns"), 5),
         failure(Why::ManifestDisagrees, "columns", "", 5, 4)},
        {"rows against the height", set(p("/rows"), -2),
         failure(Why::ManifestDisagrees, "rows", "", -2, 2)},
        {"an unknown tile format", set(p("/tileFormat"), "jpeg"),
         failure(Why::ManifestTileFormat, "tileFormat", "jpeg")},
        {"a tile format not text", set(p("/tileFormat"), 3),
         failure(Why::ManifestNotText, "tileFormat")},
        {"a palette not a list", set(p("/palette"), "none"),
         failure(Why::ManifestNotArray, "palette")},
        {"a palette of 255", [](Json& json) { json["palette"].erase(255); },
         failure(Why::ManifestDisagrees, "palette", "", 255, 256)},
        {"a colour of five digits", set(p("/palette/7"), "#12345"),
         failure(Why::ManifestBadColour, "palette[7]", "#12345")},
        {"a colour by name", set(p("/palette/7"), "magenta"),
         failure(Why::ManifestBadColour, "palette[7]", "magenta")},
        {"a colour as a number", set(p("/palette/7"), 7),
         failure(Why::ManifestNotText, "palette[7]")},
        {"tiles not a list", set(p("/tiles"), Json::object()),
         failure(Why::ManifestNotArray, "tiles")},
        {"a tile missing", [](Json& json) { json["tiles"].erase(7); },
         failure(Why::ManifestDisagrees, "tiles", "", 7, 8)},
        {"a tile not an object", set(p("/tiles/2"), 5),
         failure(Why::ManifestNotObject, "tiles[2]")},
        {"a name up a folder", set(p("/tiles/3/name"), "../sheet003.png"),
         failure(Why::ManifestNameLeaves, "tiles[3].name", "../sheet003.png")},
        {"an absolute name", set(p("/tiles/3/name"), "/etc/passwd"),
         failure(Why::ManifestNameLeaves, "tiles[3].name", "/etc/passwd")},
        {"a name in a folder", set(p("/tiles/3/name"), "art/sheet003.png"),
         failure(Why::ManifestNameLeaves, "tiles[3].name", "art/sheet003.png")},
        {"the name ..", set(p("/tiles/3/name"), ".."),
         failure(Why::ManifestNameLeaves, "tiles[3].name", "..")},
        {"the name .", set(p("/tiles/3/name"), "."),
         failure(Why::ManifestNameLeaves, "tiles[3].name", ".")},
        {"an empty name", set(p("/tiles/3/name"), ""),
         failure(Why::ManifestNameLeaves, "tiles[3].name", "")},
        {"a name with a NUL", set(p("/tiles/3/name"), std::string("a\0b", 3)),
         failure(Why::ManifestNameLeaves, "tiles[3].name", std::string("a\0b", 3))},
        {"a name not text", set(p("/tiles/3/name"), Json::array()),
         failure(Why::ManifestNotText, "tiles[3].name")},
        {"a name twice", set(p("/tiles/3/name"), "sheet001.png"),
         failure(Why::ManifestNameRepeated, "tiles[3].name", "sheet001.png", 1)},
        {"a number out of order", set(p("/tiles/3/number"), 4),
         failure(Why::ManifestDisagrees, "tiles[3].number", "", 4, 3)},
        {"a position elsewhere", set(p("/tiles/3/x"), 0),
         failure(Why::ManifestDisagrees, "tiles[3].x", "", 0, 192)},
        {"no y", drop("y", 3u), failure(Why::ManifestMissing, "tiles[3].y")},
        {"a hash too short", set(p("/tiles/3/sha256"), "abc"),
         failure(Why::ManifestBadHash, "tiles[3].sha256", "abc")},
        {"a hash not hex", set(p("/tiles/3/sha256"), std::string(64, 'g')),
         failure(Why::ManifestBadHash, "tiles[3].sha256", std::string(64, 'g'))},
        {"single colour as text", set(p("/tiles/3/singleColour"), "no"),
         failure(Why::ManifestNotBoolean, "tiles[3].singleColour")},
        {"no duplicate field", drop("duplicateOf", 3u),
         failure(Why::ManifestMissing, "tiles[3].duplicateOf")},
        {"a duplicate of itself", set(p("/tiles/3/duplicateOf"), 3),
         failure(Why::ManifestNotEarlier, "tiles[3].duplicateOf", "", 3, 3)},
        {"a duplicate of a negative tile", set(p("/tiles/3/duplicateOf"), -1),
         failure(Why::ManifestNotEarlier, "tiles[3].duplicateOf", "", -1, 3)},
        {"a duplicate of another content", set(p("/tiles/3/duplicateOf"), 0),
         failure(Why::ManifestNotDuplicate, "tiles[3].duplicateOf", "", 0)},
        {"a duplicate as text", set(p("/tiles/3/duplicateOf"), "1"),
         failure(Why::ManifestNotInteger, "tiles[3].duplicateOf")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so that no change carries over into the next.
        Json json = good;
        c.change(json);
        const image::Result<exchange::Manifest> read = exchange::ReadManifest(json.dump(), PATH);
        // A manifest wrongly accepted ends the whole test here, with the later cases not run,
        // whereas a wrong refusal below only marks its own case as failed.
        ASSERT_FALSE(read.Ok());
        EXPECT_EQ(read.Failure(), c.expected)
            << static_cast<int>(read.Failure().kind) << " " << read.Failure().field;
    }
}

TEST(ManifestTest, RefusesTextThatIsNotJsonSayingWhere) {
    struct Case {
        std::string text;
        std::int64_t byte;
    };
    // Bytes are counted from 1, and text that ends too early is reported one past its end: 1 for
    // the empty text, 2 for a lone brace. In the third text the second comma is byte 15, and "not
    // json" departs from null at its second letter. 1e400 is well-formed but too large for a
    // double, an error for which the parser gives no position, hence -1.
    const Case cases[] = {
        {"", 1}, {"{", 2}, {"{\"version\": 1,,", 15}, {"not json", 2}, {"{\"width\": 1e400}", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const image::Result<exchange::Manifest> read = exchange::ReadManifest(c.text, PATH);
        ASSERT_FALSE(read.Ok());
        EXPECT_EQ(read.Failure().kind, Why::ManifestNotJson);
        EXPECT_EQ(read.Failure().path, PATH);
        EXPECT_EQ(read.Failure().number, c.byte);
        // The parser's own wording is not compared, only that there is some, so that another
        // release of the JSON library does not break the test.
        EXPECT_FALSE(read.Failure().other.empty());
    }
}

TEST(ManifestTest, TakesWhatAnotherWriterMaySpellOtherwise) {
    const exchange::Manifest manifest = PictureManifest(exchange::TileFormat::Png, true);
    Json json = Json::parse(Written(manifest));
    // Capital hex digits, a duplicate left unsaid, and keys this version does not know.
    json["palette"][1] = "#0125FE";
    // Capitals do not change the hash's value, so the expected manifest keeps this tile as it was.
    std::string hash = json["tiles"][3]["sha256"];
    std::transform(hash.begin(), hash.end(), hash.begin(), ::toupper);
    json["tiles"][3]["sha256"] = hash;
    // The hash still equals that of an earlier tile, yet the reader neither objects nor fills in
    // the duplicate itself; that is why the expected manifest has it reset. The key must stay,
    // with null in it, because erasing it would be refused.
    json["tiles"][Picture::COPIED_TILE]["duplicateOf"] = nullptr;
    json["tool"] = "another";
    json["tiles"][0]["comment"] = "edited";
    exchange::Manifest expected = manifest;
    expected.tiles[Picture::COPIED_TILE].duplicateOf.reset();
    const image::Result<exchange::Manifest> read = exchange::ReadManifest(json.dump(), PATH);
    ASSERT_TRUE(read.Ok()) << static_cast<int>(read.Failure().kind);
    EXPECT_EQ(read.Value(), expected);
}

TEST(ManifestTest, APlainNameStaysInItsFolder) {
    // Only the exact names "." and ".." are special. Dots inside a name, three dots or a leading
    // dot do not lead out of the folder.
    for (const std::string name : {"sheet000.png", "a..b", "...", ".hidden", "x"}) {
        EXPECT_TRUE(exchange::IsPlainName(name)) << name;
    }
    // The last name needs its length of 3 spelt out. Built from the literal alone it would end at
    // the NUL and become "a", which is a plain name.
    for (const std::string& name :
         {std::string(), std::string("."), std::string(".."), std::string("../a"),
          std::string("/a"), std::string("a/"), std::string("a/b"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(exchange::IsPlainName(name)) << name;
    }
}

}  // namespace

}  // namespace qtesk
