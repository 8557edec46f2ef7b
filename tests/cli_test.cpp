// Runs the qtesk-split program itself, as a script would.

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "tests/previewcanvas.h"
#include "tests/testutil.h"

namespace qtesk {

using testutil::Bytes;
using testutil::Exists;
using testutil::ListFiles;
using testutil::Pattern;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::TileOf;
using testutil::WriteBytes;

namespace {

// What one shell command left behind. A status of -1 stands for a shell that did not exit in the
// normal way; otherwise it is the exit code, which the tests expect to be 0 on success, 1 on a
// refusal or failure and 2 on bad usage.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, without an error. An empty file sets the
// fail bit of the string stream, which does no harm because nothing but str() is called on it
// afterwards.
std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Asks the shell to look the name up on its path without running it. The tests use this to skip
// when a helper tool is not installed. The name goes into the command unquoted, so it must be a
// plain word.
bool HaveCommand(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Gives each test two new folders and runs the program through the shell, so that quoting,
// patterns and redirections act as they would in a script. Tests lay files in dir, call Split or
// Shell, then compare the Outcome and the files left in dir.
class CliTest : public ::testing::Test {
protected:
    // Runs a shell command in the test's folder.
    Outcome Shell(const std::string& command) {
        // The redirections bind to the last command of the text alone. In "ulimit ... && program"
        // they catch the program's output, while a command with its own redirection, or several
        // commands joined by a semicolon, must come in parentheses to be taken as one. The quotes
        // keep a folder with spaces whole, but not one that holds a single quote.
        const std::string line = "cd '" + dir.Path() + "' && " + command + " >'" + output.Path() +
                                 "/out' 2>'" + output.Path() + "/err'";
        // system() returns a wait status, not an exit code: a program that exits with 1 gives 256
        // on Linux. The macros take it apart on the next line.
        const int raw = std::system(line.c_str());
        // The shell has ended by now, so both files are complete when they are read. Each run with
        // a redirected command truncates them first, so the text of one run does not mix with that
        // of the next.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(output / "out"),
                Slurp(output / "err")};
    }

    // args are passed through the shell as they stand.
    Outcome Split(const std::string& args) { return Shell("'" QTESK_SPLIT "' " + args); }

    // The working folder of every command, so the tests can use short relative names, and the
    // messages they compare hold those same short names.
    TempDir dir;
    // Holds the captured streams apart from dir. Were they in dir, each ListFiles of it would also
    // show out and err.
    TempDir output;
};

// 128 x 64 is 8192 bytes, the length of the file, and gives two tiles of 64 x 64 side by side. The
// tiles take the image's name without its extension, then a three-digit number and .Raw.
TEST_F(CliTest, SplitsBesideTheImageAndSaysWhatItWrote) {
    WriteBytes(dir / "photo.raw", Pattern(8192));
    const Outcome run = Split("-W 128 -H 64 photo.raw");
    EXPECT_EQ(run.status, 0);
    // The summary says where a palette was looked for when none was found.
    EXPECT_EQ(run.out,
              "Wrote 2 tiles in 2 files: photo000.Raw to photo001.Raw, no palette: no usable "
              "photo.ACT, photo.Act or photo.act\n");
    EXPECT_EQ(run.err, "");  // no progress bar when stderr is no terminal
    EXPECT_EQ(ListFiles(dir.Path()),
              (std::vector<std::string>{"photo.raw", "photo000.Raw", "photo001.Raw"}));
}

// One side given: the other is the file's length over it; neither: the square side, told.
TEST_F(CliTest, MissingSideIsTheLengthOverTheOther) {
    // 65536 bytes can be cut in many ways. With 128 for the width the height is 65536 / 128 = 512,
    // with 64 for the height the width is 1024, and with neither the side is 256. Each of them
    // makes 16 tiles, so one expected summary serves every case.
    WriteBytes(dir / "square.raw", Pattern(256 * 256));
    WriteBytes(dir / "square.ACT", Pattern(768));
    const std::string guessed =
        "No -W or -H: square.raw is taken as 256 x 256 (the square side); qtesk-split --sizes "
        "square.raw lists every size that fits\n";
    const std::pair<std::string, std::string> cases[] = {
        {"--width 128", ""},
        {"-H 64", ""},
        {"", guessed},
        {"-q", ""},
    };
    // told is what follows the summary on standard output. It is empty when a side was given, and
    // also under -q, which drops the guess along with the summary.
    for (const auto& [args, told] : cases) {
        SCOPED_TRACE(args);
        const Outcome run = Split(args + " square.raw");
        EXPECT_EQ(run.status, 0) << run.err;
        // The + binds tighter than ?:, so told is joined to the summary and is no part of the -q
        // branch. Sixteen tiles with a palette copy each make the 32 files, and the last name is
        // therefore an .Act.
        EXPECT_EQ(run.out, args == "-q" ? ""
                                        : "Wrote 16 tiles in 32 files: square000.Raw to "
                                          "square015.Act, with palette copies of square.ACT\n" +
                                              told);
    }
    EXPECT_EQ(ReadBytes(dir / "square003.Act"), Pattern(768));
    // A side that does not divide the length leaves the square side for the other.
    const Outcome odd = Split("-W 192 square.raw");
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(odd.err,
              "qtesk-split: Image size, and Image file size, do not match (192 x 256 = 49152 "
              "bytes, the file has 65536; --sizes lists the sizes that fit)\n");
}

TEST_F(CliTest, BaseIsTakenAsTheSaveDialogWouldGiveIt) {
    WriteBytes(dir / "photo.raw", Pattern(4096));
    std::filesystem::create_directory(dir / "out");
    // A base with the extension and one without lead to the same tile name, map000.Raw.
    for (const std::string base : {"out/map.raw", "out/map"}) {
        SCOPED_TRACE(base);
        // Takes away the tile of the round before, which would otherwise pass the check even if
        // this run wrote nothing. On the first round there is nothing to remove, and remove() just
        // returns false.
        std::filesystem::remove(dir / "out/map000.Raw");
        const Outcome run = Split("-o " + base + " photo.raw");
        EXPECT_EQ(run.status, 0) << run.err;
        // 4096 bytes are one tile of 64 x 64, so the tile holds the same bytes as the image.
        EXPECT_EQ(ReadBytes(dir / "out/map000.Raw"), Pattern(4096));
    }
}

TEST_F(CliTest, RefusalsPrintTheMessageAndExitOne) {
    // 8192 is no square number. The root is about 90.5, so the square side comes out as 90, which
    // gives the 90 x 90 = 8100 of the first message. 90 is no multiple of 64 either, and that is
    // the rule the message names.
    WriteBytes(dir / "odd.raw", Pattern(8192));
    struct Case {
        std::string args;
        std::string err;
    };
    // The messages are compared whole, spelling and line end included, so a change of wording in
    // the program has to be made here as well. The later cases give a size that fits the file
    // where needed, so that the run gets past the size checks to the error they are about.
    const Case cases[] = {
        // Size refusals say what was tried and where to look.
        {"odd.raw",
         "qtesk-split: Sizes are not divisble by 64 (90 x 90 = 8100 bytes, the file has 8192; "
         "--sizes lists the sizes that fit)\n"},
        {"-W 64 -H 64 odd.raw",
         "qtesk-split: Image size, and Image file size, do not match (64 x 64 = 4096 bytes, the "
         "file has 8192; --sizes lists the sizes that fit)\n"},
        {"-W -64 odd.raw", "qtesk-split: Sizes must not be negative\n"},
        {"-W 99999999999 odd.raw", "qtesk-split: Sizes are too large\n"},
        // File errors end with the system's reason.
        {"missing.raw", "qtesk-split: Error opening file missing.raw: No such file or directory\n"},
        {"-W 128 -H 64 -o none/map.raw odd.raw",
         "qtesk-split: Error writing file none/map000.Raw: No such file or directory\n"},
        {"--sizes missing.raw",
         "qtesk-split: Error opening file missing.raw: No such file or directory\n"},
        {"-W 128 -H 64 .", "qtesk-split: Error opening file .: Is a directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Split(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    // Looked at after all the cases: no refusal may leave a tile, a folder or an empty file
    // behind.
    EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"odd.raw"});
}

// A palette is 768 bytes. One of 100 bytes does not stop the split: the tile is made without a
// palette copy, the exit code stays 0 and the reason goes to the error stream.
TEST_F(CliTest, ShortPaletteIsAWarningOnly) {
    WriteBytes(dir / "photo.raw", Pattern(4096));
    WriteBytes(dir / "photo.ACT", Pattern(100));
    const Outcome run = Split("photo.raw");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err,
              "qtesk-split: warning: Palette file photo.ACT is shorter than 768 bytes and is not "
              "used\n");
    EXPECT_FALSE(Exists(dir / "photo000.Act"));
}

TEST_F(CliTest, RefusesToSplitTheImageOverItself) {
    // The base map.raw makes map000.Raw the name of the first tile, and that is the image itself.
    // The run must refuse before it opens the name for writing, since opening could already empty
    // the image.
    WriteBytes(dir / "map000.Raw", Pattern(4096));
    const Outcome run = Split("-o map.raw map000.Raw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qtesk-split: Error writing file map000.Raw: it is the image being split\n");
    EXPECT_EQ(ReadBytes(dir / "map000.Raw"), Pattern(4096));
}

TEST_F(CliTest, SizesListsEveryAcceptedPair) {
    WriteBytes(dir / "empty.raw", {});
    WriteBytes(dir / "two.raw", Pattern(8192));
    WriteBytes(dir / "odd.raw", Pattern(100));
    // The sides are multiples of 64, so the length must be a multiple of 4096. 8192 is two tiles,
    // one above the other or side by side; 100 bytes fit no pair; an empty file has the one pair 0
    // x 0.
    EXPECT_EQ(Split("--sizes empty.raw").out, "0 x 0\n");
    EXPECT_EQ(Split("--sizes two.raw").out, "64 x 128\n128 x 64\n");
    const Outcome odd = Split("--sizes odd.raw");
    EXPECT_EQ(odd.status, 1);
    EXPECT_EQ(
        odd.err,
        "qtesk-split: No width and height, both multiples of 64, make an image of 100 bytes\n");
    // The three inputs and nothing else, since --sizes writes no tiles.
    EXPECT_EQ(ListFiles(dir.Path()).size(), 3u);
}

TEST_F(CliTest, BadUsageExitsTwo) {
    // No a.raw or b.raw is laid in the folder. An absent image gives exit code 1, so a 2 here also
    // shows that the options are judged before any file is opened. The '' is turned by the shell
    // into an empty argument, which -p refuses.
    for (const std::string args :
         {"", "--sizes -W 64 a.raw", "--frobnicate a.raw", "-W", "--preview p.png -o out.raw a.raw",
          "--sizes --preview p.png a.raw", "-o out.raw a.raw b.raw", "--preview p.png a.raw b.raw",
          "-p '' a.raw", "--sizes -p x.pal a.raw"}) {
        SCOPED_TRACE(args);
        const Outcome run = Split(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage: qtesk-split [OPTIONS] IMAGE..."), std::string::npos)
            << run.err;
    }
}

// The expected picture comes from PaintPreview, the function under the preview namespace, drawn on
// a test canvas from an image built in memory. The test then compares it pixel by pixel with the
// PNG that the program wrote from the same bytes.
TEST_F(CliTest, PreviewIsTheWindowsPictureAndWritesNoTiles) {
    struct Case {
        const char* name;
        bool palette;
    };
    for (const Case c : {Case{"grey", false}, Case{"palette", true}}) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so the file count below holds and no palette of one case is
        // found by the other. It is not the working folder, so the paths are given in full and in
        // quotes.
        TempDir folder;
        WriteBytes(folder / "map.raw", Pattern(192 * 128, 5));
        if (c.palette) {
            WriteBytes(folder / "map.ACT", Pattern(image::PALETTE_BYTES, 77));
        }
        // The / binds before the +, so folder / "p.png" is a finished path by the time the closing
        // quote is joined to it.
        const Outcome run = Split("-W 192 -H 128 --preview '" + folder / "p.png" + "' '" +
                                  folder / "map.raw" + "'");
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "Wrote the preview of 192 x 128 pixels to " + folder / "p.png" + "\n");
        // The image and the PNG, and the palette where there is one. A tile written by mistake
        // would raise the count.
        EXPECT_EQ(ListFiles(folder.Path()).size(), c.palette ? 3u : 2u);

        // Must match the files written above: the same size and the same pattern seeds, 5 for the
        // pixels and 77 for the palette.
        image::LoadedImage image = testutil::MakeImage(192, 128);
        image.pixels = Pattern(192 * 128, 5);
        if (c.palette) {
            image.palette = Pattern(image::PALETTE_BYTES, 77);
            image.hasPalette = true;
        }
        testutil::Canvas expected(192, 128);
        preview::PaintPreview(image, true, preview::Point{}, expected);
        // Read back by libpng's own reader, as any viewer would.
        png_image written{};
        // libpng refuses a png_image whose version is not set. The other fields have to start as
        // zero, which the braces above see to.
        written.version = PNG_IMAGE_VERSION;
        ASSERT_NE(png_image_begin_read_from_file(&written, (folder / "p.png").c_str()), 0)
            << written.message;
        EXPECT_EQ(written.width, 192u);
        EXPECT_EQ(written.height, 128u);
        // A grey picture is written as a grey PNG, a third of the bytes.
        EXPECT_EQ((written.format & PNG_FORMAT_FLAG_COLOR) == 0, !c.palette);
        // Asks libpng for three bytes a pixel whatever the file holds. A grey PNG is widened to
        // equal red, green and blue, so both cases go through the same comparison.
        written.format = PNG_FORMAT_RGB;
        // PNG_IMAGE_SIZE works from the format as well as the sides, so it comes after the line
        // above. Here it is 192 x 128 x 3 = 73728 bytes.
        std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(written));
        ASSERT_NE(png_image_finish_read(&written, nullptr, rgb.data(), 0, nullptr), 0)
            << written.message;
        std::vector<preview::Rgb32> pixels;
        for (std::size_t at = 0; at + 2 < rgb.size(); at += 3) {
            // Packs a pixel as opaque alpha, red, green, blue from the top byte down, the form the
            // canvas keeps. The bytes 12, 34, 56 in hex become FF123456. Each byte is widened
            // before its shift, so no bits are lost.
            pixels.push_back(0xFF000000u | preview::Rgb32{rgb[at]} << 16 |
                             preview::Rgb32{rgb[at + 1]} << 8 | rgb[at + 2]);
        }
        EXPECT_EQ(pixels, expected.pixels);
    }
}

TEST_F(CliTest, PreviewRefusals) {
    WriteBytes(dir / "empty.raw", {});
    // 0 x 128 is 0 bytes and fits the empty file, so the size check passes and the run gets as far
    // as finding that there is nothing to draw.
    const Outcome empty = Split("-W 0 -H 128 --preview p.png empty.raw");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "qtesk-split: The image has no pixels, so there is no preview to write\n");
    EXPECT_FALSE(Exists(dir / "p.png"));

    WriteBytes(dir / "a.raw", Pattern(4096));
    // The target of the preview is the image itself. The read after it shows that the image was
    // not emptied before the refusal.
    const Outcome over = Split("--preview a.raw a.raw");
    EXPECT_EQ(over.status, 1);
    EXPECT_EQ(over.err, "qtesk-split: Error writing file a.raw: it is the image being split\n");
    EXPECT_EQ(ReadBytes(dir / "a.raw"), Pattern(4096));

    const Outcome nowhere = Split("--preview missing/p.png a.raw");
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err,
              "qtesk-split: Error writing file missing/p.png: No such file or directory\n");

    // /dev/full can be opened but fails on writing. The message must be about the kind of file, so
    // the target is checked before anything is written to it.
    const Outcome device = Split("--preview /dev/full a.raw");
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err, "qtesk-split: Error writing file /dev/full: it is not a regular file\n");

    // Laid down this late so that the runs above have no palette. Seed 1 makes its bytes known,
    // and the last line checks that they are still there after the refusal.
    WriteBytes(dir / "a.ACT", Pattern(768, 1));
    const Outcome palette = Split("--preview a.ACT a.raw");
    EXPECT_EQ(palette.status, 1);
    EXPECT_EQ(
        palette.err,
        "qtesk-split: Error writing file a.ACT: it is the palette of the image being split\n");
    EXPECT_EQ(ReadBytes(dir / "a.ACT"), Pattern(768, 1));
}

// libpng holds sides to a million pixels unless told otherwise; PNG itself allows 2^31 - 1.
TEST_F(CliTest, PreviewOfAVeryTallImage) {
    // 1000064 is 15626 x 64, the first multiple of 64 above a million. A sparse file gives the 64
    // million bytes without filling the disk.
    ASSERT_TRUE(testutil::MakeSparseFile(dir / "tall.raw", std::int64_t{64} * 1000064));
    const Outcome run = Split("-W 64 -H 1000064 --preview tall.png tall.raw");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    // The header's height, big-endian after the signature, the chunk length and "IHDR".
    const Bytes png = ReadBytes(dir / "tall.png");
    // Stops the test before the iterators below could run past the end of a short file.
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ((Bytes(png.begin() + 16, png.begin() + 24)),
              (Bytes{0, 0, 0, 64, 0, 0x0F, 0x42, 0x80}));
}

// The split and the preview hold a band of the image, never the whole: both of a 64 MiB image
// succeed in 32 MiB of address space.
TEST_F(CliTest, SplitAndPreviewHoldOneBandOfTheImage) {
    // ulimit -v counts in KiB, so 32768 is 32 MiB. It holds for the shell that Shell starts and
    // the program run from it, not for the test itself.
    const std::string limit = "ulimit -v 32768 && '" QTESK_SPLIT "' ";
    // A trial run that does no work. It tells a program that cannot start under this limit from
    // one that takes too much memory while splitting.
    if (Shell(limit + "--version").status != 0) {
        GTEST_SKIP() << "qtesk-split does not start in 32 MiB here (a sanitizer's shadow memory)";
    }
    ASSERT_TRUE(testutil::MakeSparseFile(dir / "big.raw", std::int64_t{64} << 20));
    std::filesystem::create_directory(dir / "t");
    // The same 64 MiB as two shapes. With a width of 64 the height is 1048576, a picture far
    // taller than wide. With 4096 it is 16384, so a band of 64 rows is 256 KiB and the image has
    // 64 x 256 = 16384 tiles.
    const std::string runs[] = {"-W 64 --preview big.png big.raw", "-q -W 4096 -o t/ big.raw"};
    for (const std::string& args : runs) {
        SCOPED_TRACE(args);
        const Outcome run = Shell(limit + args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(ListFiles(dir / "t").size(), 16384u);
    // The last of the tiles, numbered from 0, whose number has outgrown the three digits. A sparse
    // file reads as zeros, so the tile must be a full 4096 of them.
    EXPECT_EQ(ReadBytes(dir / "t/big16383.Raw"), Bytes(4096, 0));
}

TEST_F(CliTest, OutputThatCannotBeWrittenIsAFailure) {
    WriteBytes(dir / "a.raw", Pattern(4096));
    for (const std::string args : {"--sizes a.raw", "-o t.raw a.raw", "--preview p.png a.raw"}) {
        SCOPED_TRACE(args);
        // The parentheses matter. Shell adds its own redirection of standard output, and of two on
        // one command the later wins, so without them the output would land in the capture file
        // and not in /dev/full. The error stream is still caught from outside.
        const Outcome run = Shell("('" QTESK_SPLIT "' " + args + " >/dev/full)");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err,
                  "qtesk-split: Error writing the standard output: No space left on device\n");
    }
}

TEST_F(CliTest, BaseNamingAFolderPutsTheTilesInIt) {
    WriteBytes(dir / "img.raw", Pattern(8192));
    std::filesystem::create_directory(dir / "tiles");
    std::filesystem::create_directory(dir / "out2");
    // A trailing slash, the bare name of a folder that exists, and a path with a leading dot must
    // all mean the same folder. The tiles then take their name from the image, img.
    for (const std::string base : {"tiles/", "tiles", "./tiles/"}) {
        SCOPED_TRACE(base);
        // Starts each round with an empty folder, so that the listing shows the tiles of this run
        // alone. The folder must exist again before the run, or the base "tiles" would be a file
        // name.
        std::filesystem::remove_all(dir / "tiles");
        std::filesystem::create_directory(dir / "tiles");
        const Outcome run = Split("-W 64 -H 128 -o " + base + " img.raw");
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ListFiles(dir / "tiles"), (std::vector<std::string>{"img000.Raw", "img001.Raw"}));
    }
    // A short name in a folder does not cut into the folder's name.
    EXPECT_EQ(Split("-W 64 -H 128 -o out2/a.b img.raw").status, 0);
    EXPECT_EQ(ListFiles(dir / "out2"), (std::vector<std::string>{"000.Raw", "001.Raw"}));

    // An empty base is bad usage, with exit code 2. It is not taken for the current folder, and
    // the listing at the end shows that no tiles were put there.
    const Outcome empty = Split("-W 64 -H 128 -o '' img.raw");
    EXPECT_EQ(empty.status, 2);
    EXPECT_NE(empty.err.find("the base path must not be empty"), std::string::npos) << empty.err;
    EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"img.raw", "out2", "tiles"}));
}

// A real full disk: a small tmpfs, where the system lets the test mount one.
TEST_F(CliTest, FullDiskNamesTheFileAndTheReason) {
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    // From here to the umount there are only EXPECT-free steps: a failed ASSERT returns from the
    // test at once and would leave the disk mounted. Results are gathered first and checked after.
    if (Shell("mount -t tmpfs -o size=64k tmpfs '" + disk + "'").status != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    // 40 tiles of 4096 bytes are 160 KiB, which a disk of 64 KiB cannot hold, so the run must fail
    // partway. The image itself lies outside the small disk.
    WriteBytes(dir / "img.raw", Pattern(64 * 64 * 40));
    const Outcome run = Split("-W 64 -H 2560 -o disk/t.raw img.raw");
    const std::vector<std::string> written = ListFiles(disk);
    std::vector<Bytes> contents;
    for (const std::string& name : written) {
        // The contents of a tmpfs are gone once it is unmounted, so the tiles are read into memory
        // now.
        contents.push_back(ReadBytes(disk + "/" + name));
    }
    Shell("umount '" + disk + "'");

    EXPECT_EQ(run.status, 1);
    ASSERT_FALSE(written.empty());
    ASSERT_LT(written.size(), 40u);
    // Every tile there is whole; the one that failed, made by this run, is not left empty.
    const std::string failed = "t" + image::TileNumberText(std::ssize(written)) + ".Raw";
    EXPECT_EQ(run.err,
              "qtesk-split: Error writing file disk/" + failed + ": No space left on device\n");
    for (std::size_t n = 0; n < written.size(); ++n) {
        EXPECT_EQ(written[n], "t" + image::TileNumberText(static_cast<std::int64_t>(n)) + ".Raw");
        EXPECT_EQ(contents[n].size(), 4096u) << written[n];
    }
}

// A name can hold escape bytes; on a terminal they must not reach it as they are.
TEST_F(CliTest, ControlBytesOfPathsAreEscapedOnATerminal) {
    // The second test runs script once with a command that does nothing, because it may be
    // installed and still fail to get a terminal. In "-qec", q drops script's own messages, e
    // hands on the exit code of the command, and c takes the command.
    if (!HaveCommand("script") || Shell("script -qec true /dev/null").status != 0) {
        GTEST_SKIP() << "util-linux's script cannot give the program a terminal here";
    }
    struct Case {
        std::string name;     // a folder of that name fails to open
        std::string pattern;  // the shell's pattern types the name
        std::string shown;
        char control;
    };
    // In the C++ strings the escape \x1b ends at the bracket, which is no hex digit. DEL is
    // written in octal because that form stops after three digits, while a hex form would swallow
    // the b after it. The shown texts hold a real backslash and the three octal digits.
    const Case cases[] = {
        {"a\x1b[31mb.raw", "a*b.raw", "a\\033[31mb.raw", '\x1b'},
        {"d\177b.raw", "d*b.raw", "d\\177b.raw", '\177'},  // DEL is a control byte too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::filesystem::create_directory(dir / c.name);
        // The pattern stands within double quotes, so the outer shell leaves it alone and the
        // shell that script starts expands it to the real name. That way no control byte has to be
        // typed into the command.
        const Outcome shown =
            Shell("script -qec \"'" QTESK_SPLIT "' " + c.pattern + "\" /dev/null");
        // On a terminal both streams come out of script together, so the error is looked for in
        // out. It is searched for and not compared whole, as a terminal also changes the line
        // ends.
        EXPECT_NE(shown.out.find("Error opening file " + c.shown + ": Is a directory"),
                  std::string::npos)
            << shown.out;
        EXPECT_EQ(shown.out.find(c.control), std::string::npos);
        // Into a file or a pipe the bytes go as they are, for scripts to read back.
        const Outcome piped = Split(c.pattern);
        EXPECT_EQ(piped.err, "qtesk-split: Error opening file " + c.name + ": Is a directory\n");
    }
}

TEST_F(CliTest, HelpAndVersion) {
    const Outcome help = Split("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--sizes"), std::string::npos);
    // The same usage line as bad usage gives, whichever CLI11 the tool is built with.
    EXPECT_NE(help.out.find("\nUsage: qtesk-split [OPTIONS] IMAGE...\n"), std::string::npos)
        << help.out;
    const Outcome version = Split("--version");
    EXPECT_EQ(version.status, 0);
    // rfind from position 0 can match at the very start alone, so this tests that the text begins
    // with the name.
    EXPECT_EQ(version.out.rfind("qtesk-split ", 0), 0u) << version.out;
}

TEST_F(CliTest, ProgressBarOnlyOnATerminalAndNotWhenQuiet) {
    // script runs a command on a pseudo-terminal and copies all it shows to stdout.
    if (!HaveCommand("script") || Shell("script -qec true /dev/null").status != 0) {
        GTEST_SKIP() << "util-linux's script cannot give the program a terminal here";
    }
    // 16384 bytes are 128 x 128, four tiles, hence the 0/4 that the bar starts from.
    WriteBytes(dir / "photo.raw", Pattern(16384));
    const Outcome shown = Shell("script -qec \"'" QTESK_SPLIT "' photo.raw\" /dev/null");
    EXPECT_NE(shown.out.find("0/4 tiles"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Wrote 4 tiles"), std::string::npos) << shown.out;
    // Quiet is silent on success: no bar, no summary.
    const Outcome quiet = Shell("script -qec \"'" QTESK_SPLIT "' -q photo.raw\" /dev/null");
    // script shows both streams, so an empty text means that neither had anything. The next line
    // makes sure that the silence is not that of a run that did nothing.
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(Exists(dir / "photo003.Raw"));
}

// The tiles must be exactly what ImageMagick cuts from the same raw image.
TEST_F(CliTest, TilesMatchImageMagickCrop) {
    if (!HaveCommand("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed; run ./test.sh to install it";
    }
    // Five across and three down, so a mix-up of rows and columns would change which tile gets
    // which number.
    WriteBytes(dir / "image.raw", Pattern(320 * 192, 17));  // 5 x 3 tiles
    ASSERT_EQ(Split("-W 320 -H 192 -o tile.raw image.raw").status, 0);

    // A raw file has no header, so convert has to be told the size and the depth. +repage drops
    // the place in the image that -crop keeps with each piece, and %03d numbers the pieces from
    // 000, row by row.
    ASSERT_EQ(Shell("convert -size 320x192 -depth 8 gray:image.raw -crop 64x64 +repage -depth 8 "
                    "gray:magick%03d.raw")
                  .status,
              0);
    for (int n = 0; n < 15; ++n) {
        SCOPED_TRACE(n);
        // Pads to three digits for the numbers up to 99; this loop goes to 14.
        const std::string number = (n < 10 ? "00" : "0") + std::to_string(n);
        const Bytes magick = ReadBytes(dir / ("magick" + number + ".raw"));
        ASSERT_EQ(magick.size(), 4096u);
        EXPECT_EQ(ReadBytes(dir / ("tile" + number + ".Raw")), magick);
    }
    // ImageMagick cut no sixteenth piece, so the 15 compared are all there are.
    EXPECT_FALSE(Exists(dir / "magick015.raw"));
}

}  // namespace

namespace {

// Adds nothing to the fixture. It groups the tests of runs over several images under a name of
// their own.
class BatchTest : public CliTest {};

TEST_F(BatchTest, SplitsEachImageAndGoesOnPastARefusal) {
    WriteBytes(dir / "a.raw", Pattern(4096, 1));
    WriteBytes(dir / "b.raw", Pattern(8192, 2));
    WriteBytes(dir / "bad.raw", Pattern(100));
    std::filesystem::create_directory(dir / "tiles");
    // With a width of 64, a.raw is one tile and b.raw two. 100 bytes are refused, which makes the
    // exit code 1, yet b.raw after it is still split. Each line names its image, as a run over one
    // image does not.
    const Outcome run = Split("-W 64 -o tiles/ a.raw bad.raw b.raw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "a.raw: Wrote 1 tile in 1 file: tiles/a000.Raw, no palette: no usable a.ACT, a.Act "
              "or a.act\n"
              "b.raw: Wrote 2 tiles in 2 files: tiles/b000.Raw to tiles/b001.Raw, no palette: no "
              "usable b.ACT, b.Act or b.act\n"
              "Split 2 of 3 images\n");
    EXPECT_NE(run.err.find("qtesk-split: bad.raw: Sizes are not divisble by 64"), std::string::npos)
        << run.err;
    const Bytes b = Pattern(8192, 2);
    // At a width of 64 the tiles lie one after another in the file, so the second tile is simply
    // the second 4096 bytes.
    EXPECT_EQ(ReadBytes(dir / "tiles/b001.Raw"), Bytes(b.begin() + 4096, b.end()));
    EXPECT_EQ(ListFiles(dir / "tiles"),
              (std::vector<std::string>{"a000.Raw", "b000.Raw", "b001.Raw"}));

    // Without a base, each image's tiles land beside it; quiet prints nothing on success.
    std::filesystem::create_directory(dir / "x");
    WriteBytes(dir / "x/c.raw", Pattern(4096, 3));
    // Without -W each 4096-byte image is a square of 64. No base is given, so the two images go to
    // two folders.
    const Outcome beside = Split("-q a.raw x/c.raw");
    EXPECT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(beside.out, "");
    EXPECT_EQ(ReadBytes(dir / "x/c000.Raw"), Pattern(4096, 3));
    EXPECT_TRUE(Exists(dir / "a000.Raw"));
}

TEST_F(BatchTest, TilesOfOneImageAreNeverOverwrittenByAnotherInTheSameRun) {
    for (const char* folder : {"x", "y", "tiles"}) {
        std::filesystem::create_directory(dir / folder);
    }
    WriteBytes(dir / "x/img.raw", Pattern(4096, 1));
    WriteBytes(dir / "y/img.raw", Pattern(4096, 2));
    // Both images are called img.raw, so both want tiles/img000.Raw. The first on the command line
    // has it, and the second is refused by a message that names the image whose tile is there.
    const Outcome run = Split("-o tiles x/img.raw y/img.raw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "qtesk-split: y/img.raw: Error writing file tiles/img000.Raw: a tile of "
              "x/img.raw was written there in this run\n");
    EXPECT_EQ(ReadBytes(dir / "tiles/img000.Raw"), Pattern(4096, 1));
    // Each refusal names its image, even one whose name the other's path holds.
    WriteBytes(dir / "img.raw", Pattern(4096, 3));
    // The img000.Raw of the run before may be written over by x/img.raw; the rule covers tiles of
    // the same run. The text x/img.raw contains img.raw, so a message that looked for the name in
    // the path could leave it out.
    const Outcome named = Split("-o tiles/ x/img.raw img.raw");
    EXPECT_EQ(named.err.rfind("qtesk-split: img.raw: Error writing file tiles/img000.Raw", 0), 0u)
        << named.err;
}

// Every image and palette of the run is known before the first tile is written.
TEST_F(BatchTest, NoImageCutsAnotherImagesInput) {
    // setup lays the files, once the folder is empty but for out. input is the file that the
    // refused write would have destroyed, and bytes is what it must still hold.
    struct Case {
        const char* name;
        std::function<void(const TempDir&)> setup;
        std::string args;
        std::string err;
        const char* input;
        Bytes bytes;
    };
    // The cases reach an input in different ways: by its plain name, through a symbolic link and
    // through a hard link. The last one has the image split already when the clash comes, since
    // c000.Raw goes first and makes c000000.Raw.
    const Case cases[] = {
        {"a later image at a tile's name",
         [](const TempDir& d) {
             WriteBytes(d / "p.raw", Pattern(8192, 1));
             WriteBytes(d / "p000.Raw", Pattern(4096, 2));
         },
         "-W 64 p.raw p000.Raw",
         "qtesk-split: p.raw: Error writing file p000.Raw: it is p000.Raw, an image of this run\n",
         "p000.Raw", Pattern(4096, 2)},
        {"a link to a later image's palette",
         [](const TempDir& d) {
             WriteBytes(d / "p.raw", Pattern(4096, 1));
             WriteBytes(d / "p.ACT", Pattern(768, 1));
             WriteBytes(d / "q.raw", Pattern(4096, 2));
             WriteBytes(d / "q.ACT", Pattern(768, 2));
             // A link's target is read from the folder of the link, so ../q.ACT in out means q.ACT
             // beside the images. It stands where the palette copy of p.raw's one tile would go.
             std::filesystem::create_symlink("../q.ACT", d / "out/p000.Act");
         },
         "-o out/ p.raw q.raw",
         "qtesk-split: p.raw: Error writing file out/p000.Act: it is q.ACT, the palette of q.raw "
         "in this run\n",
         "q.ACT", Pattern(768, 2)},
        {"a later image linked as a tile",
         [](const TempDir& d) {
             WriteBytes(d / "a.raw", Pattern(8192, 1));
             WriteBytes(d / "b.raw", Pattern(4096, 2));
             // A hard link has no path to follow: the two names can be told to be one file by its
             // identity alone. It stands at the second tile of a.raw, not the first.
             std::filesystem::create_hard_link(d / "b.raw", d / "out/a001.Raw");
         },
         "-W 64 -o out/ a.raw b.raw",
         "qtesk-split: a.raw: Error writing file out/a001.Raw: it is b.raw, an image of this "
         "run\n",
         "b.raw", Pattern(4096, 2)},
        {"an earlier image at a later tile's name",
         [](const TempDir& d) {
             WriteBytes(d / "c000.Raw", Pattern(4096, 1));
             WriteBytes(d / "c.raw", Pattern(4096, 2));
         },
         "c000.Raw c.raw",
         "qtesk-split: c.raw: Error writing file c000.Raw: it is c000.Raw, an image of this "
         "run\n",
         "c000.Raw", Pattern(4096, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.Path());
        // Makes the test's folder again, which the line above removed, and out within it.
        std::filesystem::create_directories(dir / "out");
        c.setup(dir);
        const Outcome run = Split(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(ReadBytes(dir / c.input), c.bytes);
        // The other image of the pair is still split, whichever comes first.
        EXPECT_NE(run.out.find("Split 1 of 2 images"), std::string::npos) << run.out;
    }
}

// Where tiles land is compared by the folder's identity, however the folder is spelt.
TEST_F(BatchTest, TwoSpellingsOfOneFolderMeet) {
    std::filesystem::create_directory(dir / "x");
    // y is a link to x, so x/a000.Raw and y/a000.Raw are one file though the paths differ. a.raw
    // and a.bin both give tiles named a, as the extension is dropped.
    std::filesystem::create_directory_symlink("x", dir / "y");
    WriteBytes(dir / "x/a.raw", Pattern(16384, 1));
    WriteBytes(dir / "x/a.bin", Pattern(16384, 2));
    // Both orders, since either spelling may come first. The message keeps the spelling of the
    // command line for each image.
    const std::pair<std::string, std::string> cases[] = {
        {"x/a.raw y/a.bin",
         "qtesk-split: y/a.bin: Error writing file y/a000.Raw: a tile of x/a.raw was written "
         "there in this run\n"},
        {"y/a.bin x/a.raw",
         "qtesk-split: x/a.raw: Error writing file x/a000.Raw: a tile of y/a.bin was written "
         "there in this run\n"},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(args);
        const Outcome run = Split(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
        // The image named first must have won: seed 1 belongs to a.raw and seed 2 to a.bin. 16384
        // bytes are 128 x 128, so the first tile is cut from rows that are 128 wide.
        const Bytes first = Pattern(16384, args.starts_with("x/") ? 1 : 2);
        EXPECT_EQ(ReadBytes(dir / "x/a000.Raw"), TileOf(first, 128, 0));
    }
}

// Every file under the folder, by its path there, with its bytes.
std::map<std::string, Bytes> TreeOf(const std::string& root) {
    std::map<std::string, Bytes> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            tree[std::filesystem::relative(entry.path(), root).string()] =
                ReadBytes(entry.path().string());
        }
    }
    return tree;
}

// Images whose tiles go to different folders are split side by side; the run writes and prints
// exactly what one image after another does, refusals included.
TEST_F(BatchTest, SideBySideWritesAndPrintsWhatOneAfterAnotherDoes) {
    // Mixes what can go wrong side by side: a.raw-style clashes in one folder, an image refused
    // for its size and one with a palette. The order here is the order in which the lines must
    // come out.
    const std::string images = "big/big.raw a/one.raw b/two.raw a/bad.raw c/pal.raw a/one.bin";
    // Two folders with the same contents. Each run starts inside its own, so the paths in its
    // messages are the same and the outputs can be compared as they are.
    for (const char* run : {"serial", "parallel"}) {
        for (const char* folder : {"big", "a", "b", "c"}) {
            std::filesystem::create_directories(dir / (std::string(run) + "/" + folder));
        }
        const std::string at = dir / run;
        // The first image is the largest, so that it ends last when the images run side by side.
        WriteBytes(at + "/big/big.raw", Pattern(1024 * 1024, 1));
        WriteBytes(at + "/a/one.raw", Pattern(4096 * 4, 2));
        WriteBytes(at + "/b/two.raw", Pattern(4096 * 2, 3));
        WriteBytes(at + "/a/bad.raw", Pattern(100, 4));
        WriteBytes(at + "/c/pal.raw", Pattern(4096 * 4, 5));
        WriteBytes(at + "/c/pal.ACT", Pattern(768, 6));
        // Its tiles take one.raw's names, in the same folder: refused for the second.
        WriteBytes(at + "/a/one.bin", Pattern(4096 * 4, 7));
    }
    // -j 1 is the measure and -j 4 is held to it. The checks after the comparison make sure that
    // the serial run itself did what it should, as two runs could also agree on a wrong result.
    const Outcome serial = Shell("cd serial && '" QTESK_SPLIT "' -W 64 -j 1 " + images);
    const Outcome parallel = Shell("cd parallel && '" QTESK_SPLIT "' -W 64 -j 4 " + images);
    EXPECT_EQ(serial.status, 1);
    EXPECT_EQ(parallel.status, serial.status);
    EXPECT_EQ(parallel.out, serial.out);
    EXPECT_EQ(parallel.err, serial.err);
    EXPECT_NE(serial.out.find("Split 4 of 6 images"), std::string::npos) << serial.out;
    EXPECT_NE(serial.err.find("qtesk-split: a/bad.raw: Sizes are not divisble by 64"),
              std::string::npos)
        << serial.err;
    EXPECT_NE(serial.err.find("qtesk-split: a/one.bin: Error writing file a/one000.Raw: a tile "
                              "of a/one.raw was written there in this run"),
              std::string::npos)
        << serial.err;
    const std::map<std::string, Bytes> written = TreeOf(dir / "serial");
    // The 7 inputs, 256 tiles of big.raw (1048576 / 4096), 4 of one.raw, 2 of two.raw, and 4 tiles
    // of pal.raw with 4 palette copies. The two refused images add nothing.
    EXPECT_EQ(written.size(), 7u + 256 + 4 + 2 + 4 * 2);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of both trees, over
    // a megabyte each.
    EXPECT_TRUE(TreeOf(dir / "parallel") == written);
}

// Into one file, as a log takes both streams: the lines come in the same order whether the
// images are split side by side or one after another, a refusal among them.
TEST_F(BatchTest, BothStreamsInOneFileKeepTheirOrderWhateverTheJobs) {
    for (const char* folder : {"a", "b", "c"}) {
        std::filesystem::create_directory(dir / folder);
    }
    WriteBytes(dir / "a/one.raw", Pattern(8192, 1));
    WriteBytes(dir / "b/bad.raw", Pattern(100, 2));
    WriteBytes(dir / "c/two.raw", Pattern(4096, 3));
    WriteBytes(dir / "c/two.ACT", Pattern(100, 4));
    // The lines follow the order of the images, and the warning about a palette comes before the
    // summary of its image. 100 is no multiple of 64, so the height of bad.raw falls back to the
    // square side of 10, which gives the 64 x 10.
    const std::string expected =
        "a/one.raw: Wrote 2 tiles in 2 files: a/one000.Raw to a/one001.Raw, no palette: no "
        "usable a/one.ACT, a/one.Act or a/one.act\n"
        "qtesk-split: b/bad.raw: Sizes are not divisble by 64 (64 x 10 = 640 bytes, the file "
        "has 100; --sizes lists the sizes that fit)\n"
        "qtesk-split: warning: c/two.raw: Palette file c/two.ACT is shorter than 768 bytes and is "
        "not used\n"
        "c/two.raw: Wrote 1 tile in 1 file: c/two000.Raw, no palette: no usable c/two.ACT, "
        "c/two.Act or c/two.act\n"
        "Split 2 of 3 images\n";
    // An empty entry, added below where taskset works, stands for a run without -j that is tied to
    // one core.
    std::vector<std::string> runs = {"-j 1", "-j 8"};
    // Without -j on one core the images go one after another too.
    if (HaveCommand("taskset") && Shell("taskset -c 0 true").status == 0) {
        runs.push_back("");
    }
    for (const std::string& jobs : runs) {
        SCOPED_TRACE(jobs);
        const std::string split =
            (jobs.empty() ? "taskset -c 0 '" : "'") + std::string(QTESK_SPLIT) + "' " + jobs;
        // Both streams share one open file, so the order of the lines in it is the order of
        // writing. The parentheses keep the two commands in the test's folder and out of Shell's
        // own redirection. $? is the split's exit code, saved to a file because Shell would report
        // that of echo.
        Shell("(" + split + " -W 64 a/one.raw b/bad.raw c/two.raw >both 2>&1; echo $? >status)");
        EXPECT_EQ(Slurp(dir / "both"), expected);
        EXPECT_EQ(Slurp(dir / "status"), "1\n");
    }
}

// A disk that fills while images are split side by side: which of them end whole is up to the
// race, but every one is told, as split or failed, no tile is left short, and the run fails.
TEST_F(BatchTest, AFullDiskTellsEveryImageAndLeavesNoTileShort) {
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    // 50 pages: the four images take 32, which leaves room for 18 of their 32 tiles.
    if (Shell("mount -t tmpfs -o size=200k tmpfs '" + disk + "'").status != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    const std::vector<std::string> images = {"a", "b", "c", "d"};
    std::string args;
    for (std::size_t i = 0; i < images.size(); ++i) {
        std::filesystem::create_directory(disk + "/" + images[i]);
        // Seeds 1 to 4, so that a tile with another image's pixels would be noticed.
        WriteBytes(disk + "/" + images[i] + "/img.raw",
                   Pattern(32768, static_cast<std::uint8_t>(i + 1)));
        args += " disk/" + images[i] + "/img.raw";
    }
    // 32768 bytes at a width of 128 are 256 rows, so each image has 2 x 4 = 8 tiles.
    const Outcome run = Split("-j 4 -W 128" + args);
    // Read before the umount, which discards the files. As in the other tests with a mounted disk,
    // the checks wait until it is gone.
    const std::map<std::string, Bytes> tree = TreeOf(disk);
    Shell("umount '" + disk + "'");

    EXPECT_EQ(run.status, 1);
    // Counts the lines that begin with a text. A path within a line, as in a message about another
    // file, is not counted.
    const auto linesOf = [](const std::string& text, const std::string& start) {
        std::size_t count = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            count += line.starts_with(start) ? 1u : 0u;
        }
        return count;
    };
    std::size_t whole = 0;
    for (std::size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(images[i]);
        const std::string image = "disk/" + images[i] + "/img.raw";
        const bool split = linesOf(run.out, image + ": Wrote 8 tiles in 8 files") == 1;
        // Told once: split, or failed with the tile it could not write.
        EXPECT_EQ(linesOf(run.out, image) + linesOf(run.err, "qtesk-split: " + image), 1u)
            << run.out << run.err;
        // A failure must name a tile of its own image, and an image that was split must have no
        // such line.
        EXPECT_EQ(linesOf(run.err, "qtesk-split: " + image + ": Error writing file disk/" +
                                       images[i] + "/img"),
                  split ? 0u : 1u)
            << run.err;
        std::size_t tiles = 0;
        for (std::size_t n = 0; n < 8; ++n) {
            const auto tile = tree.find(images[i] + "/img00" + std::to_string(n) + ".Raw");
            if (tile != tree.end()) {
                // Which tiles are there depends on the race, so gaps are allowed; a tile that is
                // there must hold the right pixels.
                ++tiles;
                EXPECT_EQ(tile->second,
                          TileOf(Pattern(32768, static_cast<std::uint8_t>(i + 1)), 128, n));
            }
        }
        // The report must agree with the disk both ways: no image called split with a tile short,
        // and none called failed with all 8 in place.
        EXPECT_EQ(split, tiles == 8);
        whole += split ? 1u : 0u;
    }
    // 32 tiles were wanted and 18 fit, so at least one image must have failed.
    EXPECT_LT(whole, images.size());
    EXPECT_NE(run.out.find("Split " + std::to_string(whole) + " of 4 images\n"), std::string::npos)
        << run.out;
    // The images and their tiles, nothing half made.
    EXPECT_LE(tree.size(), images.size() * 9);
    for (const auto& [name, bytes] : tree) {
        // An image is 32768 bytes and any other file must be one full tile, so a partly written or
        // temporary file would show by its length.
        EXPECT_EQ(bytes.size(), name.ends_with("/img.raw") ? 32768u : 4096u) << name;
    }
}

TEST_F(BatchTest, SizesNameEachImage) {
    WriteBytes(dir / "a.raw", Pattern(4096));
    WriteBytes(dir / "b.raw", Pattern(8192));
    // With more than one image a heading precedes each list. With one image there is none, as the
    // single runs of --sizes above show.
    const Outcome run = Split("--sizes a.raw b.raw");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "a.raw:\n64 x 64\nb.raw:\n64 x 128\n128 x 64\n");
}

TEST_F(BatchTest, ProgressCountsTheWholeRunAndNamesTheImage) {
    if (!HaveCommand("script") || Shell("script -qec true /dev/null").status != 0) {
        GTEST_SKIP() << "util-linux's script cannot give the program a terminal here";
    }
    WriteBytes(dir / "a.raw", Pattern(8192));
    WriteBytes(dir / "b.raw", Pattern(16384));
    std::filesystem::create_directory(dir / "t");
    // a.raw has 2 tiles and b.raw 4 at this width. The bar counts all 6 from the start, and b.raw
    // begins at 2, after those of a.raw.
    const Outcome shown =
        Shell("script -qec \"'" QTESK_SPLIT "' -W 64 -o t/ a.raw b.raw\" /dev/null");
    EXPECT_NE(shown.out.find("0/6 tiles a.raw"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("2/6 tiles b.raw"), std::string::npos) << shown.out;
}

TEST_F(CliTest, NamedPaletteTakesThePlaceOfTheOneBesideTheImage) {
    WriteBytes(dir / "img.raw", Pattern(8192));
    WriteBytes(dir / "img.ACT", Pattern(768, 1));
    WriteBytes(dir / "game.pal", Pattern(768, 2));
    // img.ACT lies beside the image and would be found on its own. Its seed is 1 and that of
    // game.pal is 2, so the copy read below tells which of them was used.
    const Outcome run = Split("-W 64 -p game.pal img.raw");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "Wrote 2 tiles in 4 files: img000.Raw to img001.Act, with palette copies of "
              "game.pal\n");
    EXPECT_EQ(ReadBytes(dir / "img001.Act"), Pattern(768, 2));

    // A palette asked for by name must exist: here it is an error, while one looked for beside the
    // image may be absent.
    const Outcome missing = Split("-W 64 -p none.pal img.raw");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "qtesk-split: Error opening file none.pal: No such file or directory\n");

    WriteBytes(dir / "short.pal", Pattern(700));
    // A short palette stays a warning even when named. The tiles then go without one: img.ACT is
    // not taken in its place, which the absence of s000.Act shows.
    const Outcome shortOne = Split("-W 64 -p short.pal -o s.raw img.raw");
    EXPECT_EQ(shortOne.status, 0);
    EXPECT_NE(shortOne.err.find("warning: Palette file short.pal is shorter than 768 bytes"),
              std::string::npos);
    EXPECT_FALSE(Exists(dir / "s000.Act"));

    // The named palette is as protected as the image.
    std::filesystem::create_symlink(dir / "game.pal", dir / "g001.Raw");
    const Outcome guarded = Split("-W 64 -p game.pal -o g.raw img.raw");
    EXPECT_EQ(guarded.status, 1);
    EXPECT_EQ(guarded.err,
              "qtesk-split: Error writing file g001.Raw: it is the palette of the image being "
              "split\n");
    EXPECT_EQ(ReadBytes(dir / "game.pal"), Pattern(768, 2));
}

TEST_F(CliTest, NoClobberWritesNothingWhenANameIsTaken) {
    // Three tiles, t000 to t002, and it is the last name that is taken. The two free names must
    // stay unwritten too, so all names are looked at before the first tile is made.
    WriteBytes(dir / "img.raw", Pattern(64 * 64 * 3));
    WriteBytes(dir / "t002.Raw", Pattern(10));
    const Outcome run = Split("-W 64 -n -o t.raw img.raw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "qtesk-split: Error writing file t002.Raw: it exists, and --no-clobber is given\n");
    EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"img.raw", "t002.Raw"}));
    EXPECT_EQ(ReadBytes(dir / "t002.Raw"), Pattern(10));
    // A dangling link is a taken name too.
    std::filesystem::remove(dir / "t002.Raw");
    // The target does not exist, so a check that follows the link would call the name free. The
    // link itself has to be looked at.
    std::filesystem::create_symlink(dir / "nowhere", dir / "t001.Raw");
    EXPECT_EQ(Split("-W 64 -n -o t.raw img.raw").status, 1);
    EXPECT_FALSE(Exists(dir / "t000.Raw"));
    std::filesystem::remove(dir / "t001.Raw");
    // With the names free again, the same command succeeds.
    EXPECT_EQ(Split("-W 64 -n -o t.raw img.raw").status, 0);
}

// A name taken between the check and the write, made certain by strace: the first open of
// t001.Raw is told that the file exists, as it would be had another program just made it.
TEST_F(CliTest, NoClobberMakesEveryTileAsANewFile) {
    // strace may be installed and still be denied tracing, as in some containers, so it is tried
    // on a command that does nothing.
    if (!HaveCommand("strace") || Shell("strace -qq -o /dev/null -e trace=none true").status != 0) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    WriteBytes(dir / "img.raw", Pattern(64 * 64 * 3));
    // LeakSanitizer cannot work under a tracer; this run is about the opens alone.
    const std::string taken =
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P t001.Raw -e trace=openat "
        "-e inject=openat:error=EEXIST:when=1 '" QTESK_SPLIT "' -W 64 -o t.raw ";
    const Outcome noClobber = Shell(taken + "-n img.raw");
    EXPECT_EQ(noClobber.status, 1);
    EXPECT_EQ(noClobber.err,
              "qtesk-split: Error writing file t001.Raw: it exists, and --no-clobber is given\n");
    // The tile before the failure stays as a whole file, and t002.Raw after it is not begun.
    EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"img.raw", "t000.Raw"}));
    // Without -n the name is written over all the same.
    std::filesystem::remove(dir / "t000.Raw");
    // The same injected error must not end this run: the program has to get past the first failed
    // open and still write the tile.
    EXPECT_EQ(Shell(taken + "img.raw").status, 0);
    const Bytes image = Pattern(64 * 64 * 3);
    // The second tile of an image 64 wide, its bytes 4096 to 8191.
    EXPECT_EQ(ReadBytes(dir / "t001.Raw"), Bytes(image.begin() + 4096, image.begin() + 8192));
}

// A re-split changes only the files at the names it writes.
TEST_F(CliTest, LinksAtTileNamesAreReplacedNotWrittenThrough) {
    WriteBytes(dir / "img.raw", Pattern(16384, 1));
    WriteBytes(dir / "keep.bin", Pattern(4096, 2));
    WriteBytes(dir / "far.bin", Pattern(9000, 3));
    // Makes the four tiles first, so that the links below replace the names of an earlier split.
    ASSERT_EQ(Split("-q img.raw").status, 0);
    std::filesystem::remove(dir / "img001.Raw");
    // Two tile names now share one file, as a tool that merges equal files would leave them.
    // Written in place, the second tile would also change the first.
    std::filesystem::create_hard_link(dir / "img000.Raw", dir / "img001.Raw");  // de-duplicated
    std::filesystem::remove(dir / "img002.Raw");
    std::filesystem::create_hard_link(dir / "keep.bin", dir / "img002.Raw");
    std::filesystem::remove(dir / "img003.Raw");
    std::filesystem::create_symlink("far.bin", dir / "img003.Raw");
    WriteBytes(dir / "img.raw", Pattern(16384, 4));
    // 256 x 64 puts the four tiles in one row, so tile n starts at column n x 64 of the first row
    // and its first byte is found at that offset in the image.
    const Outcome run = Split("-W 256 img.raw");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Bytes pixels = Pattern(16384, 4);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const std::string tile = dir / ("img00" + std::to_string(n) + ".Raw");
        EXPECT_FALSE(std::filesystem::is_symlink(tile));
        // A count of 1 means that the tile is a file of its own, no longer tied to keep.bin or to
        // another tile.
        EXPECT_EQ(std::filesystem::hard_link_count(tile), 1u);
        EXPECT_EQ(ReadBytes(tile)[0], pixels[static_cast<std::size_t>(n) * 64]);
    }
    EXPECT_EQ(ReadBytes(dir / "keep.bin"), Pattern(4096, 2));
    EXPECT_EQ(ReadBytes(dir / "far.bin"), Pattern(9000, 3));
}

TEST_F(CliTest, TileNameThatIsNoRegularFileIsRefused) {
    WriteBytes(dir / "a.raw", Pattern(16384));
    // The link stands at the last of the four tiles, and out must be empty, so no summary is
    // printed for a split that was refused.
    std::filesystem::create_symlink("/dev/null", dir / "a003.Raw");
    // Opening a pipe for writing waits until someone reads it, and nobody does here. The name has
    // to be refused before such an open, or the test would hang.
    ASSERT_EQ(::mkfifo((dir / "b001.Raw").c_str(), 0600), 0);
    for (const std::string args : {"a.raw", "-o b.raw a.raw"}) {
        SCOPED_TRACE(args);
        const Outcome run = Split(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        const std::string name = args == "a.raw" ? "a003.Raw" : "b001.Raw";
        EXPECT_EQ(run.err,
                  "qtesk-split: Error writing file " + name + ": it is not a regular file\n");
    }
}

// An image or palette that is no regular file, or one that changes while it is read, says so.
TEST_F(CliTest, InputThatIsNoRegularFileOrChangesIsNamedSo) {
    // Opening a pipe with no writer for reading waits as well, so the kind of file must be found
    // out without such a wait, for an image, for a named palette and under --sizes.
    ASSERT_EQ(::mkfifo((dir / "pipe.raw").c_str(), 0600), 0);
    WriteBytes(dir / "a.raw", Pattern(4096));
    const std::string notRegular = ": it is not a regular file\n";
    struct Case {
        std::string args;
        std::string err;
    };
    // A vector and not an array, because the last case is added only where the system has the file
    // for it.
    std::vector<Case> cases = {
        {"pipe.raw", "qtesk-split: Error opening file pipe.raw" + notRegular},
        {"/dev/zero", "qtesk-split: Error opening file /dev/zero" + notRegular},
        {"-p pipe.raw a.raw", "qtesk-split: Error opening file pipe.raw" + notRegular},
        {"--sizes pipe.raw", "qtesk-split: Error opening file pipe.raw" + notRegular},
    };
    // sysfs files claim 4096 bytes and hold fewer: a file that got shorter while it was read.
    const std::string shrinking = "/sys/devices/system/cpu/online";
    if (Exists(shrinking)) {
        // With 4096 bytes claimed and a width of 64 the size is 64 x 64, which passes the size
        // check; the shortfall then comes to light in the reading.
        cases.push_back({"-W 64 " + shrinking, "qtesk-split: Error reading file " + shrinking +
                                                   ": it changed length while it was read\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Split(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
}

// The image is read a band of 64 rows at a time while its tiles are written or its preview
// drawn: one that ends early, made certain by strace (a read finds the end of the file), is named
// so, and the bands before it are whole tiles.
TEST_F(CliTest, ImageThatGetsShorterWhileSplitIsNamedSo) {
    if (!HaveCommand("strace") || Shell("strace -qq -o /dev/null -e trace=none true").status != 0) {
        GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    struct Case {
        std::string args;
        int endingRead;  // the read of the image told that the file ends
        std::vector<std::string> tiles;
    };
    // The image is 128 x 256, four bands of two tiles each. When the third read finds the end, two
    // bands are done and t000 to t003 are there. The preview is stopped at its second read and
    // makes no tiles.
    const Case cases[] = {
        {"-W 128 -o t.raw img.raw", 3, {"t000.Raw", "t001.Raw", "t002.Raw", "t003.Raw"}},
        {"-W 128 --preview p.png img.raw", 2, {}},
    };
    const Bytes pixels = Pattern(128 * 256, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Removes the tiles of the case before. The folder itself goes too, so it has to be made
        // again before the command can enter it.
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directory(dir.Path());
        WriteBytes(dir / "img.raw", pixels);
        // strace answers the chosen read of img.raw with 0 bytes, which is how a file says that it
        // has ended. Other files are left alone through -P.
        const Outcome run = Shell(
            "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -P img.raw -e trace=read "
            "-e inject=read:retval=0:when=" +
            std::to_string(c.endingRead) + " '" QTESK_SPLIT "' " + c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("qtesk-split: Error reading file img.raw: it changed length while "
                               "it was read\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        std::vector<std::string> tiles = ListFiles(dir.Path());
        // Keeps the tiles alone. The comparison minds the case, so img.raw is dropped along with
        // anything else that is no .Raw.
        std::erase_if(tiles, [](const std::string& name) { return !name.ends_with(".Raw"); });
        EXPECT_EQ(tiles, c.tiles);
        if (!tiles.empty()) {
            // Tile 2 is the first of the second band, bytes 8192 to 16383 of the image. Cutting it
            // from that band as tile 0 checks that the last band before the failure was written in
            // full.
            const Bytes third(pixels.begin() + 128 * 64, pixels.begin() + 128 * 128);
            EXPECT_EQ(ReadBytes(dir / "t002.Raw"), TileOf(third, 128, 0));
        }
    }
}

// Palettes beside the image that are there but cannot be opened are told of, even when quiet;
// only a palette that is not there at all is passed over in silence.
TEST_F(CliTest, PaletteThatCannotBeOpenedIsWarnedOf) {
    WriteBytes(dir / "a.raw", Pattern(4096));
    // A folder in the palette's place fails to open, and a pipe does for b.raw. The names .ACT,
    // .Act and .act are separate files here, so the test needs a file system that minds the case.
    std::filesystem::create_directory(dir / "a.ACT");
    WriteBytes(dir / "b.raw", Pattern(4096));
    ASSERT_EQ(::mkfifo((dir / "b.Act").c_str(), 0600), 0);
    WriteBytes(dir / "b.act", Pattern(768, 5));
    struct Case {
        std::string args;
        std::string err;
    };
    // b.ACT is simply not there and gets no warning; b.Act is there and cannot be used, so it gets
    // one; b.act is then taken as the palette.
    const Case cases[] = {
        {"a.raw",
         "qtesk-split: warning: Palette file a.ACT cannot be opened and is not used: Is a "
         "directory\n"},
        {"-q a.raw",
         "qtesk-split: warning: Palette file a.ACT cannot be opened and is not used: Is a "
         "directory\n"},
        {"-q b.raw",
         "qtesk-split: warning: Palette file b.Act cannot be opened and is not used: it is not a "
         "regular file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Split(c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(ReadBytes(dir / "b000.Act"), Pattern(768, 5));  // the next name is still taken
    EXPECT_FALSE(Exists(dir / "a000.Act"));
}

TEST_F(CliTest, OldPaletteCopiesAreWarnedOf) {
    WriteBytes(dir / "img.raw", Pattern(16384));
    WriteBytes(dir / "img.ACT", Pattern(768, 1));
    // Leaves four tiles, each with its palette copy. The palette is then removed, so the next
    // split has none and would leave the old copies looking as if they belonged to the new tiles.
    ASSERT_EQ(Split("-q -o t.raw img.raw").status, 0);
    std::filesystem::remove(dir / "img.ACT");
    const Outcome all = Split("-q -o t.raw img.raw");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.err,
              "qtesk-split: warning: The tiles have no palette, but 4 old palette copies lie "
              "beside them, t000.Act to t003.Act; they are left as they are\n");
    EXPECT_EQ(ReadBytes(dir / "t003.Act"), Pattern(768, 1));
    // Leaves t002.Act alone, so the warning has to use its singular form and name a copy that is
    // not the first.
    for (const char* copy : {"t000.Act", "t001.Act", "t003.Act"}) {
        std::filesystem::remove(dir / copy);
    }
    EXPECT_EQ(Split("-q -o t.raw img.raw").err,
              "qtesk-split: warning: The tiles have no palette, but an old palette copy lies "
              "beside them, t002.Act; it is left as it is\n");
    std::filesystem::remove(dir / "t002.Act");
    // With no old copies left, a split without a palette has nothing to warn of.
    EXPECT_EQ(Split("-q -o t.raw img.raw").err, "");
}

TEST_F(CliTest, NoClobberChecksThePaletteCopiesNamesToo) {
    WriteBytes(dir / "img.raw", Pattern(64 * 64 * 3));
    WriteBytes(dir / "img.ACT", Pattern(768));
    // Every .Raw name is free and one palette copy's name is taken. The listing shows that this
    // holds back the tiles as well, t000.Raw included.
    WriteBytes(dir / "t001.Act", Pattern(10));
    const Outcome run = Split("-W 64 -n -o t.raw img.raw");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "qtesk-split: Error writing file t001.Act: it exists, and --no-clobber is given\n");
    EXPECT_EQ(ListFiles(dir.Path()), (std::vector<std::string>{"img.ACT", "img.raw", "t001.Act"}));
}

// Runs the join program in the same folder and in the same way as Split, so a test can cut an
// image with one and put it together with the other.
class JoinTest : public CliTest {
protected:
    Outcome Join(const std::string& args) { return Shell("'" QTESK_JOIN "' " + args); }
};

// Random bytes, so that a tile put in the wrong place cannot match by chance.
Bytes Random(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    std::uint32_t state = seed * 2654435761u + 1;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of such a generator repeat quickly: with an odd
        // factor and an odd addend the lowest bit just alternates.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

TEST_F(JoinTest, SplitThenJoinGivesBackTheImageAndItsPalette) {
    struct Case {
        int width;
        int height;
        bool palette;
    };
    // More than a thousand tiles in the last: numbers 1000 and up.
    const Case cases[] = {{64, 64, false}, {320, 192, true}, {64, 4160, false}, {2112, 2048, true}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        TempDir folder;
        // The seed moves on with each use, so no image or palette repeats another. The sides are
        // widened before they are multiplied.
        const Bytes pixels =
            Random(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), seed++);
        const Bytes palette = Random(768, seed++);
        WriteBytes(folder / "map.raw", pixels);
        if (c.palette) {
            WriteBytes(folder / "map.ACT", palette);
        }
        std::filesystem::create_directory(folder / "out");
        const std::string size =
            "-W " + std::to_string(c.width) + " -H " + std::to_string(c.height);
        ASSERT_EQ(
            Split(size + " -q -o '" + folder / "out/" + "' '" + folder / "map.raw" + "'").status,
            0);
        // The split was given the folder and named the tiles after map.raw. The join is given
        // out/map.raw as its base, which leads to the same names, out/map000.Raw and on.
        const Outcome joined =
            Join(size + " -o '" + folder / "back.raw" + "' '" + folder / "out/map.raw" + "'");
        ASSERT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(joined.err, "");
        EXPECT_EQ(ReadBytes(folder / "back.raw"), pixels);
        if (c.palette) {
            EXPECT_EQ(ReadBytes(folder / "back.ACT"), palette);
        } else {
            EXPECT_FALSE(Exists(folder / "back.ACT"));
        }
        // Nothing else is left beside the image.
        EXPECT_EQ(ListFiles(folder.Path()).size(), c.palette ? 5u : 3u);
    }
}

TEST_F(JoinTest, SaysWhatItWrote) {
    WriteBytes(dir / "img.raw", Pattern(8192));
    WriteBytes(dir / "img.ACT", Pattern(768));
    ASSERT_EQ(Split("-W 128 -q -o t.raw img.raw").status, 0);
    const Outcome run = Join("-W 128 -H 64 -o back.raw t.raw");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Joined 2 tiles into back.raw (128 x 64), palette back.ACT\n");
    // A folder as the base reads the tiles named after the image.
    std::filesystem::create_directory(dir / "tiles");
    ASSERT_EQ(Split("-W 128 -q -o tiles/ img.raw").status, 0);
    // The tiles in the folder are img000.Raw and img001.Raw. The name img comes from the target
    // given by -o, as the base holds no name.
    const Outcome folder = Join("-W 128 -H 64 -q -o img.raw tiles/");
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.out, "");
    EXPECT_EQ(ReadBytes(dir / "img.raw"), Pattern(8192));
}

TEST_F(JoinTest, AMissingOrWrongSizedTileWritesNothing) {
    WriteBytes(dir / "img.raw", Pattern(64 * 64 * 6));
    // 24576 bytes at a width of 192 are 128 rows: 3 x 2 tiles, t000 to t005.
    ASSERT_EQ(Split("-W 192 -q -o t.raw img.raw").status, 0);
    WriteBytes(dir / "old.raw", Pattern(5));  // a target that exists stays as it was
    std::filesystem::remove(dir / "t004.Raw");
    const Outcome missing = Join("-W 192 -H 128 -o old.raw t.raw");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "qtesk-join: Error opening file t004.Raw: No such file or directory\n");
    WriteBytes(dir / "t004.Raw", Pattern(4000));
    const Outcome wrong = Join("-W 192 -H 128 -o old.raw t.raw");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_EQ(wrong.err, "qtesk-join: Tile file t004.Raw holds 4000 bytes, not 4096\n");
    // A huge file in a tile's place is told by its length, not read.
    ASSERT_TRUE(testutil::MakeSparseFile(dir / "t004.Raw", std::int64_t{3} << 30));
    const Outcome huge = Join("-W 192 -H 128 -o old.raw t.raw");
    EXPECT_EQ(huge.err, "qtesk-join: Tile file t004.Raw holds 3221225472 bytes, not 4096\n");
    EXPECT_EQ(ReadBytes(dir / "old.raw"), Pattern(5));
    // img.raw, old.raw and the six tiles, with t004.Raw back in its place.
    EXPECT_EQ(ListFiles(dir.Path()).size(), 8u);  // no half image, no temporary file
}

TEST_F(JoinTest, PaletteCopiesThatDifferAreReportedUnlessOneIsPicked) {
    WriteBytes(dir / "img.raw", Pattern(8192));
    WriteBytes(dir / "img.ACT", Pattern(768, 1));
    ASSERT_EQ(Split("-W 128 -q -o t.raw img.raw").status, 0);
    // One copy out of two now differs. The join cannot tell which is right, so it writes the
    // image, warns, and leaves the palette out.
    WriteBytes(dir / "t001.Act", Pattern(768, 2));
    const Outcome run = Join("-W 128 -H 64 -o back.raw t.raw");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("warning: The tiles' palette copies are not all alike (t001.Act"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(dir / "back.raw"), Pattern(8192));
    EXPECT_FALSE(Exists(dir / "back.ACT"));

    // Picking tile 1 settles the question: its copy, with seed 2, becomes back.ACT and there is
    // nothing left to warn of.
    const Outcome picked = Join("-W 128 -H 64 --palette-from 1 -o back.raw t.raw");
    EXPECT_EQ(picked.status, 0) << picked.err;
    EXPECT_EQ(picked.err, "");
    EXPECT_EQ(ReadBytes(dir / "back.ACT"), Pattern(768, 2));

    // Joined again from grey tiles, the old palette beside the image is named, not taken.
    std::filesystem::remove(dir / "t000.Act");
    std::filesystem::remove(dir / "t001.Act");
    const Outcome grey = Join("-W 128 -H 64 -o back.raw t.raw");
    EXPECT_EQ(grey.status, 0);
    EXPECT_EQ(grey.err,
              "qtesk-join: warning: The tiles have no palette, but back.ACT lies beside "
              "the image from before; it is left as it is\n");
    EXPECT_EQ(ReadBytes(dir / "back.ACT"), Pattern(768, 2));
}

TEST_F(JoinTest, NeverWritesOverATileItReads) {
    WriteBytes(dir / "img.raw", Pattern(8192));
    WriteBytes(dir / "img.ACT", Pattern(768, 1));
    ASSERT_EQ(Split("-W 128 -q -o t.raw img.raw").status, 0);
    const Bytes tile = ReadBytes(dir / "t001.Raw");
    // The target may be a tile or a palette copy; both are inputs of the join, and replacing
    // either would lose it.
    for (const std::string target : {"t001.Raw", "t000.Act"}) {
        SCOPED_TRACE(target);
        const Outcome run = Join("-W 128 -H 64 -o " + target + " t.raw");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "qtesk-join: Error writing file " + target +
                               ": it is one of the tiles being joined\n");
    }
    EXPECT_EQ(ReadBytes(dir / "t001.Raw"), tile);
    EXPECT_EQ(ReadBytes(dir / "t000.Act"), Pattern(768, 1));
    // The image, its palette, two tiles and two copies: the refused runs added no file.
    EXPECT_EQ(ListFiles(dir.Path()).size(), 6u);
}

// A join that runs out of disk leaves no half image, and the old one stays.
TEST_F(JoinTest, FullDiskLeavesNoHalfImage) {
    const std::string disk = dir / "disk";
    std::filesystem::create_directory(disk);
    if (Shell("mount -t tmpfs -o size=64k tmpfs '" + disk + "'").status != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    // An older image of 10 bytes at the target's name. The new one needs 160 KiB on a disk of 64
    // KiB, so the join must fail after it has begun to write.
    WriteBytes(disk + "/big.raw", Pattern(10));
    WriteBytes(dir / "img.raw", Pattern(64 * 64 * 40));
    // Kept in a variable and asserted after the umount, since an ASSERT at this point would leave
    // the disk mounted.
    const bool split = Split("-W 64 -q -o t.raw img.raw").status == 0;
    const Outcome run = Join("-W 64 -H 2560 -o disk/big.raw t.raw");
    const std::vector<std::string> left = ListFiles(disk);
    const Bytes old = ReadBytes(disk + "/big.raw");
    Shell("umount '" + disk + "'");

    ASSERT_TRUE(split);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qtesk-join: Error writing file disk/big.raw: No space left on device\n");
    // The old image alone, with its old bytes: the target was not touched before the new image was
    // complete, and what had been written of that was removed.
    EXPECT_EQ(left, std::vector<std::string>{"big.raw"});
    EXPECT_EQ(old, Pattern(10));
}

TEST_F(JoinTest, BadUsageExitsTwo) {
    // In order: no size and no target, no target, a width that is no multiple of 64, a width of 0,
    // a palette from tile 1 where 64 x 64 has just tile 0, and an empty base. No tiles lie in the
    // folder; a tile that is not there would give 1, so the usage is judged first.
    for (const std::string args :
         {"t.raw", "-W 64 -H 64 t.raw", "-W 100 -H 64 -o x.raw t.raw", "-W 0 -H 64 -o x.raw t.raw",
          "-W 64 -H 64 --palette-from 1 -o x.raw t.raw", "-W 64 -H 64 -o x.raw ''"}) {
        SCOPED_TRACE(args);
        const Outcome run = Join(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("Usage: qtesk-join"), std::string::npos) << run.err;
    }
}

}  // namespace

}  // namespace qtesk
