// Runs the qtesk-join program itself, as a script would.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "tests/jointestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using jointest::SetModified;
using jointest::Snapshot;
using jointest::WritePaletteCopies;
using jointest::WriteTiles;
using testutil::Bytes;
using testutil::ListFiles;
using testutil::Pattern;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

// What a finished program left behind. The status stays -1 when the program could not be started
// or was ended by a signal, which no exit status of 0 to 255 can be mistaken for.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
    long peakKiB = 0;  // the largest the program's resident memory grew
};

// The whole file as text; one that cannot be opened reads as empty.
std::string Text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class JoinCliTest : public ::testing::Test {
protected:
    // Runs the program in the test's folder with these arguments, no shell between.
    Ran Start(const char* program, const std::vector<std::string>& args) {
        // posix_spawn wants pointers to non-const characters, hence the casts. They point into
        // args, which outlives the call, and the list must end with a null pointer.
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        // The child carries these out in the order they are added, before the program starts:
        // first the change of folder, then the two redirections. O_TRUNC keeps the text of an
        // earlier run in the same test out of this one's.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir.Path().c_str());
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (output / "out").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (output / "err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        Ran run;
        if (::posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            struct rusage usage {};
            // wait4 stands in for waitpid because it also reports the resources of this one child,
            // so the peak is not mixed with that of programs run before it.
            if (::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) {
                run.status = WEXITSTATUS(status);
            }
            run.peakKiB = usage.ru_maxrss;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read only after the wait, when the program has written all it will.
        run.out = Text(output / "out");
        run.err = Text(output / "err");
        return run;
    }
    Ran Join(const std::vector<std::string>& args) { return Start(QTESK_JOIN, args); }

    // Four tiles of a 128 x 128 image as t000.Raw, ..., with alike palette copies.
    Bytes MakeTiles() {
        // Tiles are 64 x 64, so the image makes two rows of two, 4096 bytes each.
        const Bytes image = WriteTiles(dir / "t", 128, 128);
        WritePaletteCopies(dir / "t", 4, Pattern(768, 1));
        return image;
    }

    TempDir dir;
    // Holds the captured streams apart from dir, so that they never show up in a snapshot or
    // listing of the folder under test.
    TempDir output;
};

// Each case puts something in the way of the image or its palette, and expects the join to refuse
// with status 1, print nothing to standard output and leave the folder's snapshot unchanged.
TEST_F(JoinCliTest, ARefusedTargetLeavesEveryFileAsItWas) {
    struct Case {
        std::string image;
        std::function<bool(const TempDir&)> setUp;  // false: this system cannot make the case
        std::string err;
    };
    // The palette's name is the image's with the extension .ACT: k.raw leads to k.ACT, where a
    // folder stands, and j.ACT leads to itself, so image and palette would collide.
    const Case cases[] = {
        {"j.ACT", [](const TempDir&) { return true; },
         "qtesk-join: Error writing file j.ACT: the palette would be written over the image\n"},
        {"k.raw",
         [](const TempDir& d) {
             // An old image that could be written over by itself: it must survive when only the
             // palette's target is refused.
             WriteBytes(d / "k.raw", Pattern(5));
             return std::filesystem::create_directory(d / "k.ACT");
         },
         "qtesk-join: Error writing file k.ACT: Is a directory\n"},
        {"mynull",
         [](const TempDir& d) {
             // Making a device node usually needs root; where it fails, the loop leaves the case
             // out instead of failing the test.
             return ::mknod((d / "mynull").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         "qtesk-join: Error writing file mynull: it is not a regular file\n"},
        {"ofifo", [](const TempDir& d) { return ::mkfifo((d / "ofifo").c_str(), 0644) == 0; },
         "qtesk-join: Error writing file ofifo: it is not a regular file\n"},
        // A PNG is planned as the image is.
        {"folder.png",
         [](const TempDir& d) { return std::filesystem::create_directory(d / "folder.png"); },
         "qtesk-join: Error writing file folder.png: Is a directory\n"},
        {"tile.PNG",
         [](const TempDir& d) { return ::symlink("t002.Raw", (d / "tile.PNG").c_str()) == 0; },
         "qtesk-join: Error writing file tile.PNG: it is one of the tiles being joined\n"},
    };
    MakeTiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        if (!c.setUp(dir)) {
            std::cout << "case left out, this system cannot make it: " << c.image << "\n";
            continue;
        }
        // Taken after the case's own setup, and anew for each case, since the cases share one
        // folder and what the earlier ones made is still there.
        const auto before = Snapshot(dir.Path());
        const Ran run = Join({"-W", "128", "-H", "128", "-o", c.image, "t.raw"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

TEST_F(JoinCliTest, WritesTheTargetsItIsGiven) {
    const Bytes image = MakeTiles();
    std::filesystem::create_directory(dir / "real");
    WriteBytes(dir / "real/photo.raw", Pattern(5));
    ASSERT_EQ(::symlink("real/photo.raw", (dir / "link.raw").c_str()), 0);
    struct Case {
        std::string image;
        std::string written;  // where the image lands
    };
    // The first name is 246 + 4 = 250 characters long, close to the 255 bytes that common Linux
    // file systems allow for a name, so a spare file with a much longer name beside it could not
    // be created.
    const Case cases[] = {
        {std::string(246, 'n') + ".raw", std::string(246, 'n') + ".raw"},
        // A link is followed, as the split and the desktop program follow it.
        {"link.raw", "real/photo.raw"},
    };
    for (const Case& c : cases) {
        // The length tells the cases apart, 250 and 8, without printing the long name.
        SCOPED_TRACE(c.image.size());
        const Ran run = Join({"-W", "128", "-H", "128", "-q", "-o", c.image, "t.raw"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(ReadBytes(dir / c.written), image);
    }
    // The join must write through the link, not put a file in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.raw"));
    // The palette goes beside the image it belongs to, not beside the link.
    EXPECT_EQ(ListFiles(dir / "real"), (std::vector<std::string>{"photo.ACT", "photo.raw"}));
    EXPECT_FALSE(std::filesystem::exists(dir / "link.ACT"));
}

// Usage errors end with status 2, where a join refused over its files ends with 1. No tiles are
// made here, so the arguments have to be judged before a tile is opened.
TEST_F(JoinCliTest, BadUsageSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const std::vector<std::string> size = {"-W", "128", "-H", "128", "-o", "x.raw"};
    // Puts the common size and target in front and the tiles' name last: {"--palette-from", "4"}
    // becomes -W 128 -H 128 -o x.raw --palette-from 4 t.raw. The list is taken by value, so it can
    // be changed in place.
    const auto with = [&](std::vector<std::string> more) {
        more.insert(more.begin(), size.begin(), size.end());
        more.push_back("t.raw");
        return more;
    };
    const std::string range = "; the tiles are 0 to 3";
    // Of the two huge tile numbers, twenty nines fit no 64-bit integer, while 9223372036854775807
    // is the largest signed one; both must be repeated as typed. The size 65536 x 32768 is
    // 2147483648 pixels, one more than a signed 32-bit integer holds.
    const Case cases[] = {
        {with({"--palette-from", "-1"}), "--palette-from: there is no tile -1" + range},
        {with({"--palette-from", "4"}), "--palette-from: there is no tile 4" + range},
        {with({"--palette-from", "99999999999999999999"}),
         "--palette-from: there is no tile 99999999999999999999" + range},
        {with({"--palette-from", "9223372036854775807"}),
         "--palette-from: there is no tile 9223372036854775807" + range},
        {with({"--palette-from", "1x"}), "--palette-from: there is no tile 1x" + range},
        {with({"--palette-from", "+1"}), "--palette-from: there is no tile +1" + range},
        {with({"--palette-from", ""}), "--palette-from: there is no tile " + range},
        {{"-W", "64", "-H", "64", "--palette-from", "1", "-o", "x.raw", "t.raw"},
         "--palette-from: there is no tile 1; the only tile is 0"},
        {{"-W", "65536", "-H", "32768", "-o", "x.raw", "t.raw"}, "-W, -H: Sizes are too large"},
        {{"-W", "128", "-H", "128", "-o", "", "t.raw"},
         "--output: the image's name must not be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const Ran run = Join(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "qtesk-join: " + c.firstLine);
        // The leading line break requires the usage text to start a line of its own after the
        // message.
        EXPECT_NE(run.err.find("\nUsage: qtesk-join"), std::string::npos) << run.err;
    }
}

// A band of an image 33554368 pixels wide is 2 GiB; four tiles of it are 16 KiB.
TEST_F(JoinCliTest, AMissingTileIsFoundBeforeTheMemoryOfItsBand) {
    MakeTiles();
    // 33554368 x 64 is 2147479552 bytes, one tile short of 2^31, so the size itself is accepted
    // and the join gets as far as the tiles. t000.Raw to t003.Raw exist, which makes t004.Raw the
    // first one missing.
    const Ran run = Join({"-W", "33554368", "-H", "64", "-o", "n.raw", "t.raw"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qtesk-join: Error opening file t004.Raw: No such file or directory\n");
    // The limit is 256 MiB, far above what four tiles need and far below the band, so filling a
    // buffer for the whole band would break it.
    EXPECT_LT(run.peakKiB, 256 * 1024);
    EXPECT_FALSE(testutil::Exists(dir / "n.raw"));
}

// Split again without a palette, the tiles are new and the copies beside them are not.
TEST_F(JoinCliTest, WarnsOfPaletteCopiesLeftByAnEarlierSplit) {
    WriteBytes(dir / "img.raw", Pattern(128 * 128, 4));
    WriteBytes(dir / "img.ACT", Pattern(768, 1));
    ASSERT_EQ(Start(QTESK_SPLIT, {"-W", "128", "-q", "-o", "t.raw", "img.raw"}).status, 0);
    // Old times one second apart make every copy older than the new tiles and t003.Act the newest
    // copy, the one the warning names.
    for (int n = 0; n < 4; ++n) {
        ASSERT_TRUE(SetModified(image::TilePaletteFileName(dir / "t", n), 1'600'000'000 + n));
    }
    // Without the palette the second split writes new tiles but no copies, so those of the first
    // remain beside them.
    std::filesystem::remove(dir / "img.ACT");
    ASSERT_EQ(Start(QTESK_SPLIT, {"-W", "128", "-q", "-o", "t.raw", "img.raw"}).status, 0);
    const Ran run = Join({"-W", "128", "-H", "128", "-o", "back.raw", "t.raw"});
    // The warning does not make the join fail: the palette is written and the status is 0.
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "qtesk-join: warning: The palette copies are older than every tile, even the "
              "newest of them, t003.Act, so they may be left from an earlier split; the palette "
              "is written all the same\n");
    EXPECT_EQ(run.out, "Joined 4 tiles into back.raw (128 x 128), palette back.ACT\n");
}

// The image fits on the disk and its palette does not: both old files stay.
TEST_F(JoinCliTest, AFullDiskForThePaletteLeavesTheOldImage) {
    MakeTiles();
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    if (std::system(("mount -t tmpfs -o size=12k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    // With pages of 4 KiB the old image takes one of the disk's three. The new one, 64 x 128 =
    // 8192 bytes, takes the other two while the old still stands, and nothing is left for the
    // palette.
    WriteBytes(disk + "/half.raw", Pattern(10));
    const Ran run = Join({"-W", "64", "-H", "128", "-o", "disk/half.raw", "t.raw"});
    const std::vector<std::string> left = ListFiles(disk);
    const Bytes old = ReadBytes(disk + "/half.raw");
    // The folder is listed and read before this, because the files on the mounted disk are out of
    // reach afterwards. The checks come later, so the disk is unmounted whatever they find.
    [[maybe_unused]] const int unmounted = std::system(("umount '" + disk + "'").c_str());

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qtesk-join: Error writing file disk/half.ACT: No space left on device\n");
    // Neither the new image's spare file nor a begun palette may remain.
    EXPECT_EQ(left, std::vector<std::string>{"half.raw"});
    EXPECT_EQ(old, Pattern(10));
}

// A PNG written part of the way leaves the old one; no spare file stays behind.
TEST_F(JoinCliTest, AFullDiskLeavesTheOldPngSheet) {
    // 256 x 256 makes four rows of four tiles, hence the 16 palette copies. The 65536 pixels go to
    // a disk of 16 KiB that already holds the old sheet, so the PNG runs out of room part of the
    // way.
    WriteTiles(dir / "t", 256, 256);
    WritePaletteCopies(dir / "t", 16, Pattern(768, 1));
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    if (std::system(("mount -t tmpfs -o size=16k tmpfs '" + disk + "' 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    WriteBytes(disk + "/sheet.png", Pattern(10));
    const Ran run = Join({"-W", "256", "-H", "256", "-o", "disk/sheet.png", "t.raw"});
    const std::vector<std::string> left = ListFiles(disk);
    const Bytes old = ReadBytes(disk + "/sheet.png");
    [[maybe_unused]] const int unmounted = std::system(("umount '" + disk + "'").c_str());

    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qtesk-join: Error writing file disk/sheet.png: No space left on device\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(left, std::vector<std::string>{"sheet.png"});
    EXPECT_EQ(old, Pattern(10));
}

// The palette is inside a PNG: a folder at the palette's name is no obstacle, the copies that
// differ leave it grey, and the one picked is the one inside.
TEST_F(JoinCliTest, APngSheetTakesThePaletteAsTheRawImageWouldHaveItBeside) {
    MakeTiles();
    // The same folder makes a join into k.raw fail, as the refused targets show; a PNG needs no
    // file at that name.
    std::filesystem::create_directory(dir / "k.ACT");
    struct Case {
        std::vector<std::string> args;
        Bytes plte;  // empty for a grey PNG
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"-o", "k.png", "t.raw"},
         Pattern(768, 1),
         "Joined 4 tiles into k.png (128 x 128), palette inside\n",
         ""},
        {{"-o", "k.png", "--palette-from", "3", "t.raw"},
         Pattern(768, 2),
         "Joined 4 tiles into k.png (128 x 128), palette inside\n",
         ""},
        {{"-o", "k.png", "t.raw"},
         {},
         "Joined 4 tiles into k.png (128 x 128), no palette\n",
         "qtesk-join: warning: The tiles' palette copies are not all alike (t003.Act is "
         "missing or differs), so no palette is written; --palette-from N takes tile N's\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out + c.err);
        // The cases must run in this order. The first needs all four copies alike; from the second
        // on t003.Act differs, so tile 3's palette is either asked for by number or the reason
        // that none is written.
        if (&c != &cases[0]) {
            WriteBytes(dir / "t003.Act", Pattern(768, 2));
        }
        std::vector<std::string> args{"-W", "128", "-H", "128"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran run = Join(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        // The PLTE chunk as the file holds it, read by Python.
        const Ran plte = Start("/usr/bin/env",
                               {"python3", "-c",
                                "import sys; d = open('k.png', 'rb').read(); i = d.find(b'PLTE'); "
                                "sys.stdout.buffer.write(d[i + 4:i + 772] if i > 0 else b'')"});
        // The script finds the chunk's type and skips its four letters: i + 4 to i + 772 are the
        // 768 bytes of 256 colours. Without the chunk it prints nothing, which equals the empty
        // palette of the grey case.
        EXPECT_EQ(Bytes(plte.out.begin(), plte.out.end()), c.plte);
        EXPECT_TRUE(std::filesystem::is_directory(dir / "k.ACT"));
    }
}

}  // namespace

}  // namespace qtesk
