/*
 * Checks how the preview draws an image with its 64-pixel grid, and which window size and place
 * the preview gets. The drawing tests paint through PaintPreview onto a Canvas, which records
 * pixels and counts calls, and look at pixels whose colour is known beforehand. The composition
 * tests take that painting as the truth and require ComposePreview to fill an identical canvas,
 * first for whole images, then for random parts of random ones. The sizing and placing tests need
 * no canvas: they hand rectangles to SizeForPreview and PlacePreview and compare the resulting
 * numbers.
 */
#include <gtest/gtest.h>

#include <random>

#include "preview/windowsizing.h"
#include "tests/previewcanvas.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

using testutil::BACKGROUND;
using testutil::BLACK;
using testutil::Bytes;
using testutil::Canvas;
using testutil::MakeImage;

// The canvas clips what PaintPreview draws, so a picture may overrun it. The default 300 x 300
// still holds the largest random picture whole: an anchor of 40 plus 256 pixels ends at 296.
Canvas Reference(const image::LoadedImage& image, preview::Point anchor, std::int32_t width = 300,
                 std::int32_t height = 300) {
    Canvas canvas(width, height);
    preview::PaintPreview(image, true, anchor, canvas);
    return canvas;
}

image::LoadedImage Filled(std::int32_t width, std::int32_t height, std::uint8_t value) {
    image::LoadedImage image = MakeImage(width, height);
    std::fill(image.pixels.begin(), image.pixels.end(), value);
    return image;
}

// Since 13 is odd, the low byte of i * 13 takes all 256 values before repeating, and the red
// bytes, three apart, differ in all 256 entries. A wrong palette index therefore shows as a wrong
// colour. Byte 765, for example, is 9950 modulo 256, which is 222.
Bytes CountingPalette() {
    Bytes palette(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        palette[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    return palette;
}

// Each argument must be at most 255, or it would spill into the channel above. The top byte is set
// as in ToRgb32's results, so the two compare equal.
preview::Rgb32 Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

// The coordinates differ, so swapped axes show, and neither is a multiple of 64, so a grid counted
// from the canvas's corner instead of the image's would fail.
const preview::Point ANCHOR{11, 17};

TEST(PreviewDrawing, GreyImageWithGridOnTheLeftAndTopEdgesOnly) {
    const Canvas canvas = Reference(Filled(64, 64, 0x80), ANCHOR);
    const auto [ax, ay] = ANCHOR;
    // Starts one pixel in, because row 0 and column 0 of the image lie under the grid lines.
    for (std::int32_t y = ay + 1; y < ay + 64; ++y) {
        for (std::int32_t x = ax + 1; x < ax + 64; ++x) {
            ASSERT_EQ(canvas.At(x, y), Rgb(0x80, 0x80, 0x80)) << x << "," << y;
        }
    }
    for (std::int32_t i = 0; i < 64; ++i) {
        EXPECT_EQ(canvas.At(ax, ay + i), BLACK) << i;
        EXPECT_EQ(canvas.At(ax + i, ay), BLACK) << i;
        EXPECT_EQ(canvas.At(ax + 64, ay + i), BACKGROUND) << i;
        EXPECT_EQ(canvas.At(ax + i, ay + 64), BACKGROUND) << i;
    }
    // Only SetPixel calls are counted, not the pixels of lines, so this says that each image is
    // set once per pixel, with the lines drawn separately.
    EXPECT_EQ(canvas.pixelsSet, 64 * 64);
}

TEST(PreviewDrawing, GridLinesOfRectangularImages) {
    struct Case {
        std::int32_t width, height;
        std::vector<std::int32_t> columns, rows;  // where lines lie, from the anchor
    };
    for (const Case& c : {Case{128, 64, {0, 64}, {0}}, Case{64, 128, {0}, {0, 64}}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const Canvas canvas = Reference(Filled(c.width, c.height, 0xFF), {0, 0});
        // Runs one past the last column on purpose: at x = 128 of the wide image the next grid
        // line would be due, but the image has ended and none may appear. The row probed, height -
        // 1, is 63 or 127 and never a line itself, so black there can only come from a column
        // line.
        for (std::int32_t x = 0; x <= c.width; ++x) {
            const bool line = std::count(c.columns.begin(), c.columns.end(), x) > 0;
            // A line runs the image's whole height and no further.
            EXPECT_EQ(canvas.At(x, c.height - 1) == BLACK, line) << "column " << x;
            EXPECT_EQ(canvas.At(x, c.height), BACKGROUND) << "column " << x;
        }
        for (std::int32_t y = 0; y <= c.height; ++y) {
            const bool line = std::count(c.rows.begin(), c.rows.end(), y) > 0;
            EXPECT_EQ(canvas.At(c.width - 1, y) == BLACK, line) << "row " << y;
            EXPECT_EQ(canvas.At(c.width, y), BACKGROUND) << "row " << y;
        }
    }
}

TEST(PreviewDrawing, ColoursComeFromThePaletteOnlyWhileItIsOn) {
    image::LoadedImage image = MakeImage(64, 64, CountingPalette());
    // Entry n starts at byte 3 * n, in the order red, green, blue, so bytes 6 to 8 are the colour
    // of pixel value 2.
    image.palette[6] = 0x11;
    image.palette[7] = 0x22;
    image.palette[8] = 0x33;
    // Rows are stored from the top, 64 bytes each, so this is the pixel at x 5, y 5. Row and
    // column 0 are avoided because a line would hide them.
    image.pixels[64 * 5 + 5] = 2;
    image.pixels[64 * 63 + 63] = 255;  // the last pixel, which no line covers
    image.pixels[64 * 9 + 9] = 200;
    const Canvas coloured = Reference(image, ANCHOR);
    EXPECT_EQ(coloured.At(ANCHOR.x + 5, ANCHOR.y + 5), Rgb(0x11, 0x22, 0x33));
    EXPECT_EQ(coloured.At(ANCHOR.x + 63, ANCHOR.y + 63),
              Rgb(image.palette[765], image.palette[766], image.palette[767]));

    // An earlier palette may still be held; without the flag it is not used.
    image.hasPalette = false;
    const Canvas grey = Reference(image, ANCHOR);
    EXPECT_EQ(grey.At(ANCHOR.x + 9, ANCHOR.y + 9), Rgb(200, 200, 200));
    EXPECT_EQ(grey.At(ANCHOR.x + 63, ANCHOR.y + 63), Rgb(255, 255, 255));
}

// The result has the opposite order: 0x11 moves from the lowest byte up to bits 16 to 23, giving
// 0xFF112233.
TEST(PreviewDrawing, PackedColourHasRedInTheLowByte) {
    EXPECT_EQ(preview::ToRgb32(0x00332211u), Rgb(0x11, 0x22, 0x33));
}

TEST(PreviewDrawing, NothingIsDrawnWhileOffOrWithoutPixels) {
    struct Case {
        const char* name;
        image::LoadedImage image;
        bool previewOn;
    };
    for (const Case& c :
         {Case{"off", Filled(64, 64, 1), false}, Case{"no image", image::LoadedImage{}, true},
          Case{"0 x 128", MakeImage(0, 128), true}}) {
        SCOPED_TRACE(c.name);
        Canvas canvas(200, 200);
        preview::PaintPreview(c.image, c.previewOn, ANCHOR, canvas);
        // The counters rise before the canvas clips, so even a call that lands outside the 200 x
        // 200 pixels would be noticed.
        EXPECT_EQ(canvas.pixelsSet, 0);
        EXPECT_EQ(canvas.linesDrawn, 0);
        EXPECT_TRUE(preview::PreviewExtent(c.image, c.previewOn, ANCHOR).IsEmpty());
    }
}

TEST(PreviewDrawing, ImageBeyondTheSurfaceIsCutOffNotScaled) {
    const image::LoadedImage image = MakeImage(256, 128);
    const Canvas canvas = Reference(image, {10, 10}, 100, 100);
    // With the anchor at 10, canvas pixel 99 shows image pixel 89. That is no multiple of 64, so
    // the image's colour is seen and not a line.
    EXPECT_EQ(canvas.At(99, 99),
              preview::ToRgb32(image::ColourOf(image, image::PixelAt(image, 89, 89))));
}

// The composed blocks must give the reference's picture exactly.
TEST(PreviewComposition, MatchesTheReferenceOnWholeImages) {
    std::vector<image::LoadedImage> images = {Filled(64, 64, 0x80), Filled(128, 64, 7),
                                              Filled(64, 128, 9),
                                              MakeImage(192, 128, CountingPalette())};
    for (const image::LoadedImage& image : images) {
        SCOPED_TRACE(std::to_string(image.width) + " x " + std::to_string(image.height));
        const preview::Rect extent = preview::PreviewExtent(image, true, ANCHOR);
        // Compares all 300 x 300 pixels, so a block written outside the extent fails too. Composed
        // passes a bare pointer into the canvas and its width as the row step, without clipping,
        // so the area must lie inside the canvas.
        EXPECT_EQ(Canvas::Composed(image, 300, 300, ANCHOR, extent).pixels,
                  Reference(image, ANCHOR).pixels);
    }
}

TEST(PreviewComposition, MatchesTheReferenceOnRandomImagesAndAreas) {
    // The seed is fixed so that a failing round comes back when the same build runs again.
    std::mt19937 random(20261218);
    const auto uniform = [&random](std::int32_t low, std::int32_t high) {
        return std::uniform_int_distribution<std::int32_t>(low, high)(random);
    };
    for (int round = 0; round < 60; ++round) {
        const bool withPalette = round % 2 == 1;
        // Both bounds of uniform are inclusive: widths run from 64 to 256 and heights from 64 to
        // 192, in whole tiles.
        image::LoadedImage image = MakeImage(64 * uniform(1, 4), 64 * uniform(1, 3));
        for (auto& byte : image.pixels) {
            byte = static_cast<std::uint8_t>(uniform(0, 255));
        }
        if (withPalette) {
            image.palette.resize(image::PALETTE_BYTES);
            for (auto& byte : image.palette) {
                byte = static_cast<std::uint8_t>(uniform(0, 255));
            }
            // Without the flag the random palette would be ignored and the odd rounds would only
            // repeat the grey case.
            image.hasPalette = true;
        }
        const preview::Point anchor{uniform(0, 40), uniform(0, 40)};
        const preview::Rect extent = preview::PreviewExtent(image, true, anchor);
        // Part of the image, as a repaint of one exposed rectangle asks for it.
        const std::int32_t left = uniform(extent.left, extent.right - 1);
        const std::int32_t top = uniform(extent.top, extent.bottom - 1);
        // The far edges are drawn from one past the near ones, so the area is never empty. If the
        // extent ends at 64 and left came out as 63, right can only be 64, an area one pixel wide.
        const preview::Rect area{left, top, uniform(left + 1, extent.right),
                                 uniform(top + 1, extent.bottom)};
        SCOPED_TRACE("round " + std::to_string(round));

        const std::int32_t side = 300;
        Canvas expected = Reference(image, anchor, side, side);
        // Outside the area the composed canvas keeps its background.
        for (std::int32_t y = 0; y < side; ++y) {
            for (std::int32_t x = 0; x < side; ++x) {
                if (!preview::PointInRect(area, {x, y})) {
                    // The reference has no notion of an area, so the whole picture is painted and
                    // then blanked outside it.
                    expected.pixels[static_cast<std::size_t>(y * side + x)] = BACKGROUND;
                }
            }
        }
        ASSERT_EQ(Canvas::Composed(image, side, side, anchor, area).pixels, expected.pixels);
    }
}

TEST(WindowSizing, WorkedExample) {
    const preview::Rect window{-4, -24, 0, 0};  // only the frame's left and top matter
    const preview::Rect previewArea{10, 100, 260, 200};
    struct Case {
        const char* name;
        bool previewOn;
        std::int32_t width, height;
        preview::WindowSize size;
    };
    // Right is the larger of the area's right edge and 10 plus the image width, plus the left
    // margin of 10 again: 10 + 256 + 10 = 276, while 192 wide stays at 260 + 10 = 270. Bottom is
    // 100 + 192 + 10 = 302 with the preview on, and just the area's top, 100, when off. The outer
    // size adds the frame's 4 and 24, giving 280 and 326.
    const Case cases[] = {
        {"off", false, 256, 192, {270, 100, 274, 124}},
        {"on, no image", true, 0, 0, {270, 110, 274, 134}},
        {"on, 256 x 192", true, 256, 192, {276, 302, 280, 326}},
        {"on, 192 x 64", true, 192, 64, {270, 174, 274, 198}},
        {"on, 0 x 128", true, 0, 128, {270, 238, 274, 262}},
        {"on, as wide as the area", true, 250, 64, {270, 174, 274, 198}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview::SizeForPreview(window, previewArea, c.previewOn, c.width, c.height),
                  c.size);
    }
}

TEST(WindowSizing, TallestImageDoesNotWrap) {
    // An empty file may be accepted as 0 x 2147483584.
    const std::int32_t tallest = INT32_MAX / 64 * 64;
    const preview::WindowSize size =
        preview::SizeForPreview({-4, -24, 0, 0}, {10, 100, 260, 200}, true, 0, tallest);
    // The sum is 2147483694, 47 past INT32_MAX, so it has to be taken in 64 bits.
    EXPECT_EQ(size.bottom, std::int64_t{tallest} + 110);
    EXPECT_EQ(size.outerHeight, std::int64_t{tallest} + 134);
}

// Where the preview goes, a scroll bar 15 pixels thick: whole where it fits the room the sizing
// gave it, else within what of the room is seen, the bars beside the image where there is room.
TEST(PreviewPlacing, WholeWhereItFitsElseScrolledWithTheBarsItNeeds) {
    const preview::Rect client{0, 0, 800, 600};
    // 780 across and 490 down, the numbers the expected places start from.
    const preview::Rect room{10, 100, 790, 590};
    struct Case {
        const char* name;
        preview::Rect extent;
        preview::Rect room;
        preview::PreviewPlace place;
    };
    // Each place lists its rectangle with bars, the width and height of image seen, then whether
    // there is a bar below and one beside. An image 64 high in ample room gets its bar below it:
    // 164 + 15 = 179. One bar can force the other: 780 across fits, but the upright bar leaves
    // 765, so a level bar comes too and leaves 475 down. With the room cut at the client's 800,
    // 790 across remain.
    const Case cases[] = {
        {"fits exactly", {10, 100, 790, 590}, room, {{10, 100, 790, 590}, 780, 490, false, false}},
        {"too wide, room below for its bar",
         {10, 100, 1034, 164},
         room,
         {{10, 100, 790, 179}, 780, 64, true, false}},
        {"too tall, room beside for its bar",
         {10, 100, 74, 4196},
         room,
         {{10, 100, 89, 590}, 64, 490, false, true}},
        {"too large", {10, 100, 4106, 4196}, room, {{10, 100, 790, 590}, 765, 475, true, true}},
        {"too tall, and its bar leaves too little across",
         {10, 100, 790, 4196},
         room,
         {{10, 100, 790, 590}, 765, 475, true, true}},
        {"too wide in a window no taller than the image",
         {10, 100, 1034, 164},
         {10, 100, 790, 164},
         {{10, 100, 790, 164}, 765, 49, true, true}},
        {"a frame wider than the margin: whole, cut by the client area as ever",
         {10, 100, 805, 300},
         {10, 100, 805, 590},
         {{10, 100, 805, 300}, 795, 200, false, false}},
        {"a frame wider than the margin: scrolled within what is seen",
         {10, 100, 1500, 300},
         {10, 100, 805, 590},
         {{10, 100, 800, 315}, 790, 200, true, false}},
        {"nothing to show", {}, room, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview::PlacePreview(c.extent, c.room, client, 15), c.place);
    }
}

}  // namespace

}  // namespace qtesk
