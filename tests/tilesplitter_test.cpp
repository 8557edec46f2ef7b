/*
 * Checks how an image is cut into 64 x 64 tiles, from the file names given to the tiles up to the
 * bytes on disk after a failed or stopped split. A typical test lays out files in a temporary
 * folder, builds or opens an image, runs SplitIntoTiles through RunOf, then compares the returned
 * SplitRun, the folder listing and the events recorded by the progress object. The fixture owns
 * the folder and the progress, and the fixture for OwnFile mode adds a helper that sets the
 * writing mode. The last group runs images whose pixels stay in their file and are read one band
 * of 64 rows at a time, partly against the same image held in memory. Setup order matters: links,
 * pipes and old tiles must exist before the split starts, except where a callback plants them
 * during the run on purpose.
 */
#include "image/tilesplitter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "image/imageloader.h"
#include "tests/testutil.h"

namespace qtesk {

using image::Why;
using testutil::Bytes;
using testutil::Exists;
using testutil::ListFiles;
using testutil::MakeImage;
using testutil::Pattern;
using testutil::ReadBytes;
using testutil::RecordingProgress;
using testutil::RunOf;
using testutil::Says;
using testutil::SplitRun;
using testutil::TempDir;
using testutil::WriteBytes;

// Three digits are a minimum width, not a limit: 7 is padded to 007, while 1000 keeps its four
// digits instead of being cut.
TEST(TileNames, NumberTextHasAtLeastThreeDigits) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "000"},   {7, "007"},   {10, "010"},    {99, "099"},
        {100, "100"}, {999, "999"}, {1000, "1000"}, {123456, "123456"},
    };
    for (const auto& [n, text] : cases) {
        SCOPED_TRACE(n);
        EXPECT_EQ(image::TileNumberText(n), text);
    }
}

TEST(TileNames, StemDropsTheLastFourCharactersButNotItsFolder) {
    struct Case {
        const char* base;
        std::int64_t n;
        const char* tile;
        const char* palette;
    };
    // The four characters go by count, not by looking for a dot: tiles.x loses es.x and leaves
    // til. A name of four characters or fewer, such as a.b, leaves an empty stem, so the tile is
    // just its number, but the cut stops at the slash and the folder stays. The case of the base
    // name is kept, while the tile endings are spelled Raw and Act whatever the base used.
    const Case cases[] = {
        {"/out/map.raw", 0, "/out/map000.Raw", "/out/map000.Act"},
        {"/out/map.raw", 9, "/out/map009.Raw", "/out/map009.Act"},
        {"/out/map.raw", 10, "/out/map010.Raw", "/out/map010.Act"},
        {"/out/map.raw", 99, "/out/map099.Raw", "/out/map099.Act"},
        {"/out/map.raw", 100, "/out/map100.Raw", "/out/map100.Act"},
        {"/out/map.raw", 1000, "/out/map1000.Raw", "/out/map1000.Act"},
        {"/out/MAP.RAW", 1, "/out/MAP001.Raw", "/out/MAP001.Act"},
        {"/out/tiles.x", 0, "/out/til000.Raw", "/out/til000.Act"},
        {"/out/a.b", 1, "/out/001.Raw", "/out/001.Act"},
        {"out2/a.b", 1, "out2/001.Raw", "out2/001.Act"},
        {"/x/abc", 4, "/x/004.Raw", "/x/004.Act"},
        {"/out/", 5, "/out/005.Raw", "/out/005.Act"},
        {"a.bc", 2, "002.Raw", "002.Act"},
        {"abc", 3, "003.Raw", "003.Act"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " #" + std::to_string(c.n));
        const std::string stem = image::TileStem(c.base);
        EXPECT_EQ(image::TileFileName(stem, c.n), c.tile);
        EXPECT_EQ(image::TilePaletteFileName(stem, c.n), c.palette);
    }
}

TEST(TileNames, TypedNameWithoutExtensionGetsTheDefault) {
    // A dot counts as an extension just in the last path component: out.d/map still gets .Raw
    // although its folder has a dot. A path that ends in a slash has no name to extend and comes
    // back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"map", "map.Raw"},         {"out/map", "out/map.Raw"},
        {"map.raw", "map.raw"},     {"out.d/map", "out.d/map.Raw"},
        {"out/map.x", "out/map.x"}, {"out/", "out/"},
    };
    for (const auto& [typed, base] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(image::WithDefaultExtension(typed, "Raw"), base);
    }
}

class SplitTest : public ::testing::Test {
protected:
    // Passes no rules, so tests using this helper exercise the default ones. The events go to the
    // fixture's progress, which is not cleared between calls; a test that splits several times and
    // compares events needs a progress object for each run.
    SplitRun Split(const image::LoadedImage& image, const std::string& base) {
        return RunOf(image::SplitIntoTiles(image, base, progress));
    }

    // Opens an 8192-byte image file of the test as 128 x 64.
    static image::LoadedImage OpenWide(const std::string& path) {
        image::LoadedImage image;
        // The scripted answers are the width and the height. 128 x 64 is 8192, so they fit the
        // file exactly and it splits into tiles 0 and 1 side by side.
        testutil::ScriptedUi ui("128", "64");
        EXPECT_EQ(testutil::OutcomeOf(image::LoadImageFile(image, path, ui)), "accepted");
        return image;
    }

    // The tile's bytes by the reading rule, pixel by pixel.
    static Bytes ExpectedTile(const image::LoadedImage& image, std::int32_t tileX,
                              std::int32_t tileY) {
        // Rows are the outer loop, so the bytes come out row by row as a tile file stores them.
        // Going through PixelAt for single pixels keeps the expected value independent of how the
        // splitter copies whole runs.
        Bytes tile;
        for (std::int32_t r = 0; r < image::TILE_SIZE; ++r) {
            for (std::int32_t c = 0; c < image::TILE_SIZE; ++c) {
                tile.push_back(image::PixelAt(image, tileX + c, tileY + r));
            }
        }
        return tile;
    }

    // GoogleTest builds a new fixture for each test, so a test starts with its own folder and an
    // empty event list.
    TempDir dir;
    RecordingProgress progress;
};

TEST_F(SplitTest, SingleTileWithPaletteGivesTwoFiles) {
    // The palette is given 772 bytes on purpose: the copy expected below has 768, so the four
    // extra bytes must not reach the .Act file.
    const image::LoadedImage image = MakeImage(64, 64, Pattern(772, 3));
    const SplitRun result = Split(image, dir / "map.raw");

    EXPECT_FALSE(result.failure);
    EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"map000.Act", "map000.Raw"}));
    EXPECT_EQ(ReadBytes(dir / "map000.Raw"), image.pixels);
    EXPECT_EQ(ReadBytes(dir / "map000.Act"), Pattern(768, 3));
    EXPECT_EQ(progress.events, (std::vector<std::string>{"begin 1", "step 0", "end"}));
    EXPECT_EQ(result.tilesWritten, 1);
    EXPECT_EQ(result.filesWritten, 2);
    // The tile is written before its palette copy, so with one tile the first file is the .Raw and
    // the last is the .Act.
    EXPECT_EQ(result.firstFile, dir / "map000.Raw");
    EXPECT_EQ(result.lastFile, dir / "map000.Act");
}

TEST_F(SplitTest, TilesRunRowByRowFromTheTop) {
    const image::LoadedImage image = MakeImage(192, 128);
    ASSERT_FALSE(Split(image, dir / "map.raw").failure);

    // The top-left pixel of each tile as x and y, in tile order. At 192 x 128 there are three
    // tiles across, so tile 3 is the first of the second row, at 0, 64.
    const std::pair<int, int> origins[] = {{0, 0}, {64, 0}, {128, 0}, {0, 64}, {64, 64}, {128, 64}};
    for (int n = 0; n < 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ReadBytes(dir / ("map00" + std::to_string(n) + ".Raw")),
                  ExpectedTile(image, origins[n].first, origins[n].second));
    }
    EXPECT_EQ(ListFiles(dir.Path()).size(), 6u);  // no palette, no .Act files
    EXPECT_EQ(progress.events, (std::vector<std::string>{"begin 6", "step 0", "step 1", "step 2",
                                                         "step 3", "step 4", "step 5", "end"}));
}

TEST_F(SplitTest, SecondTileOfAWideImageStartsMidRow) {
    const image::LoadedImage image = MakeImage(128, 64);
    ASSERT_FALSE(Split(image, dir / "map.raw").failure);
    const Bytes tile = ReadBytes(dir / "map001.Raw");
    ASSERT_EQ(tile.size(), 4096u);
    // Tile 1 starts at column 64 of a 128-pixel row, so its first row is pixels 64 to 127. Its
    // second row starts one full image row later, at 128 + 64 = 192; a copy that ran on from 127
    // would give 128 here.
    EXPECT_EQ(tile[0], image.pixels[64]);
    EXPECT_EQ(tile[63], image.pixels[127]);
    EXPECT_EQ(tile[64], image.pixels[192]);
    EXPECT_EQ(tile.back(), image.pixels.back());
}

TEST_F(SplitTest, NumbersGrowPastThreeDigits) {
    // 2048 / 64 is 32 tiles each way, 1024 in all, which is enough to pass from big999 to big1000.
    const image::LoadedImage image = MakeImage(2048, 2048);
    const SplitRun result = Split(image, dir / "big.raw");
    ASSERT_FALSE(result.failure);
    EXPECT_EQ(result.tilesWritten, 1024);
    EXPECT_EQ(ReadBytes(dir / "big1023.Raw"), ExpectedTile(image, 2048 - 64, 2048 - 64));
    // Tile 1000 with 32 tiles a row is column 1000 % 32 = 8 and row 1000 / 32 = 31, so its corner
    // is at x 512, y 1984.
    EXPECT_EQ(ReadBytes(dir / "big1000.Raw"), ExpectedTile(image, 1000 % 32 * 64, 1000 / 32 * 64));
    EXPECT_TRUE(Exists(dir / "big099.Raw"));
    EXPECT_EQ(ListFiles(dir.Path()).size(), 1024u);
    // The begin event takes index 0, so the step of tile n sits at index n + 1.
    EXPECT_EQ(progress.events[1024], "step 1023");
}

TEST_F(SplitTest, ExistingFilesAreReplacedAndOthersLeftAlone) {
    WriteBytes(dir / "map.raw", Pattern(10));            // the chosen name itself
    WriteBytes(dir / "map000.Raw", Pattern(10000));      // an old, longer tile
    WriteBytes(dir / "map000.Act", Pattern(50));         // an old palette copy
    const image::LoadedImage image = MakeImage(64, 64);  // no palette this time
    ASSERT_FALSE(Split(image, dir / "map.raw").failure);

    // The old file had 10000 bytes and the tile has 4096, so equality also proves that the old
    // tail was cut off.
    EXPECT_EQ(ReadBytes(dir / "map000.Raw"), image.pixels);
    // Without a palette the split does not touch the .Act name, so an earlier copy stays even
    // though the tile beside it is new.
    EXPECT_EQ(ReadBytes(dir / "map000.Act"), Pattern(50));
    EXPECT_EQ(ReadBytes(dir / "map.raw"), Pattern(10));
}

TEST_F(SplitTest, EmptyImageWritesNothing) {
    const image::LoadedImage image = MakeImage(0, 0);
    const SplitRun result = Split(image, dir / "map.raw");
    EXPECT_FALSE(result.failure);
    EXPECT_EQ(result.filesWritten, 0);
    EXPECT_TRUE(ListFiles(dir.Path()).empty());
    // Progress still gets its begin and end pair, with a total of 0 and no step between them, so a
    // display opened at begin is also closed.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"begin 0", "end"}));
}

TEST_F(SplitTest, MissingFolderFailsAtTheFirstTile) {
    const image::LoadedImage image = MakeImage(128, 64);
    const SplitRun result = Split(image, dir / "none/map.raw");
    EXPECT_EQ(result.failure, Says(Why::CannotWrite, (dir / "none/map000.Raw")));
    EXPECT_EQ(result.tilesWritten, 0);
    // The step is reported before the tile is attempted, so step 0 appears although nothing was
    // written, and end follows the failure too.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"begin 2", "step 0", "end"}));
}

TEST_F(SplitTest, FailureEndsTheSplitAndKeepsWhatWasWritten) {
    const image::LoadedImage image = MakeImage(192, 64, Pattern(768));
    image::SplitRules rules;
    rules.writing = image::TileWriting::InPlace;
    // A folder that appears once the split has begun, where no plan could see it.
    rules.written = [&](const std::string& name) {
        if (name == dir / "map000.Act") {
            std::filesystem::create_directory(dir / "map001.Act");
        }
    };
    const SplitRun result = RunOf(image::SplitIntoTiles(image, dir / "map.raw", progress, rules));

    EXPECT_EQ(result.failure, Says(Why::CannotWrite, (dir / "map001.Act")));
    // map001.Raw is on disk, as the listing below shows, yet the count stays at 1: a tile counts
    // once its palette copy is written as well.
    EXPECT_EQ(result.tilesWritten, 1);
    EXPECT_EQ(ListFiles(dir.Path()),
              (std::vector<std::string>{"map000.Act", "map000.Raw", "map001.Act", "map001.Raw"}));
    EXPECT_FALSE(Exists(dir / "map002.Raw"));
    EXPECT_EQ(progress.events.back(), "end");
}

// Asked before each tile, a stop ends the split with the tiles before it whole, palette copy and
// all, and nothing of the next.
TEST_F(SplitTest, StopAskedBeforeATileEndsTheSplitThere) {
    const image::LoadedImage image = MakeImage(192, 64, Pattern(768));
    // stopBefore is the tile before which the stop is asked, or nothing for a run to the end.
    // Stopping before tile 0 leaves no file at all, and stopping before tile 2 leaves tiles 0 and
    // 1 with two files each.
    struct Case {
        std::optional<std::int64_t> stopBefore;
        std::int64_t tiles;
        std::string lastFile;
    };
    const Case cases[] = {{0, 0, ""}, {2, 2, "map001.Act"}, {std::nullopt, 3, "map002.Act"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tiles);
        // Each case needs its own folder and progress, since the file count and the events would
        // otherwise include those of the case before.
        TempDir out;
        RecordingProgress asking;
        asking.stopBefore = c.stopBefore;
        const SplitRun result = RunOf(image::SplitIntoTiles(image, out / "map.raw", asking));
        EXPECT_FALSE(result.failure);
        // A stop is reported through this flag and not as a failure; callers have to look at both
        // to know whether the split ran to its end.
        EXPECT_EQ(result.stopped, c.stopBefore.has_value());
        EXPECT_EQ(result.tilesWritten, c.tiles);
        EXPECT_EQ(result.filesWritten, 2 * c.tiles);
        EXPECT_EQ(result.lastFile, c.lastFile.empty() ? "" : out / c.lastFile);
        EXPECT_EQ(ListFiles(out.Path()).size(), static_cast<std::size_t>(2 * c.tiles));
        // The tile at which the stop is asked gets no step: stopping before tile 2 gives steps for
        // 0 and 1, so the count equals the tiles written.
        EXPECT_EQ(asking.steps, c.tiles);
        EXPECT_EQ(asking.events.back(), "end");
    }
}

TEST_F(SplitTest, PipeInPlaceOfATileIsAWriteFailure) {
    ASSERT_EQ(::mkfifo((dir / "map000.Raw").c_str(), 0600), 0);  // must not wait for a reader
    const SplitRun result = Split(MakeImage(64, 64), dir / "map.raw");
    EXPECT_EQ(result.failure, Says(Why::CannotWrite, (dir / "map000.Raw")));
}

TEST_F(SplitTest, FullDiskIsAWriteFailure) {
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    // Three tiles of 4096 bytes need 12288, and the mount holds 8192, so the space runs out before
    // the split ends. Mounting needs privileges, hence the skip when the command fails.
    if (std::system(("mount -t tmpfs -o size=8k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    const SplitRun result = Split(MakeImage(192, 64), disk + "/map.raw");
    // Unmounted before the first assertion, because a failing ASSERT returns at once and would
    // leave the mount behind inside the temporary folder.
    std::system(("umount '" + disk + "'").c_str());
    ASSERT_TRUE(result.failure);
    EXPECT_TRUE(result.failure->starts_with("CannotWrite")) << *result.failure;
    // The system's reason travels with the message, for the command-line tool to show.
    EXPECT_EQ(result.reason, std::errc::no_space_on_device);
    EXPECT_GE(result.tilesWritten, 1);
}

// The tiles after the one the disk could not take were opened ahead of it: none stays, and
// the one that failed is not left short.
TEST_F(SplitTest, FullDiskLeavesNoFileAfterTheTileThatFailed) {
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    if (std::system(("mount -t tmpfs -o size=16k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    // 64 tiles in one row need 262144 bytes against the 16384 of the mount, so the failure comes
    // while many tiles are still ahead.
    const image::LoadedImage image = MakeImage(64 * 64, 64);
    image::SplitRules rules;
    rules.writing = image::TileWriting::OwnFile;
    const SplitRun result = RunOf(image::SplitIntoTiles(image, disk + "/map.raw", progress, rules));
    // The listing and the bytes are collected while the disk is still mounted, since the contents
    // of a tmpfs vanish with the unmount. The checks then work on these copies.
    const std::vector<std::string> left = ListFiles(disk);
    std::vector<Bytes> kept;
    for (const std::string& name : left) {
        kept.push_back(ReadBytes(disk + "/" + name));
    }
    std::system(("umount '" + disk + "'").c_str());
    ASSERT_TRUE(result.failure);
    ASSERT_GE(result.tilesWritten, 1);
    ASSERT_LT(result.tilesWritten, 64);
    // With tiles numbered from 0, the count of finished tiles is also the number of the one that
    // failed: after three whole tiles, the message must name map003.Raw.
    EXPECT_EQ(result.failure,
              Says(Why::CannotWrite, disk + "/" + image::TileFileName("map", result.tilesWritten)));
    EXPECT_EQ(result.reason, std::errc::no_space_on_device);
    // One file for each finished tile and nothing else: neither the failed tile nor a file opened
    // in advance may remain. The numbers stay below 64, so all names have three digits and their
    // sorted order is the tile order.
    ASSERT_EQ(std::ssize(left), result.tilesWritten);
    for (std::int64_t n = 0; n < result.tilesWritten; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(left[static_cast<std::size_t>(n)], image::TileFileName("map", n));
        EXPECT_EQ(kept[static_cast<std::size_t>(n)],
                  ExpectedTile(image, static_cast<std::int32_t>(n * 64), 0));
    }
}

// A progress that throws (a stop between tiles) leaves every tile before it whole, and none after.
TEST_F(SplitTest, AThrowingProgressLeavesTheTilesBeforeItWhole) {
    // Records the step first and then throws, so the exception leaves Step before tile number at
    // is written.
    struct StopsAt : RecordingProgress {
        std::int64_t at = 0;
        void Step(std::int64_t position) override {
            RecordingProgress::Step(position);
            if (position == at) {
                throw std::runtime_error("stopped");
            }
        }
    };
    // The image is 64 tiles wide and 3 high, 192 in all. These stops fall in the first, second and
    // third row of tiles: 100 is past the 64 of the first row, and 130 is past 128.
    for (const std::int64_t at : {std::int64_t{1}, std::int64_t{100}, std::int64_t{130}}) {
        SCOPED_TRACE(at);
        TempDir own;
        const image::LoadedImage image = MakeImage(64 * 64, 192, Pattern(768));
        StopsAt stops;
        stops.at = at;
        image::SplitRules rules;
        rules.writing = image::TileWriting::OwnFile;
        EXPECT_THROW(static_cast<void>(image::SplitIntoTiles(image, own / "map.raw", stops, rules)),
                     std::runtime_error);
        const std::vector<std::string> left = ListFiles(own.Path());
        // Two files for each tile before the stop, the tile and its palette copy. Any file opened
        // ahead for a later tile would raise this count.
        ASSERT_EQ(std::ssize(left), 2 * at);
        for (std::int64_t n = 0; n < at; ++n) {
            SCOPED_TRACE(n);
            // Tile n lies in column n % 64 and row n / 64: tile 99 is column 35 of row 1, so its
            // corner is at x 2240, y 64.
            EXPECT_EQ(ReadBytes(own / image::TileFileName("map", n)),
                      ExpectedTile(image, static_cast<std::int32_t>(n % 64 * 64),
                                   static_cast<std::int32_t>(n / 64 * 64)));
            EXPECT_EQ(ReadBytes(own / image::TilePaletteFileName("map", n)), Pattern(768));
        }
    }
}

TEST_F(SplitTest, ADeviceAtATileNameIsRefusedBeforeAnythingIsWritten) {
    // Writing to /dev/full fails with a no-space error. The reason expected below is
    // NotARegularFile instead, which shows that the refusal came from the kind of file and not
    // from a write that was tried.
    std::filesystem::create_symlink("/dev/full", dir / "map001.Raw");
    const SplitRun result = Split(MakeImage(128, 64), dir / "map.raw");
    EXPECT_EQ(result.failure, Says(Why::CannotWrite, (dir / "map001.Raw")));
    EXPECT_EQ(result.reason, image::NotARegularFile());
    EXPECT_FALSE(Exists(dir / "map000.Raw"));
}

TEST_F(SplitTest, NeverOverwritesTheImageBeingSplit) {
    // A tile opened again and split with its own base name would overwrite itself.
    const Bytes pixels = Pattern(8192, 4);
    WriteBytes(dir / "map001.Raw", pixels);
    // The image is two tiles wide, so the base map.raw produces map001.Raw, the very file the
    // pixels came from.
    const SplitRun result = Split(OpenWide(dir / "map001.Raw"), dir / "map.raw");
    EXPECT_EQ(result.failure, Says(Why::IsTheImage, (dir / "map001.Raw")));
    EXPECT_EQ(ReadBytes(dir / "map001.Raw"), pixels);
    // Found before the first tile is written: nothing is.
    EXPECT_FALSE(Exists(dir / "map000.Raw"));
    EXPECT_EQ(result.tilesWritten, 0);
}

// The palette the image came with is as much the user's file as the image itself.
TEST_F(SplitTest, NeverOverwritesThePaletteOfTheImage) {
    {
        SCOPED_TRACE("a base whose palette copies take the palette's name");
        const Bytes palette = Pattern(1000, 9);
        // The palette is found beside the image under the same stem, as .Act here and as .ACT in
        // the blocks below. Base t.raw gives tile 0 the palette copy t000.Act, which is that same
        // file.
        WriteBytes(dir / "t000.dat", Pattern(8192, 4));
        WriteBytes(dir / "t000.Act", palette);
        const SplitRun result = Split(OpenWide(dir / "t000.dat"), dir / "t.raw");
        EXPECT_EQ(result.failure, Says(Why::IsThePalette, (dir / "t000.Act")));
        EXPECT_EQ(ReadBytes(dir / "t000.Act"), palette);
        EXPECT_FALSE(Exists(dir / "t000.Raw"));
    }
    {
        SCOPED_TRACE("a tile name that leads to the palette");
        TempDir own;
        const Bytes palette = Pattern(768, 3);
        WriteBytes(own / "img.raw", Pattern(8192, 4));
        WriteBytes(own / "img.ACT", palette);
        // The path of this tile differs from the palette's path, so comparing names would miss it;
        // the two have to be compared as files, after following the link.
        std::filesystem::create_symlink(own / "img.ACT", own / "t001.Raw");
        const SplitRun result = Split(OpenWide(own / "img.raw"), own / "t.raw");
        EXPECT_EQ(result.failure, Says(Why::IsThePalette, (own / "t001.Raw")));
        EXPECT_EQ(ReadBytes(own / "img.ACT"), palette);
        EXPECT_EQ(result.tilesWritten, 0);
    }
    {
        SCOPED_TRACE("a palette too short to be used is still the user's file");
        TempDir own;
        WriteBytes(own / "img.raw", Pattern(8192, 4));
        WriteBytes(own / "img.ACT", Pattern(100, 3));
        std::filesystem::create_symlink(own / "img.ACT", own / "t000.Raw");
        const SplitRun result = Split(OpenWide(own / "img.raw"), own / "t.raw");
        EXPECT_EQ(result.failure, Says(Why::IsThePalette, (own / "t000.Raw")));
        EXPECT_EQ(ReadBytes(own / "img.ACT"), Pattern(100, 3));
    }
}

TEST_F(SplitTest, RecognisesTheImageUnderAnotherName) {
    const Bytes pixels = Pattern(8192, 4);
    WriteBytes(dir / "photo.raw", pixels);
    // The refusal names the output that would do the damage, map000.Raw, and not the path under
    // which the image was opened.
    std::filesystem::create_symlink(dir / "photo.raw", dir / "map000.Raw");
    const SplitRun result = Split(OpenWide(dir / "photo.raw"), dir / "map.raw");
    EXPECT_EQ(result.failure, Says(Why::IsTheImage, (dir / "map000.Raw")));
    EXPECT_EQ(ReadBytes(dir / "photo.raw"), pixels);
}

// Written in place, two names of one file would take two tiles, and the first would be lost: the
// split sees it before writing either.
TEST_F(SplitTest, TwoTileNamesOfOneFileAreRefusedInPlace) {
    const Bytes old = Pattern(4096, 6);
    WriteBytes(dir / "map000.Raw", old);
    std::filesystem::create_hard_link(dir / "map000.Raw", dir / "map001.Raw");
    const SplitRun result = Split(MakeImage(128, 64), dir / "map.raw");
    // The later name comes first in the message, followed by the earlier one it collides with.
    // Split uses the default rules, which refuse here; OwnFile mode accepts tiles linked like this
    // and gives each name a new file.
    EXPECT_EQ(result.failure, "OutputsMeet " + (dir / "map001.Raw") + " " + (dir / "map000.Raw"));
    EXPECT_EQ(result.tilesWritten, 0);
    EXPECT_EQ(ReadBytes(dir / "map000.Raw"), old);
}

// What qtesk-split asks of a split: each tile name gets a file of its own.
class OwnFileSplitTest : public SplitTest {
protected:
    // Rules are built anew for each call and just the writing mode is set, so the other rules keep
    // their defaults.
    SplitRun SplitOwn(const image::LoadedImage& image, const std::string& base,
                      image::TileWriting writing = image::TileWriting::OwnFile) {
        image::SplitRules rules;
        rules.writing = writing;
        return RunOf(image::SplitIntoTiles(image, base, progress, rules));
    }

    static bool IsPlainFile(const std::string& path) {
        struct stat info {};
        // lstat does not follow a symbolic link, so a link left at the name fails the regular-file
        // test. The link count of 1 rules out a file that still shares its contents with another
        // name.
        return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    }
};

// A de-duplicating tool links identical tiles; links lead to files the split must not change.
TEST_F(OwnFileSplitTest, LinksAtTheNamesAreReplacedAndWhatTheyLedToStays) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setup;
        const char* other;  // the file the link leads to, or none
        // With other set, no value here means that file must not exist afterwards. The dangling
        // link needs this: writing through it would create made.bin.
        std::optional<Bytes> otherAfter;
    };
    const Case cases[] = {
        {"tiles linked to each other",
         [](const TempDir& d) {
             WriteBytes(d / "t000.Raw", Pattern(4096, 1));
             std::filesystem::create_hard_link(d / "t000.Raw", d / "t001.Raw");
             // Three names now lead to one file. Writing through them would leave the last tile's
             // bytes under all three, so the loop below also compares the contents of each tile.
             std::filesystem::create_hard_link(d / "t000.Raw", d / "t002.Raw");
         },
         nullptr,
         {}},
        {"a file elsewhere linked as a tile",
         [](const TempDir& d) {
             WriteBytes(d / "keep.bin", Pattern(4096, 2));
             std::filesystem::create_hard_link(d / "keep.bin", d / "t001.Raw");
         },
         "keep.bin", Pattern(4096, 2)},
        {"a symbolic link to a longer file",
         [](const TempDir& d) {
             WriteBytes(d / "long.bin", Pattern(10000, 3));
             std::filesystem::create_symlink(d / "long.bin", d / "t002.Raw");
         },
         "long.bin", Pattern(10000, 3)},
        {"a dangling symbolic link",
         [](const TempDir& d) { std::filesystem::create_symlink(d / "made.bin", d / "t000.Raw"); },
         "made.bin", std::nullopt},
        {"a symbolic link to a tile of the same split",
         [](const TempDir& d) {
             WriteBytes(d / "t000.Raw", Pattern(4096, 4));
             // The target is relative, so it resolves in the link's own folder and leads to tile
             // 0. Written through, tile 2 would overwrite the tile 0 finished just before it.
             std::filesystem::create_symlink("t000.Raw", d / "t002.Raw");
         },
         nullptr,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        c.setup(own);
        const image::LoadedImage image = MakeImage(192, 64);
        const SplitRun result = SplitOwn(image, own / "t.raw");
        ASSERT_FALSE(result.failure) << *result.failure;
        EXPECT_EQ(result.tilesWritten, 3);
        for (int n = 0; n < 3; ++n) {
            const std::string tile = own / ("t00" + std::to_string(n) + ".Raw");
            EXPECT_TRUE(IsPlainFile(tile)) << tile;
            EXPECT_EQ(ReadBytes(tile), ExpectedTile(image, n * 64, 0)) << tile;
        }
        if (c.other != nullptr) {
            EXPECT_EQ(Exists(own / c.other), c.otherAfter.has_value());
            if (c.otherAfter) {
                EXPECT_EQ(ReadBytes(own / c.other), *c.otherAfter);
            }
        }
    }
}

// The ordinary re-split keeps writing over the old tile: the same file, not a new one. The old
// files are held open, so a new file could not take their inode numbers.
TEST_F(OwnFileSplitTest, PlainFileOfOneLinkIsWrittenOverInPlace) {
    WriteBytes(dir / "t000.Raw", Pattern(10000, 1));
    WriteBytes(dir / "t000.Act", Pattern(768, 1));
    const int tile = ::open((dir / "t000.Raw").c_str(), O_RDONLY);
    const int copy = ::open((dir / "t000.Act").c_str(), O_RDONLY);
    ASSERT_GE(tile, 0);
    ASSERT_GE(copy, 0);
    const image::LoadedImage image = MakeImage(64, 64, Pattern(768, 2));
    ASSERT_FALSE(SplitOwn(image, dir / "t.raw").failure);
    // Reads the old file through its descriptor, not its name. Had the split put a new file at the
    // name, this one would have a link count of 0; in that case, or when a read fails, the result
    // is empty and cannot match. It closes the descriptor, so it can be called once for each.
    const auto held = [](int fd) {
        struct stat info {};
        Bytes bytes(static_cast<std::size_t>(::fstat(fd, &info) == 0 ? info.st_size : 0));
        const bool read = ::pread(fd, bytes.data(), bytes.size(), 0) == std::ssize(bytes);
        ::close(fd);
        return read && info.st_nlink == 1 ? bytes : Bytes{};
    };
    // The old tile had 10000 bytes and fstat gives the size to read, so a match also means the
    // file was shortened to 4096.
    EXPECT_EQ(held(tile), image.pixels);
    EXPECT_EQ(held(copy), Pattern(768, 2));
}

TEST_F(OwnFileSplitTest, NameThatIsNoRegularFileIsRefusedAndGetsNothing) {
    const auto pipe = [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // at the name of tile 1
        // A pipe is tested both ways because opening one for writing behaves differently: without
        // a reader the open waits or fails, with one it succeeds and bytes could go through.
        bool reader = false;                           // a reader holds the pipe open
        // NotARegularFile is the default reason. The link to a folder overrides it, since a folder
        // has an error code of its own.
        std::error_code reason = image::NotARegularFile();
    };
    const Case cases[] = {
        {"a pipe without a reader", pipe},
        {"a pipe with a reader", pipe, true},
        {"a link to a device",
         [](const std::string& at) { std::filesystem::create_symlink("/dev/null", at); }},
        {"a link to a folder",
         [](const std::string& at) {
             std::filesystem::create_directory(at + ".d");
             std::filesystem::create_symlink(at + ".d", at);
         },
         false, std::make_error_code(std::errc::is_a_directory)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        const std::string at = own / "t001.Raw";
        c.make(at);
        // Without O_NONBLOCK, opening the pipe for reading would wait for a writer and the test
        // would hang here.
        const int reader = c.reader ? ::open(at.c_str(), O_RDONLY | O_NONBLOCK) : -1;
        ASSERT_EQ(reader >= 0, c.reader);
        const SplitRun result = SplitOwn(MakeImage(192, 64), own / "t.raw");
        ASSERT_TRUE(result.failure);
        EXPECT_EQ(result.failure, Says(Why::CannotWrite, at));
        EXPECT_EQ(result.reason, c.reason);
        // Found before the first tile: none is written.
        EXPECT_EQ(result.tilesWritten, 0);
        EXPECT_FALSE(Exists(own / "t000.Raw"));
        if (c.reader) {
            char got = 0;
            // With no data in the pipe, read gives 0 when there is no writer, or -1 when one is
            // open. A result of 1 means that at least one byte of a tile was sent.
            EXPECT_LE(::read(reader, &got, 1), 0) << "the pipe was given a tile";
            ::close(reader);
        }
    }
}

// A name taken while the split runs, by a file or a link, is never written through.
TEST_F(OwnFileSplitTest, NewOnlyRefusesANameTakenDuringTheSplit) {
    struct TakesANameOnStep : RecordingProgress {
        std::function<void()> take;
        void Step(std::int64_t position) override {
            RecordingProgress::Step(position);
            // Step 1 comes when tile 0 is finished and before tile 1 is written, so t001.Raw was
            // free when the split began. A check made just at the start could not catch this.
            if (position == 1) {
                take();
            }
        }
    };
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> take;
    };
    const Case cases[] = {
        {"a file", [](const TempDir& d) { WriteBytes(d / "t001.Raw", Pattern(10, 1)); }},
        {"a link",
         [](const TempDir& d) {
             std::filesystem::create_symlink(d / "other.bin", d / "t001.Raw");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        // Gives the planted link a real target, so a tile written through it would show as changed
        // bytes.
        WriteBytes(own / "other.bin", Pattern(10, 2));
        TakesANameOnStep taking;
        taking.take = [&] { c.take(own); };
        image::SplitRules rules;
        rules.writing = image::TileWriting::NewOnly;
        const SplitRun result =
            RunOf(image::SplitIntoTiles(MakeImage(192, 64), own / "t.raw", taking, rules));
        EXPECT_EQ(result.failure, Says(Why::NameTaken, (own / "t001.Raw")));
        EXPECT_EQ(result.tilesWritten, 1);
        EXPECT_EQ(ReadBytes(own / "other.bin"), Pattern(10, 2));
        EXPECT_FALSE(Exists(own / "t002.Raw"));
    }
}

// Every image and palette of a batch is known to the split before it writes.
TEST_F(OwnFileSplitTest, FilesOfTheRunAreNeverWritten) {
    WriteBytes(dir / "next.raw", Pattern(4096, 1));
    WriteBytes(dir / "next.ACT", Pattern(768, 2));
    // OwnFile mode by itself would replace this hard link with a new file and leave next.raw
    // intact. The refusal expected below therefore comes from the alsoProtected entries.
    std::filesystem::create_hard_link(dir / "next.raw", dir / "t001.Raw");
    image::SplitRules rules;
    rules.writing = image::TileWriting::OwnFile;
    // Each entry holds the identity of a file, the name of its image and the name of its palette.
    // An empty palette name marks the entry as the image itself, which decides between IsARunImage
    // and IsARunPalette.
    rules.alsoProtected = {{image::RegularFileAt(dir / "next.raw"), "next.raw", ""},
                           {image::RegularFileAt(dir / "next.ACT"), "next.raw", "next.ACT"}};
    std::vector<std::string> written;
    rules.written = [&](const std::string& name) { written.push_back(name); };
    const SplitRun image =
        RunOf(image::SplitIntoTiles(MakeImage(192, 64), dir / "t.raw", progress, rules));
    EXPECT_EQ(image.failure, "IsARunImage " + (dir / "t001.Raw") + " next.raw next.raw");
    // No file at all was finished, not even t000.Raw, whose name was free: the clash at tile 1 is
    // found before tile 0 is written.
    EXPECT_EQ(written, std::vector<std::string>{});

    std::filesystem::create_symlink(dir / "next.ACT", dir / "p000.Act");
    const SplitRun palette = RunOf(
        image::SplitIntoTiles(MakeImage(64, 64, Pattern(768, 3)), dir / "p.raw", progress, rules));
    // The message names the output, then the protected palette, then the image that palette
    // belongs to.
    EXPECT_EQ(palette.failure, "IsARunPalette " + (dir / "p000.Act") + " next.ACT next.raw");
    EXPECT_EQ(ReadBytes(dir / "next.raw"), Pattern(4096, 1));
    EXPECT_EQ(ReadBytes(dir / "next.ACT"), Pattern(768, 2));
}

}  // namespace qtesk

namespace qtesk {

namespace {

// Opens the image file of the test as the command-line tool does, its pixels left in the file.
image::StreamedImage OpenStreamed(const std::string& path, std::int32_t width,
                                  std::int32_t height) {
    // The opened image refers to its file instead of holding the pixels, so the file must stay in
    // place until the split is over. Width and height are passed as the answers a user would type.
    image::StreamedImage streamed;
    testutil::ScriptedUi ui(std::to_string(width), std::to_string(height));
    EXPECT_EQ(testutil::OutcomeOf(image::OpenImageStream(streamed, path, ui)), "accepted");
    return streamed;
}

image::SplitRules OwnFiles() {
    image::SplitRules rules;
    rules.writing = image::TileWriting::OwnFile;
    return rules;
}

}  // namespace

// Read whole or a band at a time, the tiles are the same files with the same bytes.
TEST(StreamedSplit, GivesTheTilesOfTheWholeImage) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
        bool palette;
    };
    // The shapes vary the number of tiles in a band and the number of bands: 64 x 192 has one tile
    // in each of three bands, 4096 x 192 has 64 in each of three, and 960 x 64 has a single band
    // of 15.
    const Case cases[] = {
        {64, 192, false}, {4096, 192, true}, {320, 128, false}, {960, 64, true}, {192, 320, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TempDir d;
        const Bytes pixels = Pattern(static_cast<std::size_t>(c.width * c.height), 5);
        WriteBytes(d / "img.raw", pixels);
        if (c.palette) {
            WriteBytes(d / "img.ACT", Pattern(768, 6));
        }
        // Both target folders are made first, because the split does not create a missing folder
        // but fails at its first tile.
        std::filesystem::create_directory(d / "whole");
        std::filesystem::create_directory(d / "bands");

        image::LoadedImage whole;
        testutil::ScriptedUi ui(std::to_string(c.width), std::to_string(c.height));
        ASSERT_EQ(testutil::OutcomeOf(image::LoadImageFile(whole, d / "img.raw", ui)), "accepted");
        RecordingProgress wholeProgress;
        const SplitRun fromMemory =
            RunOf(image::SplitIntoTiles(whole, d / "whole/t.raw", wholeProgress, OwnFiles()));

        image::StreamedImage streamed = OpenStreamed(d / "img.raw", c.width, c.height);
        // Confirms that the pixels were really left in the file; with them in memory the
        // comparison below would prove nothing about reading by bands.
        EXPECT_TRUE(streamed.image.pixels.empty());
        RecordingProgress bandProgress;
        const SplitRun fromFile =
            RunOf(image::SplitIntoTiles(streamed, d / "bands/t.raw", bandProgress, OwnFiles()));

        EXPECT_FALSE(fromMemory.failure);
        EXPECT_FALSE(fromFile.failure);
        // Whole tiles across times bands down: 320 x 128 gives 5 * 2 = 10.
        EXPECT_EQ(fromFile.tilesWritten, std::int64_t{c.width / 64} * (c.height / 64));
        EXPECT_EQ(fromFile.filesWritten, fromMemory.filesWritten);
        EXPECT_EQ(bandProgress.events, wholeProgress.events);
        const std::vector<std::string> names = ListFiles(d / "whole");
        // The name lists are compared before the bytes, so a file present in just one of the
        // folders is caught here, and the loop can rely on both having each name.
        ASSERT_EQ(ListFiles(d / "bands"), names);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(ReadBytes(d / ("bands/" + name)), ReadBytes(d / ("whole/" + name)));
        }
    }
}

// Every band of an image taller than 8192 rows is read from its own place in the file: each row
// says its number in its first two bytes of every tile, so a band read a row off shows.
TEST(StreamedSplit, ReadsEveryBandOfAnImageTallerThan8192Rows) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
    };
    // 8256 rows make 129 bands and 8320 make 130, so the last bands start at row 8192 or beyond.
    // The second case also has two tiles in a band.
    const Case cases[] = {{64, 8256}, {128, 8320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const auto width = static_cast<std::size_t>(c.width);
        const auto height = static_cast<std::size_t>(c.height);
        TempDir d;
        Bytes pixels = Pattern(width * height, 3);
        for (std::size_t y = 0; y < height; ++y) {
            for (std::size_t x = 0; x < width; x += 64) {
                // The row number is stored low byte first: row 8200 is 32 * 256 + 8, so its tiles
                // begin with 8 and 32. One byte alone would repeat every 256 rows and hide a band
                // read from 256 rows away.
                pixels[y * width + x] = static_cast<std::uint8_t>(y & 0xFF);
                pixels[y * width + x + 1] = static_cast<std::uint8_t>(y >> 8);
            }
        }
        WriteBytes(d / "img.raw", pixels);
        image::StreamedImage streamed = OpenStreamed(d / "img.raw", c.width, c.height);
        RecordingProgress progress;
        const SplitRun result =
            RunOf(image::SplitIntoTiles(streamed, d / "t.raw", progress, OwnFiles()));
        ASSERT_FALSE(result.failure) << *result.failure;
        // At 128 x 8320 this is 2 * 130 = 260 tiles, and tile 257 lies in the band that starts at
        // row 257 / 2 * 64 = 8192.
        const std::size_t count = width / 64 * (height / 64);
        ASSERT_EQ(result.tilesWritten, static_cast<std::int64_t>(count));
        for (std::size_t n = 0; n < count; ++n) {
            // One line for the first tile that differs, not two of 4096 values.
            ASSERT_TRUE(ReadBytes(d / image::TileFileName("t", static_cast<std::int64_t>(n))) ==
                        testutil::TileOf(pixels, width, n))
                << "tile " << n << ", rows from " << n / (width / 64) * 64;
        }
    }
}

// An image that gets shorter or longer while it is split ends the split with a message naming
// it; the tiles written before are whole tiles of the image as it was.
TEST(StreamedSplit, ImageThatChangesLengthWhileSplitIsNamed) {
    // Changes the file from inside the split, just before tile number at is written, which fixes
    // the moment without threads or timing.
    struct ChangesOnStep : RecordingProgress {
        std::int64_t at = 0;
        std::function<void()> change;
        void Step(std::int64_t position) override {
            RecordingProgress::Step(position);
            if (position == at) {
                change();
            }
        }
    };
    struct Case {
        const char* name;
        std::int64_t at;  // the tile before which the file changes
        std::int64_t newLength;
        // A band already read is still written out, so this depends on when the change comes. Cut
        // to 16384 bytes at step 1, band 1 can still be read in full and 4 tiles result; cut to
        // nothing at step 2, band 1 has not been read yet and just the 2 tiles of band 0 exist.
        std::int64_t tilesWritten;
    };
    // 128 x 256: two tiles a band, four bands.
    const std::int64_t length = 128 * 256;
    // In the last two cases all 8 tiles are written and the split still fails, so a full tile
    // count does not mean success: the length has to be compared again after the last band.
    const Case cases[] = {
        {"cut to nothing after the first band", 2, 0, 2},
        {"cut inside the third band", 3, 128 * 64 * 2 + 100, 4},
        {"cut at the end of the second band", 1, 128 * 64 * 2, 4},
        {"grown during the last band", 7, length + 4096, 8},
        {"cut during the last band", 7, length - 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        const Bytes pixels = Pattern(static_cast<std::size_t>(length), 9);
        WriteBytes(d / "img.raw", pixels);
        image::StreamedImage streamed = OpenStreamed(d / "img.raw", 128, 256);
        ChangesOnStep progress;
        progress.at = c.at;
        // truncate also lengthens a file, filling with zeros, so the same call serves the cases
        // that cut and the one that grows.
        progress.change = [&] { ASSERT_EQ(::truncate((d / "img.raw").c_str(), c.newLength), 0); };
        const SplitRun result =
            RunOf(image::SplitIntoTiles(streamed, d / "t.raw", progress, OwnFiles()));
        ASSERT_TRUE(result.failure);
        // The message names the image that could not be read, not the tile that was due next.
        EXPECT_EQ(result.failure, Says(Why::CannotRead, (d / "img.raw")));
        EXPECT_EQ(result.reason, image::ChangedLengthWhileRead());
        EXPECT_EQ(result.tilesWritten, c.tilesWritten);
        std::vector<std::string> tiles = ListFiles(d.Path());
        // The image lies in the same folder as its tiles, so it has to leave the list before the
        // tiles are counted.
        std::erase(tiles, "img.raw");
        ASSERT_EQ(std::ssize(tiles), c.tilesWritten);
        for (std::int64_t n = 0; n < c.tilesWritten; ++n) {
            SCOPED_TRACE(n);
            Bytes tile;
            for (std::int64_t row = 0; row < 64; ++row) {
                // There are two tiles in a band, so n / 2 is the band and n % 2 the column. For
                // tile 3 and row 1 the offset is (64 + 1) * 128 + 64 = 8384. The expected bytes
                // come from the copy in memory, since the file has changed by now.
                const auto from = pixels.begin() + (n / 2 * 64 + row) * 128 + n % 2 * 64;
                tile.insert(tile.end(), from, from + 64);
            }
            EXPECT_EQ(ReadBytes(d / image::TileFileName("t", n)), tile);
        }
    }
}

}  // namespace qtesk
