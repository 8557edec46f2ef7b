// The round trip through other programs, run as a modder would: split to PNG, edit tiles the way
// an editor saves them (ImageMagick), join, and compare with the original; a PNG as the image;
// the manifest's join.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/exchangetestutil.h"
#include "tests/jointestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using exchangetest::Picture;
using exchangetest::ThePicture;
using testutil::Bytes;
using testutil::Exists;
using testutil::Immutable;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

using exchangetest::Quoted;
using exchangetest::Ran;
using exchangetest::Text;

class RoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        const Picture& picture = ThePicture();
        WriteBytes(dir / "sheet.raw", picture.pixels);
        WriteBytes(dir / "sheet.ACT", picture.palette);
    }

    // A command in the test's folder through the shell, as a script runs it.
    Ran Shell(const std::string& command) {
        return exchangetest::RunIn(dir.Path(), command, output.Path());
    }
    Ran Split(const std::string& args) { return Shell(Quoted(QTESK_SPLIT) + " " + args); }
    Ran Join(const std::string& args) { return Shell(Quoted(QTESK_JOIN) + " " + args); }

    // An editor's save of tile n in ImageMagick's PNG24 (RGB) or PNG32 (RGBA), over the tile.
    void Edit(int n, const std::string& as, const std::string& draw = "") {
        const std::string tile =
            "sheet" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + ".png";
        ASSERT_EQ(Shell("convert " + tile + " " + draw + " " + as + ":" + tile).status, 0);
    }

    // The picture as one indexed PNG, its palette inside.
    void WritePictureAsPng(const std::string& name) {
        const Picture& picture = ThePicture();
        exchangetest::PngRecipe recipe = exchangetest::IndexedTile(picture.pixels, picture.palette);
        recipe.width = Picture::WIDTH;
        recipe.height = Picture::HEIGHT;
        WriteBytes(dir / name, exchangetest::MakePng(recipe));
    }

    TempDir dir;
    TempDir output;
};

bool HaveImageMagick() {
    return exchangetest::HaveImageMagick();
}

#define NEEDS_IMAGEMAGICK()                                                          \
    if (!HaveImageMagick()) {                                                        \
        GTEST_SKIP() << "ImageMagick is not installed; run ./test.sh to install it"; \
    }

const std::string PNG_JOIN = "--format png -W 256 -H 128 -o back.raw sheet.raw";
const std::string MANIFEST_JOIN = "--manifest sheet.json -o back.raw";

TEST_F(RoundTripTest, EditedTilesComeBackToTheOriginal) {
    NEEDS_IMAGEMAGICK();
    const Picture& picture = ThePicture();
    Bytes lowered = picture.pixels;
    {
        // The tile of every index, saved as RGB: the second index of the colour held twice
        // comes back as the first.
        for (std::size_t r = 0; r < 64; ++r) {
            const auto row = lowered.begin() + static_cast<std::ptrdiff_t>(
                                                   Picture::TileStart(Picture::ALL_INDICES_TILE) +
                                                   r * Picture::WIDTH);
            std::replace(row, row + 64, Picture::DUPLICATED_SECOND, Picture::DUPLICATED_FIRST);
        }
    }
    struct Case {
        std::string name;
        std::vector<std::pair<int, std::string>> edits;  // tile, ImageMagick's format
        std::string join;
        Bytes expected;
        std::string warning;  // a part of what the join says on stderr; empty for nothing
    };
    const Case cases[] = {
        {"untouched", {}, PNG_JOIN, picture.pixels, ""},
        {"one tile RGB, one RGBA", {{1, "PNG24"}, {4, "PNG32"}}, PNG_JOIN, picture.pixels, ""},
        {"the same by the manifest",
         {{1, "PNG24"}, {4, "PNG32"}},
         MANIFEST_JOIN,
         picture.pixels,
         ""},
        {"the tile of every index RGB",
         {{Picture::ALL_INDICES_TILE, "PNG24"}},
         PNG_JOIN,
         lowered,
         "qtesk-join: warning: sheet000.png: #0de1f2 at (13, 0) is held by the palette at 13 and "
         "201; the lowest, 13, is taken there and at 31 more pixels; a reference image "
         "(--reference, or the image beside the manifest) would keep the indices\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Split("-W 256 --format png --manifest sheet.json sheet.raw").status, 0);
        for (const auto& [tile, as] : c.edits) {
            Edit(tile, as);
        }
        const Ran joined = Join(c.join);
        EXPECT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.err, c.warning);
        EXPECT_EQ(ReadBytes(dir / "back.raw"), c.expected);
        EXPECT_EQ(ReadBytes(dir / "back.ACT"), picture.palette);
    }
}

// A tile saved with a palette of its own, reordered, is a minority: the image's palette is the
// one the other tiles share, and the tile is mapped to it colour by colour.
TEST_F(RoundTripTest, TheImagesPaletteIsTheOneMostTilesCarry) {
    const Picture& picture = ThePicture();
    ASSERT_EQ(Split("-W 256 --format png sheet.raw").status, 0);
    exchangetest::PngRecipe recipe = exchangetest::IndexedTile(picture.Tile(1), picture.palette);
    std::reverse(recipe.plte.begin(), recipe.plte.end());
    for (std::uint8_t& v : recipe.samples) {
        v = static_cast<std::uint8_t>(255 - v);
    }
    WriteBytes(dir / "sheet001.png", exchangetest::MakePng(recipe));
    const Ran joined = Join(PNG_JOIN);
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadBytes(dir / "back.raw"), picture.pixels);
    EXPECT_EQ(ReadBytes(dir / "back.ACT"), picture.palette);
}

TEST_F(RoundTripTest, AForeignColourIsRefusedNamingTheTileAndThePixel) {
    NEEDS_IMAGEMAGICK();
    for (const std::string& join : {PNG_JOIN, MANIFEST_JOIN}) {
        SCOPED_TRACE(join);
        ASSERT_EQ(Split("-W 256 --format png --manifest sheet.json sheet.raw").status, 0);
        Edit(6, "PNG24", "-fill '#010203' -draw 'point 5,7'");
        const Ran joined = Join(join);
        EXPECT_EQ(joined.status, 1);
        EXPECT_EQ(joined.err,
                  "qtesk-join: PNG file sheet006.png has the colour #010203 at (5, 7), which the "
                  "palette does not hold\n");
        EXPECT_FALSE(Exists(dir / "back.raw"));
        EXPECT_FALSE(Exists(dir / "back.ACT"));
    }
}

TEST_F(RoundTripTest, ASecondReaderOpensEveryTile) {
    NEEDS_IMAGEMAGICK();
    struct Case {
        std::string split;
        std::string identified;  // what identify says of each tile
    };
    const Case cases[] = {
        {"-W 256 --format png sheet.raw", "64 64 8 PseudoClass sRGB  3"},
        {"-W 256 --format png -p none.ACT sheet.raw", "64 64 8 PseudoClass Gray  0"}};
    WriteBytes(dir / "none.ACT", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.split);
        const Ran split = Split(c.split);
        ASSERT_EQ(split.status, 0) << split.err;
        for (int n = 0; n < 8; ++n) {
            const std::string tile = "sheet00" + std::to_string(n) + ".png";
            EXPECT_EQ(
                Shell("identify -format '%w %h %z %r %[png:IHDR.color-type-orig]' " + tile).out,
                c.identified)
                << tile;
        }
        EXPECT_FALSE(Exists(dir / "sheet000.Act")) << "no palette copies beside PNG tiles";
    }
}

// An indexed PNG taken as the image: split as the raw image with its palette would be.
TEST_F(RoundTripTest, AnIndexedPngIsTakenAsTheImage) {
    const Picture& picture = ThePicture();
    WritePictureAsPng("art.png");
    Bytes other = picture.palette;
    std::reverse(other.begin(), other.end());
    WriteBytes(dir / "other.ACT", other);

    struct Case {
        std::string args;
        Bytes palette;
    };
    const Case cases[] = {{"art.png", picture.palette},
                          {"-W 256 -H 128 art.png", picture.palette},
                          {"--palette other.ACT art.png", other}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran split = Split(c.args);
        ASSERT_EQ(split.status, 0) << split.err;
        for (int n = 0; n < 8; ++n) {
            const std::string number = "00" + std::to_string(n);
            EXPECT_EQ(ReadBytes(dir / ("art" + number + ".Raw")), picture.Tile(n));
            EXPECT_EQ(ReadBytes(dir / ("art" + number + ".Act")), c.palette);
        }
    }
    EXPECT_EQ(Split("--sizes art.png").out, "256 x 128\n");
}

// A PNG's palette is its own, or the one -p names: the summary names no file beside the PNG,
// which is never looked for.
TEST_F(RoundTripTest, TheSummaryOfAPngImageTellsItsOwnPalette) {
    const Picture& picture = ThePicture();
    exchangetest::PngRecipe grey;
    grey.colourType = 0;  // grey
    grey.samples = picture.Tile(1);
    WriteBytes(dir / "UP.PNG", exchangetest::MakePng(grey));
    WriteBytes(dir / "UP.ACT", picture.palette);
    WriteBytes(dir / "art.png",
               exchangetest::MakePng(exchangetest::IndexedTile(picture.Tile(1), picture.palette)));
    WriteBytes(dir / "short.ACT", Bytes(100, 1));
    struct Case {
        std::string args;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"UP.PNG", "Wrote 1 tile in 1 file: UP000.Raw, no palette: UP.PNG is grey\n", ""},
        {"--format png UP.PNG", "Wrote 1 tile in 1 file: UP000.png, grey, no palette\n", ""},
        {"-p short.ACT UP.PNG",
         "Wrote 1 tile in 1 file: UP000.Raw, no palette: no usable short.ACT\n",
         "qtesk-split: warning: Palette file short.ACT is shorter than 768 bytes and is not "
         "used\n"},
        {"art.png",
         "Wrote 1 tile in 2 files: art000.Raw to art000.Act, with palette copies of art.png\n", ""},
        {"-p UP.ACT art.png",
         "Wrote 1 tile in 2 files: art000.Raw to art000.Act, with palette copies of UP.ACT\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran split = Split(c.args);
        EXPECT_EQ(split.status, 0);
        EXPECT_EQ(split.out, c.out);
        EXPECT_EQ(split.err, c.err);
    }
    EXPECT_FALSE(Exists(dir / "UP000.Act")) << "UP.ACT is not the grey PNG's palette";
}

TEST_F(RoundTripTest, APngThatCannotBeTheImageIsRefused) {
    const Picture& picture = ThePicture();
    exchangetest::PngRecipe recipe =
        exchangetest::TruecolourTile(picture.Tile(1), picture.palette, std::nullopt);
    WriteBytes(dir / "rgb.png", exchangetest::MakePng(recipe));
    recipe = exchangetest::IndexedTile(picture.pixels, picture.palette);
    recipe.width = Picture::WIDTH;
    recipe.height = Picture::HEIGHT;
    WriteBytes(dir / "art.png", exchangetest::MakePng(recipe));
    exchangetest::PngRecipe deep;
    deep.colourType = 0;  // grey
    deep.depth = 16;
    deep.samples.assign(image::TILE_BYTES * 2, 0);
    WriteBytes(dir / "deep.png", exchangetest::MakePng(deep));
    exchangetest::PngRecipe interlaced;
    interlaced.interlaced = true;
    interlaced.width = 4096;
    interlaced.height = 4096 + 64;
    interlaced.plte.assign(256, 0);
    interlaced.samples.assign(std::size_t{4096} * (4096 + 64), 0);
    WriteBytes(dir / "laced.png", exchangetest::MakePng(interlaced));
    exchangetest::PngRecipe odd;
    odd.colourType = 0;  // grey
    odd.width = 100;
    odd.samples.assign(100 * 64, 0);
    WriteBytes(dir / "odd.png", exchangetest::MakePng(odd));
    struct Case {
        std::string args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"rgb.png", 1,
         "qtesk-split: PNG file rgb.png is truecolour (RGB); an image to split must be an "
         "indexed (palette) or grey PNG without alpha\n"},
        // In words of an image to split, not of a tile to map.
        {"deep.png", 1,
         "qtesk-split: PNG file deep.png has 16-bit samples; an image to split has one byte a "
         "pixel, so save it with 8 bits\n"},
        // A PNG says its size, which is not whole tiles: the size is told, and none is listed.
        {"odd.png", 1, "qtesk-split: Sizes are not divisble by 64 (odd.png is 100 x 64)\n"},
        {"--sizes odd.png", 1,
         "qtesk-split: No width and height, both multiples of 64, fit odd.png, which is 100 x "
         "64\n"},
        {"laced.png", 1,
         "qtesk-split: PNG file laced.png is interlaced and 4096 x 4160; an interlaced image is "
         "split only up to 16777216 pixels (4096 x 4096): save it without interlacing\n"},
        {"--sizes laced.png", 1,
         "qtesk-split: PNG file laced.png is interlaced and 4096 x 4160; an interlaced image is "
         "split only up to 16777216 pixels (4096 x 4096): save it without interlacing\n"},
        {"-W 128 art.png", 2,
         "qtesk-split: art.png is 256 x 128, not the size -W and -H give; a PNG says its own "
         "size, so leave them out\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Ran split = Split(c.args);
        EXPECT_EQ(split.status, c.status);
        EXPECT_EQ(split.err, c.err);
        EXPECT_EQ(split.out, "");
        EXPECT_FALSE(Exists(dir / "rgb000.Raw"));
        EXPECT_FALSE(Exists(dir / "art000.Raw"));
        EXPECT_FALSE(Exists(dir / "deep000.Raw"));
        EXPECT_FALSE(Exists(dir / "odd000.Raw"));
        EXPECT_FALSE(Exists(dir / "laced000.Raw"));
    }
}

// The rows are read a band at a time as the tiles are written: a file that fails in its second
// band has the first band's tiles written, whole, and no manifest.
TEST_F(RoundTripTest, APngThatFailsPartWayKeepsTheTilesBeforeIt) {
    exchangetest::PngRecipe recipe;
    recipe.width = 256;
    recipe.height = 128;
    recipe.plte.assign(256, 0);
    recipe.samples.resize(256 * 128);
    // Noise, so that the second band's rows lie in the second half of the file.
    std::uint32_t state = 7;
    for (std::uint8_t& v : recipe.samples) {
        state = state * 1103515245 + 12345;
        v = static_cast<std::uint8_t>(state >> 16);
    }
    const Bytes png = exchangetest::MakePng(recipe);
    WriteBytes(dir / "art.png", Bytes(png.begin(), png.begin() + std::ssize(png) * 4 / 5));

    const Ran split = Split("--manifest art.json art.png");
    EXPECT_EQ(split.status, 1);
    EXPECT_EQ(split.err, "qtesk-split: PNG file art.png ends before its image does\n");
    EXPECT_EQ(split.out, "");
    for (int n = 0; n < 8; ++n) {
        SCOPED_TRACE(n);
        const std::string tile = "art00" + std::to_string(n) + ".Raw";
        if (n >= 4) {
            EXPECT_FALSE(Exists(dir / tile));
            continue;
        }
        Bytes expected;
        for (int r = 0; r < 64; ++r) {
            const auto row = recipe.samples.begin() + r * 256 + n * 64;
            expected.insert(expected.end(), row, row + 64);
        }
        EXPECT_EQ(ReadBytes(dir / tile), expected);
    }
    EXPECT_FALSE(Exists(dir / "art.json"));
}

// The preview of a PNG is the preview of the same indices and palette as a raw image.
TEST_F(RoundTripTest, ThePreviewOfAPngIsThatOfItsIndices) {
    WritePictureAsPng("art.png");
    ASSERT_EQ(Split("--preview fromraw.png -W 256 sheet.raw").status, 0);
    const Ran drawn = Split("--preview frompng.png art.png");
    ASSERT_EQ(drawn.status, 0) << drawn.err;
    EXPECT_EQ(ReadBytes(dir / "frompng.png"), ReadBytes(dir / "fromraw.png"));
}

TEST_F(RoundTripTest, TheManifestsJoinNeedsNothingElse) {
    ASSERT_EQ(Shell("mkdir tiles").status, 0);
    for (const std::string format : {"raw", "png"}) {
        SCOPED_TRACE(format);
        // The tiles and their manifest in a folder of their own, joined from outside it.
        const Ran split =
            Split("-W 256 --format " + format + " --manifest sheet.json -o tiles/ sheet.raw");
        ASSERT_EQ(split.status, 0) << split.err;
        EXPECT_EQ(split.out.substr(split.out.rfind(", ")), ", manifest tiles/sheet.json\n");
        const Ran joined = Join("--manifest tiles/sheet.json -o back.raw");
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(ReadBytes(dir / "back.raw"), ThePicture().pixels);
        EXPECT_EQ(ReadBytes(dir / "back.ACT"), ThePicture().palette);
    }
}

// What a manifest names must be there as it says; a hostile one is refused, never followed.
TEST_F(RoundTripTest, AManifestWhoseTilesDoNotMatchIsRefusedNamingTheTile) {
    struct Case {
        std::string name;
        std::function<void(const TempDir&)> change;
        std::string err;
    };
    const auto replace = [](const std::string& from, const std::string& to) {
        return [=](const TempDir& d) {
            std::string text = Text(d / "sheet.json");
            text.replace(text.find(from), from.size(), to);
            std::ofstream(d / "sheet.json") << text;
        };
    };
    const Case cases[] = {
        {"a tile missing", [](const TempDir& d) { std::remove((d / "sheet003.Raw").c_str()); },
         "qtesk-join: Error opening file sheet003.Raw: No such file or directory\n"},
        {"a tile of another length",
         [](const TempDir& d) { WriteBytes(d / "sheet005.Raw", Bytes(100, 1)); },
         "qtesk-join: Tile file sheet005.Raw holds 100 bytes, not 4096\n"},
        {"a name up a folder", replace("\"sheet002.Raw\"", "\"../sheet002.Raw\""),
         "qtesk-join: Manifest sheet.json: tiles[2].name is \"../sheet002.Raw\", not a plain "
         "file name beside the manifest; it is not followed\n"},
        {"an absolute name", replace("\"sheet002.Raw\"", "\"/etc/passwd\""),
         "qtesk-join: Manifest sheet.json: tiles[2].name is \"/etc/passwd\", not a plain file "
         "name beside the manifest; it is not followed\n"},
        // Every byte of the name is shown, a NUL as a terminal shows it.
        {"a NUL in a name", replace("\"sheet002.Raw\"", R"("a\u0000b.Raw")"),
         "qtesk-join: Manifest sheet.json: tiles[2].name is \"a\\000b.Raw\", not a plain file "
         "name beside the manifest; it is not followed\n"},
        {"a negative width", replace("\"width\": 256", "\"width\": -256"),
         "qtesk-join: Manifest sheet.json: width, -256, is negative\n"},
        {"a width as text", replace("\"width\": 256", R"("width": "256")"),
         "qtesk-join: Manifest sheet.json: width is not a whole number\n"},
        {"a huge height", replace("\"height\": 128", "\"height\": 99999999999999999999"),
         "qtesk-join: Manifest sheet.json: height is not a whole number\n"},
        {"cut short",
         [](const TempDir& d) { std::ofstream(d / "sheet.json") << "{\"version\": 1,"; },
         "qtesk-join: Manifest sheet.json is not JSON (at byte 15)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Split("-W 256 --manifest sheet.json sheet.raw").status, 0);
        c.change(dir);
        const Ran joined = Join(MANIFEST_JOIN);
        EXPECT_EQ(joined.status, 1);
        EXPECT_EQ(joined.err, c.err);
        EXPECT_FALSE(Exists(dir / "back.raw"));
    }
}

// The manifest's hash and single colour of every tile are those of the tile's raw file, however
// many tiles a row has: sha256sum's hash of the file, and whether its bytes are all one. In PNG
// the manifest tells the same of the same values.
TEST_F(RoundTripTest, TheManifestTellsEachTilesHashAndSingleColourAsItsFileHasThem) {
    // 4 x 3 tiles, every row of every tile its own but in tile 5, one value throughout, and tile
    // 6, one value along its first row only.
    constexpr std::size_t WIDTH = 256;
    Bytes pixels = testutil::Pattern(WIDTH * 192, 4);
    const auto at = [&](int n, std::size_t x, std::size_t y) -> std::uint8_t& {
        return pixels[static_cast<std::size_t>(n / 4) * 64 * WIDTH +
                      static_cast<std::size_t>(n % 4) * 64 + y * WIDTH + x];
    };
    for (std::size_t y = 0; y < 64; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            at(5, x, y) = 77;
            if (y == 0) {
                at(6, x, y) = 99;
            }
        }
    }
    WriteBytes(dir / "grid.raw", pixels);
    ASSERT_EQ(Shell("mkdir raw png").status, 0);
    for (const std::string format : {"raw", "png"}) {
        const Ran split = Split("-W 256 -H 192 --format " + format + " -o " + format +
                                "/ --manifest grid.json grid.raw");
        ASSERT_EQ(split.status, 0) << split.err;
    }
    // sha256sum's own account of the raw files, "HASH  NAME" a line.
    std::map<std::string, std::string> hashOf;
    std::istringstream sums(Shell("cd raw && sha256sum grid*.Raw").out);
    for (std::string hash, name; sums >> hash >> name;) {
        hashOf[name] = hash;
    }
    ASSERT_EQ(hashOf.size(), 12u);
    for (const std::string format : {"raw", "png"}) {
        SCOPED_TRACE(format);
        const nlohmann::json manifest = nlohmann::json::parse(Text(dir / (format + "/grid.json")));
        const nlohmann::json& tiles = manifest.at("tiles");
        ASSERT_EQ(tiles.size(), 12u);
        for (int n = 0; n < 12; ++n) {
            const std::string raw = "grid0" + std::string(n < 10 ? "0" : "") + std::to_string(n);
            SCOPED_TRACE(raw);
            const nlohmann::json& tile = tiles.at(static_cast<std::size_t>(n));
            EXPECT_EQ(tile.at("name"), raw + (format == "raw" ? ".Raw" : ".png"));
            const Bytes bytes = ReadBytes(dir / ("raw/" + raw + ".Raw"));
            ASSERT_TRUE(bytes == testutil::TileOf(pixels, WIDTH, static_cast<std::size_t>(n)));
            EXPECT_EQ(tile.at("sha256"), hashOf[raw + ".Raw"]);
            const bool single = std::all_of(bytes.begin(), bytes.end(),
                                            [&](std::uint8_t v) { return v == bytes[0]; });
            EXPECT_EQ(single, n == 5);
            EXPECT_EQ(tile.at("singleColour"), single);
        }
    }
}

// The palette's rename is the one failure that can come after the image is in place: the old
// image comes back, or the new one goes again when there was none.
TEST_F(RoundTripTest, APaletteThatCannotBePutInPlaceLeavesTheOldImageAndPalette) {
    ASSERT_EQ(Split("-W 256 --format png --manifest sheet.json sheet.raw").status, 0);
    for (const std::string& join : {PNG_JOIN, MANIFEST_JOIN}) {
        for (const bool oldImage : {true, false}) {
            SCOPED_TRACE(join + (oldImage ? ", old image" : ", no image before"));
            std::filesystem::remove(dir / "back.raw");
            if (oldImage) {
                WriteBytes(dir / "back.raw", testutil::Pattern(5));
            }
            WriteBytes(dir / "back.ACT", testutil::Pattern(768, 2));
            const Immutable stuck(dir / "back.ACT");
            if (!stuck.Made()) {
                GTEST_SKIP() << "cannot make a file immutable here (needs root and a file system "
                                "that has the flag)";
            }
            const auto before = jointest::Snapshot(dir.Path());
            const Ran joined = Join(join);
            EXPECT_EQ(joined.status, 1);
            EXPECT_EQ(joined.err,
                      "qtesk-join: Error writing file back.ACT: Operation not permitted\n");
            EXPECT_EQ(jointest::Snapshot(dir.Path()), before);
        }
    }
}

// The manifest is true of the tiles beside it, or not there: written last, whole, and only when
// every tile was written.
TEST_F(RoundTripTest, AManifestIsWrittenOnlyWithEveryTile) {
    ASSERT_EQ(Split("-W 256 --manifest sheet.json sheet.raw").status, 0);
    const std::string first = Text(dir / "sheet.json");
    ASSERT_FALSE(first.empty());
    // A split refused before its first tile leaves the tiles, and so the manifest, as they were.
    const Ran refused = Split("-W 256 -n --manifest sheet.json sheet.raw");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(Text(dir / "sheet.json"), first);
    // So does one whose plan is refused: a folder at a tile's name is seen before anything is
    // written or removed.
    ASSERT_EQ(Shell("rm sheet003.Raw && mkdir sheet003.Raw").status, 0);
    const auto planned = jointest::Snapshot(dir.Path());
    const Ran unplanned = Split("-W 256 --manifest sheet.json sheet.raw");
    EXPECT_EQ(unplanned.status, 1);
    EXPECT_EQ(jointest::Snapshot(dir.Path()), planned);
    ASSERT_EQ(Shell("rmdir sheet003.Raw").status, 0);
    // A manifest away from its tiles could not name them.
    ASSERT_EQ(Shell("mkdir tiles").status, 0);
    const Ran away = Split("-W 256 -o tiles/ --manifest elsewhere/sheet.json sheet.raw");
    EXPECT_EQ(away.status, 2);
    EXPECT_FALSE(Exists(dir / "tiles/sheet000.Raw"));
    // A plain name goes beside the tiles, and finds the image from there.
    ASSERT_EQ(Split("-W 256 -o tiles/ --manifest sheet.json sheet.raw").status, 0);
    std::string beside = first;
    const std::string imagePath = R"("imagePath": "sheet.raw")";
    ASSERT_NE(beside.find(imagePath), std::string::npos);
    beside.replace(beside.find(imagePath), imagePath.size(), R"("imagePath": "../sheet.raw")");
    EXPECT_EQ(Text(dir / "tiles/sheet.json"), beside);
    EXPECT_EQ(Shell("ls -a tiles | grep -c tmp").out, "0\n");
}

// A second reader of a PNG, a few lines of Python's zlib: every chunk's CRC checked, the rows
// unfiltered. Writes the pixels and the PLTE's bytes to files and prints the header and chunks.
const char* const READ_PNG = R"(import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
at, chunks = 8, []
while at < len(data):
    length, = struct.unpack('>I', data[at:at + 4])
    kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0]
    chunks.append((kind, body))
    at += 12 + length
width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', chunks[0][1])
assert depth == 8 and interlace == 0 and colour in (0, 3)
raw = zlib.decompress(b''.join(body for kind, body in chunks if kind == b'IDAT'))
assert len(raw) == height * (width + 1)
pixels, prior = bytearray(), bytearray(width)
for y in range(height):
    kind, line = raw[y * (width + 1)], bytearray(raw[y * (width + 1) + 1:(y + 1) * (width + 1)])
    for x in range(width):
        a, b, c = line[x - 1] if x else 0, prior[x], prior[x - 1] if x else 0
        p = a + b - c
        near = a if abs(p - a) <= abs(p - b) and abs(p - a) <= abs(p - c) else b if abs(p - b) <= abs(p - c) else c
        line[x] = (line[x] + [0, a, b, (a + b) // 2, near][kind]) & 255
    pixels += line
    prior = line
open(sys.argv[2], 'wb').write(pixels)
open(sys.argv[3], 'wb').write(b''.join(body for kind, body in chunks if kind == b'PLTE'))
print(width, height, depth, colour, ' '.join(kind.decode() for kind, _ in chunks))
)";

// A sheet kept as a PNG goes out to tiles and comes back as a PNG that other readers take for
// the same indices and palette, whatever the tiles and however the join finds them; nothing is
// written beside it, and an old palette file there is neither touched nor warned about.
TEST_F(RoundTripTest, APngSheetComesBackAsThePngThatWentIn) {
    NEEDS_IMAGEMAGICK();
    const Picture& picture = ThePicture();
    exchangetest::PngRecipe indexed = exchangetest::IndexedTile(picture.pixels, picture.palette);
    indexed.width = Picture::WIDTH;
    indexed.height = Picture::HEIGHT;
    WriteBytes(dir / "art.png", exchangetest::MakePng(indexed));
    exchangetest::PngRecipe grey;
    grey.colourType = 0;
    grey.width = Picture::WIDTH;
    grey.height = Picture::HEIGHT;
    grey.samples = picture.pixels;
    WriteBytes(dir / "grey.png", exchangetest::MakePng(grey));
    WriteBytes(dir / "read.py", Bytes(READ_PNG, READ_PNG + std::string_view(READ_PNG).size()));
    WriteBytes(dir / "back.ACT", testutil::Pattern(768, 3));

    struct Case {
        std::string split;
        std::string join;  // its image is back.png or BACK.PNG
        bool grey;
        std::string told;  // what the summary says after the size
    };
    const std::string size = "-W 256 -H 128 ";
    const std::string written = " (carried by the tiles as qtesk-split wrote them)";
    const std::string manifest = ", none changed; palette inside (the manifest's)";
    const Case cases[] = {
        {"art.png", size + "-o back.png art.raw", false, ", palette inside"},
        {"--format png art.png", "--format png " + size + "-o back.png art.raw", false,
         ", palette inside" + written},
        {"--manifest art.json art.png", "--manifest art.json -o back.png", false, manifest},
        {"--format png --manifest art.json art.png", "--manifest art.json -o BACK.PNG", false,
         manifest},
        {"grey.png", size + "-o back.png grey.raw", true, ", no palette"},
        {"--format png grey.png", "--format png " + size + "-o BACK.PNG grey.raw", true,
         ", no palette (the tiles are grey as qtesk-split wrote them)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        std::filesystem::remove(dir / "back.png");
        std::filesystem::remove(dir / "BACK.PNG");
        const std::string sheet =
            c.join.find("BACK.PNG") != std::string::npos ? "BACK.PNG" : "back.png";
        ASSERT_EQ(Split("-q " + c.split).status, 0);
        const Ran joined = Join(c.join);
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.err, "");
        EXPECT_EQ(joined.out, "Joined 8 tiles into " + sheet + " (256 x 128)" + c.told + "\n");

        EXPECT_EQ(Shell("python3 read.py " + sheet + " pixels plte").out,
                  c.grey ? "256 128 8 0 IHDR IDAT IEND\n" : "256 128 8 3 IHDR PLTE IDAT IEND\n");
        EXPECT_EQ(ReadBytes(dir / "pixels"), picture.pixels);
        EXPECT_EQ(ReadBytes(dir / "plte"), c.grey ? Bytes() : picture.palette);

        const std::string verbose = Shell("identify -verbose " + sheet).out;
        for (const std::string& line :
             c.grey ? std::vector<std::string>{"Type: Grayscale", "png:IHDR.color-type-orig: 0",
                                               "png:IHDR.bit-depth-orig: 8"}
                    : std::vector<std::string>{"Type: Palette", "Colormap entries: 256",
                                               "png:IHDR.color-type-orig: 3",
                                               "png:IHDR.bit-depth-orig: 8"}) {
            EXPECT_NE(verbose.find(line), std::string::npos) << line;
        }
        if (c.grey) {
            ASSERT_EQ(Shell("stream -map i -storage-type char " + sheet + " values").status, 0);
            EXPECT_EQ(ReadBytes(dir / "values"), picture.pixels);
        } else {
            // The colour map as ImageMagick lists it, entry by entry in the file's order.
            std::string expected;
            for (int i = 0; i < 256; ++i) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "#%06X", picture.Rgb(static_cast<std::uint8_t>(i)));
                expected += std::string(hex) + "\n";
            }
            EXPECT_EQ(Shell("identify -verbose " + sheet +
                            " | sed -n '/^  Colormap:/,/^  [A-Z]/p' | grep -o '#[0-9A-F]\\{6\\}'")
                          .out,
                      expected);
        }
        EXPECT_EQ(ReadBytes(dir / "back.ACT"), testutil::Pattern(768, 3));
        EXPECT_FALSE(Exists(dir / "BACK.ACT"));
    }
}

// A split that stops part of the way, on a full disk, leaves no manifest, not even the old one.
TEST_F(RoundTripTest, ASplitStoppedPartWayLeavesNoManifest) {
    ASSERT_EQ(Shell("mkdir disk").status, 0);
    if (Shell("mount -t tmpfs -o size=80k tmpfs disk").status != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    // Eight tiles, their palette copies and the manifest fit; sixteen tiles of a taller image
    // beside them do not.
    const Ran first = Split("-W 256 -o disk/sheet.raw --manifest sheet.json sheet.raw");
    ASSERT_EQ(Shell("dd if=/dev/zero of=tall.raw bs=4096 count=16 2>/dev/null").status, 0);
    const Ran stopped = Split("-W 256 -o disk/sheet.raw tall.raw");
    const bool manifestLeft = Exists(dir / "disk/sheet.json");
    Shell("umount disk");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(stopped.status, 1);
    EXPECT_NE(stopped.err.find("No space left on device"), std::string::npos) << stopped.err;
    EXPECT_NE(stopped.err.find("Removed the manifest disk/sheet.json"), std::string::npos)
        << stopped.err;
    EXPECT_FALSE(manifestLeft);
}

}  // namespace

}  // namespace qtesk
