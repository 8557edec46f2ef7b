/*
 * Lays out tiles and palette copies in a temporary folder, joins them into one image with its
 * palette, and checks the bytes, the result and what is left in the folder. A join takes the
 * tiles' common name and writes the image under the name asked for, with its palette beside it
 * under the same stem and the ending .ACT. Refusals are judged by their description and by a
 * snapshot of the folder taken before and after. Cases that need rights or file system features
 * the machine lacks are left out, not failed.
 */
#include "image/tilejoiner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "tests/jointestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using image::Why;
using jointest::ModeOf;
using jointest::SetModified;
using jointest::Snapshot;
using jointest::WritePaletteCopies;
using jointest::WriteTiles;
using testutil::Bytes;
using testutil::Exists;
using testutil::Immutable;
using testutil::ListFiles;
using testutil::Pattern;
using testutil::ReadBytes;
using testutil::Says;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

// Each test gets a fixture of its own and so an empty folder, which goes away with it. Tests lay
// out their files under Stem() and then call Join, whose default size of 128 x 128 asks for four
// tiles.
class JoinTilesTest : public ::testing::Test {
protected:
    // The tiles are always dir/t000.Raw, ...; the image is named inside dir.
    image::Result<image::Joined> Join(const std::string& imageName, std::int32_t width = 128,
                                      std::int32_t height = 128,
                                      std::optional<std::int64_t> paletteFrom = std::nullopt) {
        // The join needs a progress display to report to, but what this one records is dropped, as
        // no test here looks at it.
        testutil::RecordingProgress progress;
        // The name t.raw only tells which tiles to look for; no such image has to exist.
        return image::JoinTiles({dir / "t.raw", width, height, dir / imageName, paletteFrom},
                                progress);
    }

    // The path up to the tile number, from which the tile and palette copy names are made.
    std::string Stem() const { return dir / "t"; }

    TempDir dir;
};

// The ASSERT leaves this helper but not the test that called it, so a caller's later checks, such
// as comparing snapshots, still run. An empty reason means that the system's reason is not
// compared.
void ExpectFailure(const image::Result<image::Joined>& result, const std::string& expected,
                   std::error_code reason = {}) {
    ASSERT_FALSE(result.Ok()) << "expected: " << expected;
    EXPECT_EQ(testutil::Describe(result.Failure()), expected);
    // An error code converts to false when its value is 0, so the default argument skips the
    // comparison.
    if (reason) {
        EXPECT_EQ(result.Failure().reason, reason);
    }
}

// Makes a code in the generic category. Two error codes are equal only if category and value both
// agree, so the same number in another category would not match.
std::error_code Reason(std::errc code) {
    return std::make_error_code(code);
}

TEST_F(JoinTilesTest, PutsTheTilesBackRowByRow) {
    struct Case {
        std::int32_t width;
        std::int32_t height;
    };
    // 24576 wide: each band goes out in two writes of unequal rows; 64 x 6464 numbers tile 100.
    const Case cases[] = {{64, 64}, {192, 128}, {24576, 128}, {64, 6464}};
    // The sizes give 1, 6, 768 and 101 tiles. The second is 3 tiles across and 2 down, so a mix-up
    // of rows and columns shows; the last is a single column whose tiles run from 0 to 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Each size has a folder of its own, because the file count at the end must not include
        // tiles of an earlier case.
        TempDir folder;
        const Bytes expected = WriteTiles(folder / "t", c.width, c.height, 7);
        testutil::RecordingProgress progress;
        const image::Result<image::Joined> joined = image::JoinTiles(
            {folder / "t.raw", c.width, c.height, folder / "back.raw", std::nullopt}, progress);
        ASSERT_TRUE(joined.Ok()) << testutil::Describe(joined.Failure());
        const image::Joined& result = joined.Value();
        // The count is whole tiles across times whole tiles down: 192 x 128 gives 3 * 2 = 6.
        EXPECT_EQ(result.tilesRead, std::int64_t{c.width} / 64 * (c.height / 64));
        EXPECT_EQ(ReadBytes(folder / "back.raw"), expected);
        EXPECT_EQ(result.palettePath, "");
        EXPECT_TRUE(result.warnings.empty());
        // The one file besides the tiles is back.raw, so neither a palette nor a temporary file
        // may be left behind.
        EXPECT_EQ(ListFiles(folder.Path()).size(), static_cast<std::size_t>(result.tilesRead) + 1);
    }
}

// What a join is asked besides the names.
struct Asked {
    // The defaults fit the four tiles the refusal test lays out, so a case names only the value it
    // changes.
    std::int32_t width = 128;
    std::int32_t height = 128;
    // The number of the tile whose palette copy to use; none leaves the join to compare the copies
    // itself.
    std::optional<std::int64_t> paletteFrom;
};

// Every refusal comes before the first rename, so the folder is as it was, tiles and targets.
TEST_F(JoinTilesTest, ARefusalLeavesEveryFileAsItWas) {
    struct Case {
        std::string name;
        std::string image;
        std::function<bool(const TempDir&)> setUp;  // false: this system cannot make the case
        std::string failure;
        std::error_code reason;
        Asked asked;
    };
    // For cases where the tiles and copies alone bring about the refusal.
    const auto none = [](const TempDir&) { return true; };
    // Returns a step that writes the file later, once the tiles are there, so it can also replace
    // a palette copy such as t001.Act. Name and bytes are captured by value, because the arguments
    // are gone by the time the step runs.
    const auto file = [](const std::string& name, const Bytes& bytes) {
        return [=](const TempDir& d) {
            WriteBytes(d / name, bytes);
            return true;
        };
    };
    // The result is false when the fifo cannot be made, which leaves the case out.
    const auto fifo = [](const std::string& name) {
        return [=](const TempDir& t) { return ::mkfifo((t / name).c_str(), 0644) == 0; };
    };
    // The folder is removed and made again under the same path for each case, so descriptions put
    // together once here stay right throughout.
    const std::string d = dir.Path() + "/";
    // The sizes refused are the smallest past the limit: 65536 * 32768 and 64 * 33554432 both come
    // to 2147483648 bytes, one more than allowed. The four tiles are numbered 0 to 3, so 4 and -1
    // lie just outside. The short and long copies miss a palette's 768 bytes from either side, at
    // 700 and 769.
    const Case cases[] = {
        {"image named as its own palette, new",
         "j.ACT",
         none,
         Says(Why::PaletteOverImage, d + "j.ACT"),
         {}},
        {"image named as its own palette, old",
         "j.ACT",
         file("j.ACT", Pattern(768, 9)),
         Says(Why::PaletteOverImage, d + "j.ACT"),
         {}},
        {"image named as its own palette, grey tiles",
         "j.ACT",
         [](const TempDir& t) {
             // With all four copies gone there is no palette to write, yet the name is refused
             // just the same, so the answer does not hang on whether the tiles have colours.
             for (int n = 0; n < 4; ++n) {
                 std::filesystem::remove(image::TilePaletteFileName(t / "t", n));
             }
             return true;
         },
         Says(Why::PaletteOverImage, d + "j.ACT"),
         {}},
        {"palette's name taken by a folder", "k.raw",
         [](const TempDir& t) {
             // An old image is put there so that the snapshot would show it if the join replaced
             // it before finding the folder in the palette's place.
             WriteBytes(t / "k.raw", Pattern(5));
             return std::filesystem::create_directory(t / "k.ACT");
         },
         Says(Why::CannotWrite, d + "k.ACT"), Reason(std::errc::is_a_directory)},
        {"image's name taken by a folder", "f.raw",
         [](const TempDir& t) { return std::filesystem::create_directory(t / "f.raw"); },
         Says(Why::CannotWrite, d + "f.raw"), Reason(std::errc::is_a_directory)},
        {"image's name taken by a fifo", "ofifo", fifo("ofifo"),
         Says(Why::CannotWrite, d + "ofifo"), image::NotARegularFile()},
        {"image's name taken by a device", "mynull",
         [](const TempDir& t) {
             // Making a device takes privileges that an ordinary user lacks; the call then fails
             // and the case is left out.
             return ::mknod((t / "mynull").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         Says(Why::CannotWrite, d + "mynull"), image::NotARegularFile()},
        {"palette's name taken by a fifo", "p.raw", fifo("p.ACT"),
         Says(Why::CannotWrite, d + "p.ACT"), image::NotARegularFile()},
        {"palette's name a link to the image",
         "s.raw",
         [](const TempDir& t) {
             // The link's target is relative and is looked up in the link's own folder, so both
             // names reach the same file and the palette would land on the image.
             WriteBytes(t / "s.raw", Pattern(5));
             return ::symlink("s.raw", (t / "s.ACT").c_str()) == 0;
         },
         Says(Why::PaletteOverImage, d + "s.ACT"),
         {}},
        {"image's name a link to a tile",
         "l.raw",
         [](const TempDir& t) { return ::symlink("t001.Raw", (t / "l.raw").c_str()) == 0; },
         Says(Why::IsATile, d + "l.raw"),
         {}},
        {"palette's name a second name of a palette copy",
         "h.raw",
         [](const TempDir& t) {
             // A hard link is an equal name for the same file and nothing in the name gives it
             // away, so the join has to compare the files themselves to see that h.ACT is the copy
             // of tile 2.
             return ::link((t / "t002.Act").c_str(), (t / "h.ACT").c_str()) == 0;
         },
         Says(Why::IsATile, d + "h.ACT"),
         {}},
        {"more than 2147483647 bytes",
         "x.raw",
         none,
         Says(Why::SizesTooLarge),
         {},
         {.width = 65536, .height = 32768}},
        {"more than 2147483647 bytes, tall",
         "x.raw",
         none,
         Says(Why::SizesTooLarge),
         {},
         {.width = 64, .height = 33554432}},
        {"palette from past the last tile",
         "x.raw",
         none,
         "NoSuchTile number=4 count=4",
         {},
         {.paletteFrom = 4}},
        {"palette from a negative tile",
         "x.raw",
         none,
         "NoSuchTile number=-1 count=4",
         {},
         {.paletteFrom = -1}},
        {"palette from a short copy",
         "x.raw",
         file("t001.Act", Pattern(700, 3)),
         "PaletteCopyWrongLength " + d + "t001.Act number=700",
         {},
         {.paletteFrom = 1}},
        {"palette from a long copy",
         "x.raw",
         file("t001.Act", Pattern(769, 3)),
         "PaletteCopyWrongLength " + d + "t001.Act number=769",
         {},
         {.paletteFrom = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty folder, since the last one may have left folders, links
        // or fifos behind. The TempDir only holds the path, so it still removes the new folder at
        // the end.
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        WriteTiles(Stem(), 128, 128);
        WritePaletteCopies(Stem(), 4, Pattern(768, 1));
        // This comes after the tiles and copies are written, as some steps remove, replace or link
        // to them.
        if (!c.setUp(dir)) {
            std::cout << "case left out, this system cannot make it: " << c.name << "\n";
            continue;
        }
        // Taken after the case's own files are made, so that they too are held to be unchanged.
        const auto before = Snapshot(dir.Path());
        ExpectFailure(Join(c.image, c.asked.width, c.asked.height, c.asked.paletteFrom), c.failure,
                      c.reason);
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

// The one failure that can come after the image is in place: the palette's own rename.
TEST_F(JoinTilesTest, APaletteThatCannotBePutInPlaceBringsTheOldImageBack) {
    WriteTiles(Stem(), 128, 128);
    WritePaletteCopies(Stem(), 4, Pattern(768, 1));
    // The failed join must undo the image it has already put in place. In the first round that
    // means bringing the old one back, in the second leaving no x.raw at all.
    for (const bool oldImage : {true, false}) {
        SCOPED_TRACE(oldImage ? "old image" : "no image before");
        // The second round must start without an image, and the first round's old one is there
        // again by then.
        std::filesystem::remove(dir / "x.raw");
        if (oldImage) {
            WriteBytes(dir / "x.raw", Pattern(5));
        }
        WriteBytes(dir / "x.ACT", Pattern(768, 2));
        // The palette is written before the flag is set, since the flag would block the write. The
        // flag goes when this object is destroyed at the end of the round, which lets the next
        // round write x.ACT again and the folder be removed.
        const Immutable stuck(dir / "x.ACT");
        if (!stuck.Made()) {
            // Leaves the whole test, not just this round, because the second round needs the flag
            // too.
            GTEST_SKIP() << "cannot make a file immutable here (needs root and a file system "
                            "that has the flag)";
        }
        const auto before = Snapshot(dir.Path());
        ExpectFailure(Join("x.raw"), Says(Why::CannotWrite, dir / "x.ACT"),
                      Reason(std::errc::operation_not_permitted));
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

TEST_F(JoinTilesTest, TheNewFilesTakeTheModeOwnerAndGroupOfTheOld) {
    WriteTiles(Stem(), 128, 128);
    WritePaletteCopies(Stem(), 4, Pattern(768, 1));
    // The mask can only be read by setting another, so the old one is put back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    struct Case {
        std::optional<mode_t> old;  // none: the files are new
        mode_t expected;
    };
    // The files at 0444 must be replaced although nobody may write to them: a rename needs leave
    // to change the folder, not the file. New files get the usual mode less the mask, so a mask of
    // 022 gives 0644.
    const Case cases[] = {
        {0600, 0600}, {0640, 0640}, {0751, 0751}, {0444, 0444}, {std::nullopt, 0666 & ~mask}};
    for (const Case& c : cases) {
        // The trace shows the mode in decimal: 0600 appears as 384.
        SCOPED_TRACE(c.old ? std::to_string(*c.old) : "new");
        for (const std::string name : {"x.raw", "x.ACT"}) {
            // Takes away the files the last join left, so that an old file has just the case's
            // mode and the last case finds none.
            std::filesystem::remove(dir / name);
            if (c.old) {
                WriteBytes(dir / name, Pattern(5));
                ASSERT_EQ(::chmod((dir / name).c_str(), *c.old), 0);
            }
        }
        const image::Result<image::Joined> joined = Join("x.raw");
        ASSERT_TRUE(joined.Ok()) << testutil::Describe(joined.Failure());
        // The mode from the system also holds the file type; 07777 keeps the permission bits with
        // set-user, set-group and sticky.
        EXPECT_EQ(ModeOf(dir / "x.raw") & 07777, c.expected);
        EXPECT_EQ(ModeOf(dir / "x.ACT") & 07777, c.expected);
    }
    // Owner and group pass over where the system lets us set them: as root, any, but a user
    // namespace's root only those it maps.
    if (::geteuid() == 0) {
        for (const std::string name : {"x.raw", "x.ACT"}) {
            // These ids differ from root's own, so a new file that simply kept its maker's ids
            // would show.
            if (::chown((dir / name).c_str(), 4242, 4343) != 0) {
                // Kept at once, since later calls may change errno.
                const int error = errno;
                // EINVAL is what a user namespace gives for ids it does not map, and EPERM means
                // the right is lacking. Any other error fails the test.
                ASSERT_TRUE(error == EINVAL || error == EPERM) << std::strerror(error);
                GTEST_SKIP() << "the modes pass over; the owner is not tried, since the system "
                                "cannot give a file the ids 4242:4343 here ("
                             << std::strerror(error) << ")";
            }
        }
        // The join replaces the files just given away, so the ids read below belong to the new
        // ones.
        ASSERT_TRUE(Join("x.raw").Ok());
        for (const std::string name : {"x.raw", "x.ACT"}) {
            struct stat info {};
            ASSERT_EQ(::stat((dir / name).c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, 4242u) << name;
            EXPECT_EQ(info.st_gid, 4343u) << name;
        }
    }
}

TEST_F(JoinTilesTest, TakesNamesAsLongAsTheSystemAllows) {
    const Bytes expected = WriteTiles(Stem(), 128, 128);
    WritePaletteCopies(Stem(), 4, Pattern(768, 1));
    const long longest = ::pathconf(dir.Path().c_str(), _PC_NAME_MAX);
    // pathconf returns -1 when there is no limit or it cannot tell; this stops the test then,
    // before a length is worked out from it.
    ASSERT_GT(longest, 10);
    // At the full length nothing can be added to the name, so a temporary name made by lengthening
    // it would be refused. At five less only a short addition fits. With a limit of 255 the names
    // have 250 and 255 characters.
    for (const long length : {longest - 5, longest}) {
        SCOPED_TRACE(length);
        // Four characters are kept back for the ending, .raw or .ACT.
        const std::string stem(static_cast<std::size_t>(length) - 4, 'a');
        const image::Result<image::Joined> joined = Join(stem + ".raw");
        ASSERT_TRUE(joined.Ok()) << testutil::Describe(joined.Failure());
        EXPECT_EQ(ReadBytes(dir / (stem + ".raw")), expected);
        EXPECT_EQ(ReadBytes(dir / (stem + ".ACT")), Pattern(768, 1));
        std::filesystem::remove(dir / (stem + ".raw"));
        std::filesystem::remove(dir / (stem + ".ACT"));
        // Four tiles and their four copies. The joined files were removed just above, so a
        // temporary file left over would make this nine.
        EXPECT_EQ(ListFiles(dir.Path()).size(), 8u);  // nothing left beside the tiles
    }
}

// The warning names the first copy that is missing or unlike the first one there.
TEST_F(JoinTilesTest, NamesTheFirstOddPaletteCopy) {
    const Bytes palette = Pattern(768, 1);
    const Bytes other = Pattern(768, 2);
    struct Case {
        std::string name;
        std::map<int, std::optional<Bytes>> copies;  // over the alike ones; none: removed
        std::optional<std::int64_t> picked;
        std::optional<int> odd;  // the copy named in the warning
        std::optional<Bytes> written;
    };
    // Copies are held against the first one there. When copy 0 is the odd one, the copy named is
    // therefore 1, the first unlike it. Without a pick, one odd copy means a warning and no
    // palette, while no copies at all means neither. A pick settles the matter: copy 4 is written
    // and the others are not held against it.
    const Case cases[] = {
        {"all alike", {}, std::nullopt, std::nullopt, palette},
        {"one differs", {{3, other}}, std::nullopt, 3, std::nullopt},
        {"two differ", {{1, other}, {4, other}}, std::nullopt, 1, std::nullopt},
        {"missing, then differs", {{2, std::nullopt}, {4, other}}, std::nullopt, 2, std::nullopt},
        {"differs, then missing", {{1, other}, {5, std::nullopt}}, std::nullopt, 1, std::nullopt},
        {"short, then differs", {{3, Pattern(700, 1)}, {5, other}}, std::nullopt, 3, std::nullopt},
        {"the first differs from the rest", {{0, other}}, std::nullopt, 1, std::nullopt},
        {"none at all",
         {{0, std::nullopt},
          {1, std::nullopt},
          {2, std::nullopt},
          {3, std::nullopt},
          {4, std::nullopt},
          {5, std::nullopt}},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"one picked among odd ones",
         {{1, other}, {4, Pattern(768, 3)}},
         4,
         std::nullopt,
         Pattern(768, 3)},
    };
    // Once is enough, as the joins leave the tiles alone. At 192 x 128 there are six, so the
    // copies run from 0 to 5.
    WriteTiles(Stem(), 192, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts back all six alike copies, undoing what the last case changed or removed.
        WritePaletteCopies(Stem(), 6, palette);
        for (const auto& [n, bytes] : c.copies) {
            const std::string path = image::TilePaletteFileName(Stem(), n);
            if (bytes) {
                WriteBytes(path, *bytes);
            } else {
                std::filesystem::remove(path);
            }
        }
        // A palette from an earlier case would spoil the check that none is written when the
        // copies differ.
        std::filesystem::remove(dir / "x.ACT");
        const image::Result<image::Joined> joined = Join("x.raw", 192, 128, c.picked);
        ASSERT_TRUE(joined.Ok()) << testutil::Describe(joined.Failure());
        const image::Joined& result = joined.Value();
        std::vector<image::Refusal> warnings;
        // At most one warning is expected, even where several copies are odd.
        if (c.odd) {
            warnings.push_back(image::Refused(Why::PaletteCopiesDiffer,
                                              image::TilePaletteFileName(Stem(), *c.odd)));
        }
        EXPECT_EQ(result.warnings, warnings);
        EXPECT_EQ(result.palettePath, c.written ? dir / "x.ACT" : "");
        EXPECT_EQ(Exists(dir / "x.ACT"), c.written.has_value());
        if (c.written) {
            EXPECT_EQ(ReadBytes(dir / "x.ACT"), *c.written);
        }
    }
}

// Grey tiles beside an old palette: one warning, for the name an open would take.
TEST_F(JoinTilesTest, NamesTheOnePaletteAnOpenWouldTake) {
    struct Case {
        std::vector<std::string> there;
        std::string named;
    };
    // Together the cases fix the order of choice: .ACT goes before .Act, and .Act before .act.
    const Case cases[] = {
        {{"back.ACT"}, "back.ACT"},
        {{"back.Act"}, "back.Act"},
        {{"back.act"}, "back.act"},
        {{"back.ACT", "back.act"}, "back.ACT"},
        {{"back.Act", "back.act"}, "back.Act"},
        {{"back.ACT", "back.Act", "back.act"}, "back.ACT"},
    };
    // Two tiles without palette copies, so the join has no palette of its own to write over the
    // old one.
    WriteTiles(Stem(), 128, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named + " of " + std::to_string(c.there.size()));
        for (const std::string name : {"back.ACT", "back.Act", "back.act"}) {
            std::filesystem::remove(dir / name);
        }
        for (const std::string& name : c.there) {
            WriteBytes(dir / name, Pattern(768));
        }
        const image::Result<image::Joined> joined = Join("back.raw", 128, 64);
        ASSERT_TRUE(joined.Ok()) << testutil::Describe(joined.Failure());
        const image::Joined& result = joined.Value();
        // Exactly one warning, even with all three palettes there.
        EXPECT_EQ(result.warnings, std::vector{image::Refused(Why::StalePalette, dir / c.named)});
        EXPECT_EQ(result.palettePath, "");
    }
}

// Copies left by an earlier split are older than every tile of the later one; an edited tile is
// newer than its copy, but not than the other copies.
TEST_F(JoinTilesTest, WarnsOfPaletteCopiesOlderThanEveryTile) {
    // Only the order of the three times matters: copies from an earlier split, then the tiles'
    // split, then an edit.
    const std::int64_t early = 1'600'000'000;
    const std::int64_t split = early + 1000;
    const std::int64_t edit = split + 1000;
    struct Case {
        std::string name;
        std::map<int, std::int64_t> tiles;   // over split
        std::map<int, std::int64_t> copies;  // over split
        std::optional<std::int64_t> picked;
        std::optional<int> named;  // the copy the warning names
    };
    // What counts is whether the newest copy is older than the oldest tile. With copies at early,
    // early, early + 5 and early, the newest is copy 2, still before the split, so it is named.
    // With one tile edited, copy 3 at split + 3 is later than the three other tiles and nothing is
    // said. With every tile edited it is older than them all and is named. A picked copy is judged
    // alone, but still against every tile.
    const Case cases[] = {
        {"as split", {}, {}, std::nullopt, std::nullopt},
        {"tiles split again without a palette",
         {},
         {{0, early}, {1, early}, {2, early + 5}, {3, early}},
         std::nullopt,
         2},
        {"one copy left from before", {}, {{1, early}}, std::nullopt, std::nullopt},
        {"one tile edited", {{2, edit}}, {}, std::nullopt, std::nullopt},
        {"every tile edited", {{0, edit}, {1, edit}, {2, edit}, {3, edit}}, {}, std::nullopt, 3},
        {"picked copy from before", {}, {{3, early}}, 3, 3},
        {"picked copy's tile edited", {{3, edit}}, {}, 3, std::nullopt},
    };
    WriteTiles(Stem(), 128, 128);
    WritePaletteCopies(Stem(), 4, Pattern(768, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the times of all four tiles and copies in each round, so nothing of the last case
        // carries over.
        for (int n = 0; n < 4; ++n) {
            const auto tileAt = c.tiles.find(n);
            const auto copyAt = c.copies.find(n);
            // A time that cannot be set stops the test, since the cases mean nothing without it.
            ASSERT_TRUE(SetModified(image::TileFileName(Stem(), n),
                                    tileAt == c.tiles.end() ? split : tileAt->second));
            // The split writes each copy just after its tile.
            ASSERT_TRUE(SetModified(image::TilePaletteFileName(Stem(), n),
                                    copyAt == c.copies.end() ? split + n : copyAt->second));
        }
        const image::Result<image::Joined> joined = Join("x.raw", 128, 128, c.picked);
        ASSERT_TRUE(joined.Ok()) << testutil::Describe(joined.Failure());
        const image::Joined& result = joined.Value();
        std::vector<image::Refusal> warnings;
        if (c.named) {
            warnings.push_back(image::Refused(Why::PaletteCopiesOlderThanTiles,
                                              image::TilePaletteFileName(Stem(), *c.named)));
            // The count is how many copies the warning speaks for: the picked one alone, or all
            // four.
            warnings.back().count = c.picked ? 1 : 4;
        }
        EXPECT_EQ(result.warnings, warnings);
        EXPECT_EQ(ReadBytes(dir / "x.ACT"), Pattern(768, 1));  // written all the same
    }
}

}  // namespace

}  // namespace qtesk
