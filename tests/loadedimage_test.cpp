/*
 * Checks how an image in memory is interpreted, with no prompt and no files: where a pixel lies,
 * which colour an index has, which palette names go with a path, and how the byte buffer copies
 * and moves.
 */
#include "image/loadedimage.h"

#include <gtest/gtest.h>

#include "tests/testutil.h"

namespace qtesk {

using testutil::Bytes;
using testutil::MakeImage;
using testutil::Pattern;

TEST(LoadedImage, PixelsAreRowsFromTheTop) {
    const image::LoadedImage square = MakeImage(64, 64);
    EXPECT_EQ(image::PixelAt(square, 63, 0), square.pixels[63]);
    EXPECT_EQ(image::PixelAt(square, 0, 1), square.pixels[64]);

    // Sides that differ show that the width is the step from row to row: (0, 1) is byte 128 here,
    // not 64.
    const image::LoadedImage wide = MakeImage(128, 64);
    EXPECT_EQ(image::PixelAt(wide, 0, 1), wide.pixels[128]);
    EXPECT_EQ(image::PixelAt(wide, 127, 63), wide.pixels.back());
}

TEST(LoadedImage, ColourComesFromThePaletteOrIsGrey) {
    Bytes palette(772, 0);
    // Index 2 starts at byte 2 x 3 = 6. Red goes to the lowest byte of the result, so 11, 22, 33
    // reads 0x00332211.
    palette[6] = 0x11, palette[7] = 0x22, palette[8] = 0x33;
    palette[765] = 1, palette[766] = 2, palette[767] = 3;
    image::LoadedImage image = MakeImage(64, 64, palette);
    EXPECT_EQ(image::ColourOf(image, 2), 0x00332211u);
    EXPECT_EQ(image::ColourOf(image, 255), 0x00030201u);

    // A palette buffer kept from earlier has no effect while the flag is off.
    image.hasPalette = false;
    // Without a palette the index fills all three channels: 200 is C8, giving C8C8C8.
    EXPECT_EQ(image::ColourOf(image, 128), 0x00808080u);
    EXPECT_EQ(image::ColourOf(image, 200), 0x00C8C8C8u);
    EXPECT_EQ(image::ColourOf(image, 0), 0x00000000u);
    EXPECT_EQ(image::ColourOf(image, 255), 0x00FFFFFFu);
}

TEST(LoadedImage, PaletteIsLookedForBesideTheImage) {
    struct Case {
        std::string image;
        std::vector<std::string> palettes;
    };
    // The last three characters are replaced whether or not they are a suffix, so photo.data
    // becomes photo.dACT.
    const Case cases[] = {
        {"/data/photo.raw", {"/data/photo.ACT", "/data/photo.Act", "/data/photo.act"}},
        {"/data/photo.data", {"/data/photo.dACT", "/data/photo.dAct", "/data/photo.dact"}},
        {"/data/picture", {"/data/pictACT", "/data/pictAct", "/data/pictact"}},
        {"/data/photo.ACT", {"/data/photo.ACT", "/data/photo.Act", "/data/photo.act"}},
        {"abc", {"ACT", "Act", "act"}},
        {"ab", {}},
        {"", {}},
        // The three characters are the name's own: the palette never lies in another folder.
        {"/data/ab", {}},
        {"dir/a", {}},
        {"dir/abc", {"dir/ACT", "dir/Act", "dir/act"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(image::PaletteCandidates(c.image), c.palettes);
    }
}

// Small blocks come from the heap and large ones are mapped: both must copy and move whole.
TEST(ByteBuffer, CopiesAreDeepAndMovesTakeTheBytes) {
    for (const std::size_t size : {std::size_t{3}, std::size_t{3} << 20}) {
        SCOPED_TRACE(size);
        image::ByteBuffer original;
        original = Pattern(size, 8);
        image::ByteBuffer copy(original);
        // Changing the copy would show in the original if they shared bytes.
        copy[0] = static_cast<std::uint8_t>(original[0] + 1);
        EXPECT_EQ(original, Pattern(size, 8));
        image::ByteBuffer moved(std::move(copy));
        // Reading a moved-from buffer is deliberate: it must be empty and, as below, assignable
        // again.
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(moved.size(), size);
        EXPECT_EQ(moved[0], static_cast<std::uint8_t>(original[0] + 1));
        copy = moved;
        EXPECT_EQ(copy, std::span<const std::uint8_t>(moved));
    }
}

}  // namespace qtesk
