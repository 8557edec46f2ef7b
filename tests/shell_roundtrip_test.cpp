// The round trip from the window: a PNG opened as the image, and PNG tiles saved with a manifest.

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
    access.InitDialog();
    ui.openReplies.push_back(Chosen(WritePng("sheet.png", 128, 64, true)));
    access.OnOpen();
    std::filesystem::create_directory(dir / "out");
    shell::ChosenFile chosen = Chosen(dir / "out/map.Raw");
    chosen.pngTiles = true;
    ui.saveReplies.push_back(chosen);
    access.OnSplit();
    EXPECT_EQ(testutil::ListFiles(dir / "out"),
              (std::vector<std::string>{"map.json", "map000.png", "map001.png"}));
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

}  // namespace

}  // namespace qtesk
