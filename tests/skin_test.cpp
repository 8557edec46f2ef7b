// The skin, the control colours, the About box and the program's pictures.

#include "shell/skin.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/aboutdialog.h"
#include "shell/maindialog.h"
#include "shell/pictures.h"
#include "shell/statictext.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"

namespace qtesk {

namespace {

// Draws the widget and its children into memory, shown or not. One format for every grab lets the
// tests compare whole QRgb values, with alpha fixed at 255.
QImage Grab(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(Pictures, HaveTheirSizesAndFormats) {
    const QImage background(QStringLiteral(":/bitmaps/background.png"));
    EXPECT_EQ(background.size(), QSize(513, 345));
    EXPECT_EQ(background.format(), QImage::Format_Indexed8);
    EXPECT_EQ(background.colorCount(), 256);

    const QImage logo(QStringLiteral(":/bitmaps/logo.png"));
    EXPECT_EQ(logo.size(), QSize(175, 50));
    EXPECT_EQ(logo.depth(), 32);  // 24-bit files are read as 32-bit images

    // The window's own icon: full colour, each pixel wholly on its plate or clear.
    for (const int side : {32, 48}) {
        SCOPED_TRACE(side);
        const QImage icon(QStringLiteral(":/bitmaps/icon-%1.png").arg(side));
        ASSERT_EQ(icon.size(), QSize(side, side));
        ASSERT_EQ(icon.format(), QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int alpha = qAlpha(icon.pixel(x, y));
                ASSERT_TRUE(alpha == 0 || alpha == 255) << x << "," << y;
            }
        }
        // An icon wholly clear or wholly opaque would pass the loop above; a clear corner and an
        // opaque centre show that it has both.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(icon.pixel(side / 2, side / 2)), 255);
    }
}

// From a device pixel ratio of 1.5 on, the pictures drawn twice as fine, on as many logical pixels.
TEST(Pictures, TheFinerOnesFromARatioOfOneAndAHalf) {
    struct Case {
        qreal ratio;
        qreal chosen;
    };
    for (const char* name : {"background", "logo"}) {
        const QString path = QStringLiteral(":/bitmaps/") + QLatin1String(name);
        const QImage own(path + QStringLiteral(".png"));
        const QImage fine(path + QStringLiteral("@2x.png"));
        // 1.49 and 1.5 sit on either side of the switch; at 3 the double-size picture is still the
        // one used.
        for (const Case& c :
             std::vector<Case>{{1, 1}, {1.25, 1}, {1.49, 1}, {1.5, 2}, {2, 2}, {3, 2}}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(c.ratio));
            const QImage loaded = shell::LoadPicture(name, c.ratio);
            EXPECT_EQ(loaded.devicePixelRatio(), c.chosen);
            // Pixels divided by the ratio: the fine background's 1026 x 690 at ratio 2 still takes
            // up 513 x 345, so the layout does not depend on which file was chosen.
            EXPECT_EQ(loaded.deviceIndependentSize(), QSizeF(own.size()));
            // Image equality does not look at the device pixel ratio, hence the separate check of
            // it above.
            EXPECT_TRUE(loaded == (c.chosen == 2 ? fine : own));
        }
    }
    EXPECT_TRUE(shell::LoadPicture("none", 2).isNull());
}

// Each 2 x 2 block of a picture drawn twice as fine, averaged, against the pixel it stands for.
struct Halved {
    double meanDifference = 0;      // per channel, over every pixel
    double worstRowDifference = 0;  // of the rows' mean levels
    double uneven = 0;              // the share of blocks whose pixels are not all alike
};

// Walks the own-size picture and reads the four fine pixels behind each of its pixels. For one
// channel, a block of 10, 12, 14 and 20 averages 14; against an own pixel of 13 that adds 1 to the
// difference. The fine picture must be twice as large each way, and neither side may be zero,
// since the sums are divided by them.
Halved CompareHalved(const QImage& fine, const QImage& own) {
    Halved found;
    for (int y = 0; y < own.height(); ++y) {
        double fineRow = 0, ownRow = 0;
        for (int x = 0; x < own.width(); ++x) {
            const QRgb block[4] = {fine.pixel(2 * x, 2 * y), fine.pixel(2 * x + 1, 2 * y),
                                   fine.pixel(2 * x, 2 * y + 1), fine.pixel(2 * x + 1, 2 * y + 1)};
            const QRgb pixel = own.pixel(x, y);
            // Blue, green and red; alpha is left out.
            for (const int shift : {0, 8, 16}) {
                double sum = 0;
                for (const QRgb p : block) {
                    sum += (p >> shift) & 0xFF;
                }
                found.meanDifference += std::abs(sum / 4 - ((pixel >> shift) & 0xFF));
            }
            found.uneven += std::any_of(std::begin(block), std::end(block),
                                        [&](QRgb p) { return p != block[0]; });
            // A quarter of each fine pixel's grey, so that fineRow and ownRow are on the same
            // scale. Signs are kept until the row ends: grain that is lighter here and darker
            // there cancels out, while a streak that is too light or too dark does not.
            for (const QRgb p : block) {
                fineRow += qGray(p) / 4.0;
            }
            ownRow += qGray(pixel);
        }
        found.worstRowDifference =
            std::max(found.worstRowDifference, std::abs(fineRow - ownRow) / own.width());
    }
    const double pixels = static_cast<double>(own.width()) * own.height();
    found.meanDifference /= 3 * pixels;
    found.uneven /= pixels;
    return found;
}

// Every picture drawn twice as fine looks like its own-size one halved, and has its own detail:
// not the other one's pixels each drawn four times.
TEST(Pictures, TwiceAsFineOnesResembleTheOthersWithDetailOfTheirOwn) {
    struct Case {
        const char* name;
        // Two ceilings for likeness and one floor for detail: pixels merely doubled would give
        // differences of 0 but also an uneven share of 0, and fail the last.
        double mostMeanDifference, mostRowDifference, leastUneven;
    };
    for (const Case& c : std::vector<Case>{
             // The grain is drawn afresh; the strokes and streaks are the same.
             {"background", 3.0, 2.0, 0.9},
             // Only the panel's flat face, the bevels and the letters' insides are alike.
             {"logo", 1.5, 3.0, 0.5},
         }) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral(":/bitmaps/") + QLatin1String(c.name);
        const QImage own(path + QStringLiteral(".png"));
        const QImage fine(path + QStringLiteral("@2x.png"));
        // Fatal, because CompareHalved reads fine pixels up to twice the own size.
        ASSERT_EQ(fine.size(), own.size() * 2);
        EXPECT_EQ(fine.format(), own.format());
        EXPECT_EQ(fine.colorTable(), own.colorTable());
        const Halved found = CompareHalved(fine, own);
        EXPECT_LT(found.meanDifference, c.mostMeanDifference);
        EXPECT_LT(found.worstRowDifference, c.mostRowDifference);
        EXPECT_GT(found.uneven, c.leastUneven);
    }
}

// The texture stretched to the client area, each direction on its own, nearest pixel.
TEST(Skin, CoversTheClientAreaAtEverySize) {
    const QImage texture(QStringLiteral(":/bitmaps/background.png"));
    // The texture's own size, one smaller both ways, and one stretched across while squeezed down.
    for (const QSize client : {QSize(513, 345), QSize(256, 172), QSize(600, 200)}) {
        SCOPED_TRACE(std::to_string(client.width()) + " x " + std::to_string(client.height()));
        shell::MainDialog dialog(nullptr);
        shell::MainDialogTestAccess access(dialog);
        access.InitDialog();
        dialog.resize(client);
        const QImage grabbed = Grab(dialog);
        ASSERT_EQ(grabbed.size(), client);
        const QList<QWidget*> controls = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        const auto onAControl = [&](int x, int y) {
            return std::any_of(controls.begin(), controls.end(), [&](QWidget* control) {
                // isHidden tells whether a control was itself hidden; isVisible would be false for
                // all of them, as the test never shows the dialog.
                return !control->isHidden() && control->geometry().contains(x, y);
            });
        };
        int checked = 0;
        for (int y = 0; y < client.height(); y += 7) {
            for (int x = 0; x < client.width(); x += 5) {
                if (onAControl(x, y)) {
                    continue;
                }
                // The texture pixel under the centre of the client pixel, (x + 0.5) * texture
                // width / client width, doubled to stay in whole numbers. At 256 wide, x = 0 gives
                // 513 / 512 = 1 and x = 255 gives 262143 / 512 = 511; at the texture's own width
                // tx equals x.
                const int tx = (2 * x + 1) * texture.width() / (2 * client.width());
                const int ty = (2 * y + 1) * texture.height() / (2 * client.height());
                ASSERT_EQ(grabbed.pixel(x, y), texture.pixel(tx, ty)) << x << "," << y;
                ++checked;
            }
        }
        // Keeps the test from passing with nearly every point skipped: the smallest size samples
        // 52 x 25 = 1300 points.
        EXPECT_GT(checked, 500);
    }
}

TEST(ControlColours, MainDialogTextSitsOnFlatGrey) {
    QWidget window;
    window.resize(200, 60);
    auto* text = new shell::StaticText(QStringLiteral("iiii"), &window);
    // Much larger than its text, so that the grey can be seen to follow the text and not the
    // label's rectangle.
    text->setGeometry(0, 0, 200, 60);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shell::ChooseMainControlColours({text});
    const QImage grabbed = Grab(window);
    const int lineHeight = text->fontMetrics().height();
    const int end = text->fontMetrics().horizontalAdvance(QStringLiteral("iiii"));
    const QRgb background = window.palette().window().color().rgb();
    // Above the letters but on their line: the grey; beside and below the line: the default.
    EXPECT_EQ(grabbed.pixel(1, 0), qRgb(150, 150, 150));
    EXPECT_EQ(grabbed.pixel(end + 5, 0), background);
    EXPECT_EQ(grabbed.pixel(1, lineHeight + 5), background);
}

TEST(AboutBox, StaticTextsShowTheSkinBetweenTheirLetters) {
    shell::AboutDialog about;
    const QList<shell::StaticText*> texts = about.findChildren<shell::StaticText*>();
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0]->text(), "Quillmoss's Tesk Version 2");
    const QImage withText = Grab(about);
    for (shell::StaticText* text : texts) {
        // With the texts hidden, the second grab holds the same skin without letters, so a pixel
        // that differs between the two grabs was drawn by a text.
        text->hide();
    }
    const QImage skinOnly = Grab(about);
    for (shell::StaticText* text : texts) {
        SCOPED_TRACE(text->text().toStdString());
        int same = 0, darker = 0, other = 0;
        const QRect place = text->geometry();
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x) {
                const QRgb a = withText.pixel(x, y), b = skinOnly.pixel(x, y);
                if (a == b) {
                    ++same;
                } else if (qGray(a) <= qGray(b)) {
                    ++darker;  // a letter, black over the texture
                } else {
                    // Lighter than the skin, as a pale box behind the text would be.
                    ++other;
                }
            }
        }
        EXPECT_GT(darker, 20) << "the text is drawn";
        // With 100 letter pixels more than 300 must be untouched, so the letters cover under a
        // quarter of the rectangle.
        EXPECT_GT(same, 3 * darker) << "between the letters lies the texture";
        EXPECT_EQ(other, 0) << "no box of colour behind the text";
    }
}

TEST(AboutBox, LayoutFromItsTemplate) {
    shell::AboutDialog about;
    EXPECT_EQ(about.windowTitle(), "About QTesk");
    const QList<QLabel*> labels = about.findChildren<QLabel*>();
    // Found by its picture and not by its place in the list, as other labels may be among the
    // children.
    const auto logo = std::find_if(labels.begin(), labels.end(),
                                   [](QLabel* label) { return !label->pixmap().isNull(); });
    ASSERT_NE(logo, labels.end());
    EXPECT_EQ((*logo)->size(), QSize(175, 50));
    EXPECT_EQ(about.findChildren<QPushButton*>().size(), 1);
}

TEST(MainDialogArt, LogoAtItsOwnSizeAndTheWindowIcon) {
    shell::MainDialog dialog(nullptr);
    shell::MainDialogTestAccess access(dialog);
    access.InitDialog();
    const preview::Rect logo = access.ControlRect(access.Logo());
    EXPECT_EQ(logo.Width(), 175);
    EXPECT_EQ(logo.Height(), 50);
    const QList<QSize> sizes = dialog.windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(48, 48)));
}

}  // namespace

}  // namespace qtesk
