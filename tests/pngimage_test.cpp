/*
 * Builds PNG files in memory and checks how PngImageStream reads them to the end or refuses them.
 * Apart from the signature test, every file goes through ReadBoth, which opens it from memory and
 * from a temporary file and expects the same pixels, palette or refusal from both. ReadInBands
 * drives each stream from the top row down, so a failure at opening and one in a later band reach
 * the test in the same form. Most files are made from a PngRecipe; those with false sizes or
 * missing ends are got by editing the bytes of a good one.
 */
#include "exchange/pngimage.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "tests/exchangetestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using exchangetest::MakePng;
using exchangetest::Picture;
using exchangetest::PngRecipe;
using exchangetest::ThePicture;
using image::Refusal;
using image::Why;
using testutil::Bytes;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

// Serves both as the name given with the bytes in memory and as the file's name in the temporary
// folder, so the two refusals differ only by the folder in front.
const std::string NAME = "sheet.png";

// What a split reads of a PNG: its sides, its palette and its rows, a band at a time.
struct Read {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // One byte for each pixel, the rows joined without padding, so its size is width times height
    // after a full read.
    Bytes pixels;
    // All 256 entries for an indexed image, however few the file has; empty for a grey one.
    Bytes palette;
};

// Takes the result of opening as it is, so a refusal there passes straight through and callers
// have one result to look at. It gives back pixels only if every band was read.
image::Result<Read> ReadInBands(image::Result<exchange::PngImageStream> opened) {
    if (!opened.Ok()) {
        return opened.Failure();
    }
    exchange::PngImageStream& stream = opened.Value();
    Read read{stream.Width(), stream.Height(), {}, stream.Palette()};
    for (std::int32_t y = 0; y < read.height; y += image::TILE_SIZE) {
        // The last band may be shorter: a height of 100 would be asked for as 64 rows and then 36.
        // Asking for exactly the rows that remain matters, because the end of the file is checked
        // along with the last band.
        const image::Result<std::span<const std::uint8_t>> band =
            stream.Next(std::min(image::TILE_SIZE, read.height - y));
        if (!band.Ok()) {
            return band.Failure();
        }
        // The band is copied out before Next is called again, so nothing here depends on how long
        // the span's bytes stay valid.
        read.pixels.insert(read.pixels.end(), band.Value().begin(), band.Value().end());
    }
    return read;
}

// Read from memory and from a descriptor, which must agree.
image::Result<Read> ReadBoth(const Bytes& png) {
    image::Result<Read> inMemory = ReadInBands(exchange::PngImageStream::Open(png, NAME));
    TempDir dir;
    WriteBytes(dir / NAME, png);
    // Not const, because the opened file is moved into the stream below.
    image::Result<image::InputFile> file = image::InputFile::Open(dir / NAME);
    EXPECT_TRUE(file.Ok());
    const image::Result<Read> fromFile =
        ReadInBands(exchange::PngImageStream::Open(std::move(file).Value()));
    EXPECT_EQ(fromFile.Ok(), inMemory.Ok());
    if (fromFile.Ok() && inMemory.Ok()) {
        EXPECT_EQ(fromFile.Value().pixels, inMemory.Value().pixels);
        EXPECT_EQ(fromFile.Value().palette, inMemory.Value().palette);
    } else if (!fromFile.Ok() && !inMemory.Ok()) {
        // The stream from a file names the full path, the one from memory only NAME. With the path
        // replaced, the rest of the two refusals must match field for field.
        image::Refusal named = inMemory.Failure();
        named.path = dir / NAME;
        EXPECT_EQ(fromFile.Failure(), named);
    }
    // The result from memory is the one returned, so the tests can expect plain NAME as the path
    // without knowing the temporary folder.
    return inMemory;
}

// The recipe for the whole picture: IndexedTile supplies samples and palette, and the sides are
// then set to match the 256 x 128 samples.
PngRecipe PictureSpec() {
    const Picture& picture = ThePicture();
    PngRecipe recipe = exchangetest::IndexedTile(picture.pixels, picture.palette);
    recipe.width = Picture::WIDTH;
    recipe.height = Picture::HEIGHT;
    return recipe;
}

TEST(PngImageTest, TakesAnIndexedOrGreyPngWithItsSizeIndicesAndPalette) {
    const Picture& picture = ThePicture();
    // The first 16 entries of three bytes each, 48 in all, are the picture's; the rest of the 768
    // bytes stay zero.
    Bytes sixteenEntries(image::PALETTE_BYTES, 0);
    std::copy_n(picture.palette.begin(), 48, sixteenEntries.begin());
    Bytes sixteen(picture.pixels.size());
    for (std::size_t i = 0; i < sixteen.size(); ++i) {
        sixteen[i] = picture.pixels[i] % 16;
    }
    Bytes scaled = sixteen;
    // Grey of 4 bits is stretched to the full range of a byte: 15 becomes 255 and 5 becomes 85.
    // Indices of 4 bits must not be, since 5 still means entry 5, so the indexed case expects the
    // unscaled values.
    for (std::uint8_t& v : scaled) {
        v = static_cast<std::uint8_t>(v * 17);
    }

    struct Case {
        std::string name;
        PngRecipe recipe;
        Bytes pixels;
        Bytes palette;
    };
    std::vector<Case> cases;
    cases.push_back({"indexed, 256 entries", PictureSpec(), picture.pixels, picture.palette});
    {
        // Noise, so that the file is larger than one read of a descriptor.
        PngRecipe recipe = PictureSpec();
        recipe.width = 512;
        recipe.height = 512;
        recipe.samples.resize(512 * 512);
        // A fixed seed gives the same noise on every run. The byte is taken from bits 16 to 23
        // because the low bits of such a generator repeat quickly; the first state, 0x41C67EA6,
        // gives 0xC6. Any byte is a valid index, as the palette has 256 entries.
        std::uint32_t state = 1;
        for (std::uint8_t& v : recipe.samples) {
            state = state * 1103515245 + 12345;
            v = static_cast<std::uint8_t>(state >> 16);
        }
        cases.push_back({"indexed, larger than a buffer", recipe, recipe.samples, picture.palette});
    }
    {
        PngRecipe recipe = PictureSpec();
        recipe.interlaced = true;
        cases.push_back({"indexed, interlaced", recipe, picture.pixels, picture.palette});
    }
    {
        // The entries the file lacks are black.
        PngRecipe recipe = PictureSpec();
        // Counts entries, not bytes, as plte holds one packed colour in each element.
        recipe.plte.resize(16);
        recipe.depth = 4;
        recipe.samples = sixteen;
        cases.push_back({"indexed, 4 bits and 16 entries", recipe, sixteen, sixteenEntries});
    }
    {
        PngRecipe recipe = PictureSpec();
        recipe.plte.clear();
        recipe.colourType = PNG_COLOR_TYPE_GRAY;
        cases.push_back({"grey", recipe, picture.pixels, {}});
        // The case before holds its own copy of the recipe, so changing it further does not affect
        // that one.
        recipe.depth = 4;
        recipe.samples = sixteen;
        cases.push_back({"grey of 4 bits, scaled", recipe, scaled, {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const image::Result<Read> read = ReadBoth(MakePng(c.recipe));
        ASSERT_TRUE(read.Ok()) << static_cast<int>(read.Failure().kind);
        EXPECT_EQ(read.Value().width, static_cast<std::int32_t>(c.recipe.width));
        EXPECT_EQ(read.Value().height, static_cast<std::int32_t>(c.recipe.height));
        EXPECT_EQ(read.Value().pixels, c.pixels);
        EXPECT_EQ(read.Value().palette, c.palette);
    }
}

// Makes a file claim other sides than its data has. A PNG starts with 8 bytes of signature, then
// the header chunk's length and type, so the width is at byte 16 and the height at 20, high byte
// first: 40000 is stored as 00 00 9C 40. The chunk's checksum at 29 covers the type and the 13
// data bytes, 17 from byte 12, and must be made anew, or the file would be refused as damaged
// before its size was looked at.
Bytes WithSides(Bytes png, std::uint32_t width, std::uint32_t height) {
    for (int i = 0; i < 4; ++i) {
        png[16 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    const auto crc = static_cast<std::uint32_t>(::crc32(0, png.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        png[29 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    return png;
}

TEST(PngImageTest, RefusesWhatIsNotAnIndexedOrGreyImage) {
    const Bytes good = MakePng(PictureSpec());
    struct Case {
        std::string name;
        Bytes png;
        Refusal expected;
    };
    std::vector<Case> cases;
    // One zero byte for each channel of each pixel; the content does not matter, since the colour
    // type alone must cause the refusal.
    const auto ofType = [](int type, int channels) {
        PngRecipe recipe;
        recipe.colourType = type;
        recipe.samples.assign(image::TILE_BYTES * static_cast<std::size_t>(channels), 0);
        return MakePng(recipe);
    };
    for (const auto& [type, channels] : {std::pair(PNG_COLOR_TYPE_RGB, 3),
                                         {PNG_COLOR_TYPE_RGB_ALPHA, 4},
                                         {PNG_COLOR_TYPE_GRAY_ALPHA, 2}}) {
        cases.push_back({"colour type " + std::to_string(type),
                         ofType(type, channels),
                         {.kind = Why::PngImageNotIndexed, .path = NAME, .number = type}});
    }
    {
        PngRecipe recipe;
        recipe.colourType = PNG_COLOR_TYPE_GRAY;
        recipe.depth = 16;
        recipe.samples.assign(image::TILE_BYTES * 2, 0);
        cases.push_back({"16-bit grey",
                         MakePng(recipe),
                         {.kind = Why::PngImageBitDepth, .path = NAME, .number = 16}});
    }
    {
        PngRecipe recipe;
        recipe.plte.assign(10, 0);
        recipe.samples.assign(image::TILE_BYTES, 0);
        // With ten entries the valid indices are 0 to 9, so 10 is the first one outside. The
        // offset 64 * 7 + 5 is the pixel at x 5, y 7.
        recipe.samples[64 * 7 + 5] = 10;
        cases.push_back({"an index past its palette",
                         MakePng(recipe),
                         {.kind = Why::PngIndexOutsidePalette,
                          .path = NAME,
                          .number = 10,
                          .count = 10,
                          .x = 5,
                          .y = 7}});
    }
    {
        // Found in the band it lies in, and told in the image's rows, not the band's.
        PngRecipe recipe;
        recipe.height = 128;
        recipe.plte.assign(10, 0);
        recipe.samples.assign(image::TILE_BYTES * 2, 0);
        // Row 7 of the second band is row 64 + 7 = 71 of the image. By then the first band has
        // already been handed out, so this refusal comes from a later call of Next and not from
        // the opening.
        recipe.samples[64 * (64 + 7) + 5] = 12;
        cases.push_back({"an index past its palette in the second band",
                         MakePng(recipe),
                         {.kind = Why::PngIndexOutsidePalette,
                          .path = NAME,
                          .number = 12,
                          .count = 10,
                          .x = 5,
                          .y = 71}});
    }
    // 0x7FFFFFFF is the longest side the PNG format allows, and two such rows make 4294967294
    // pixels, past the 2147483647 of a signed 32-bit count. The next case makes 1600000000, which
    // is under it; but deflate shrinks data about 1032 times at best, so that many pixels need
    // well over a megabyte of file.
    cases.push_back(
        {"more pixels than a 32-bit count",
         WithSides(good, 0x7FFFFFFF, 2),
         {.kind = Why::PngImageTooLarge, .path = NAME, .number = 0x7FFFFFFF, .count = 2}});
    // 40000 x 40000 would fit the count, but not in a file of a few kilobytes.
    cases.push_back(
        {"more pixels than the file can hold",
         WithSides(good, 40000, 40000),
         {.kind = Why::PngImageTooShort, .path = NAME, .number = 40000, .count = 40000}});
    // The last 12 bytes are the end chunk, so taking 30 also removes the tail of the image data.
    cases.push_back({"cut short", Bytes(good.begin(), good.end() - 30), {Why::PngTruncated, NAME}});
    // Every row is there, but the file is read to its end with the last band.
    cases.push_back(
        {"without its end chunk", Bytes(good.begin(), good.end() - 12), {Why::PngTruncated, NAME}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const image::Result<Read> read = ReadBoth(c.png);
        ASSERT_FALSE(read.Ok());
        EXPECT_EQ(read.Failure(), c.expected) << static_cast<int>(read.Failure().kind);
    }

    // Checked apart from the table because this refusal also carries libpng's own message, whose
    // wording is not fixed here. ReadBoth still compares it between memory and file.
    const image::Result<Read> notPng = ReadBoth(Bytes(100, 'x'));
    ASSERT_FALSE(notPng.Ok());
    EXPECT_EQ(notPng.Failure().kind, Why::PngDamaged);
}

// An interlaced image is decoded whole, so only up to the limit; one without interlacing is read
// a band at a time whatever its size.
TEST(PngImageTest, AnInterlacedImageIsTakenOnlyUpToItsLimit) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        bool interlaced;
        bool taken;
    };
    // The first two cases differ by one row of tiles and so close in on the limit from both sides:
    // 16777216 pixels are taken, 17039360 are not. The third has the refused size without
    // interlacing, which shows that the size alone is not the reason.
    const Case cases[] = {
        {4096, 4096, true, true}, {4096, 4096 + 64, true, false}, {4096, 4096 + 64, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + (c.interlaced ? " interlaced" : ""));
        PngRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.interlaced = c.interlaced;
        recipe.plte.assign(256, 0);
        recipe.samples.assign(std::size_t{c.width} * c.height, 0);
        // A pixel in the last band, which only the last pass of an interlaced file holds.
        const std::size_t last = recipe.samples.size() - c.width - 3;
        // In the image of 4096 x 4096 this is the pixel at x 4093, y 4094. A value other than 0
        // here shows that the reading really got this far down and did not just leave zeros.
        recipe.samples[last] = 77;
        const image::Result<Read> read = ReadBoth(MakePng(recipe));
        if (!c.taken) {
            ASSERT_FALSE(read.Ok());
            EXPECT_EQ(read.Failure(), (Refusal{.kind = Why::PngInterlacedTooLarge,
                                               .path = NAME,
                                               .number = c.width,
                                               .count = c.height}));
            // Nothing was decoded, so the checks on the pixels below do not apply.
            continue;
        }
        ASSERT_TRUE(read.Ok()) << static_cast<int>(read.Failure().kind);
        // The size must be right before the pixel at last is looked up, or the lookup could run
        // past the end.
        ASSERT_EQ(read.Value().pixels.size(), recipe.samples.size());
        EXPECT_EQ(read.Value().pixels[last], 77);
        // Every other pixel must still be 0, so the marked one was neither repeated nor spread by
        // the decoding.
        EXPECT_EQ(std::count(read.Value().pixels.begin(), read.Value().pixels.end(), 0),
                  std::ssize(recipe.samples) - 1);
    }
}

TEST(PngImageTest, TellsAPngByItsSignature) {
    const Bytes good = MakePng(PictureSpec());
    EXPECT_TRUE(exchange::HasPngSignature(good));
    // The eight bytes of the signature are enough by themselves and seven are not, so a shorter
    // input must be answered without reading past its end.
    EXPECT_TRUE(exchange::HasPngSignature(Bytes(good.begin(), good.begin() + 8)));
    EXPECT_FALSE(exchange::HasPngSignature(Bytes(good.begin(), good.begin() + 7)));
    Bytes changed = good;
    // Changes the eighth byte, the last of the signature, so a comparison that stopped early would
    // be caught.
    changed[7] = 0;
    EXPECT_FALSE(exchange::HasPngSignature(changed));
    EXPECT_FALSE(exchange::HasPngSignature(ThePicture().pixels));
}

}  // namespace

}  // namespace qtesk
