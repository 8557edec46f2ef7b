// The icons that the desktop shows for the program: the theme's bitmaps and the scalable picture
// are the window's icon.

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <cstdlib>
#include <string>

#include "tests/testutil.h"

namespace qtesk {

namespace {

const QString ICONS = QStringLiteral(QTESK_SOURCE_DIR "/resources/icons/hicolor/");

QImage ThemeIcon(int side) {
    const QString size = QString::number(side);
    return QImage(ICONS + size + QLatin1Char('x') + size + QStringLiteral("/apps/qtesk.png"));
}

// The program's own copy of the window's icon at that side.
QImage WindowIcon(int side) {
    return QImage(QStringLiteral(QTESK_SOURCE_DIR "/resources/bitmaps/icon-%1.png").arg(side))
        .convertToFormat(QImage::Format_ARGB32);
}

TEST(ThemeIcons, HaveTheirSizesAndAnAlphaChannel) {
    for (const int side : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(side);
        const QImage icon = ThemeIcon(side);
        ASSERT_FALSE(icon.isNull());
        EXPECT_EQ(icon.size(), QSize(side, side));
        EXPECT_TRUE(icon.hasAlphaChannel());
        // Corners outside the plate are (almost) clear, its middle is solid.
        EXPECT_LT(qAlpha(icon.pixel(0, 0)), 64);
        EXPECT_LT(qAlpha(icon.pixel(side - 1, side - 1)), 64);
        EXPECT_EQ(qAlpha(icon.pixel(side / 2, side / 2)), 255);
    }
}

TEST(ThemeIcons, AreTheWindowIconWithSmoothCorners) {
    for (const int side : {32, 48}) {
        SCOPED_TRACE(side);
        const QImage theme = ThemeIcon(side).convertToFormat(QImage::Format_ARGB32);
        const QImage window = WindowIcon(side);
        ASSERT_EQ(window.size(), QSize(side, side));
        int rim = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb a = theme.pixel(x, y), b = window.pixel(x, y);
                if (qAlpha(b) == 255) {
                    ASSERT_GT(qAlpha(a), 0) << x << "," << y;
                    ASSERT_EQ(a | 0xFF000000u, b) << x << "," << y;
                } else {
                    ASSERT_LT(qAlpha(a), 255) << x << "," << y;
                }
                rim += qAlpha(a) != qAlpha(b);
            }
        }
        // Only the rounded corners' edge pixels are part covered.
        EXPECT_GT(rim, 0);
        EXPECT_LT(rim, side);
    }
}

// Drawn by librsvg at 256 pixels, as a desktop draws it, the picture is the largest bitmap but
// for the smoothing along its diagonals and corners.
TEST(ThemeIcons, ScalablePictureIsTheLargestBitmap) {
    const testutil::TempDir dir;
    const std::string drawn = dir / "drawn.png";
    const std::string command = "rsvg-convert -w 256 -h 256 -o '" + drawn + "' '" +
                                ICONS.toStdString() + "scalable/apps/qtesk.svg'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const QImage svg = QImage(QString::fromStdString(drawn)).convertToFormat(QImage::Format_ARGB32);
    const QImage png = ThemeIcon(256).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(svg.size(), png.size());
    int differ = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QRgb a = svg.pixel(x, y), b = png.pixel(x, y);
            differ += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                          std::abs(qBlue(a) - qBlue(b)) + std::abs(qAlpha(a) - qAlpha(b)) >
                      24;
        }
    }
    EXPECT_LT(differ, 256 * 256 / 100);
}

}  // namespace

}  // namespace qtesk
