// What the tools do with the files around them, tried as a hostile user would: a target that is
// an input, two targets that meet, a folder, a fifo or a device where a file is written or read,
// a name a manifest cannot hold. Each refused command must leave every file of its folder as it
// was, fifos unopened.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "tests/exchangetestutil.h"
#include "tests/testutil.h"

namespace qtesk {

using exchangetest::ThePicture;
using testutil::Bytes;
using testutil::ReadBytes;
using testutil::TempDir;
using testutil::WriteBytes;

namespace {

using exchangetest::Quoted;
using exchangetest::Ran;

// Every name below the folder with its kind and, for a file, its bytes; links as they read.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> held;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        struct stat info {};
        ::lstat(path.c_str(), &info);
        std::string kind = std::to_string(info.st_mode & S_IFMT) + " ";
        if (S_ISREG(info.st_mode)) {
            const Bytes bytes = ReadBytes(path);
            kind += std::to_string(bytes.size()) + " " +
                    std::to_string(std::hash<std::string_view>()(std::string_view(
                        reinterpret_cast<const char*>(bytes.data()), bytes.size())));
        } else if (S_ISLNK(info.st_mode)) {
            kind += std::filesystem::read_symlink(path).string();
        }
        held[path.substr(folder.size())] = kind;
    }
    return held;
}

class FilePlanTest : public ::testing::Test {
protected:
    void SetUp() override { Enter("case"); }

    // A new folder of its own for the commands, with the picture as a raw image and its palette,
    // and as a PNG image.
    void Enter(const std::string& name) {
        here = dir / name;
        std::filesystem::create_directory(here);
        const exchangetest::Picture& picture = ThePicture();
        WriteBytes(here + "/sheet.raw", picture.pixels);
        WriteBytes(here + "/sheet.ACT", picture.palette);
        exchangetest::PngRecipe recipe = exchangetest::IndexedTile(picture.pixels, picture.palette);
        recipe.width = exchangetest::Picture::WIDTH;
        recipe.height = static_cast<std::uint32_t>(picture.pixels.size()) / recipe.width;
        WriteBytes(here + "/sheet.png", exchangetest::MakePng(recipe));
    }

    // A command in the test's folder through the shell, as a script runs it.
    Ran Shell(const std::string& command) {
        return exchangetest::RunIn(here, command, output.Path());
    }
    // One that would wait on a fifo is stopped after a while, and fails.
    Ran Split(const std::string& args) {
        return Shell("timeout 20 " + Quoted(QTESK_SPLIT) + " " + args);
    }
    Ran Join(const std::string& args) {
        return Shell("timeout 20 " + Quoted(QTESK_JOIN) + " " + args);
    }

    TempDir dir;
    TempDir output;
    std::string here;
};

// Targets against inputs: every command refused before its first write, every file as it was.
TEST_F(FilePlanTest, ARefusedPlanWritesAndRemovesNothing) {
    struct Case {
        const char* name;
        std::string setup;  // shell commands in the folder before the command
        bool split = true;  // qtesk-split, or else qtesk-join
        std::string args;
        std::string err;  // the message's start, after the program's name
        int status = 1;
    };
    const std::string splitManifest = "-W 256 --manifest ";
    const std::string joinFromManifest =
        Quoted(QTESK_SPLIT) + " -W 256 --manifest m.json sheet.raw && ";
    const Case cases[] = {
        {"the manifest over the image", "", true, splitManifest + "sheet.raw sheet.raw",
         "Error writing file sheet.raw: it is the image being split"},
        {"the manifest over the palette", "", true, splitManifest + "sheet.ACT sheet.raw",
         "Error writing file sheet.ACT: it is the palette of the image being split"},
        {"the manifest over a tile", "", true, splitManifest + "sheet000.Raw sheet.raw",
         "Error writing file sheet000.Raw: it is"},
        {"the manifest over a PNG image", "", true, "--manifest sheet.png --format png sheet.png",
         "Error writing file sheet.png: it is the image being split"},
        {"the manifest through a link to the image", "ln -s sheet.raw m.json", true,
         splitManifest + "m.json sheet.raw",
         "Error writing file m.json: it is the image being split"},
        {"the manifest a folder", "mkdir m.json", true, splitManifest + "m.json sheet.raw",
         "Error writing file m.json: Is a directory"},
        {"the manifest a fifo", "mkfifo m.json", true, splitManifest + "m.json sheet.raw",
         "Error writing file m.json: it is not a regular file"},
        {"--no-clobber and another image's manifest", "mkdir out && printf x > out/m.json", true,
         "-W 256 -n --manifest m.json -o out/ sheet.raw",
         "Error writing file out/m.json: it exists, and --no-clobber is given"},
        {"an image name JSON cannot hold", "cp sheet.raw \"$(printf 'bad\\377.raw')\"", true,
         "-W 256 --manifest m.json \"$(printf 'bad\\377.raw')\"",
         "The name bad\xff.raw is not UTF-8, which a JSON manifest cannot hold"},
        {"the preview over the image through a link", "ln -s sheet.raw p.png", true,
         "-W 256 --preview p.png sheet.raw",
         "Error writing file p.png: it is the image being split"},
        {"--no-clobber and a preview there", "printf x > p.png", true,
         "-W 256 -n --preview p.png sheet.raw",
         "Error writing file p.png: it exists, and --no-clobber is given"},
        {"the preview a folder", "mkdir p.png", true, "-W 256 --preview p.png sheet.raw",
         "Error writing file p.png: Is a directory"},
        {"a tile's name a second name of the image", "ln sheet.raw sheet005.Raw", true,
         "-W 256 sheet.raw", "Error writing file sheet005.Raw: it is the image being split"},
        {"a palette copy's name a second name of the palette", "ln sheet.ACT sheet006.Act", true,
         "-W 256 sheet.raw",
         "Error writing file sheet006.Act: it is the palette of the image being split"},
        {"a fifo at a tile's name", "mkfifo sheet003.Raw", true, "-W 256 sheet.raw",
         "Error writing file sheet003.Raw: it is not a regular file"},
        {"a fifo as the PNG image", "mkfifo f.png", true, "f.png",
         "Error opening file f.png: it is not a regular file"},
        {"a device named as a PNG image", "ln -s /dev/zero z.png", true, "z.png",
         "Error opening file z.png: it is not a regular file"},
        {"a fifo as the image's palette", "mkfifo pal.ACT", true, "-W 256 -p pal.ACT sheet.raw",
         "Error opening file pal.ACT: it is not a regular file"},
        {"the join's image over its manifest", joinFromManifest, false,
         "--manifest m.json -o m.json",
         "Error writing file m.json: it is m.json, which this command reads"},
        {"the join's image over a tile", joinFromManifest, false,
         "--manifest m.json -o sheet001.Raw",
         "Error writing file sheet001.Raw: it is one of the tiles being joined"},
        {"the join's image through a link to the manifest", joinFromManifest + "ln -s m.json o.raw",
         false, "--manifest m.json -o o.raw",
         "Error writing file o.raw: it is m.json, which this command reads"},
        {"the join's palette over a tile", joinFromManifest + "ln -s sheet002.Raw o.ACT", false,
         "--manifest m.json -o o.raw",
         "Error writing file o.ACT: it is one of the tiles being joined"},
        {"the join's image over the palette given",
         Quoted(QTESK_SPLIT) + " -W 256 --format png sheet.raw && cp sheet.ACT g.pal", false,
         "--format png -W 256 -H 128 -p g.pal -o g.pal sheet.raw",
         "Error writing file g.pal: it is g.pal, which this command reads"},
        {"--no-clobber and a stale manifest to remove",
         Quoted(QTESK_SPLIT) + " -W 256 --manifest m.json sheet.raw && rm sheet0*", true,
         "-W 256 -n sheet.raw",
         "Error writing file m.json: it would be removed, as a manifest of tiles written over, "
         "and --no-clobber is given"},
        {"a socket as the image's palette",
         "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('pal.ACT')\"", true,
         "-W 256 -p pal.ACT sheet.raw", "Error opening file pal.ACT: it is not a regular file"},
        {"the manifest join's image over a palette copy", joinFromManifest, false,
         "--manifest m.json -o sheet003.Act",
         "Error writing file sheet003.Act: it is one of the tiles being joined"},
        {"the manifest join's palette through a link to a palette copy",
         joinFromManifest + "ln -s sheet002.Act z.ACT", false, "--manifest m.json -o z.raw",
         "Error writing file z.ACT: it is one of the tiles being joined"},
        {"the join's image a folder", joinFromManifest + "mkdir o.raw", false,
         "--manifest m.json -o o.raw", "Error writing file o.raw: Is a directory"},
        {"a fifo at a manifest's tile", joinFromManifest + "rm sheet004.Raw && mkfifo sheet004.Raw",
         false, "--manifest m.json -o o.raw",
         "Error opening file sheet004.Raw: it is not a regular file"},
        {"a fifo at a PNG tile",
         Quoted(QTESK_SPLIT) + " -W 256 --format png sheet.raw && rm "
                               "sheet005.png && mkfifo sheet005.png",
         false, "--format png -W 256 -H 128 -o o.raw sheet.raw",
         "Error opening file sheet005.png: it is not a regular file"},
        {"a manifest's tile that leads out of its folder",
         joinFromManifest + "mkdir away && mv sheet006.Raw away/ && ln -s away/sheet006.Raw .",
         false, "--manifest m.json -o o.raw",
         "Tile file sheet006.Raw is a link out of the folder of the manifest m.json"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Enter(std::to_string(n++));
        if (!c.setup.empty()) {
            ASSERT_EQ(Shell(c.setup).status, 0) << c.setup;
        }
        const auto before = Tree(here);
        const Ran run = c.split ? Split(c.args) : Join(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        const std::string program = c.split ? "qtesk-split: " : "qtesk-join: ";
        EXPECT_EQ(run.err.substr(0, program.size() + c.err.size()), program + c.err) << run.err;
        EXPECT_EQ(Tree(here), before);
    }
}

// A manifest is trusted as far as it is true: its tiles are the ones beside its own file, and a
// split that writes over tiles it names takes it away, saying so.
TEST_F(FilePlanTest, AManifestIsTrueOfTheTilesBesideIt) {
    ASSERT_EQ(Shell("mkdir t u").status, 0);
    ASSERT_EQ(Split("-W 256 -o t/ --manifest m.json sheet.raw").status, 0);
    {
        SCOPED_TRACE("joined through a link, from a folder of other tiles");
        ASSERT_EQ(Shell("mkdir other && cp t/sheet000.Raw other/sheet001.Raw && "
                        "cp t/sheet001.Raw other/sheet000.Raw && ln -s ../t/m.json other/m.json")
                      .status,
                  0);
        const Ran joined = Join("-q --manifest other/m.json -o back.raw");
        EXPECT_EQ(joined.status, 0) << joined.err;
        EXPECT_EQ(ReadBytes(here + "/back.raw"), ThePicture().pixels);
    }
    {
        SCOPED_TRACE("split again without a manifest");
        ASSERT_EQ(Shell("dd if=/dev/zero of=grey.raw bs=4096 count=8 2>/dev/null").status, 0);
        const Ran again = Split("-W 256 -o t/sheet.raw grey.raw");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err.substr(0, again.err.find('\n')),
                  "qtesk-split: warning: Removed the manifest t/m.json: it named tiles this split "
                  "writes over, and would no longer be true of them");
        EXPECT_FALSE(std::filesystem::exists(here + "/t/m.json"));
        EXPECT_EQ(Join("--manifest t/m.json -o back.raw").status, 1);
    }
    {
        // The desktop program reads no manifests: its split leaves one beside tiles it wrote
        // over, with the new image's palette copies.
        SCOPED_TRACE("split again by a program that does not see the manifest");
        ASSERT_EQ(Shell("mkdir v && cp sheet.raw sheet.ACT v/").status, 0);
        ASSERT_EQ(Split("-W 256 --manifest m.json v/sheet.raw").status, 0);
        ASSERT_EQ(Shell("dd if=/dev/zero of=v/sheet000.Raw bs=4096 count=1 2>/dev/null && "
                        "for c in v/*.Act; do "
                        "dd if=/dev/zero of=$c bs=768 count=1 2>/dev/null; done")
                      .status,
                  0);
        const auto before = Tree(here);
        const Ran joined = Join("--manifest v/m.json -o back2.raw");
        EXPECT_EQ(joined.status, 1);
        EXPECT_EQ(joined.err,
                  "qtesk-join: Manifest v/m.json is no longer true of the tiles beside it: "
                  "v/sheet000.Act holds another palette than the manifest's, or is newer than a "
                  "manifest without one, so a later split has written over them\n");
        EXPECT_EQ(Tree(here), before);
    }
    {
        SCOPED_TRACE("split again over tiles a manifest names, though not its first");
        ASSERT_EQ(Shell("mkdir w && dd if=/dev/zero of=w/s1.raw bs=4096 count=12 2>/dev/null && "
                        "dd if=/dev/zero of=w/s.raw bs=4096 count=1024 2>/dev/null")
                      .status,
                  0);
        ASSERT_EQ(Split("-q -W 256 --manifest m1.json w/s1.raw").status, 0);
        // s.raw's tiles s1000.Raw to s1011.Raw are s1.raw's.
        const Ran again = Split("-q -W 2048 w/s.raw");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.err.find("Removed the manifest w/m1.json"), std::string::npos) << again.err;
    }
    {
        SCOPED_TRACE("palette copies newer than a manifest without a palette");
        ASSERT_EQ(Shell("mkdir y && cp grey.raw y/").status, 0);
        ASSERT_EQ(Split("-q -W 256 --manifest m.json y/grey.raw").status, 0);
        ASSERT_EQ(Shell("cp sheet.ACT y/grey000.Act").status, 0);
        const Ran joined = Join("--manifest y/m.json -o back3.raw");
        EXPECT_EQ(joined.status, 1);
        EXPECT_NE(joined.err.find("Manifest y/m.json is no longer true"), std::string::npos)
            << joined.err;
    }
    {
        SCOPED_TRACE("a manifest of other tiles stays");
        ASSERT_EQ(Split("-W 256 -o u/ --manifest m.json sheet.raw").status, 0);
        ASSERT_EQ(Split("-W 256 -o u/other.raw grey.raw").status, 0);
        EXPECT_TRUE(std::filesystem::exists(here + "/u/m.json"));
    }
    {
        SCOPED_TRACE("a link to a manifest of other tiles elsewhere stays");
        ASSERT_TRUE(std::filesystem::exists(here + "/u/m.json"));
        ASSERT_EQ(Shell("mkdir x && ln -s ../u/m.json x/m.json").status, 0);
        ASSERT_EQ(Split("-q -W 256 -o x/ sheet.raw").status, 0);
        EXPECT_TRUE(std::filesystem::is_symlink(here + "/x/m.json"));
    }
}

// The palette given is the file at the palette's name: it is the image's already, and stays
// whole, whatever its length.
TEST_F(FilePlanTest, APaletteGivenAtThePalettesNameStaysAsItIs) {
    ASSERT_EQ(Split("-W 256 --manifest m.json sheet.raw").status, 0);
    Bytes longer = ThePicture().palette;
    longer.resize(1024, 7);
    WriteBytes(here + "/game.ACT", longer);
    const Ran joined = Join("--manifest m.json -p game.ACT -o game.raw");
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadBytes(here + "/game.ACT"), longer);
    EXPECT_EQ(ReadBytes(here + "/game.raw"), ThePicture().pixels);
    EXPECT_NE(joined.out.find("game.ACT"), std::string::npos) << joined.out;
}

// A preview that cannot be finished leaves the one from before, whole, and nothing beside it.
TEST_F(FilePlanTest, APreviewCutShortLeavesTheOldOne) {
    ASSERT_EQ(Shell("mkdir disk").status, 0);
    if (Shell("mount -t tmpfs -o size=64k tmpfs disk").status != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    }
    const Ran small = Split("-W 256 --preview disk/p.png sheet.raw");
    const Bytes old = ReadBytes(here + "/disk/p.png");
    // Noise does not compress: its preview cannot fit beside the old one.
    ASSERT_EQ(Shell("dd if=/dev/urandom of=big.raw bs=4096 count=64 2>/dev/null").status, 0);
    const Ran big = Split("-W 512 --preview disk/p.png big.raw");
    const Bytes after = ReadBytes(here + "/disk/p.png");
    const Ran listed = Shell("ls disk");
    Shell("umount disk");
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_FALSE(old.empty());
    EXPECT_EQ(big.status, 1);
    EXPECT_NE(big.err.find("No space left on device"), std::string::npos) << big.err;
    EXPECT_EQ(after, old);
    EXPECT_EQ(listed.out, "p.png\n");
}

// A manifest or a preview at a name that is a symbolic link gets a file of its own, as a tile
// does: what the link led to stays as it was, wherever it lies.
TEST_F(FilePlanTest, AManifestOrPreviewAtALinkIsAFileOfItsOwn) {
    ASSERT_EQ(Shell("mkdir t keep && ln -s ../keep/notes.json t/m.json && "
                    "ln -s ../keep/pic.png t/p.png")
                  .status,
              0);
    const Bytes kept = {'k', 'e', 'p', 't'};
    WriteBytes(here + "/keep/notes.json", kept);
    WriteBytes(here + "/keep/pic.png", kept);
    ASSERT_EQ(Split("-q -W 256 -o t/ --manifest m.json sheet.raw").status, 0);
    ASSERT_EQ(Split("-q -W 256 --preview t/p.png sheet.raw").status, 0);
    EXPECT_EQ(ReadBytes(here + "/keep/notes.json"), kept);
    EXPECT_EQ(ReadBytes(here + "/keep/pic.png"), kept);
    EXPECT_FALSE(std::filesystem::is_symlink(here + "/t/m.json"));
    EXPECT_FALSE(std::filesystem::is_symlink(here + "/t/p.png"));
    const Ran joined = Join("-q --manifest t/m.json -o back.raw");
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadBytes(here + "/back.raw"), ThePicture().pixels);
}

// Whatever a manifest is named, a split that writes over its tiles takes it away; a file that is
// no manifest stays.
TEST_F(FilePlanTest, AManifestOfAnyNameIsFoundBesideTheTiles) {
    const Bytes object = {'{', ' ', 'n', 'o', 't', '\n'};
    const Bytes array = {'[', ']', '\n'};
    for (const std::string name : {"m.JSON", "m.txt", "manifest"}) {
        SCOPED_TRACE(name);
        Enter(name + ".case");
        std::filesystem::create_directory(here + "/t");
        WriteBytes(here + "/t/notes", object);
        WriteBytes(here + "/t/notes.json", array);
        ASSERT_EQ(Split("-q -W 256 -o t/ --manifest " + name + " sheet.raw").status, 0);
        const Ran again = Split("-q -W 128 -o t/sheet.raw sheet.raw");
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_NE(again.err.find("Removed the manifest t/" + name), std::string::npos) << again.err;
        EXPECT_FALSE(std::filesystem::exists(here + "/t/" + name));
        EXPECT_EQ(ReadBytes(here + "/t/notes"), object);
        EXPECT_EQ(ReadBytes(here + "/t/notes.json"), array);
    }
}

// Through a link, the image and its palette go where the link leads; an old palette beside the
// link, which an open through the link would take, is named.
TEST_F(FilePlanTest, AJoinThroughALinkNamesThePaletteBesideTheLink) {
    ASSERT_EQ(Shell("mkdir t real out && " + Quoted(QTESK_SPLIT) +
                    " -q -W 256 -o t/ sheet.raw && cp sheet.ACT real/target.raw && "
                    "ln -s ../real/target.raw out/link.raw")
                  .status,
              0);
    const Bytes stale(768, 9);
    WriteBytes(here + "/out/link.ACT", stale);
    const Ran joined = Join("-W 256 -H 128 -o out/link.raw t/sheet.raw");
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_EQ(ReadBytes(here + "/real/target.raw"), ThePicture().pixels);
    EXPECT_EQ(ReadBytes(here + "/real/target.ACT"), ThePicture().palette);
    const std::string written = std::filesystem::canonical(here).string() + "/real/target.ACT";
    EXPECT_EQ(joined.err,
              "qtesk-join: warning: out/link.ACT lies beside the link out/link.raw from before, "
              "and an open through the link takes it for the image's palette, not " +
                  written + "; it is left as it is\n");
    EXPECT_NE(joined.out.find("palette " + written), std::string::npos) << joined.out;
    EXPECT_EQ(ReadBytes(here + "/out/link.ACT"), stale);
}

}  // namespace

}  // namespace qtesk
