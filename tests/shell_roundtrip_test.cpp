// The round trip from the window: a PNG opened as the image, PNG tiles saved with a manifest, and
// tiles joined back into an image.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/maindialog.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

using testutil::Chosen;
using Events = std::vector<std::string>;
using testutil::ScriptedShellUi;
using testutil::TempDir;

class WindowRoundTripTest : public ::testing::Test {
protected:
    // An indexed PNG of the size, pixel (x, y) of index (x + 3 y) mod 256 in a palette of
    // distinct colours; or a grey one of those values.
    std::string WritePng(const std::string& name, int width, int height, bool indexed) {
        QImage picture(width, height,
                       indexed ? QImage::Format_Indexed8 : QImage::Format_Grayscale8);
        if (indexed) {
            QList<QRgb> colours;
            for (int v = 0; v < 256; ++v) {
                colours << qRgb(v, 255 - v, (v * 7) % 256);
            }
            picture.setColorTable(colours);
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                picture.scanLine(y)[x] = static_cast<uchar>((x + 3 * y) % 256);
            }
        }
        const std::string path = dir / name;
        EXPECT_TRUE(picture.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    // The PNG sheet opened and split into out/map000.png and out/map001.png beside out/map.json;
    // the events so far forgotten.
    void SplitSheetIntoPngTiles() {
        access.InitDialog();
        ui.openReplies.push_back(Chosen(WritePng("sheet.png", 128, 64, true)));
        access.OnOpen();
        std::filesystem::create_directory(dir / "out");
        shell::ChosenFile chosen = Chosen(dir / "out/map.Raw");
        chosen.pngTiles = true;
        ui.saveReplies.push_back(chosen);
        access.OnSplit();
        ASSERT_EQ(testutil::ListFiles(dir / "out"),
                  (std::vector<std::string>{"map.json", "map000.png", "map001.png"}));
        ui.events.clear();
    }

    // Sets pixel (x, y) of a PNG tile to the index, or to a colour of its own outside the palette.
    static void EditTile(const std::string& path, int x, int y, int index) {
        QImage tile(QString::fromStdString(path));
        ASSERT_EQ(tile.format(), QImage::Format_Indexed8);
        if (index < 0) {
            tile = tile.convertToFormat(QImage::Format_RGB32);
            tile.setPixel(x, y, qRgb(1, 2, 3));
        } else {
            tile.setPixel(x, y, static_cast<uint>(index));
        }
        ASSERT_TRUE(tile.save(QString::fromStdString(path), "PNG"));
    }

    // The sheet's indices as WritePng made them, row by row.
    static testutil::Bytes SheetBytes(int width, int height) {
        testutil::Bytes bytes;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                bytes.push_back(static_cast<std::uint8_t>((x + 3 * y) % 256));
            }
        }
        return bytes;
    }

    TempDir dir;
    ScriptedShellUi ui;
    shell::MainDialog dialog{&ui};
    shell::MainDialogTestAccess access{dialog};
};

TEST_F(WindowRoundTripTest, AnIndexedOrGreyPngOpensAsTheImageWithoutAPrompt) {
    access.InitDialog();
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indexed" : "grey");
        ui.events.clear();
        ui.openReplies.push_back(Chosen(WritePng("sheet.png", 128, 64, indexed)));
        access.OnOpen();
        EXPECT_EQ(ui.events, Events{"open"}) << "no prompt: the file knows its size";
        ASSERT_EQ(access.image.width, 128);
        ASSERT_EQ(access.image.height, 64);
        EXPECT_EQ(access.image.hasPalette, indexed);
        EXPECT_EQ(image::PixelAt(access.image, 5, 2), 11);
        if (indexed) {
            EXPECT_EQ(access.image.palette[3 * 11], 11);
            EXPECT_EQ(access.image.palette[3 * 11 + 1], 244);
        }
        EXPECT_EQ(access.image.fileName, "sheet.png");
        EXPECT_TRUE(access.SplitButton()->isEnabled());
    }
}

TEST_F(WindowRoundTripTest, APngThatIsNoImageToSplitIsRefusedInTheWindowsWords) {
    access.InitDialog();
    QImage colour(64, 64, QImage::Format_RGB32);
    colour.fill(qRgb(1, 2, 3));
    const std::string rgb = dir / "colour.png";
    ASSERT_TRUE(colour.save(QString::fromStdString(rgb), "PNG"));
    ui.openReplies.push_back(Chosen(rgb));
    ui.openReplies.push_back(Chosen(WritePng("odd.png", 100, 64, true)));
    access.OnOpen();
    access.OnOpen();
    EXPECT_EQ(ui.events, (Events{"open",
                                 "stop PNG file " + rgb +
                                     " is neither an indexed nor a grey image without alpha",
                                 "open", "stop Sizes are not divisble by 64"}));
    EXPECT_EQ(access.image.width, 0) << "the image stays as it was";
}

// PNG tiles chosen in the save dialog: every tile and the manifest, read back by another reader.
TEST_F(WindowRoundTripTest, PngTilesAreSavedWithAManifest) {
    const QString identify = QStandardPaths::findExecutable(QStringLiteral("identify"));
    if (identify.isEmpty()) {
        GTEST_SKIP() << "ImageMagick's identify is not installed";
    }
    SplitSheetIntoPngTiles();
    for (const char* tile : {"map000.png", "map001.png"}) {
        SCOPED_TRACE(tile);
        QProcess run;
        run.start(identify, {QStringLiteral("-format"),
                             QStringLiteral("%w %h %[png:IHDR.color-type-orig] "
                                            "%[png:IHDR.bit-depth-orig]"),
                             QString::fromStdString(dir / (std::string("out/") + tile))});
        ASSERT_TRUE(run.waitForFinished(10000));
        EXPECT_EQ(run.readAllStandardOutput().toStdString(), "64 64 3 8");
    }
    const testutil::Bytes bytes = testutil::ReadBytes(dir / "out/map.json");
    const std::string manifest(bytes.begin(), bytes.end());
    EXPECT_NE(manifest.find("\"width\": 128"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"map001.png\""), std::string::npos) << manifest;
    EXPECT_EQ(access.image.fileName, "map.Raw");
}

// A manifest that names tiles a split writes over is removed before the first, and the window
// says so; one that names none of them stays.
TEST_F(WindowRoundTripTest, AManifestOfTheTilesWrittenOverIsRemovedAndTold) {
    SplitSheetIntoPngTiles();
    std::filesystem::copy_file(dir / "out/map.json", dir / "out/old.json");
    testutil::WriteBytes(dir / "out/other.json", testutil::Bytes{'{', '}'});
    shell::ChosenFile chosen = Chosen(dir / "out/map.Raw");
    chosen.pngTiles = true;
    ui.saveReplies.push_back(chosen);
    access.OnSplit();
    EXPECT_EQ(testutil::ListFiles(dir / "out"),
              (std::vector<std::string>{"map.json", "map000.png", "map001.png", "other.json"}));
    const std::string told = "message Manifest " + (dir / "out/old.json") +
                             " named tiles this split wrote over, and was removed";
    EXPECT_NE(std::find(ui.events.begin(), ui.events.end(), told), ui.events.end())
        << ::testing::PrintToString(ui.events);
}

// A tile edited in another program comes back into the image: by its manifest, or by the tile
// chosen in its folder, where the manifest beside it gives the size; the rest byte for byte.
TEST_F(WindowRoundTripTest, EditedPngTilesJoinBackFromTheirManifestOrFolder) {
    SplitSheetIntoPngTiles();
    EditTile(dir / "out/map001.png", 5, 7, 200);
    testutil::Bytes expected = SheetBytes(128, 64);
    expected[7 * 128 + 64 + 5] = 200;
    ui.joinSourceReplies.push_back(Chosen(dir / "out/map.json"));
    ui.joinedReplies.push_back(Chosen(dir / "back.raw"));
    access.OnJoin();
    EXPECT_EQ(ui.events,
              (Events{"join", "joined map.png",
                      "told " + std::string(dir / "back.raw") +
                          " is written, 128 x 64 pixels, from 2 tiles. Its palette is " +
                          std::string(dir / "back.ACT") + ". Changed since the split: map001."}));
    EXPECT_EQ(testutil::ReadBytes(dir / "back.raw"), expected);
    const testutil::Bytes palette = testutil::ReadBytes(dir / "back.ACT");
    ASSERT_EQ(palette.size(), 768u);
    EXPECT_EQ(palette[3 * 11 + 1], 244);
    EXPECT_EQ(access.image.fileName, "map.Raw") << "not opened: the user said Close";

    // The tile chosen, and the image written opened at once: a PNG knows its size.
    ui.events.clear();
    ui.joinSourceReplies.push_back(Chosen(dir / "out/map000.png"));
    ui.joinedReplies.push_back(Chosen(dir / "back.png"));
    ui.openJoinedReplies.push_back(true);
    access.OnJoin();
    ASSERT_EQ(ui.events.size(), 3u) << ui.events.back();
    EXPECT_EQ(ui.events[1], "joined map.png");
    EXPECT_NE(ui.events[2].find("Its palette is inside it."), std::string::npos) << ui.events[2];
    ASSERT_EQ(access.image.width, 128);
    ASSERT_EQ(access.image.height, 64);
    EXPECT_EQ(testutil::Bytes(access.image.pixels.begin(), access.image.pixels.begin() + 128 * 64),
              expected);
    EXPECT_EQ(access.image.fileName, "back.png");
}

// Tiles without a manifest: the user gives the size, offered as one row of the tiles found.
TEST_F(WindowRoundTripTest, TilesWithoutAManifestAreSizedByTheUser) {
    SplitSheetIntoPngTiles();
    std::filesystem::remove(dir / "out/map.json");
    ui.joinSourceReplies.push_back(Chosen(dir / "out/map001.png"));
    ui.joinedReplies.push_back(Chosen(dir / "back.raw"));
    access.OnJoin();
    ASSERT_EQ(ui.events.size(), 4u);
    EXPECT_EQ(ui.events[1], "prompt 128 64");
    EXPECT_EQ(ui.events[2], "joined map.png");
    EXPECT_EQ(testutil::ReadBytes(dir / "back.raw"), SheetBytes(128, 64));
}

TEST_F(WindowRoundTripTest, WhatAJoinMeetsIsToldInTheWindowsWords) {
    SplitSheetIntoPngTiles();
    EditTile(dir / "out/map001.png", 3, 4, -1);
    testutil::WriteBytes(dir / "out/other.json", {'{', 'x'});
    struct Case {
        std::string chosen;
        std::string told;
    };
    const Case cases[] = {
        {dir / "out/other.json", "stop File " + std::string(dir / "out/other.json") +
                                     " is not a manifest as a split writes one"},
        {dir / "out/map.json",
         "stop PNG file " + std::string(dir / "out/map001.png") +
             " has the colour #010203 at (3, 4), which the palette does not hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ui.events.clear();
        ui.joinSourceReplies.push_back(Chosen(c.chosen));
        ui.joinedReplies.push_back(Chosen(dir / "back.raw"));
        access.OnJoin();
        ASSERT_FALSE(ui.events.empty());
        EXPECT_EQ(ui.events.back(), c.told);
        EXPECT_FALSE(std::filesystem::exists(dir / "back.raw"));
    }
}

// Cancel in any of the join's dialogs, and nothing is written.
TEST_F(WindowRoundTripTest, ACancelledJoinWritesNothing) {
    SplitSheetIntoPngTiles();
    const std::vector<std::string> before = testutil::ListFiles(dir.Path());
    // The manifest's tiles ask for a name; a folder's without one for the size first.
    ui.joinSourceReplies = {std::nullopt, Chosen(dir / "out/map.json")};
    access.OnJoin();
    access.OnJoin();
    std::filesystem::rename(dir / "out/map.json", dir / "map.json");
    ui.joinSourceReplies = {Chosen(dir / "out/map000.png"), Chosen(dir / "out/map000.png")};
    ui.promptReplies = {std::nullopt};
    access.OnJoin();
    access.OnJoin();
    EXPECT_EQ(ui.events, (Events{"join", "join", "joined map.png", "join", "prompt 128 64", "join",
                                 "prompt 128 64", "joined map.png"}));
    std::filesystem::rename(dir / "map.json", dir / "out/map.json");
    EXPECT_EQ(testutil::ListFiles(dir.Path()), before);
    EXPECT_EQ(testutil::ListFiles(dir / "out"),
              (std::vector<std::string>{"map.json", "map000.png", "map001.png"}));
}

}  // namespace

}  // namespace qtesk
