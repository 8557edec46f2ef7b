#include "exchange/pngtile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "exchange/pngio.h"
#include "tests/exchangetestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using exchangetest::IndexedTile;
using exchangetest::MakePng;
using exchangetest::Picture;
using exchangetest::PngRecipe;
using exchangetest::ThePicture;
using exchangetest::TruecolourTile;
using image::Refusal;
using image::Why;
using testutil::Bytes;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

const std::string NAME = "t003.png";

// What a read gave: the indices, or the failure.
struct Outcome {
    bool ok = false;
    Bytes indices;
    exchange::TileRead read;
    Refusal failure;
};

Outcome Decode(const Bytes& png, const exchange::TilePalette& palette) {
    Outcome outcome;
    outcome.indices.assign(image::TILE_BYTES, 0);
    const image::Result<exchange::TileRead> read =
        exchange::ReadPngTile(png, palette, NAME, outcome.indices.data(), image::TILE_SIZE);
    outcome.ok = read.Ok();
    if (outcome.ok) {
        outcome.read = read.Value();
    } else {
        outcome.failure = read.Failure();
    }
    return outcome;
}

// The same file read from memory and from a descriptor: both must tell the same.
Outcome DecodeBoth(const Bytes& png, const exchange::TilePalette& palette) {
    const Outcome inMemory = Decode(png, palette);
    TempDir dir;
    WriteBytes(dir / NAME, png);
    image::Result<image::InputFile> file = image::InputFile::Open(dir / NAME);
    EXPECT_TRUE(file.Ok());
    Outcome fromFile;
    fromFile.indices.assign(image::TILE_BYTES, 0);
    const image::Result<exchange::TileRead> read =
        exchange::ReadPngTile(file.Value(), palette, fromFile.indices.data(), image::TILE_SIZE);
    fromFile.ok = read.Ok();
    if (read.Ok()) {
        fromFile.read = read.Value();
        EXPECT_EQ(fromFile.indices, inMemory.indices) << "from a descriptor";
        EXPECT_EQ(fromFile.read.exact, inMemory.read.exact) << "from a descriptor";
        EXPECT_EQ(fromFile.read.lowest, inMemory.read.lowest) << "from a descriptor";
    } else {
        image::Refusal named = inMemory.failure;
        named.path = dir / NAME;
        EXPECT_EQ(read.Failure(), named) << "from a descriptor";
    }
    EXPECT_EQ(fromFile.ok, inMemory.ok) << "from a descriptor";
    return inMemory;
}

Bytes Encode(const Bytes& tile, const Bytes& palette) {
    Bytes png;
    EXPECT_TRUE(exchange::EncodePngTile(tile.data(), image::TILE_SIZE, palette, png));
    return png;
}

std::uint32_t Be32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void PutBe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The PNG with its header's sides replaced, its checksum made right again.
Bytes WithSides(Bytes png, std::uint32_t width, std::uint32_t height) {
    PutBe32(png, 16, width);
    PutBe32(png, 20, height);
    PutBe32(png, 29, static_cast<std::uint32_t>(::crc32(0, png.data() + 12, 17)));
    return png;
}

// Colours as the core packs them, from 0xRRGGBB.
image::Colour Packed(std::uint32_t rgb) {
    return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

// The first pixel of the tile whose colour the picture's palette holds twice: where a mapped read
// must say it took the lowest index.
std::optional<exchange::LowestTaken> FirstShared(const Bytes& tile) {
    const Picture& picture = ThePicture();
    for (std::size_t i = 0; i < tile.size(); ++i) {
        if (tile[i] == Picture::DUPLICATED_FIRST || tile[i] == Picture::DUPLICATED_SECOND) {
            return exchange::LowestTaken{
                static_cast<std::int32_t>(i % 64), static_cast<std::int32_t>(i / 64),
                Packed(picture.Rgb(Picture::DUPLICATED_FIRST)), Picture::DUPLICATED_FIRST};
        }
    }
    return std::nullopt;
}

TEST(PngTileTest, WritesTheTileIndexedWithTheWholePaletteOrGreyAndReadsItBackExactly) {
    const Picture& picture = ThePicture();
    struct Case {
        std::string name;
        Bytes palette;
        int colourType;
    };
    const Case cases[] = {{"palette", picture.palette, PNG_COLOR_TYPE_PALETTE},
                          {"grey", {}, PNG_COLOR_TYPE_GRAY}};
    for (const Case& c : cases) {
        for (int n = 0; n < 8; ++n) {
            SCOPED_TRACE(c.name + ", tile " + std::to_string(n));
            const Bytes tile = picture.Tile(n);
            // The rows straight out of the image, stride and all.
            Bytes png;
            ASSERT_TRUE(exchange::EncodePngTile(picture.pixels.data() + Picture::TileStart(n),
                                                Picture::WIDTH, c.palette, png));
            // The header: 64 x 64, 8 bits, the kind; then the palette, all 256 in order.
            ASSERT_GT(png.size(), 33u);
            EXPECT_EQ(Be32(png, 16), 64u);
            EXPECT_EQ(Be32(png, 20), 64u);
            EXPECT_EQ(png[24], 8);
            EXPECT_EQ(png[25], c.colourType);
            if (!c.palette.empty()) {
                EXPECT_EQ(Be32(png, 33), 768u);
                EXPECT_EQ(Bytes(png.begin() + 41, png.begin() + 41 + 768), c.palette);
            }
            const Outcome back = DecodeBoth(png, exchange::TilePalette(c.palette));
            ASSERT_TRUE(back.ok) << static_cast<int>(back.failure.kind);
            EXPECT_EQ(back.indices, tile);
            EXPECT_TRUE(back.read.exact);
            EXPECT_FALSE(back.read.lowest);
        }
    }
}

TEST(PngTileTest, ASecondReaderSeesASixtyFourSquareEightBitTile) {
    if (!exchangetest::HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick is not installed; run ./test.sh to install it";
    }
    const Picture& picture = ThePicture();
    struct Case {
        std::string name;
        Bytes palette;
        std::string identified;
    };
    const Case cases[] = {{"palette", picture.palette, "64 64 8 PseudoClass sRGB  3"},
                          {"grey", {}, "64 64 8 PseudoClass Gray  0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "t.png", Encode(picture.Tile(0), c.palette));
        // Width, height, bits, class and colour space (ImageMagick ends it with a space), kind.
        EXPECT_EQ(
            exchangetest::Output("identify -format '%w %h %z %r %[png:IHDR.color-type-orig]' '" +
                                 (dir / "t.png") + "'"),
            c.identified);
    }
}

// An editor's save of a tile, as ImageMagick makes it, read back to the indices.
TEST(PngTileTest, AnEditorsTruecolourSaveComesBackToTheIndices) {
    if (!exchangetest::HaveImageMagick()) {
        GTEST_SKIP() << "ImageMagick is not installed; run ./test.sh to install it";
    }
    const Picture& picture = ThePicture();
    Bytes withLowest = picture.Tile(Picture::ALL_INDICES_TILE);
    std::replace(withLowest.begin(), withLowest.end(), Picture::DUPLICATED_SECOND,
                 Picture::DUPLICATED_FIRST);
    struct Case {
        std::string format;
        int colourType;  // of the edited file
        int tile;
        Bytes expected;
    };
    const Case cases[] = {
        {"PNG24", PNG_COLOR_TYPE_RGB, 1, picture.Tile(1)},
        {"PNG32", PNG_COLOR_TYPE_RGB_ALPHA, 4, picture.Tile(4)},
        {"PNG24", PNG_COLOR_TYPE_RGB, Picture::ALL_INDICES_TILE, withLowest},
        {"PNG32", PNG_COLOR_TYPE_RGB_ALPHA, Picture::ALL_INDICES_TILE, withLowest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format + ", tile " + std::to_string(c.tile));
        TempDir dir;
        WriteBytes(dir / "t.png", Encode(picture.Tile(c.tile), picture.palette));
        ASSERT_EQ(exchangetest::Run("convert '" + (dir / "t.png") + "' " + c.format + ":'" +
                                    (dir / "edited.png") + "'"),
                  0);
        const Bytes edited = ReadBytes(dir / "edited.png");
        ASSERT_GT(edited.size(), 26u);
        ASSERT_EQ(edited[25], c.colourType) << "ImageMagick did not save the kind asked for";
        const Outcome back = DecodeBoth(edited, exchange::TilePalette(picture.palette));
        ASSERT_TRUE(back.ok) << static_cast<int>(back.failure.kind);
        EXPECT_EQ(back.indices, c.expected);
        EXPECT_FALSE(back.read.exact);
        // Said only of the tile that meets the colour the palette holds twice.
        EXPECT_EQ(back.read.lowest, FirstShared(c.expected));
        EXPECT_EQ(back.read.lowest.has_value(), c.tile == Picture::ALL_INDICES_TILE);
    }
}

// Every kind of PNG that can be mapped, made byte for byte.
TEST(PngTileTest, MapsEveryKindOfPngColourByColour) {
    const Picture& picture = ThePicture();
    const Bytes tile = picture.Tile(1);  // indices under 200
    Bytes sixteen(image::TILE_BYTES);    // indices 0 to 15
    Bytes two(image::TILE_BYTES);        // indices 0 and 1
    for (std::size_t i = 0; i < sixteen.size(); ++i) {
        sixteen[i] = static_cast<std::uint8_t>((i / 3 + i / 64) % 16);
        two[i] = static_cast<std::uint8_t>((i / 5 + i / 64) % 2);
    }
    const auto times = [](const Bytes& values, int factor) {
        Bytes out = values;
        for (std::uint8_t& v : out) {
            v = static_cast<std::uint8_t>(v * factor);
        }
        return out;
    };
    // A palette of greys, darkest last, for grey files on a paletted image.
    Bytes greys(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < greys.size(); ++i) {
        greys[i] = static_cast<std::uint8_t>(255 - i / 3);
    }
    const auto inverted = [](const Bytes& values) {
        Bytes out = values;
        for (std::uint8_t& v : out) {
            v = static_cast<std::uint8_t>(255 - v);
        }
        return out;
    };

    struct Case {
        std::string name;
        PngRecipe recipe;
        Bytes palette;  // the image's; empty: grey
        Bytes expected;
        bool exact;
    };
    std::vector<Case> cases;
    cases.push_back({"indexed, the whole palette", IndexedTile(tile, picture.palette),
                     picture.palette, tile, true});
    {
        // The entries up to the highest index used, as some editors save.
        PngRecipe recipe = IndexedTile(tile, picture.palette);
        recipe.plte.resize(200);
        cases.push_back({"indexed, the palette cut short", recipe, picture.palette, tile, true});
    }
    {
        PngRecipe recipe = IndexedTile(inverted(tile), picture.palette);
        std::reverse(recipe.plte.begin(), recipe.plte.end());
        cases.push_back({"indexed, the palette reversed", recipe, picture.palette, tile, false});
    }
    {
        // Sixteen entries, each one of the image's, in 4 bits.
        PngRecipe recipe;
        recipe.depth = 4;
        for (int i = 0; i < 16; ++i) {
            recipe.plte.push_back(picture.Rgb(static_cast<std::uint8_t>(i * 10)));
        }
        recipe.samples = sixteen;
        cases.push_back({"indexed, 4 bits", recipe, picture.palette, times(sixteen, 10), false});
    }
    {
        PngRecipe recipe;
        recipe.depth = 1;
        recipe.plte = {picture.Rgb(0), picture.Rgb(1)};
        recipe.samples = two;
        cases.push_back({"indexed, 1 bit", recipe, picture.palette, two, true});
    }
    {
        PngRecipe recipe = IndexedTile(tile, picture.palette);
        recipe.interlaced = true;
        cases.push_back({"indexed, interlaced", recipe, picture.palette, tile, true});
    }
    {
        // Transparent entries still carry their colour.
        PngRecipe recipe = IndexedTile(tile, picture.palette);
        recipe.trnsAlpha.assign(256, 0);
        cases.push_back({"indexed, every entry transparent", recipe, picture.palette, tile, true});
    }
    cases.push_back(
        {"RGB", TruecolourTile(tile, picture.palette, std::nullopt), picture.palette, tile, false});
    {
        // The colour held twice comes back at its lower index.
        const Bytes every = picture.Tile(Picture::ALL_INDICES_TILE);
        Bytes lowered = every;
        std::replace(lowered.begin(), lowered.end(), Picture::DUPLICATED_SECOND,
                     Picture::DUPLICATED_FIRST);
        cases.push_back({"RGB of the tile of every index",
                         TruecolourTile(every, picture.palette, std::nullopt), picture.palette,
                         lowered, false});
    }
    cases.push_back({"RGBA, opaque", TruecolourTile(tile, picture.palette, 0xFF), picture.palette,
                     tile, false});
    cases.push_back({"RGBA, the colour behind a transparent pixel",
                     TruecolourTile(tile, picture.palette, 0), picture.palette, tile, false});
    {
        PngRecipe recipe = TruecolourTile(tile, picture.palette, std::nullopt);
        recipe.trnsValue = picture.Rgb(tile[0]);
        cases.push_back({"RGB with a transparent colour", recipe, picture.palette, tile, false});
    }
    {
        PngRecipe recipe;
        recipe.colourType = PNG_COLOR_TYPE_GRAY;
        recipe.samples = tile;
        cases.push_back({"grey on a grey image", recipe, {}, tile, true});
        recipe.trnsValue = tile[0];
        cases.push_back({"grey with a transparent value on a grey image", recipe, {}, tile, true});
        recipe.trnsValue.reset();
        cases.push_back({"grey on a palette of greys", recipe, greys, inverted(tile), false});
    }
    {
        PngRecipe recipe;
        recipe.colourType = PNG_COLOR_TYPE_GRAY;
        recipe.depth = 4;
        recipe.samples = sixteen;
        cases.push_back({"grey of 4 bits, scaled", recipe, {}, times(sixteen, 17), true});
    }
    {
        PngRecipe recipe;
        recipe.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
        for (const std::uint8_t v : tile) {
            recipe.samples.push_back(v);
            recipe.samples.push_back(v % 2 == 0 ? 0xFF : 0);
        }
        cases.push_back({"grey and alpha", recipe, {}, tile, true});
    }
    {
        // An RGB tile of greys on a grey image.
        PngRecipe recipe;
        recipe.colourType = PNG_COLOR_TYPE_RGB;
        for (const std::uint8_t v : tile) {
            recipe.samples.insert(recipe.samples.end(), {v, v, v});
        }
        cases.push_back({"RGB of greys on a grey image", recipe, {}, tile, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome back = DecodeBoth(MakePng(c.recipe), exchange::TilePalette(c.palette));
        ASSERT_TRUE(back.ok) << static_cast<int>(back.failure.kind);
        EXPECT_EQ(back.indices, c.expected);
        EXPECT_EQ(back.read.exact, c.exact);
        // Only a mapped read on the picture's palette meets the colour it holds twice.
        const bool mappedOnPicture = !c.exact && c.palette == picture.palette;
        EXPECT_EQ(back.read.lowest, mappedOnPicture ? FirstShared(c.expected) : std::nullopt);
    }
}

TEST(PngTileTest, RefusesWhatCannotBeMappedNamingTheFileAndThePixel) {
    const Picture& picture = ThePicture();
    const Bytes tile = picture.Tile(1);
    const Bytes good = MakePng(IndexedTile(tile, picture.palette));
    // (1, 2, 3) is no colour of the picture's.
    constexpr std::uint32_t FOREIGN = 0x010203;
    const auto at = [](std::size_t x, std::size_t y, std::size_t channels, std::size_t c = 0) {
        return (y * 64 + x) * channels + c;
    };

    struct Case {
        std::string name;
        Bytes png;
        Refusal expected;
    };
    std::vector<Case> cases;
    {
        PngRecipe recipe = TruecolourTile(tile, picture.palette, std::nullopt);
        recipe.samples[at(17, 5, 3, 0)] = 1;
        recipe.samples[at(17, 5, 3, 1)] = 2;
        recipe.samples[at(17, 5, 3, 2)] = 3;
        cases.push_back({"RGB, a foreign colour",
                         MakePng(recipe),
                         {.kind = Why::PngForeignColour,
                          .path = NAME,
                          .x = 17,
                          .y = 5,
                          .colour = Packed(FOREIGN)}});
    }
    {
        // The entry of the pixel at (3, 4) made foreign, and no pixel before it of that entry.
        PngRecipe recipe = IndexedTile(tile, picture.palette);
        const std::uint8_t entry = tile[at(3, 4, 1)];
        std::replace(recipe.samples.begin(), recipe.samples.begin() + at(3, 4, 1), entry,
                     std::uint8_t{0});
        recipe.plte[entry] = FOREIGN;
        cases.push_back({"indexed, another palette with a foreign colour",
                         MakePng(recipe),
                         {.kind = Why::PngForeignColour,
                          .path = NAME,
                          .x = 3,
                          .y = 4,
                          .colour = Packed(FOREIGN)}});
    }
    {
        PngRecipe recipe = TruecolourTile(tile, picture.palette, 0xFF);
        recipe.samples[at(10, 20, 4, 3)] = 128;
        cases.push_back(
            {"RGBA, partial alpha",
             MakePng(recipe),
             {.kind = Why::PngPartialAlpha, .path = NAME, .number = 128, .x = 10, .y = 20}});
        recipe.samples[at(10, 20, 4, 3)] = 0;
        recipe.samples[at(10, 20, 4, 0)] = 1;
        recipe.samples[at(10, 20, 4, 1)] = 2;
        recipe.samples[at(10, 20, 4, 2)] = 3;
        cases.push_back({"RGBA, transparent over a foreign colour",
                         MakePng(recipe),
                         {.kind = Why::PngTransparentForeign,
                          .path = NAME,
                          .x = 10,
                          .y = 20,
                          .colour = Packed(FOREIGN)}});
    }
    {
        // The file's one transparent colour, which the palette does not hold.
        PngRecipe recipe = TruecolourTile(tile, picture.palette, std::nullopt);
        recipe.trnsValue = FOREIGN;
        recipe.samples[at(30, 31, 3, 0)] = 1;
        recipe.samples[at(30, 31, 3, 1)] = 2;
        recipe.samples[at(30, 31, 3, 2)] = 3;
        cases.push_back({"RGB, its transparent colour foreign",
                         MakePng(recipe),
                         {.kind = Why::PngTransparentForeign,
                          .path = NAME,
                          .x = 30,
                          .y = 31,
                          .colour = Packed(FOREIGN)}});
    }
    {
        PngRecipe recipe = IndexedTile(tile, picture.palette);
        recipe.trnsAlpha.assign(256, 0xFF);
        recipe.trnsAlpha[tile[at(6, 0, 1)]] = 1;
        cases.push_back(
            {"indexed, an entry of partial alpha",
             MakePng(recipe),
             {.kind = Why::PngPartialAlpha, .path = NAME, .number = 1, .x = 6, .y = 0}});
    }
    {
        // The image's palette cut short, so the indices would be taken as they are.
        PngRecipe recipe = IndexedTile(tile, picture.palette);
        recipe.plte.resize(200);
        recipe.samples[at(40, 50, 1)] = 220;
        cases.push_back({"indexed, the palette cut short before an index",
                         MakePng(recipe),
                         {.kind = Why::PngIndexOutsidePalette,
                          .path = NAME,
                          .number = 220,
                          .count = 200,
                          .x = 40,
                          .y = 50}});
    }
    {
        PngRecipe recipe;
        recipe.plte.assign(16, picture.Rgb(0));
        recipe.samples.assign(image::TILE_BYTES, 0);
        recipe.samples[at(0, 1, 1)] = 20;
        cases.push_back({"indexed, an index past its palette",
                         MakePng(recipe),
                         {.kind = Why::PngIndexOutsidePalette,
                          .path = NAME,
                          .number = 20,
                          .count = 16,
                          .x = 0,
                          .y = 1}});
    }
    {
        PngRecipe recipe;
        recipe.colourType = PNG_COLOR_TYPE_GRAY;
        recipe.samples = tile;
        cases.push_back({"grey on a palette without that grey",
                         MakePng(recipe),
                         {.kind = Why::PngForeignColour,
                          .path = NAME,
                          .x = 0,
                          .y = 0,
                          .colour = Packed(0x010101u * tile[0])}});
    }
    const auto sized = [&](std::uint32_t width, std::uint32_t height) {
        PngRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.plte = {0};
        recipe.samples.assign(std::size_t{width} * height, 0);
        return MakePng(recipe);
    };
    for (const auto& [width, height] : {std::pair(63u, 64u), {64u, 65u}, {128u, 128u}, {1u, 1u}}) {
        cases.push_back(
            {"wrong size " + std::to_string(width) + " x " + std::to_string(height),
             sized(width, height),
             {.kind = Why::PngTileWrongSize, .path = NAME, .number = width, .count = height}});
    }
    // Refused from its header alone, before anything of that size is made.
    cases.push_back(
        {"a bomb's declared size",
         WithSides(good, 0x7FFFFFFF, 0x7FFFFFFF),
         {.kind = Why::PngTileWrongSize, .path = NAME, .number = 0x7FFFFFFF, .count = 0x7FFFFFFF}});
    {
        PngRecipe recipe;
        recipe.colourType = PNG_COLOR_TYPE_RGB;
        recipe.depth = 16;
        recipe.samples.assign(image::TILE_BYTES * 6, 0);
        cases.push_back({"16-bit RGB",
                         MakePng(recipe),
                         {.kind = Why::PngBitDepth, .path = NAME, .number = 16}});
    }
    for (const std::size_t length : {std::size_t{0}, std::size_t{7}, std::size_t{20},
                                     std::size_t{40}, good.size() / 2, good.size() - 1}) {
        cases.push_back({"cut to " + std::to_string(length) + " bytes",
                         Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length)),
                         {Why::PngTruncated, NAME}});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome back = DecodeBoth(c.png, exchange::TilePalette(picture.palette));
        ASSERT_FALSE(back.ok);
        EXPECT_EQ(back.failure, c.expected) << static_cast<int>(back.failure.kind);
    }
}

// Damage that libpng finds, in its own words, which the front end passes on.
TEST(PngTileTest, RefusesADamagedFileWithLibpngsAccount) {
    const Picture& picture = ThePicture();
    const Bytes good = MakePng(IndexedTile(picture.Tile(1), picture.palette));
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes badHeaderCrc = good;
    badHeaderCrc[30] ^= 0xFF;
    Bytes badData = good;
    badData[good.size() - 20] ^= 0x55;  // inside the last IDAT, or its checksum
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"not a PNG", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
        {"a bad signature", badSignature},
        {"a bad header checksum", badHeaderCrc},
        {"damaged image data", badData},
    };
    for (const auto& [name, png] : cases) {
        SCOPED_TRACE(name);
        const Outcome back = DecodeBoth(png, exchange::TilePalette(picture.palette));
        ASSERT_FALSE(back.ok);
        EXPECT_EQ(back.failure.kind, Why::PngDamaged);
        EXPECT_EQ(back.failure.path, NAME);
        EXPECT_FALSE(back.failure.other.empty());
    }
}

// A chunk put in after the header, its checksum made right.
Bytes WithChunkAfterHeader(const Bytes& png, const std::string& type, const Bytes& data) {
    Bytes chunk(8);
    PutBe32(chunk, 0, static_cast<std::uint32_t>(data.size()));
    std::copy(type.begin(), type.end(), chunk.begin() + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    chunk.resize(chunk.size() + 4);
    PutBe32(chunk, chunk.size() - 4,
            static_cast<std::uint32_t>(
                ::crc32(0, chunk.data() + 4, static_cast<unsigned>(chunk.size() - 8))));
    Bytes out(png.size() + chunk.size());
    const auto header = png.begin() + 33;
    std::copy(chunk.begin(), chunk.end(), std::copy(png.begin(), header, out.begin()));
    std::copy(header, png.end(), out.begin() + 33 + static_cast<std::ptrdiff_t>(chunk.size()));
    return out;
}

// A tile is as the split wrote it only while its file begins as the split's does; any chunk an
// editor adds, or a palette of other length, tells another program saved it.
TEST(PngTileTest, TellsATileAsTheSplitWroteItFromAnotherProgramsSave) {
    const Picture& picture = ThePicture();
    const Bytes tile = picture.Tile(1);
    Bytes text(3000, 'a');
    text[7] = 0;  // a keyword, then the text
    PngRecipe sixteen;
    sixteen.plte.assign(16, 0x102030);
    sixteen.samples.assign(image::TILE_BYTES, 3);
    Bytes edited = Encode(tile, picture.palette);
    edited.back() ^= 1;  // pixels changed: what the tile holds is no matter
    struct Case {
        std::string name;
        Bytes png;
        bool asWritten;
        Bytes palette;  // the one it carries when as written
    };
    const Case cases[] = {
        {"as the split writes it", Encode(tile, picture.palette), true, picture.palette},
        {"its last bytes changed", edited, true, picture.palette},
        {"grey", Encode(tile, {}), true, {}},
        {"a long text after the header",
         WithChunkAfterHeader(Encode(tile, picture.palette), "tEXt", text),
         false,
         {}},
        {"a gamma after the header",
         WithChunkAfterHeader(Encode(tile, picture.palette), "gAMA", Bytes{0, 0, 0xB1, 0x8F}),
         false,
         {}},
        {"its pixels and palette saved by libpng as it likes",
         MakePng(exchangetest::IndexedTile(tile, picture.palette)),
         false,
         {}},
        {"sixteen entries", MakePng(sixteen), false, {}},
        {"no PNG", Bytes(100, 'x'), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteBytes(dir / "t.png", c.png);
        image::Result<image::InputFile> file = image::InputFile::Open(dir / "t.png");
        ASSERT_TRUE(file.Ok());
        const image::Result<exchange::TileKind> kind = exchange::PngTileKind(file.Value());
        ASSERT_TRUE(kind.Ok());
        EXPECT_EQ(kind.Value().asWritten, c.asWritten);
        if (c.asWritten) {
            EXPECT_EQ(kind.Value().palette, c.palette);
        }
    }
}

// A zTXt chunk's data: a keyword, its zero and the compression method, then the text deflated.
Bytes CompressedText(std::size_t length) {
    const Bytes text(length, 'a');
    const Bytes keyword = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    uLongf size = ::compressBound(static_cast<uLong>(length));
    Bytes data(keyword.size() + size);
    std::copy(keyword.begin(), keyword.end(), data.begin());
    EXPECT_EQ(::compress2(data.data() + keyword.size(), &size, text.data(),
                          static_cast<uLong>(length), 9),
              Z_OK);
    data.resize(keyword.size() + size);
    return data;
}

// The peak of the process's address space, in KiB, from /proc/self/status.
long PeakKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmPeak:", 0) == 0) {
            return std::stol(line.substr(7));
        }
    }
    return -1;
}

// The most that reading the PNG as a tile adds to a process's address space, in MiB (up to 250),
// measured in a child process of its own, whose peak starts at what it inherits: every block
// the read takes counts, whether or not its pages are ever touched.
struct Measured {
    int mib = -1;     // -1: the child did not end of itself
    bool ok = false;  // whether the read gave the tile
};
Measured MeasureRead(const Bytes& png, const Bytes& palette) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // Large blocks mapped on their own, never taken from what the parent had freed.
        ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        const long before = PeakKib();
        const Outcome back = Decode(png, exchange::TilePalette(palette));
        const long after = PeakKib();
        const std::uint8_t told = back.ok ? 1 : 0;
        const bool sent = ::write(pipe[1], &told, 1) == 1;
        ::_exit(before < 0 || after < 0 || !sent
                    ? 255
                    : static_cast<int>(std::clamp((after - before) / 1024, 0L, 250L)));
    }
    ::close(pipe[1]);
    std::uint8_t told = 0;
    const bool heard = child > 0 && ::read(pipe[0], &told, 1) == 1;
    ::close(pipe[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255 || !heard) {
        return {};
    }
    return {WEXITSTATUS(status), told == 1};
}

// The chunks the indices do not depend on are skipped unread, libpng told so (PrepareRead):
// texts that deflate to a megabyte each, as many as libpng would keep, are neither inflated nor
// kept, and a text's declared length is never allocated. Were they read, the first case would
// take 60 MiB or more and the others gigabytes of address space, untouched; the fuzzer's
// out-of-memory inputs are read here too, so that every build sees them, not only the
// sanitizer build's fuzzer run. Each read, in a process of its own, adds under 16 MiB.
TEST(PngTileTest, ChunksTheIndicesDoNotNeedAreSkippedUnread) {
    const Picture& picture = ThePicture();
    const Bytes tile = picture.Tile(1);
    const Bytes good = Encode(tile, picture.palette);
    const Bytes text = CompressedText(1000 * 1000);
    Bytes texts = good;
    for (int i = 0; i < 64; ++i) {
        texts = WithChunkAfterHeader(texts, "zTXt", text);
    }
    // A text that says it is 1.8 GB long, in a file that ends a few bytes later.
    Bytes declared =
        WithChunkAfterHeader(good, "tEXt", Bytes{'C', 'o', 'm', 'm', 'e', 'n', 't', 0});
    PutBe32(declared, 33, 0x70000000);
    declared.resize(33 + 8 + 8);
    struct Case {
        std::string name;
        Bytes png;
        bool paletted;
        std::optional<Why> refused;  // none: read, to the tile's indices
        bool fuzzed = false;         // only the bound is checked of the fuzzer's inputs
    };
    // The same of a pixel calibration and a physical scale, which libpng also allocates whole.
    const auto declaring = [&](const char* type) {
        Bytes png = WithChunkAfterHeader(good, type, Bytes{'x', 0, 0, 0, 0, 0, 0, 0, 0});
        PutBe32(png, 33, 0x70000000);
        png.resize(33 + 8 + 9);
        return png;
    };
    std::vector<Case> cases = {
        {"64 texts of a megabyte each, deflated to 66 KB", texts, true, std::nullopt},
        {"a text that says it is 1.8 GB long", declared, true, Why::PngTruncated},
        {"a calibration that says it is 1.8 GB long", declaring("pCAL"), true, Why::PngTruncated},
        {"a scale that says it is 1.8 GB long", declaring("sCAL"), true, Why::PngTruncated},
    };
    const std::filesystem::path regressions =
        std::filesystem::path(QTESK_SOURCE_DIR) / "fuzz/regressions/pngtile";
    for (const auto& entry : std::filesystem::directory_iterator(regressions)) {
        // The fuzzer's input: a byte that says whether the image has a palette, then the file.
        const Bytes input = ReadBytes(entry.path());
        ASSERT_FALSE(input.empty());
        cases.push_back({"the fuzzer's " + entry.path().filename().string(),
                         Bytes(input.begin() + 1, input.end()), (input[0] & 1) != 0, std::nullopt,
                         true});
    }
    ASSERT_GT(cases.size(), 2u) << "no regression inputs in " << regressions;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes& palette = c.paletted ? picture.palette : Bytes{};
        const Measured measured = MeasureRead(c.png, palette);
        ASSERT_GE(measured.mib, 0) << "the read's process did not end of itself";
        EXPECT_LT(measured.mib, 16) << "MiB the read took at its peak";
        if (c.fuzzed) {
            continue;
        }
        const Outcome back = DecodeBoth(c.png, exchange::TilePalette(palette));
        EXPECT_EQ(measured.ok, back.ok);
        if (c.refused) {
            ASSERT_FALSE(back.ok);
            EXPECT_EQ(back.failure, (Refusal{*c.refused, NAME}));
        } else {
            ASSERT_TRUE(back.ok) << static_cast<int>(back.failure.kind);
            EXPECT_EQ(back.indices, tile);
        }
    }
}

// libpng's own limit on what it takes of a chunk, 1 MiB here (8 MB by default), is set with the
// rest. With libpng 1.6.39 it shows in no read: a chunk longer than it is only a warning, read
// all the same, and what it bounds besides, the inflating of a compressed text or colour profile,
// never happens while those chunks are skipped. It is what holds the texts to a megabyte each
// should they ever be read; so it is checked here, where it is set.
TEST(PngTileTest, LibpngIsGivenTheLimitsOfAHostileFile) {
    const Bytes nothing;
    exchange::pngio::Input input{std::span<const std::uint8_t>(nothing)};
    png_infop info = nullptr;
    png_structp png = exchange::pngio::CreateRead(input, info);
    ASSERT_NE(png, nullptr);
    exchange::pngio::PrepareRead(png, input);
    EXPECT_EQ(png_get_chunk_malloc_max(png), png_alloc_size_t{1} << 20);
    EXPECT_EQ(png_get_chunk_cache_max(png), 64u);
    for (const char* type : {"iCCP", "zTXt", "iTXt", "tEXt", "sPLT", "eXIf", "pCAL", "sCAL"}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(png_handle_as_unknown(png, reinterpret_cast<png_const_bytep>(type)),
                  PNG_HANDLE_CHUNK_NEVER);
    }
    png_destroy_read_struct(&png, &info, nullptr);
}

TEST(TilePaletteTest, FindsTheLowestIndexOfAColourAndWhetherItIsShared) {
    const Picture& picture = ThePicture();
    const exchange::TilePalette palette(picture.palette);
    struct Case {
        std::uint32_t rgb;
        exchange::TilePalette::Found expected;
    };
    const Case cases[] = {
        {picture.Rgb(0), {true, false, 0}},
        {picture.Rgb(255), {true, false, 255}},
        {picture.Rgb(Picture::DUPLICATED_SECOND), {true, true, Picture::DUPLICATED_FIRST}},
        {0x010203, {false, false, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rgb);
        const exchange::TilePalette::Found found = palette.Find(Packed(c.rgb));
        EXPECT_EQ(found.held, c.expected.held);
        EXPECT_EQ(found.shared, c.expected.shared);
        EXPECT_EQ(found.index, c.expected.index);
    }
    const exchange::TilePalette grey(Bytes{});
    EXPECT_TRUE(grey.IsGrey());
    EXPECT_EQ(grey.Find(Packed(0x808080)).index, 0x80);
    EXPECT_FALSE(grey.Find(Packed(0x808081)).held);
}

}  // namespace

}  // namespace qtesk
