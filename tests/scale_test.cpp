// The skin, the logo and the preview as a screen of QTESK_TEST_SCALE device pixels per logical
// pixel shows them. Built once for each scale: Qt takes it from QT_SCALE_FACTOR as it starts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "preview/previewpainter.h"
#include "shell/aboutdialog.h"
#include "shell/maindialog.h"
#include "tests/dialogaccess.h"
#include "tests/previewcanvas.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

constexpr int RATIO = QTESK_TEST_SCALE;

// The picture this screen should show, read here rather than through the program.
QImage Picture(const char* name) {
    return QImage(QStringLiteral(":/bitmaps/") + QLatin1String(name) +
                  QLatin1String(RATIO == 2 ? "@2x.png" : ".png"))
        .convertToFormat(QImage::Format_RGB32);
}

// The picture of the screen's own size, every pixel drawn RATIO times across and down.
QImage Enlarged(const char* name) {
    const QImage own(QStringLiteral(":/bitmaps/") + QLatin1String(name) + QStringLiteral(".png"));
    return own.scaled(own.size() * RATIO).convertToFormat(QImage::Format_RGB32);
}

// The window in device pixels, as the screen shows it.
QImage Grab(QWidget& widget) {
    const QPixmap grabbed = widget.grab();
    EXPECT_EQ(grabbed.devicePixelRatio(), RATIO);
    return grabbed.toImage().convertToFormat(QImage::Format_RGB32);
}

// The texel whose span holds a device pixel's centre, and whether that centre lies so near the
// span's start that Qt's fixed-point stepping may still take the texel before it.
struct Texel {
    int at;
    bool nearTheOneBefore;
};

Texel Nearest(int pixel, int texels, int pixels) {
    const int centre = (2 * pixel + 1) * texels, span = 2 * pixels;
    return {centre / span, centre % span < span / 64};
}

bool ShowsTexel(QRgb shown, const QImage& texture, Texel x, Texel y) {
    for (int dy = 0; dy <= int{y.nearTheOneBefore && y.at > 0}; ++dy) {
        for (int dx = 0; dx <= int{x.nearTheOneBefore && x.at > 0}; ++dx) {
            if (shown == texture.pixel(x.at - dx, y.at - dy)) {
                return true;
            }
        }
    }
    return false;
}

TEST(Screen, HasTheDensityOfTheBuild) {
    EXPECT_EQ(qApp->devicePixelRatio(), RATIO);
}

// Where no control lies the texture is stretched over the window, nearest device pixel; the logo
// is its picture, pixel for pixel. On a dense screen that is the finer picture, with detail that
// the other one enlarged does not have.
TEST(Screen, ShowsTheSkinAndTheLogoAtItsDensity) {
    struct Case {
        const char* dialog;
        std::function<std::unique_ptr<QDialog>()> make;
    };
    const std::vector<Case> cases = {
        {"main dialog",
         [] {
             auto dialog = std::make_unique<shell::MainDialog>(nullptr);
             shell::MainDialogTestAccess(*dialog).InitDialog();
             return dialog;
         }},
        {"main dialog stretched",
         [] {
             auto dialog = std::make_unique<shell::MainDialog>(nullptr);
             shell::MainDialogTestAccess(*dialog).InitDialog();
             dialog->resize(600, 200);
             return dialog;
         }},
        {"About box", [] { return std::make_unique<shell::AboutDialog>(); }},
    };
    const QImage texture = Picture("background"), enlargedTexture = Enlarged("background");
    const QImage logo = Picture("logo"), enlargedLogo = Enlarged("logo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::unique_ptr<QDialog> dialog = c.make();
        const QImage grabbed = Grab(*dialog);
        ASSERT_EQ(grabbed.size(), dialog->size() * RATIO);

        const QList<QWidget*> controls = dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const auto onAControl = [&](int x, int y) {
            return std::any_of(controls.begin(), controls.end(), [&](QWidget* control) {
                return !control->isHidden() && control->geometry().contains(x / RATIO, y / RATIO);
            });
        };
        int skin = 0, likeEnlarged = 0;
        for (int y = 0; y < grabbed.height(); y += 3) {
            for (int x = 0; x < grabbed.width(); x += 5) {
                if (onAControl(x, y)) {
                    continue;
                }
                const Texel tx = Nearest(x, texture.width(), grabbed.width());
                const Texel ty = Nearest(y, texture.height(), grabbed.height());
                ASSERT_TRUE(ShowsTexel(grabbed.pixel(x, y), texture, tx, ty)) << x << "," << y;
                ++skin;
                likeEnlarged += grabbed.pixel(x, y) == enlargedTexture.pixel(tx.at, ty.at);
            }
        }
        EXPECT_GT(skin, 1000);

        const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
        const auto picture = std::find_if(labels.begin(), labels.end(),
                                          [](QLabel* label) { return !label->pixmap().isNull(); });
        ASSERT_NE(picture, labels.end());
        const QRect place = (*picture)->geometry();
        ASSERT_EQ(place.size() * RATIO, logo.size());
        const QImage shownLogo = grabbed.copy(QRect(place.topLeft() * RATIO, logo.size()));
        EXPECT_TRUE(shownLogo == logo);
        int logoLikeEnlarged = 0;
        for (int y = 0; y < logo.height(); ++y) {
            for (int x = 0; x < logo.width(); ++x) {
                logoLikeEnlarged += shownLogo.pixel(x, y) == enlargedLogo.pixel(x, y);
            }
        }
        if (RATIO == 2) {
            // The grain, the panel's shading and the letters' edges are the finer picture's own;
            // the flat faces are alike.
            EXPECT_LT(likeEnlarged, skin / 4);
            EXPECT_LT(logoLikeEnlarged, logo.width() * logo.height() * 2 / 3);
        }
    }
}

// The image keeps one of its pixels to a logical pixel, RATIO x RATIO device pixels, each of one
// colour, and the window the size that shows it at a scale of one.
TEST(Screen, ShowsThePreviewOneImagePixelPerLogicalPixel) {
    constexpr int WIDTH = 192, HEIGHT = 128;
    const testutil::TempDir dir;
    testutil::WriteBytes(dir / "colour.raw", testutil::Pattern(WIDTH * HEIGHT, 3));
    testutil::WriteBytes(dir / "colour.ACT", testutil::Pattern(image::PALETTE_BYTES, 9));
    testutil::ScriptedShellUi ui;
    ui.promptReplies.emplace_back(std::pair<std::string, std::string>("192", "128"));
    shell::MainDialog dialog(&ui);
    shell::MainDialogTestAccess access(dialog);
    access.InitDialog();
    access.LoadImageFile(dir / "colour.raw");
    access.PreviewToggle()->click();
    ASSERT_TRUE(access.previewOn);

    const preview::Rect area = access.ControlRect(access.PreviewArea());
    EXPECT_EQ(dialog.height(), area.top + HEIGHT + area.left);
    const QImage grabbed = Grab(dialog);
    ASSERT_EQ(grabbed.size(), dialog.size() * RATIO);
    testutil::Canvas expected(dialog.width(), dialog.height());
    preview::PaintPreview(access.image, true, {area.left, area.top}, expected);
    int compared = 0, mismatches = 0;
    for (int y = 0; y < grabbed.height(); ++y) {
        for (int x = 0; x < grabbed.width(); ++x) {
            const preview::Rgb32 want = expected.At(x / RATIO, y / RATIO);
            if (want == testutil::BACKGROUND) {
                continue;
            }
            ++compared;
            if (grabbed.pixel(x, y) != want && ++mismatches < 5) {
                ADD_FAILURE() << "device pixel " << x << "," << y << " is " << std::hex
                              << grabbed.pixel(x, y) << ", not " << want;
            }
        }
    }
    EXPECT_EQ(compared, WIDTH * HEIGHT * RATIO * RATIO);
    EXPECT_EQ(mismatches, 0);
}

}  // namespace

}  // namespace qtesk

int main(int argc, char** argv) {
    // No display is needed: Qt draws into memory, at the scale of the build.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("QT_SCALE_FACTOR", std::to_string(QTESK_TEST_SCALE).c_str(), 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
