// The indices a round trip keeps where the palette holds a colour at several of them, as a game's
// palette does: tiles edited and saved by ImageMagick as an editor saves them, joined with the
// image they came from (beside the manifest, or named) and without it; the join's account of what
// changed; the palette a join without a manifest takes.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/exchangetestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using testutil::Bytes;
using testutil::Exists;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

using exchangetest::Quoted;
using exchangetest::Ran;

// A sheet of 4 x 2 tiles in a palette that holds black at two indices, white at four and a dark
// red at two, as game palettes do.
struct GameSheet {
    static constexpr int WIDTH = 256;
    static constexpr int HEIGHT = 128;
    static constexpr std::uint8_t BLACK = 0;  // also SECOND_BLACK
    static constexpr std::uint8_t SECOND_BLACK = 200;
    static constexpr std::array<std::uint8_t, 4> WHITES = {15, 100, 254, 255};
    static constexpr std::array<std::uint8_t, 2> DARK_REDS = {60, 61};
    static constexpr std::uint8_t PLAIN = 42;  // a colour held once
    // Tile 0 is the second black throughout; tile 1 rings of every shared index, the same turned
    // a quarter; tiles 2 and 4 every index; the others no shared colour.
    static constexpr int ALL_SECOND_BLACK = 0;
    static constexpr int RINGS = 1;
    static constexpr int EVERY_INDEX = 2;
    static constexpr int EVERY_INDEX_BELOW = 4;

    Bytes pixels = Bytes(std::size_t{WIDTH} * HEIGHT);
    Bytes palette = Bytes(768);

    GameSheet() {
        for (std::size_t i = 0; i < 256; ++i) {
            SetColour(i, {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 37),
                          static_cast<std::uint8_t>(255 - i)});
        }
        SetColour(BLACK, {0, 0, 0});
        SetColour(SECOND_BLACK, {0, 0, 0});
        for (const std::uint8_t white : WHITES) {
            SetColour(white, {255, 255, 255});
        }
        for (const std::uint8_t red : DARK_REDS) {
            SetColour(red, {0x55, 0, 0});
        }
        constexpr std::array<std::uint8_t, 7> RING = {15, 100, 254, 255, 200, 0, 61};
        for (int n = 0; n < 8; ++n) {
            for (int y = 0; y < 64; ++y) {
                for (int x = 0; x < 64; ++x) {
                    const int ring = std::max(std::abs(2 * x - 63), std::abs(2 * y - 63)) / 2;
                    const int value = n == ALL_SECOND_BLACK ? SECOND_BLACK
                                      : n == RINGS       ? RING[static_cast<std::size_t>(ring) % 7]
                                      : n == EVERY_INDEX ? (x * 7 + y * 13) % 256
                                      : n == EVERY_INDEX_BELOW ? (x * 7 + y * 13 + 5) % 256
                                                               : (x + 2 * y + n) % 40 + 20;
                    At(n, x, y) = static_cast<std::uint8_t>(value);
                }
            }
        }
    }

    std::uint8_t& At(int n, int x, int y) {
        return pixels[static_cast<std::size_t>((n / 4 * 64 + y) * WIDTH + n % 4 * 64 + x)];
    }

    // How ImageMagick names an index's colour.
    std::string Colour(std::uint8_t index) const {
        return "rgb(" + std::to_string(palette[3u * index]) + "," +
               std::to_string(palette[3u * index + 1]) + "," +
               std::to_string(palette[3u * index + 2]) + ")";
    }

    // The indices as a join that knows nothing of the old ones gives them in a tile that came
    // back by its colours: the lowest of each shared colour's.
    void Lowered(int n) {
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                std::uint8_t& v = At(n, x, y);
                v = v == SECOND_BLACK                                            ? BLACK
                    : std::find(WHITES.begin(), WHITES.end(), v) != WHITES.end() ? WHITES[0]
                    : v == DARK_REDS[1]                                          ? DARK_REDS[0]
                                                                                 : v;
            }
        }
    }

    // The tile has a colour the palette holds at several indices.
    bool HasShared(int n) {
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t v = At(n, x, y);
                if (v == BLACK || v == SECOND_BLACK ||
                    std::find(WHITES.begin(), WHITES.end(), v) != WHITES.end() ||
                    std::find(DARK_REDS.begin(), DARK_REDS.end(), v) != DARK_REDS.end()) {
                    return true;
                }
            }
        }
        return false;
    }

private:
    void SetColour(std::size_t i, std::array<std::uint8_t, 3> rgb) {
        std::copy(rgb.begin(), rgb.end(), palette.begin() + static_cast<std::ptrdiff_t>(3 * i));
    }
};

std::string TileName(int n) {
    return "sheet00" + std::to_string(n) + ".png";
}

class ReferenceTest : public ::testing::Test {
public:
    void SetUp() override {
        if (!exchangetest::HaveImageMagick()) {
            GTEST_SKIP() << "ImageMagick is not installed; run ./test.sh to install it";
        }
        WriteBytes(dir / "sheet.raw", sheet.pixels);
        WriteBytes(dir / "sheet.ACT", sheet.palette);
        // The same image kept as an indexed PNG.
        exchangetest::PngRecipe png = exchangetest::IndexedTile(sheet.pixels, sheet.palette);
        png.width = GameSheet::WIDTH;
        png.height = GameSheet::HEIGHT;
        WriteBytes(dir / "sheet.png", exchangetest::MakePng(png));
    }

    Ran Shell(const std::string& command) {
        return exchangetest::RunIn(dir.Path(), command, output.Path());
    }
    Ran Split(const std::string& args) { return Shell(Quoted(QTESK_SPLIT) + " " + args); }
    Ran Join(const std::string& args) { return Shell(Quoted(QTESK_JOIN) + " " + args); }
    void SplitSheet() {
        const Ran split = Split("-W 256 --format png --manifest sheet.json sheet.raw");
        ASSERT_EQ(split.status, 0) << split.err;
    }
    // Tile n opened, changed by ImageMagick's arguments, and saved over itself as RGB (PNG24) or
    // RGBA (PNG32), as an editor saves a picture.
    void Edit(int n, const std::string& change, const std::string& as = "PNG24") {
        const Ran edited =
            Shell("convert " + TileName(n) + " " + change + " " + as + ":" + TileName(n));
        ASSERT_EQ(edited.status, 0) << edited.err;
    }

    GameSheet sheet;
    bool grey = false;  // the tiles were written without a palette
    TempDir dir;
    TempDir output;
};

// What the artist meant, byte for byte: every pixel whose colour did not change keeps its index,
// with the image to say which it was; without it, the lowest index of a shared colour, told.
TEST_F(ReferenceTest, EveryPixelWhoseColourDidNotChangeKeepsItsIndex) {
    struct Edited {
        int tile;
        std::string change;
        std::string as;
    };
    struct Case {
        std::string name;
        std::vector<Edited> edits;
        // The image meant, from the sheet's indices.
        std::function<void(GameSheet&)> meant;
        // What a join with the image says; without it, each edited tile with a shared colour is
        // told of.
        std::string warned;
    };
    const auto none = [](GameSheet&) {};
    std::vector<Edited> everyTile;
    for (int n = 0; n < 8; ++n) {
        everyTile.push_back({n, "", "PNG24"});
    }
    const Case cases[] = {
        {"one pixel drawn on a tile all in the second black",
         {{GameSheet::ALL_SECOND_BLACK,
           "-fill '" + sheet.Colour(GameSheet::PLAIN) + "' -draw 'point 10,20'", "PNG24"}},
         [](GameSheet& s) { s.At(GameSheet::ALL_SECOND_BLACK, 10, 20) = GameSheet::PLAIN; },
         ""},
        {"re-saved as RGBA", {{GameSheet::RINGS, "", "PNG32"}}, none, ""},
        {"turned a quarter", {{GameSheet::RINGS, "-rotate 90", "PNG24"}}, none, ""},
        {"an area cleared",
         {{GameSheet::EVERY_INDEX,
           "-fill '" + sheet.Colour(GameSheet::PLAIN) + "' -draw 'rectangle 8,8 23,23'", "PNG24"}},
         [](GameSheet& s) {
             for (int y = 8; y <= 23; ++y) {
                 for (int x = 8; x <= 23; ++x) {
                     s.At(GameSheet::EVERY_INDEX, x, y) = GameSheet::PLAIN;
                 }
             }
         },
         ""},
        {"every tile re-saved as RGB", everyTile, none, ""},
        {"white drawn where the image had another colour",
         {{3, "-fill white -draw 'point 5,6'", "PNG24"}},
         [](GameSheet& s) { s.At(3, 5, 6) = GameSheet::WHITES[0]; },
         "qtesk-join: warning: sheet003.png: #ffffff at (5, 6), where the image had another "
         "colour, is held by the palette at 15, 100, 254 and 255; the lowest, 15, is taken "
         "there\n"},
    };
    const std::string joins[] = {"--manifest sheet.json -o back.raw",
                                 "--format png -W 256 -H 128 --reference sheet.raw -o back.raw "
                                 "sheet.raw",
                                 "--manifest sheet.json --reference sheet.png -o back.raw",
                                 "--format png -W 256 -H 128 -p sheet.ACT -o back.raw sheet.raw"};
    for (const Case& c : cases) {
        for (const std::string& join : joins) {
            SCOPED_TRACE(c.name + ", " + join);
            const bool withImage = join.find("-p sheet.ACT") == std::string::npos;
            SplitSheet();
            for (const Edited& edit : c.edits) {
                Edit(edit.tile, edit.change, edit.as);
            }
            GameSheet meant;
            c.meant(meant);
            std::vector<int> told;
            for (const Edited& edit : c.edits) {
                if (!withImage) {
                    meant.Lowered(edit.tile);
                }
                if (!withImage && meant.HasShared(edit.tile)) {
                    told.push_back(edit.tile);
                }
            }
            const Ran joined = Join(join);
            ASSERT_EQ(joined.status, 0) << joined.err;
            EXPECT_TRUE(ReadBytes(dir / "back.raw") == meant.pixels);
            EXPECT_EQ(ReadBytes(dir / "back.ACT"), sheet.palette);
            if (withImage) {
                EXPECT_EQ(joined.err, c.warned);
            } else {
                for (const int n : told) {
                    EXPECT_NE(joined.err.find("warning: " + TileName(n) + ": #"), std::string::npos)
                        << joined.err;
                }
                EXPECT_EQ(joined.err.empty(), told.empty()) << joined.err;
            }
        }
    }
}

TEST_F(ReferenceTest, WithoutTheImageTheLowestIndexIsTakenAndToldTileByTile) {
    SplitSheet();
    Edit(GameSheet::ALL_SECOND_BLACK,
         "-fill '" + sheet.Colour(GameSheet::PLAIN) + "' -draw 'point 10,20'");
    Edit(GameSheet::RINGS, "");
    ASSERT_EQ(Shell("mv sheet.raw elsewhere.raw").status, 0);
    const Ran joined = Join("--manifest sheet.json -o back.raw");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.err,
              "qtesk-join: warning: sheet000.png: #000000 at (0, 0) is held by the palette at 0 "
              "and 200; the lowest, 0, is taken there and at 4094 more pixels; a reference image "
              "(--reference, or the image beside the manifest) would keep the indices\n"
              "qtesk-join: warning: sheet001.png: #ffffff at (0, 0) is held by the palette at 15, "
              "100, 254 and 255; the lowest, 15, is taken there and at 4095 more pixels; a "
              "reference image (--reference, or the image beside the manifest) would keep the "
              "indices\n");
    EXPECT_EQ(joined.out,
              "Joined 8 tiles into back.raw (256 x 128), 2 changed: sheet000, sheet001; palette "
              "back.ACT (the manifest's)\n");
}

// The image beside the manifest is taken only while it is the one split: a join written over it
// leaves the next join without it, which says so where it matters.
TEST_F(ReferenceTest, TheImageBesideTheManifestIsTakenOnlyWhileItIsTheOneSplit) {
    SplitSheet();
    Edit(GameSheet::ALL_SECOND_BLACK,
         "-fill '" + sheet.Colour(GameSheet::PLAIN) + "' -draw 'point 10,20'");
    Ran joined = Join("--manifest sheet.json -o sheet.raw");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.err, "") << "the image joined over is read as it was";
    GameSheet meant;
    meant.At(GameSheet::ALL_SECOND_BLACK, 10, 20) = GameSheet::PLAIN;
    EXPECT_TRUE(ReadBytes(dir / "sheet.raw") == meant.pixels);

    joined = Join("--manifest sheet.json -o back.raw");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_NE(joined.err.find("the lowest, 0, is taken"), std::string::npos) << joined.err;
    EXPECT_NE(joined.err.find("qtesk-join: warning: sheet.raw, beside the manifest sheet.json, "
                              "has changed since the split, so its indices could not be kept"),
              std::string::npos)
        << joined.err;
    joined = Join("--manifest sheet.json --reference sheet.raw -o back.raw");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.err, "");
    EXPECT_TRUE(ReadBytes(dir / "back.raw") == meant.pixels);
}

TEST_F(ReferenceTest, TheJoinSaysWhichTilesChanged) {
    struct Case {
        std::string name;
        std::function<void(ReferenceTest&)> edit;
        std::string join;
        std::string out;
    };
    const std::string png = "--format png -W 256 -H 128 -o back.raw sheet.raw";
    const Case cases[] = {
        {"nothing edited", [](ReferenceTest&) {}, "--manifest sheet.json -o back.raw",
         "Joined 8 tiles into back.raw (256 x 128), none changed; palette back.ACT (the "
         "manifest's)\n"},
        {"an edit saved under another name",
         [](ReferenceTest& t) {
             ASSERT_EQ(t.Shell("convert sheet005.png -fill white -draw 'point 1,1' "
                               "PNG24:sheet005-edited.png")
                           .status,
                       0);
         },
         "--manifest sheet.json -o back.raw",
         "Joined 8 tiles into back.raw (256 x 128), none changed; palette back.ACT (the "
         "manifest's)\n"},
        {"three tiles, against the image named",
         [](ReferenceTest& t) {
             for (const int n : {7, 3, 5}) {
                 t.Edit(n, "-fill '" + t.sheet.Colour(GameSheet::PLAIN) + "' -draw 'point 1,1'");
             }
         },
         "--reference sheet.raw " + png,
         "Joined 8 tiles into back.raw (256 x 128), 3 changed: sheet003, sheet005, sheet007; "
         "palette back.ACT (the reference image's)\n"},
        {"without the manifest or the image, nothing is told of changes",
         [](ReferenceTest& t) { t.Edit(3, "-fill white -draw 'point 1,1'"); }, png,
         "Joined 8 tiles into back.raw (256 x 128), palette back.ACT (carried by the tiles as "
         "qtesk-split wrote them)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitSheet();
        c.edit(*this);
        const Ran joined = Join(c.join);
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.out, c.out);
        EXPECT_EQ(Join("-q " + c.join).out, "");
    }
    // Raw tiles, against the image named.
    ASSERT_EQ(Split("-W 256 sheet.raw").status, 0);
    Bytes tile = ReadBytes(dir / "sheet006.Raw");
    tile[7] = GameSheet::PLAIN;
    WriteBytes(dir / "sheet006.Raw", tile);
    const Ran joined = Join("-W 256 -H 128 --reference sheet.raw -o back.raw sheet.raw");
    ASSERT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(joined.out,
              "Joined 8 tiles into back.raw (256 x 128), 1 changed: sheet006; palette back.ACT\n");
}

// A join pointed at tiles that are not there says which tiles the folder holds.
TEST_F(ReferenceTest, AMissingTileIsToldWithTheTilesTheFolderHolds) {
    ASSERT_EQ(Shell("mkdir png1 empty").status, 0);
    ASSERT_EQ(Split("-W 256 --format png -o png1/sheet.raw sheet.raw").status, 0);
    ASSERT_EQ(Shell("rm png1/sheet007.png").status, 0);
    const std::pair<std::string, std::string> cases[] = {
        {"--format png -W 256 -H 128 -o back.raw png1/edited.raw",
         "qtesk-join: Error opening file png1/edited000.png: No such file or directory; png1/ "
         "holds 7 tiles, sheet000.png to sheet006.png\n"},
        {"--format png -W 256 -H 128 -o back.raw png1/sheet.raw",
         "qtesk-join: Error opening file png1/sheet007.png: No such file or directory\n"},
        {"-W 256 -H 128 -o back.raw png1/sheet.raw",
         "qtesk-join: Error opening file png1/sheet000.Raw: No such file or directory; png1/ "
         "holds 7 tiles, sheet000.png to sheet006.png\n"},
        {"-W 256 -H 128 -o back.raw empty/sheet.raw",
         "qtesk-join: Error opening file empty/sheet000.Raw: No such file or directory\n"},
    };
    for (const auto& [join, err] : cases) {
        SCOPED_TRACE(join);
        const Ran joined = Join(join);
        EXPECT_EQ(joined.status, 1);
        EXPECT_EQ(joined.err, err);
    }
}

// Without a manifest, the palette is the one the tiles carry as the split wrote them: a tile an
// editor saved since has no say, whatever palette it carries.
TEST_F(ReferenceTest, ThePaletteIsTheOneTheTilesAsWrittenCarry) {
    const std::string join = "--format png -W 256 -H 128 -o back.raw sheet.raw";
    struct Case {
        std::string name;
        std::string split;
        std::function<void(ReferenceTest&)> edit;
        std::string join;
        std::string err;           // a refusal; empty for a join that succeeds
        bool palette;              // the sheet's palette written beside the image
        std::vector<int> lowered;  // tiles whose shared colours come back on the lowest index
    };
    // Saved indexed with the colours it was written in, the grey of each value when it was grey,
    // in the reverse order, as an editor that makes its colour map anew may save it.
    const auto reordered = [](ReferenceTest& t, int n) {
        Bytes palette(768);
        for (std::size_t i = 0; i < 256; ++i) {
            for (std::size_t c = 0; c < 3; ++c) {
                palette[3 * i + c] = t.grey ? static_cast<std::uint8_t>(255 - i)
                                            : t.sheet.palette[3 * (255 - i) + c];
            }
        }
        exchangetest::PngRecipe recipe = exchangetest::IndexedTile(
            testutil::TileOf(t.sheet.pixels, GameSheet::WIDTH, static_cast<std::size_t>(n)),
            palette);
        for (std::uint8_t& v : recipe.samples) {
            v = static_cast<std::uint8_t>(255 - v);
        }
        WriteBytes(t.dir / TileName(n), exchangetest::MakePng(recipe));
    };
    const Case cases[] = {
        {"a grey split with one tile saved indexed",
         "-W 256 --format png -p none.ACT sheet.raw",
         [&](ReferenceTest& t) { reordered(t, 3); },
         join,
         "",
         false,
         {}},
        {"half the tiles saved in another palette",
         "-W 256 --format png sheet.raw",
         [&](ReferenceTest& t) {
             for (const int n : {3, 4, 6, 7}) {
                 reordered(t, n);
             }
         },
         join,
         "",
         true,
         {4}},
        {"every tile saved since",
         "-W 256 --format png sheet.raw",
         [](ReferenceTest& t) {
             for (int n = 0; n < 8; ++n) {
                 t.Edit(n, "");
             }
         },
         join,
         "qtesk-join: None of the 8 tiles is as qtesk-split wrote it, so no tile tells the "
         "image's palette: pass the image's palette with -p, or join with --manifest\n",
         false,
         {}},
        {"every tile saved since, the palette given",
         "-W 256 --format png sheet.raw",
         [](ReferenceTest& t) {
             for (int n = 0; n < 8; ++n) {
                 t.Edit(n, "");
             }
         },
         "-p sheet.ACT " + join,
         "",
         true,
         {0, 1, 2, 4}},
        {"two splits' tiles, as many of each",
         "-W 256 --format png sheet.raw",
         [](ReferenceTest& t) {
             ASSERT_EQ(t.Split("-W 256 --format png -p none.ACT -o other.raw sheet.raw").status, 0);
             for (const int n : {1, 3, 5, 7}) {
                 ASSERT_EQ(t.Shell("mv other00" + std::to_string(n) + ".png " + TileName(n)).status,
                           0);
             }
         },
         join,
         "qtesk-join: The tiles as qtesk-split wrote them carry two palettes, 4 tiles each (the "
         "first: sheet000.png and sheet001.png): pass the image's palette with -p, or join with "
         "--manifest\n",
         false,
         {}},
    };
    WriteBytes(dir / "none.ACT", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shell("rm -f back.raw back.ACT").status, 0);
        const Ran split = Split(c.split);
        ASSERT_EQ(split.status, 0) << split.err;
        grey = c.split.find("none.ACT") != std::string::npos;
        c.edit(*this);
        const Ran joined = Join(c.join);
        if (!c.err.empty()) {
            EXPECT_EQ(joined.status, 1);
            EXPECT_EQ(joined.err, c.err);
            EXPECT_FALSE(Exists(dir / "back.raw"));
            continue;
        }
        ASSERT_EQ(joined.status, 0) << joined.err;
        GameSheet meant;
        for (const int n : c.lowered) {
            meant.Lowered(n);
        }
        EXPECT_TRUE(ReadBytes(dir / "back.raw") == meant.pixels) << "every index as it was";
        EXPECT_EQ(Exists(dir / "back.ACT"), c.palette);
        if (c.palette) {
            EXPECT_EQ(ReadBytes(dir / "back.ACT"), sheet.palette);
        }
    }
}

}  // namespace

}  // namespace qtesk
