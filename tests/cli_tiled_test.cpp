// Maps for Tiled, checked by Tiled itself: the map a split writes drawn by Tiled's renderer, a
// map of turned cells joined as Tiled draws it, a map edited and saved again by Tiled joined as
// its edits say, and the maps and names a join refuses.

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/exchangetestutil.h"
#include "tests/jointestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using exchangetest::Picture;
using exchangetest::ThePicture;
using testutil::Bytes;
using testutil::Exists;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

using exchangetest::Quoted;
using exchangetest::Ran;
using exchangetest::Text;

// The flags are the top three bits of a cell's 32-bit global id, above the tile's number. The
// diagonal flag is 1 << 29, the vertical 1 << 30 and the horizontal 1 << 31, so a number from 0 to
// 7 shifted left by 29 gives each combination once.
constexpr std::uint32_t FLIP_HORIZONTAL = 0x80000000;
constexpr std::uint32_t FLIP_VERTICAL = 0x40000000;
constexpr std::uint32_t FLIP_DIAGONAL = 0x20000000;

// The shell looks the command up on the PATH, and an exit status of 0 means it was found. The name
// goes into the command line unquoted, so it must be a plain word.
bool Have(const std::string& command) {
    return exchangetest::Run("command -v " + command + " >/dev/null") == 0;
}

// GTEST_SKIP returns from the function it stands in. These checks are macros for that reason: in a
// helper function the skip would end the helper alone, and the test would run on without its tool.
#define NEEDS_IMAGEMAGICK()                                                          \
    if (!exchangetest::HaveImageMagick()) {                                          \
        GTEST_SKIP() << "ImageMagick is not installed; run ./test.sh to install it"; \
    }
#define NEEDS_TMXRASTERIZER()                                                            \
    if (!Have("tmxrasterizer")) {                                                        \
        GTEST_SKIP() << "Tiled's tmxrasterizer is not installed: apt-get install tiled"; \
    }
#define NEEDS_TILED()                                                    \
    if (!Have("tiled")) {                                                \
        GTEST_SKIP() << "Tiled is not installed: apt-get install tiled"; \
    }

// An image whose tiles are noise, tile n the same as tile n % kinds, in a palette that holds no
// colour twice, so that a colour tells its index.
struct Sheet {
    // Both sides are multiples of 64, since the sheet is filled by whole tiles.
    int width = 0;
    int height = 0;
    // One byte a pixel, its index into the palette, row after row from the top.
    Bytes pixels;
    // 256 colours of three bytes each, red, green, blue.
    Bytes palette;
};

Bytes UniquePalette() {
    Bytes palette(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < 256; ++i) {
        // Red alone makes each colour unique, as it is the index itself. Green wraps round at 256:
        // colour 7 is (7, 3, 248), since 7 * 37 = 259.
        palette[3 * i] = static_cast<std::uint8_t>(i);
        palette[3 * i + 1] = static_cast<std::uint8_t>(i * 37);
        palette[3 * i + 2] = static_cast<std::uint8_t>(255 - i);
    }
    return palette;
}

// Writes tile n over its place in the image, the tiles counted from 0, left to right and then
// down. The width must be a multiple of 64 and the pixels must already reach past the tile, as
// nothing is checked here.
void PutTile(Bytes& pixels, int width, int n, const Bytes& tile) {
    const int columns = width / 64;
    for (int r = 0; r < 64; ++r) {
        // In an image 256 wide there are 4 columns, so tile 5 is in row 1, column 1, and its line
        // r starts at (64 + r) * 256 + 64.
        std::copy_n(tile.begin() + r * 64, 64,
                    pixels.begin() + (n / columns * 64 + r) * width + n % columns * 64);
    }
}

Sheet NoiseSheet(int width, int height, int kinds) {
    Sheet sheet{width, height, Bytes(static_cast<std::size_t>(width * height)), UniquePalette()};
    for (int n = 0; n < width / 64 * (height / 64); ++n) {
        // The seed decides the noise, so tiles with the same n % kinds come out the same. With 3
        // kinds, tiles 0, 3 and 6 all take seed 100. The number of kinds must not be 0.
        PutTile(sheet.pixels, width, n,
                jointest::Noise(image::TILE_BYTES, 100 + static_cast<unsigned>(n % kinds)));
    }
    return sheet;
}

// The pixels in their palette's colours, as ImageMagick's rgb: gives a picture.
Bytes Colours(const Bytes& pixels, const Bytes& palette) {
    Bytes rgb;
    rgb.reserve(pixels.size() * 3);
    for (const std::uint8_t v : pixels) {
        // Index v takes bytes 3v up to 3v + 3 of the palette. Index 255 reaches byte 768, so the
        // palette must be a full one.
        rgb.insert(rgb.end(), palette.begin() + 3 * v, palette.begin() + 3 * v + 3);
    }
    return rgb;
}

// The tile as Tiled turns it by a global id's flags: across the diagonal first, then left to
// right, then top to bottom.
Bytes Turned(const Bytes& tile, std::uint32_t flags) {
    // Works backwards: for each pixel of the result it finds the pixel of the tile that lands
    // there, so every pixel of the result is filled exactly once.
    Bytes out(image::TILE_BYTES);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            int u = x;
            int v = y;
            // Going from the result back to the tile undoes the turns in reverse order, the
            // vertical flip first and the diagonal last. With the diagonal and horizontal flags,
            // the result's (0, 0) becomes (63, 0) and then (0, 63), the tile's bottom left corner:
            // a quarter turn clockwise. Swapping before the flips would turn it the other way.
            if (flags & FLIP_VERTICAL) {
                v = 63 - v;
            }
            if (flags & FLIP_HORIZONTAL) {
                u = 63 - u;
            }
            if (flags & FLIP_DIAGONAL) {
                std::swap(u, v);
            }
            out[static_cast<std::size_t>(y * 64 + x)] = tile[static_cast<std::size_t>(v * 64 + u)];
        }
    }
    return out;
}

// Where the map's CSV cells lie in its text.
std::pair<std::size_t, std::size_t> CsvSpan(const std::string& map) {
    const std::size_t data = map.find("<data encoding=\"csv\">");
    // Without a CSV layer both ends are npos. With one that is not closed only the second is, so
    // callers need to look at the second alone.
    if (data == std::string::npos) {
        return {std::string::npos, std::string::npos};
    }
    // The span starts just behind the opening tag and stops just before the closing one, so the
    // line breaks around the cells belong to it.
    const std::size_t begin = map.find('>', data) + 1;
    return {begin, map.find("</data>", begin)};
}

// Reads the cells in the map's order, row by row, with their turning flags still in the top bits.
// A map without a CSV layer fails the test and gives no cells, so tests check the size before they
// index the result.
std::vector<std::uint32_t> Gids(const std::string& map) {
    const auto [begin, end] = CsvSpan(map);
    std::vector<std::uint32_t> gids;
    if (end == std::string::npos) {
        ADD_FAILURE() << "no CSV layer in the map:\n" << map;
        return gids;
    }
    std::stringstream cells(map.substr(begin, end - begin));
    std::string cell;
    while (std::getline(cells, cell, ',')) {
        // stoul skips white space before the number, so the line break that starts each row does
        // no harm. It reads unsigned, so an id with the top bit set fits. A cell without a number
        // would throw.
        gids.push_back(static_cast<std::uint32_t>(std::stoul(cell)));
    }
    return gids;
}

// The map with these cells, a row a line as Tiled writes them.
std::string WithGids(std::string map, const std::vector<std::uint32_t>& gids, int columns) {
    std::string csv = "\n";
    for (std::size_t n = 0; n < gids.size(); ++n) {
        csv += std::to_string(gids[n]);
        if (n + 1 < gids.size()) {
            // A comma stands between cells and not after the last one, where it would add an empty
            // cell. With 8 cells in 4 columns the line breaks after the fourth, and the last break
            // is added below.
            csv += (n + 1) % static_cast<std::size_t>(columns) == 0 ? ",\n" : ",";
        }
    }
    const auto [begin, end] = CsvSpan(map);
    if (end == std::string::npos) {
        ADD_FAILURE() << "no CSV layer in the map:\n" << map;
        return map;
    }
    // Only the cells change. The width and height the map and its layer declare stay as they are,
    // so a test that gives the map another shape must edit those too.
    return map.replace(begin, end - begin, csv + "\n");
}

// Every source="..." of a text, in order.
std::vector<std::string> Sources(const std::string& text) {
    // Static, so that the expression is compiled once and not at each call.
    static const std::regex sourceAttribute("source=\"([^\"]*)\"");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sourceAttribute);
         it != std::sregex_iterator(); ++it) {
        // The first group is the name between the quotes, without source= around it.
        found.push_back((*it)[1]);
    }
    return found;
}

// Changes the first match only; a caller that wants the second match changed as well calls it
// twice. A missing text is a failure and leaves the text as it was, so that an edit which no
// longer fits the split's output does not pass unnoticed. It is an EXPECT because an ASSERT cannot
// stand in a function that returns a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << " is not in:\n" << text;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary keeps the line breaks as given. The stream is a temporary, closed at the end of this
    // statement, so the file is complete before a command reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// An indexed PNG's size, colour type, indices and palette, read with libpng as they are stored.
struct StoredPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // No PNG has colour type -1, so a file that could not be read cannot pass for an indexed one.
    int colourType = -1;
    Bytes indices;
    Bytes palette;
};

// libpng leaves by longjmp, so what it fills lives in the caller.
bool Decode(png_structp png, png_infop info, FILE* file, StoredPng& read,
            std::vector<png_bytep>& rows) {
    // An error in any libpng call below comes back to this line with a value other than 0. The
    // jump runs no destructors, so this function must not gain a local that owns memory across a
    // libpng call.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    read.width = png_get_image_width(png, info);
    read.height = png_get_image_height(png, info);
    read.colourType = png_get_color_type(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    // An image without a palette leaves the palette empty. One with fewer than 256 colours gives
    // three bytes for each it has, with no filling up.
    if (png_get_PLTE(png, info, &colours, &count) != 0) {
        for (int i = 0; i < count; ++i) {
            read.palette.insert(read.palette.end(),
                                {colours[i].red, colours[i].green, colours[i].blue});
        }
    }
    // Indices stored in fewer than 8 bits are spread to a byte each, their values unchanged. At 4
    // bits, a row of 256 pixels is 128 bytes in the file and 256 here.
    png_set_packing(png);
    // This must come after the unpacking is asked for and before the row size is read, or the size
    // would be that of the packed rows and the buffer too small.
    png_read_update_info(png, info);
    const std::size_t stride = png_get_rowbytes(png, info);
    // The buffer gets its full size before any row pointer is taken. Growing it later would leave
    // those pointers dangling.
    read.indices.resize(stride * read.height);
    for (std::uint32_t y = 0; y < read.height; ++y) {
        rows.push_back(read.indices.data() + stride * y);
    }
    png_read_image(png, rows.data());
    return true;
}

StoredPng ReadStoredPng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    // With no handlers given, libpng's own error handler prints its message and jumps to the point
    // that Decode sets.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    StoredPng read;
    std::vector<png_bytep> rows;
    const bool ok = Decode(png, info, file, read, rows);
    // Decode returns here whether it read the image or failed, so the structures and the file are
    // released in one place.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    // What was read before an error is dropped, so a damaged file gives the same blank result as a
    // missing one.
    return ok ? read : StoredPng{};
}

// GoogleTest makes a new fixture for each test, so each starts with folders of its own and no
// files from another. The commands work in the test's folder: a bare name in a command and dir /
// name in the test are the same file.
class TiledTest : public ::testing::Test {
protected:
    Ran Shell(const std::string& command) {
        return exchangetest::RunIn(dir.Path(), command, output.Path());
    }
    Ran Split(const std::string& args) { return Shell(Quoted(QTESK_SPLIT) + " " + args); }
    Ran Join(const std::string& args) { return Shell(Quoted(QTESK_JOIN) + " " + args); }

    // The palette goes beside the pixels under the same name. The splits here are not told of a
    // palette, so the two names must stay a pair.
    void WriteSheet(const std::string& name, const Sheet& sheet) {
        WriteBytes(dir / (name + ".raw"), sheet.pixels);
        WriteBytes(dir / (name + ".ACT"), sheet.palette);
    }
    void WritePicture() {
        WriteBytes(dir / "sheet.raw", ThePicture().pixels);
        WriteBytes(dir / "sheet.ACT", ThePicture().palette);
    }

    // The map as Tiled's renderer draws it, in RGB; empty when it cannot, or draws another size.
    Bytes Render(const std::string& map, int width, int height) {
        // Qt's offscreen platform lets the renderer run on a machine without a display.
        const Ran drawn =
            Shell("QT_QPA_PLATFORM=offscreen tmxrasterizer " + Quoted(map) + " render.png");
        EXPECT_EQ(drawn.status, 0) << drawn.err;
        const Ran size = Shell("identify -format '%w x %h' render.png");
        EXPECT_EQ(size.out, std::to_string(width) + " x " + std::to_string(height));
        // The expectations above note a failure but do not stop. Returning nothing here keeps a
        // picture of the wrong size, or none at all, from being compared as if it had been drawn.
        if (drawn.status != 0 ||
            size.out != std::to_string(width) + " x " + std::to_string(height)) {
            return {};
        }
        // The rgb: format is bare pixels, three bytes each at depth 8, with no header. A map of
        // 256 x 256 gives 196608 bytes, laid out as Colours lays them out.
        const std::string rgb = Shell("convert render.png -depth 8 rgb:-").out;
        return Bytes(rgb.begin(), rgb.end());
    }

    void EditFile(const std::string& name, const std::string& from, const std::string& to) {
        // The whole file is read before it is opened for writing, which empties it, so a file can
        // be edited in place.
        WriteText(dir / name, Replaced(Text(dir / name), from, to));
    }

    TempDir dir;
    TempDir output;
};

// The shared split of the picture. It gives four columns and two rows of tiles, sheet000.png to
// sheet007.png, with sheet.tmx and its tileset sheet.tsx beside them.
const std::string SPLIT_PICTURE = "-W 256 --format png --tiled sheet.tmx sheet.raw";

TEST_F(TiledTest, TiledDrawsTheSplitsMapAsTheImage) {
    NEEDS_TMXRASTERIZER();
    NEEDS_IMAGEMAGICK();
    struct Case {
        std::string name;
        Sheet sheet;
        std::string split;
        std::string folder;                // where the map and its tiles lie
        std::vector<std::string> entries;  // the tileset's images, the first of each tile's values
    };
    std::vector<std::string> everyTile;
    for (int n = 0; n < 16; ++n) {
        everyTile.push_back("every" + image::TileNumberText(n) + ".png");
    }
    // The first case has 16 different tiles and so 16 images. The second has 8 cells but 3 kinds
    // of tile, so its tileset must list three images and the later cells must point back to them.
    const Case cases[] = {
        {"every tile its own", NoiseSheet(256, 256, 16),
         "-W 256 --format png --tiled every.tmx every.raw", ".", everyTile},
        {"three tiles repeated",
         NoiseSheet(256, 128, 3),
         "-W 256 --format png --manifest rep.json -o tiles/ --tiled tiles/rep.tmx rep.raw",
         "tiles",
         {"rep000.png", "rep001.png", "rep002.png"}},
    };
    ASSERT_EQ(Shell("mkdir tiles").status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the seven characters of the number and the ending: every000.png becomes every.
        const std::string name = c.entries[0].substr(0, c.entries[0].size() - 7);
        WriteSheet(name, c.sheet);
        const Ran split = Split(c.split);
        ASSERT_EQ(split.status, 0) << split.err;
        const std::string map = c.folder + "/" + name + ".tmx";
        const std::string tileset = Text(dir / (c.folder + "/" + name + ".tsx"));
        // The map names its tileset and nothing else, by its bare name even when both lie in
        // tiles/, because Tiled reads such a name from the map's own folder.
        EXPECT_EQ(Sources(Text(dir / map)), std::vector<std::string>{name + ".tsx"});
        EXPECT_EQ(Sources(tileset), c.entries);
        // Tiled marks a tileset that is a collection of separate images with 0 columns.
        EXPECT_NE(tileset.find("columns=\"0\""), std::string::npos) << tileset;
        // The colours are compared, not the indices, because a rendered picture has no indices. As
        // the sheet's palette holds no colour twice, nothing is lost by that.
        EXPECT_EQ(Render(map, c.sheet.width, c.sheet.height),
                  Colours(c.sheet.pixels, c.sheet.palette));
    }
    // The manifest was given by a bare name, and the split put it in the folder of -o.
    EXPECT_TRUE(Exists(dir / "tiles/rep.json"));
}

// Each of the eight ways a cell can be turned, drawn by Tiled and joined.
TEST_F(TiledTest, EveryTurnOfACellJoinsAsTiledDrawsIt) {
    NEEDS_TMXRASTERIZER();
    NEEDS_IMAGEMAGICK();
    // Sixteen tiles, all different, so each of the eight turns comes twice and a wrong turn cannot
    // hide in a tile that looks the same when turned.
    const Sheet sheet = NoiseSheet(256, 256, 16);
    WriteSheet("sheet", sheet);
    ASSERT_EQ(Split("-W 256 --format png --tiled sheet.tmx sheet.raw").status, 0);
    std::vector<std::uint32_t> gids = Gids(Text(dir / "sheet.tmx"));
    ASSERT_EQ(gids.size(), 16u);
    Bytes turned = sheet.pixels;
    for (std::size_t n = 0; n < gids.size(); ++n) {
        // Cell 3 gets 3 << 29, the diagonal and vertical flags; cell 5 gets the diagonal and
        // horizontal ones. Cell 8 starts again with none.
        const std::uint32_t flags = static_cast<std::uint32_t>(n % 8) << 29;
        // The bit that turns a hexagonal map's tile, which Tiled passes over here.
        gids[n] |= flags | (n == 5 ? 0x10000000U : 0);
        // The tile is taken from the untouched sheet, and only its place in the copy is written.
        PutTile(turned, 256, static_cast<int>(n),
                Turned(testutil::TileOf(sheet.pixels, 256, n), flags));
    }
    WriteText(dir / "sheet.tmx", WithGids(Text(dir / "sheet.tmx"), gids, 4));

    const Bytes drawn = Render("sheet.tmx", 256, 256);
    ASSERT_FALSE(drawn.empty());
    // This compares Tiled with Turned, the test's own account of the flags. If it fails, the test
    // has the turns wrong, and the join is not yet in question.
    EXPECT_EQ(drawn, Colours(turned, sheet.palette)) << "Tiled turns cells otherwise";
    const Ran joined = Join("--tiled sheet.tmx -o back.raw");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadBytes(dir / "back.ACT"), sheet.palette);
    // The join is held against what Tiled drew, so the two programs are compared with each other
    // directly.
    EXPECT_EQ(Colours(ReadBytes(dir / "back.raw"), sheet.palette), drawn);
}

// Cells swapped and turned, a tile repainted in a colour of the palette, the map saved again by
// Tiled: the join is the image those edits make. The picture's palette holds a colour at two
// indices, which only the reference tells apart once the tile holding both is repainted.
TEST_F(TiledTest, AMapEditedAndSavedByTiledJoinsAsItsEditsSay) {
    NEEDS_TILED();
    NEEDS_IMAGEMAGICK();
    const Picture& picture = ThePicture();
    WritePicture();
    ASSERT_EQ(Split(SPLIT_PICTURE).status, 0);

    constexpr std::uint8_t PAINT = 77;
    std::vector<std::uint32_t> gids = Gids(Text(dir / "sheet.tmx"));
    ASSERT_EQ(gids.size(), 8u);
    // Cell 0 now shows tile 3 and cell 3 shows tile 0. The flags that follow therefore turn tile
    // 0, the one that is repainted below.
    std::swap(gids[0], gids[3]);
    gids[3] |= FLIP_DIAGONAL | FLIP_HORIZONTAL;  // a quarter turn
    WriteText(dir / "edited.tmx", WithGids(Text(dir / "sheet.tmx"), gids, 4));
    // Room for the seven characters of a colour such as #0a141e and the closing null.
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06x", picture.Rgb(PAINT));
    // PNG8 keeps the tile an indexed image, but ImageMagick writes a palette of its own. The
    // tile's old indices are gone with that, and the join has to find them again by colour.
    ASSERT_EQ(Shell(std::string("convert sheet000.png -fill '") + colour +
                    "' -draw 'point 3,4' PNG8:sheet000.png")
                  .status,
              0);
    const Ran saved =
        Shell("QT_QPA_PLATFORM=offscreen tiled --export-map tmx edited.tmx resaved.tmx");
    ASSERT_EQ(saved.status, 0) << saved.err;
    ASSERT_TRUE(Exists(dir / "resaved.tmx")) << saved.err;

    // The expected tile is made from the indices the split started with. The point 3,4 is x = 3, y
    // = 4, so byte 4 * 64 + 3 = 259.
    Bytes painted = picture.Tile(0);
    painted[4 * 64 + 3] = PAINT;
    Bytes lowered = painted;
    // Without a reference, a colour found at two indices can only be given one of them, and the
    // join takes the lower.
    std::replace(lowered.begin(), lowered.end(), Picture::DUPLICATED_SECOND,
                 Picture::DUPLICATED_FIRST);
    Bytes kept = picture.pixels;
    PutTile(kept, Picture::WIDTH, 0, picture.Tile(3));
    // Copied after cell 0 is placed, so the two expected images differ in cell 3 alone. The tiles
    // that were not repainted keep their indices with or without a reference.
    Bytes guessed = kept;
    PutTile(kept, Picture::WIDTH, 3, Turned(painted, FLIP_DIAGONAL | FLIP_HORIZONTAL));
    PutTile(guessed, Picture::WIDTH, 3, Turned(lowered, FLIP_DIAGONAL | FLIP_HORIZONTAL));
    struct Case {
        std::string join;
        Bytes expected;
    };
    // The same map joined twice: with the original image at hand the duplicated colour gets its
    // own indices back, without it the lowest one.
    const Case cases[] = {
        {"--tiled resaved.tmx --reference sheet.raw -o back.raw", kept},
        {"--tiled resaved.tmx -o back.raw", guessed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        const Ran joined = Join(c.join);
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(ReadBytes(dir / "back.raw"), c.expected);
        EXPECT_EQ(ReadBytes(dir / "back.ACT"), picture.palette);
    }
}

// A map reshaped or widened in Tiled, of an image whose name ends in a digit, with every tile
// saved again as RGB: each cell's tile keeps the indices it was split with, by the tile the
// tileset says it is, whatever the map's size and the tiles' names.
TEST_F(TiledTest, TheReferenceKeepsATilesIndicesWhereverItsCellIsNow) {
    NEEDS_IMAGEMAGICK();
    const Picture& picture = ThePicture();
    WriteBytes(dir / "lvl2.raw", picture.pixels);
    WriteBytes(dir / "lvl2.ACT", picture.palette);
    ASSERT_EQ(Split("-W 256 --format png --tiled lvl2.tmx lvl2.raw").status, 0);
    for (int n = 0; n < 8; ++n) {
        const std::string tile = "lvl2" + image::TileNumberText(n) + ".png";
        // PNG24 stores colours and no palette, so the indices of all eight tiles are lost and only
        // the reference can restore them. Each file is converted in place, and the map still finds
        // it by name.
        ASSERT_EQ(Shell("convert " + tile + " PNG24:" + tile).status, 0);
    }
    const std::vector<std::uint32_t> gids = Gids(Text(dir / "lvl2.tmx"));
    ASSERT_EQ(gids.size(), 8u);
    const auto resized = [&](int columns, int rows, const std::vector<int>& tiles) {
        std::string map = Text(dir / "lvl2.tmx");
        // The map and its layer both carry this size, and a replacement changes the first match
        // only. After the first pass the map's own size no longer matches, so the second pass
        // reaches the layer's.
        const std::string was = R"(width="4" height="2")";
        const std::string now =
            "width=\"" + std::to_string(columns) + "\" height=\"" + std::to_string(rows) + "\"";
        map = Replaced(Replaced(map, was, now), was, now);
        std::vector<std::uint32_t> cells;
        for (const int tile : tiles) {
            // A cell gets the id that the split gave the tile, so the cells move while the tileset
            // stays the same.
            cells.push_back(gids[static_cast<std::size_t>(tile)]);
        }
        return WithGids(map, cells, columns);
    };
    struct Case {
        std::string name;
        int columns;
        int rows;
        std::vector<int> tiles;  // the tile each cell shows
    };
    // In one row, cell 0 shows tile 7, so looking the reference up by the cell's place would take
    // the wrong tile. In the second case 10 cells show 8 tiles, with tiles 0 and 4 shown twice, so
    // the map is larger than the reference.
    const Case cases[] = {
        {"one row", 8, 1, {7, 6, 5, 4, 3, 2, 1, 0}},
        {"a column more", 5, 2, {0, 1, 2, 3, 0, 4, 5, 6, 7, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(dir / "edited.tmx", resized(c.columns, c.rows, c.tiles));
        Bytes expected(static_cast<std::size_t>(c.columns * c.rows) * image::TILE_BYTES);
        for (std::size_t n = 0; n < c.tiles.size(); ++n) {
            // The joined image is as wide as the new map: 5 columns give 320 pixels, where the
            // reference has 256.
            PutTile(expected, c.columns * 64, static_cast<int>(n), picture.Tile(c.tiles[n]));
        }
        const Ran joined = Join("--tiled edited.tmx --reference lvl2.raw -o back.raw");
        ASSERT_EQ(joined.status, 0) << joined.err;
        // A map that no longer has the reference's shape is not worth a warning.
        EXPECT_EQ(joined.err, "");
        EXPECT_EQ(ReadBytes(dir / "back.raw"), expected);
    }
}

// What Tiled draws besides the cells' tiles is told, and the cells are joined as they are.
TEST_F(TiledTest, WhatTheImageDoesNotTakeOfTheMapIsTold) {
    const Picture& picture = ThePicture();
    WritePicture();
    ASSERT_EQ(Split(SPLIT_PICTURE).status, 0);
    // The tag's beginning without its closing bracket, so that a case can add an attribute by
    // writing it straight behind.
    const std::string layer = R"(<layer id="1" name="sheet.raw")";
    struct Case {
        std::string name;
        std::string from;
        std::string to;
        std::string told;
    };
    const Case cases[] = {
        {"hidden", layer, layer + R"( visible="0")", R"(the layer "sheet.raw" is hidden)"},
        {"half seen", layer, layer + R"( opacity="0.5")", "of opacity 0.5"},
        {"tinted", layer, layer + R"( tintcolor="#ff0000")", "tinted #ff0000"},
        {"offset", layer, layer + R"( offsetx="3")", "offset by 3, 0"},
        {"in a hidden group", layer, R"(<group name="g" visible="0">)" + layer,
         R"(the group "g" is hidden)"},
        {"an image layer", layer, R"(<imagelayer id="9" name="sky"/>)" + layer,
         "an image layer is not drawn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the map as the split wrote it and saves to another name, so the
        // changes do not add up.
        std::string map = Replaced(Text(dir / "sheet.tmx"), c.from, c.to);
        // The replacement only opened the group, in front of the layer. It must be closed behind
        // it, or the map would not be well-formed XML.
        if (c.name == "in a hidden group") {
            map = Replaced(map, "</layer>", "</layer></group>");
        }
        WriteText(dir / "edited.tmx", map);
        const Ran joined = Join("--tiled edited.tmx -o back.raw");
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_NE(joined.err.find("qtesk-join: warning: edited.tmx: "), std::string::npos)
            << joined.err;
        EXPECT_NE(joined.err.find(c.told), std::string::npos) << joined.err;
        EXPECT_EQ(ReadBytes(dir / "back.raw"), picture.pixels);
    }
    // A tileset that draws its tiles offset.
    WriteText(dir / "sheet.tsx",
              Replaced(Text(dir / "sheet.tsx"), "<grid ", R"(<tileoffset x="5" y="5"/><grid )"));
    // This comes last because it changes the tileset itself, which every edited.tmx above names
    // too. Before the loop, its warning would have joined theirs.
    const Ran offset = Join("--tiled sheet.tmx -o back.raw");
    EXPECT_EQ(offset.status, 0) << offset.err;
    EXPECT_NE(offset.err.find("sheet.tsx: the tileset is offsetting its tiles by 5, 5"),
              std::string::npos)
        << offset.err;
}

// Tiled takes a name with a colon for an address: the split names such files from their folder.
TEST_F(TiledTest, ANameWithAColonIsDrawnByTiled) {
    NEEDS_TMXRASTERIZER();
    NEEDS_IMAGEMAGICK();
    // One row of two different tiles, enough to show that both images were found and not drawn in
    // each other's place.
    const Sheet sheet = NoiseSheet(128, 64, 2);
    WriteSheet("ab:cd", sheet);
    ASSERT_EQ(Split("-W 128 --format png --tiled ab:cd.tmx ab:cd.raw").status, 0);
    EXPECT_EQ(Render("ab:cd.tmx", 128, 64), Colours(sheet.pixels, sheet.palette));
    const Ran joined = Join("--tiled ab:cd.tmx -o back.raw");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadBytes(dir / "back.raw"), sheet.pixels);
}

TEST_F(TiledTest, AnUntouchedMapJoinsBackToTheImage) {
    const Picture& picture = ThePicture();
    WritePicture();
    Bytes reversed(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < 256; ++i) {
        // Colour i moves to 255 - i, so the palette holds the same colours in the opposite order.
        std::copy_n(&picture.palette[3 * i], 3, &reversed[3 * (255 - i)]);
    }
    WriteBytes(dir / "reversed.ACT", reversed);
    // Mapped by colour into the reversed palette: the duplicated colour's lowest index there.
    Bytes remapped = picture.pixels;
    for (std::uint8_t& v : remapped) {
        // Both indices of the duplicated colour become one, because a match by colour cannot tell
        // them apart. The second index was the higher in the old palette, so 255 minus it is the
        // lower in the reversed one.
        v = v == Picture::DUPLICATED_FIRST || v == Picture::DUPLICATED_SECOND
                ? static_cast<std::uint8_t>(255 - Picture::DUPLICATED_SECOND)
                : static_cast<std::uint8_t>(255 - v);
    }
    struct Case {
        std::string join;
        std::string image;
        Bytes pixels;
        Bytes palette;
    };
    const Case cases[] = {
        {"--tiled sheet.tmx -o back.raw", "back.raw", picture.pixels, picture.palette},
        {"--tiled sheet.tmx --reference sheet.raw -o back.raw", "back.raw", picture.pixels,
         picture.palette},
        {"--tiled sheet.tmx -o back.png", "back.png", picture.pixels, picture.palette},
        {"--tiled sheet.tmx -p reversed.ACT -o back.raw", "back.raw", remapped, reversed},
    };
    ASSERT_EQ(Split(SPLIT_PICTURE).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.join);
        // Three cases write the same names. What an earlier one left must be gone, or a join that
        // wrote nothing could pass, and the PNG case would find a palette file that is not its
        // own.
        std::filesystem::remove(dir / "back.raw");
        std::filesystem::remove(dir / "back.ACT");
        const Ran joined = Join(c.join);
        ASSERT_EQ(joined.status, 0) << joined.err;
        if (c.image == "back.png") {
            const StoredPng png = ReadStoredPng(dir / "back.png");
            EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
            EXPECT_EQ(png.width, static_cast<std::uint32_t>(Picture::WIDTH));
            EXPECT_EQ(png.height, static_cast<std::uint32_t>(Picture::HEIGHT));
            // The indices are compared as stored, which also shows that the join did not sort or
            // shrink the palette.
            EXPECT_EQ(png.indices, c.pixels);
            EXPECT_EQ(png.palette, c.palette);
            // The PNG carries its palette inside, so no separate palette file is written beside
            // it.
            EXPECT_FALSE(Exists(dir / "back.ACT"));
        } else {
            EXPECT_EQ(ReadBytes(dir / "back.raw"), c.pixels);
            EXPECT_EQ(ReadBytes(dir / "back.ACT"), c.palette);
        }
    }
    // back.png is still there from the third case, since the loop removes only the raw image and
    // its palette.
    if (exchangetest::HaveImageMagick()) {
        const std::string rgb = Shell("convert back.png -depth 8 rgb:-").out;
        EXPECT_EQ(Bytes(rgb.begin(), rgb.end()), Colours(picture.pixels, picture.palette))
            << "a second reader sees another picture";
    }
}

// Every refusal ends the join with exit 1, naming what it refuses, and writes nothing.
TEST_F(TiledTest, AMapTheJoinCannotTakeIsRefusedNamingWhy) {
    WritePicture();
    // These helpers do not change anything themselves. They return the change, which runs later,
    // after the split has written the files. The texts are captured by copy because the helper's
    // parameters are gone by then.
    const auto map = [this](const std::string& from, const std::string& to) {
        return [=, this] { EditFile("sheet.tmx", from, to); };
    };
    const auto tileset = [this](const std::string& from, const std::string& to) {
        return [=, this] { EditFile("sheet.tsx", from, to); };
    };
    // The cells count from 0 along the rows, 4 to a row, so cell 7 is at column 3, row 1, which
    // the message gives as (3, 1). An id of 0 means that the cell holds no tile.
    const auto cell = [this](std::size_t n, std::uint32_t gid) {
        return [=, this] {
            std::vector<std::uint32_t> gids = Gids(Text(dir / "sheet.tmx"));
            ASSERT_EQ(gids.size(), 8u);
            gids[n] = gid;
            WriteText(dir / "sheet.tmx", WithGids(Text(dir / "sheet.tmx"), gids, 4));
        };
    };
    const auto data = [this](const std::string& element) {
        return [=, this] {
            std::string text = Text(dir / "sheet.tmx");
            const std::size_t begin = text.find("<data");
            const std::size_t end = text.find("</data>");
            ASSERT_NE(end, std::string::npos);
            // The 7 is the length of the closing data tag, so the whole element is replaced, both
            // tags with it.
            WriteText(dir / "sheet.tmx", text.replace(begin, end + 7 - begin, element));
        };
    };
    const auto layers = [this](int count) {
        return [=, this] {
            std::string text = Text(dir / "sheet.tmx");
            const std::size_t begin = text.find("<layer");
            const std::size_t end = text.find("</layer>");
            ASSERT_NE(end, std::string::npos);
            // The 8 is the length of the closing layer tag. Two copies make a map of two layers,
            // and a count of 0 takes its only layer out.
            const std::string layer = text.substr(begin, end + 8 - begin);
            std::string all;
            for (int n = 0; n < count; ++n) {
                all += layer;
            }
            WriteText(dir / "sheet.tmx", text.replace(begin, layer.size(), all));
        };
    };
    const auto shell = [this](const std::string& command) {
        return [=, this] { ASSERT_EQ(Shell(command).status, 0) << command; };
    };
    struct Case {
        std::string name;
        std::function<void()> change;
        std::vector<std::string> said;  // each somewhere in the message
        bool outputThere = false;       // an image already at the output, left as it was
    };
    // The changes are made to fresh files from the split, one case at a time, so each map has a
    // single fault and the message can be held to it.
    const Case cases[] = {
        {"an empty cell", cell(7, 0), {"sheet.tmx", "cell (3, 1)", "empty"}, true},
        {"a tile no tileset holds", cell(2, 999), {"sheet.tmx", "cell (2, 0)", "999"}},
        {"a turned tile no tileset holds",
         cell(5, FLIP_VERTICAL | 999),
         {"sheet.tmx", "cell (1, 1)"}},
        {"tiles of 32 x 32",
         map(R"(tilewidth="64" tileheight="64")", R"(tilewidth="32" tileheight="32")"),
         {"sheet.tmx", "64 x 64"}},
        {"tiles of 64 x 128",
         map("tileheight=\"64\"", "tileheight=\"128\""),
         {"sheet.tmx", "64 x 64"}},
        {"isometric", map("orthogonal", "isometric"), {"sheet.tmx", "isometric", "orthogonal"}},
        {"staggered", map("orthogonal", "staggered"), {"sheet.tmx", "staggered", "orthogonal"}},
        {"hexagonal", map("orthogonal", "hexagonal"), {"sheet.tmx", "hexagonal", "orthogonal"}},
        {"infinite", map("infinite=\"0\"", "infinite=\"1\""), {"sheet.tmx", "infinite"}},
        {"two tile layers", layers(2), {"sheet.tmx", "layers"}},
        {"no tile layer", layers(0), {"sheet.tmx", "layers"}},
        {"zstd",
         data(R"(<data encoding="base64" compression="zstd">KLUv/SAgAQEAAA==</data>)"),
         {"sheet.tmx", "zstd"}},
        {"seven cells of eight",
         data(R"(<data encoding="csv">1,1,1,1,1,1,1</data>)"),
         {"sheet.tmx", "7", "8"}},
        {"not XML",
         [this] { WriteText(dir / "sheet.tmx", "this is no map\n"); },
         {"sheet.tmx", "XML"}},
        {"XML cut short",
         [this] {
             // Half of the text ends before the map's closing tag, so the file starts as a proper
             // map and then breaks off.
             const std::string text = Text(dir / "sheet.tmx");
             WriteText(dir / "sheet.tmx", text.substr(0, text.size() / 2));
         },
         {"sheet.tmx", "XML"}},
        {"a tileset cut from one image",
         [this] {
             WriteText(dir / "sheet.tsx",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tileset version=\"1.8\" "
                       "name=\"sheet\" tilewidth=\"64\" tileheight=\"64\" tilecount=\"8\" "
                       "columns=\"4\">\n <image source=\"sheet.png\" width=\"256\" "
                       "height=\"128\"/>\n</tileset>\n");
         },
         {"sheet.tsx", "one image"}},
        {"a tileset missing", shell("rm sheet.tsx"), {"sheet.tsx"}},
        {"a tile missing", shell("rm sheet004.png"), {"sheet004.png"}},
        {"a tile without its image",
         tileset(R"(source="sheet004.png")", R"(source="")"),
         {"sheet.tsx", "image source"}},
        {"a colour the palette lacks",
         shell("convert sheet006.png -fill '#010203' -draw 'point 5,7' PNG24:sheet006.png"),
         {"sheet006.png", "(5, 7)", "#010203"}},
    };
    // Bytes that are no image of this test, so that a join which wrote over them could not leave
    // the same content.
    const Bytes old = testutil::Pattern(100, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "back.raw");
        std::filesystem::remove(dir / "back.ACT");
        // Splitting again before each case puts back the map, the tileset and the tiles that the
        // last case changed or removed.
        const Ran split = Split(SPLIT_PICTURE);
        ASSERT_EQ(split.status, 0) << split.err;
        // That case alone needs ImageMagick for its change. It is found by its name, so renaming
        // the case means changing this line too.
        if (c.name == "a colour the palette lacks" && !exchangetest::HaveImageMagick()) {
            continue;
        }
        c.change();
        if (c.outputThere) {
            WriteBytes(dir / "back.raw", old);
        }
        const Ran joined = Join("--tiled sheet.tmx -o back.raw");
        EXPECT_EQ(joined.status, 1) << joined.err;
        // A search from the back that may start only at 0 gives 0 when the message begins with the
        // program's name.
        EXPECT_EQ(joined.err.rfind("qtesk-join: ", 0), 0u) << joined.err;
        for (const std::string& said : c.said) {
            EXPECT_NE(joined.err.find(said), std::string::npos) << said << " not in " << joined.err;
        }
        // The refusal goes to the error stream alone.
        EXPECT_EQ(joined.out, "");
        if (c.outputThere) {
            // An image that was there before must be the same to the byte, so the join may not
            // empty the output before it has checked the map.
            EXPECT_EQ(ReadBytes(dir / "back.raw"), old);
        } else {
            EXPECT_FALSE(Exists(dir / "back.raw"));
        }
        // The palette is checked apart from the image, since a join that stopped between the two
        // files would leave one of them.
        EXPECT_FALSE(Exists(dir / "back.ACT"));
    }
}

// A name in the map or its tileset is followed only within the map's folder. Each hostile one
// leads to a good tileset or tile, which a join that followed it would take.
TEST_F(TiledTest, ANameLeadingOutOfTheMapsFolderIsNotFollowed) {
    WritePicture();
    // The map lies in a/tiles. This tileset is one folder above it and the tile below is two
    // above, which is why the names that lead to them begin with ../ and ../../.
    const std::string away = dir / "a/x.tsx";
    const std::string secret = dir / "secret.png";
    const auto inMap = [this](const std::string& from, const std::string& to) {
        return [=, this] { EditFile("a/tiles/sheet.tmx", from, to); };
    };
    const auto inTileset = [this](const std::string& from, const std::string& to) {
        return [=, this] { EditFile("a/tiles/sheet.tsx", from, to); };
    };
    // A link's target is read from the folder the link is in, so ../../secret.png in a/tiles is
    // the file in the test's own folder.
    const auto shell = [this](const std::string& command) {
        return [=, this] { ASSERT_EQ(Shell(command).status, 0) << command; };
    };
    // The tileset in the map itself, its tiles' names as given.
    const auto embedded = [this](const std::string& tile) {
        return [=, this] {
            std::string tileset = Text(dir / "a/tiles/sheet.tsx");
            // Cuts off the XML declaration, which may stand only at the very start of a document
            // and not in the middle of the map.
            tileset = tileset.substr(tileset.find("<tileset"));
            // The first global id belongs to the map, not to a tileset file, so the tileset needs
            // it once it stands in the map itself.
            tileset = Replaced(tileset, "<tileset ", "<tileset firstgid=\"1\" ");
            tileset = Replaced(tileset, "\"sheet003.png\"", "\"" + tile + "\"");
            std::string text = Text(dir / "a/tiles/sheet.tmx");
            const std::size_t begin = text.find("<tileset");
            // The map's reference to its tileset is a single empty element. It is replaced as a
            // whole, its two closing characters included.
            const std::size_t end = text.find("/>", begin);
            ASSERT_NE(end, std::string::npos) << text;
            WriteText(dir / "a/tiles/sheet.tmx", text.replace(begin, end + 2 - begin, tileset));
        };
    };
    const std::string tsx = "source=\"sheet.tsx\"";
    const std::string tile = "source=\"sheet003.png\"";
    struct Case {
        std::string name;
        std::function<void()> change;
        std::string said;  // empty for a name that stays in the folder, which is taken
    };
    const Case cases[] = {
        {"a tileset up a folder", inMap(tsx, "source=\"../x.tsx\""), "../x.tsx"},
        {"a tileset by its absolute name", inMap(tsx, "source=\"" + away + "\""), away},
        {"the password file", inMap(tsx, "source=\"/etc/passwd\""), "/etc/passwd"},
        {"a tile up two folders", inTileset(tile, "source=\"../../secret.png\""),
         "../../secret.png"},
        {"a tile by its absolute name", inTileset(tile, "source=\"" + secret + "\""), secret},
        {"a tile down and up again", inTileset(tile, "source=\"../tiles/sheet003.png\""),
         "../tiles/sheet003.png"},
        {"a tile linked out of the folder", shell("ln -sf ../../secret.png a/tiles/sheet003.png"),
         "sheet003.png"},
        {"a tileset linked out of the folder", shell("ln -sf ../x.tsx a/tiles/sheet.tsx"),
         "sheet.tsx"},
        {"a tile of the map's own tileset up two folders", embedded("../../secret.png"),
         "../../secret.png"},
        {"a tile linked within the folder",
         shell("mv a/tiles/sheet003.png a/tiles/kept.png && ln -s kept.png a/tiles/sheet003.png"),
         ""},
        {"the map's own tileset", embedded("sheet003.png"), ""},
    };
    ASSERT_EQ(Shell("mkdir -p a/tiles").status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / "back.raw");
        std::filesystem::remove(dir / "back.ACT");
        // The last case may have left links under these names. Removing takes the link and not its
        // target, so the split writes real files in the map's folder again.
        std::filesystem::remove(dir / "a/tiles/sheet003.png");
        std::filesystem::remove(dir / "a/tiles/sheet.tsx");
        const Ran split =
            Split("-W 256 --format png -o a/tiles/ --tiled a/tiles/sheet.tmx sheet.raw");
        ASSERT_EQ(split.status, 0) << split.err;
        // The file outside is a copy of the very tile the map shows. A join that followed the name
        // would give the right picture, so only the refusal can tell the two apart.
        std::filesystem::copy_file(dir / "a/tiles/sheet003.png", secret,
                                   std::filesystem::copy_options::overwrite_existing);
        {
            // The tileset again beside the tiles' folder, its tiles named from there.
            std::string text = Text(dir / "a/tiles/sheet.tsx");
            // The search string is 13 characters long. The position is not moved on after a
            // replacement, but tiles/ now follows the quote, so the same place does not match
            // again and the loop ends.
            for (std::size_t at = 0; (at = text.find("source=\"sheet", at)) != std::string::npos;) {
                text.replace(at, 13, "source=\"tiles/sheet");
            }
            WriteText(away, text);
        }
        c.change();
        const Ran joined = Join("--tiled a/tiles/sheet.tmx -o back.raw");
        // These cases must be taken. They show that the join refuses names for where they lead,
        // and not every link or every tileset kept in the map.
        if (c.said.empty()) {
            EXPECT_EQ(joined.status, 0) << joined.err;
            EXPECT_EQ(ReadBytes(dir / "back.raw"), ThePicture().pixels);
            continue;
        }
        EXPECT_EQ(joined.status, 1) << joined.err;
        EXPECT_EQ(joined.err.rfind("qtesk-join: ", 0), 0u) << joined.err;
        EXPECT_NE(joined.err.find(c.said), std::string::npos) << joined.err;
        // The reason is checked as well as the name, so that a refusal for another cause, such as
        // a file that cannot be read, does not count.
        EXPECT_NE(joined.err.find("out of the map's folder"), std::string::npos) << joined.err;
        EXPECT_FALSE(Exists(dir / "back.raw"));
    }
}

TEST_F(TiledTest, AMapIsWrittenOnlyForPngTilesOfOneImage) {
    WritePicture();
    WriteBytes(dir / "other.raw", ThePicture().pixels);
    ASSERT_EQ(Shell("mkdir out").status, 0);
    // In order: no format given, the raw format, two images at once, a preview asked for as well,
    // and a map in another folder than its tiles.
    const std::string cases[] = {
        "-W 256 --tiled sheet.tmx sheet.raw",
        "-W 256 --format raw --tiled sheet.tmx sheet.raw",
        "-W 256 --format png --tiled sheet.tmx -o out/ sheet.raw other.raw",
        "-W 256 --format png --tiled sheet.tmx --preview p.png sheet.raw",
        "-W 256 --format png --tiled out/sheet.tmx sheet.raw",
    };
    for (const std::string& args : cases) {
        SCOPED_TRACE(args);
        const Ran split = Split(args);
        // A command line that cannot be carried out ends with 2. A split that is refused or fails
        // over its files ends with 1, as the next two tests expect.
        EXPECT_EQ(split.status, 2) << split.err;
        EXPECT_EQ(split.err.rfind("qtesk-split: ", 0), 0u) << split.err;
        EXPECT_EQ(testutil::ListFiles(dir / "out"), std::vector<std::string>{});
        // Removed after each, so that a case that wrote is not blamed on the next.
        for (const std::string name :
             {"sheet000.png", "sheet000.Raw", "sheet.tmx", "sheet.tsx", "p.png"}) {
            EXPECT_FALSE(Exists(dir / name)) << name;
            std::filesystem::remove(dir / name);
        }
        // The folder is emptied for the same reason, as the third case names it for its tiles and
        // the last for its map.
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directory(dir / "out");
    }
}

TEST_F(TiledTest, NoClobberRefusesAnExistingMapOrTileset) {
    WritePicture();
    // Each file is tried alone, so it is enough for one of the two to be there.
    for (const std::string name : {"sheet.tmx", "sheet.tsx"}) {
        SCOPED_TRACE(name);
        WriteText(dir / name, "old\n");
        const Ran split = Split("-n " + SPLIT_PICTURE);
        EXPECT_EQ(split.status, 1) << split.err;
        EXPECT_NE(split.err.find(name), std::string::npos) << split.err;
        EXPECT_EQ(Text(dir / name), "old\n");
        // The refusal must come before the first tile is written, or it would leave part of a
        // split behind.
        EXPECT_FALSE(Exists(dir / "sheet000.png"));
        std::filesystem::remove(dir / name);
    }
    // With both names free the same command goes through, so it was the old file and not the
    // option that stopped it.
    EXPECT_EQ(Split("-n " + SPLIT_PICTURE).status, 0);
}

// A disk that fills between the tileset and the map, made certain by strace: the map's spare
// cannot be made. The old tileset and map stay as they were, a pair, with no spare left.
TEST_F(TiledTest, AFullDiskLeavesTheOldMapAndTilesetTogether) {
    // strace can be installed and still not be allowed to trace, as in some containers, so it is
    // tried on a command that does nothing.
    if (!Have("strace") || Shell("strace -qq -o /dev/null -e trace=none true").status != 0) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    const Sheet other = NoiseSheet(256, 128, 3);
    // Two folders with the same files and the same first split. One run in probe counts the opens,
    // and the run in real fails at the one found.
    for (const std::string folder : {"probe", "real"}) {
        std::filesystem::create_directory(dir / folder);
        WriteBytes(dir / (folder + "/sheet.raw"), ThePicture().pixels);
        WriteBytes(dir / (folder + "/sheet.ACT"), ThePicture().palette);
        WriteBytes(dir / (folder + "/other.raw"), other.pixels);
        WriteBytes(dir / (folder + "/other.ACT"), other.palette);
        ASSERT_EQ(
            Shell("cd " + folder + " && " + Quoted(QTESK_SPLIT) + " -q " + SPLIT_PICTURE).status,
            0);
    }
    const std::string tileset = Text(dir / "real/sheet.tsx");
    const std::string map = Text(dir / "real/sheet.tmx");
    // LeakSanitizer cannot work under a tracer; this run is about the opens alone.
    const std::string traced = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat ";
    // The map gets the name of the one already there, from another image, so a split that went
    // through would replace both the tileset and the map with different ones.
    const std::string split =
        Quoted(QTESK_SPLIT) + " -q -W 256 --format png --tiled sheet.tmx -o sheet.raw other.raw";
    ASSERT_EQ(Shell("cd probe && " + traced + "-o ../opens.log " + split).status, 0);
    // Which open makes the second spare, the map's: the same in a run of the same files.
    int opens = 0;
    int spares = 0;
    int mapSpare = 0;
    std::istringstream log(Text(dir / "opens.log"));
    for (std::string line; std::getline(log, line);) {
        // A call that strace shows in two parts has openat( only in its first, so it is counted
        // once.
        if (line.find("openat(") == std::string::npos) {
            continue;
        }
        // Every openat counts, also those that fail or only load a library, because the failure
        // below is placed by the same count.
        ++opens;
        // The order of the conditions matters: a spare is counted only when the line has passed
        // both tests before it. The first spare is the tileset's and the second the map's.
        if (line.find(".tmp\"") != std::string::npos && line.find("O_CREAT") != std::string::npos &&
            ++spares == 2) {
            mapSpare = opens;
        }
    }
    // With 0 the second run would have no open to fail at, so the test stops and shows the log
    // instead.
    ASSERT_NE(mapSpare, 0) << Text(dir / "opens.log");
    // strace makes just that one open fail with the error of a full disk. The opens before it go
    // through, so the new tileset's spare has already been made when the map's cannot be.
    const Ran full =
        Shell("cd real && " + traced + "-o /dev/null -e inject=openat:error=ENOSPC:when=" +
              std::to_string(mapSpare) + " " + split);
    EXPECT_EQ(full.status, 1) << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    // The old tileset shows that the split does not put the new one in place before the map's
    // spare exists. Otherwise an old map would be left naming tiles of a new tileset.
    EXPECT_EQ(Text(dir / "real/sheet.tsx"), tileset);
    EXPECT_EQ(Text(dir / "real/sheet.tmx"), map);
    // The tileset's spare had been made by then, so the split must have removed it on its way out.
    for (const std::string& name : testutil::ListFiles(dir / "real")) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
}

}  // namespace

}  // namespace qtesk
