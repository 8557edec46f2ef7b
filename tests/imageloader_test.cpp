/*
 * Tests the way from a raw file to an accepted image: reading the typed sides, checking them
 * against the file's length, reading the bytes and finding the palette. Plain functions are
 * checked first, against tables of inputs and results. The fixture tests then run whole opens on
 * files in a temporary folder, with a ScriptedUi that answers the size prompt and keeps the
 * prompts, the warnings and the order they came in. An open's outcome is compared as text:
 * "accepted", "cancelled" or what Says gives for the reason of a refusal.
 */
#include "image/imageloader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "tests/testutil.h"

namespace qtesk {

using testutil::Bytes;
using testutil::Describe;
using testutil::OutcomeOf;
using testutil::Pattern;
using testutil::Says;
using testutil::ScriptedUi;
using testutil::TempDir;
using testutil::WriteBytes;
using Texts = std::pair<std::string, std::string>;
using image::Why;

namespace {

// gcc tells with a macro, clang with a feature test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WITH_ADDRESS_SANITIZER
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(WITH_ADDRESS_SANITIZER)
// A constant that ordinary code can test, so the small-memory test below is compiled in either
// build and decides at run time whether to skip.
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif

}  // namespace

// White space and one sign may come before the digits, and reading stops at the first other
// character; without a digit right there the result is 0, so "- 64" gives 0. Overflow stops at
// LLONG_MAX or -LLONG_MAX, not LLONG_MIN, so even the lowest result here can be negated.
// 2147483648 comes through unchanged, which lets a later check see that it exceeds 32 bits.
TEST(ReadDecimal, ReadsLeadingDigitsOnly) {
    const std::pair<const char*, std::int64_t> cases[] = {
        {"64", 64},
        {"64px", 64},
        {"", 0},
        {"abc", 0},
        {"0x40", 0},
        {"1e3", 1},
        {" \t\n 128", 128},
        {"+64", 64},
        {"-64", -64},
        {"- 64", 0},
        {"0064", 64},
        {"-0", 0},
        {"2147483648", 2147483648LL},
        {"99999999999999999999999", LLONG_MAX},
        {"-99999999999999999999999", -LLONG_MAX},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(image::ReadDecimal(text), value);
    }
}

// Rounds down: 8192 gives 90, as 90 x 90 is 8100 and 91 x 91 is already 8281. The last two rows
// share 46340 because 46341 squared is beyond INT32_MAX.
TEST(DefaultSide, IsTheTruncatedSquareRoot) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},       {1, 1},        {3, 1},          {4096, 64},          {8192, 90},
        {16384, 128}, {131072, 362}, {1048576, 1024}, {2147395600, 46340}, {2147483647, 46340},
    };
    for (const auto& [size, side] : cases) {
        SCOPED_TRACE(size);
        EXPECT_EQ(image::DefaultSide(size), side);
    }
}

// The byte before a perfect square is where a floating-point root that rounds up would give one
// too many, and the square itself is where one that rounds down would give one too few.
TEST(DefaultSide, IsExactAroundEveryPerfectSquare) {
    // The root is 64 bits wide, so the product that ends the loop, 46341 squared, does not
    // overflow although it is past INT32_MAX.
    for (std::int64_t root = 1; root * root <= INT32_MAX; ++root) {
        const std::int64_t square = root * root;
        ASSERT_EQ(image::DefaultSide(square - 1), root - 1) << square - 1;
        ASSERT_EQ(image::DefaultSide(square), root) << square;
        ASSERT_EQ(image::DefaultSide(square + 1), root) << square + 1;
    }
}

// An entry can break several rules at once, and the reason reported depends on the order: negative
// first, then too large, then not a multiple of 64, then a product that differs from the file's
// length. So -64 with 99999999999 is called negative, and 33 with 99999999999 too large.
TEST(CheckDimensions, AppliesTheTestsInTheirOrder) {
    struct Case {
        const char* width;
        const char* height;
        std::int64_t fileSize;
        // Empty for a pair that must be accepted.
        std::optional<std::string> failure;
        // Compared only when no failure is expected; refused rows leave it at its default.
        image::Dimensions accepted;
    };
    const std::string notDivisible = Says(Why::SizesNotDivisible);
    const std::string noMatch = Says(Why::SizesDoNotMatch);
    const std::string negative = Says(Why::SizesNegative);
    const std::string tooLarge = Says(Why::SizesTooLarge);
    // The sides are given as typed, so "64px" counts as 64, and "abc" or a blank as 0. Zero is a
    // multiple of 64, which is why 0 x 128 fits an empty file, while two blanks for 4096 bytes
    // fail just on the product.
    const Case cases[] = {
        {"64", "64", 4096, {}, {64, 64}},
        {"90", "90", 8192, notDivisible, {}},
        {"128", "64", 8192, {}, {128, 64}},
        {"64", "128", 8192, {}, {64, 128}},
        {"32", "128", 4096, notDivisible, {}},  // the product matches, the multiple test is first
        {"128", "32", 4096, notDivisible, {}},  // the height alone is no multiple
        {"64", "128", 4096, noMatch, {}},
        {"", "", 4096, noMatch, {}},
        {"64px", "64", 4096, {}, {64, 64}},
        {"0", "0", 0, {}, {0, 0}},
        {"0", "128", 0, {}, {0, 128}},
        {"abc", "64", 0, {}, {0, 64}},
        {"65536", "65536", 0, noMatch, {}},  // 2^32 wraps to 0 in 32 bits
        {"-64", "-64", 4096, negative, {}},
        {"64", "-0064", 4096, negative, {}},
        {"-64", "99999999999", 0, negative, {}},
        {"2147483648", "0", 0, tooLarge, {}},
        {"64", "99999999999999999999999", 0, tooLarge, {}},
        {"2147483647", "64", 0, notDivisible, {}},  // largest entry that is read as it stands
        {"33", "99999999999", 0, tooLarge, {}},     // the range is checked before the multiple
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height + " for " +
                     std::to_string(c.fileSize));
        const image::Result<image::Dimensions> check =
            image::CheckDimensions(c.width, c.height, c.fileSize);
        // Both sides are optional, so an unexpected refusal and a missing one fail here alike, and
        // so does the wrong reason.
        EXPECT_EQ(testutil::FailureOf(check), c.failure);
        if (!c.failure) {
            EXPECT_EQ(check.Value(), c.accepted);
        }
    }
}

// Each pair splits the number of 4096-byte tiles into columns and rows: six tiles go as 1 x 6, 2 x
// 3, 3 x 2 and 6 x 1, hence widths 64, 128, 192 and 384.
TEST(AcceptedSizes, ListsEveryPairWidthsAscending) {
    // With no bytes, any multiple of 64 beside a zero would match too; the list keeps to the one
    // pair 0 x 0.
    EXPECT_EQ(image::AcceptedSizes(0), (std::vector<image::Dimensions>{{0, 0}}));
    EXPECT_EQ(image::AcceptedSizes(4096), (std::vector<image::Dimensions>{{64, 64}}));
    EXPECT_EQ(image::AcceptedSizes(8192), (std::vector<image::Dimensions>{{64, 128}, {128, 64}}));
    EXPECT_EQ(image::AcceptedSizes(6 * 4096),
              (std::vector<image::Dimensions>{{64, 384}, {128, 192}, {192, 128}, {384, 64}}));
    // A length that is no whole number of tiles has no pair at all, and the list is empty rather
    // than an error.
    EXPECT_TRUE(image::AcceptedSizes(4095).empty());
    EXPECT_TRUE(image::AcceptedSizes(100).empty());
    // Every pair listed passes the prompt's tests.
    for (const image::Dimensions& d : image::AcceptedSizes(1 << 20)) {
        // The sides go back in as text, the way a user would type them, so the list and the
        // prompt's check cannot drift apart unnoticed.
        EXPECT_TRUE(
            image::CheckDimensions(std::to_string(d.width), std::to_string(d.height), 1 << 20)
                .Ok());
    }
}

// Gives each test a folder, an earlier image to load over and a comparison of whole images. The
// test framework builds a new fixture for every test, so file names can be reused between tests.
class LoadImageFileTest : public ::testing::Test {
protected:
    // An image already accepted, which a refused open must leave exactly as it is.
    image::LoadedImage Previous() {
        // It has a palette and a name of its own, so that anything lost or left over after a load
        // shows up.
        image::LoadedImage image = testutil::MakeImage(64, 64, Pattern(768, 9));
        image.fileName = "previous.raw";
        return image;
    }

    // Goes field by field so that a failure names the part that changed. A field added to the
    // image has to be added here as well, or a refused open could alter it unnoticed.
    static void ExpectSame(const image::LoadedImage& actual, const image::LoadedImage& expected) {
        EXPECT_EQ(actual.width, expected.width);
        EXPECT_EQ(actual.height, expected.height);
        EXPECT_EQ(actual.pixels, expected.pixels);
        EXPECT_EQ(actual.palette, expected.palette);
        EXPECT_EQ(actual.hasPalette, expected.hasPalette);
        EXPECT_EQ(actual.paletteFile, expected.paletteFile);
        EXPECT_EQ(actual.fileName, expected.fileName);
    }

    TempDir dir;
};

TEST_F(LoadImageFileTest, AcceptsTheDefaultSquareAndReplacesTheImageWhole) {
    const std::string path = dir / "square.raw";
    const Bytes pixels = Pattern(4096, 3);
    WriteBytes(path, pixels);

    // Starting from an image with a palette, not an empty one, shows whether anything of the old
    // picture survives an accepted load.
    image::LoadedImage image = Previous();
    // With no reply scripted, the sides offered by the prompt are the ones taken.
    ScriptedUi ui;
    EXPECT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), "accepted");

    EXPECT_EQ(ui.prompts, std::vector{Texts("64", "64")});
    EXPECT_TRUE(ui.warnings.empty());
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
    EXPECT_EQ(image.pixels, pixels);
    EXPECT_FALSE(image.hasPalette);  // the new image has none, whatever the old one had
    // The load leaves the name alone even on success, so setting it is up to the caller.
    EXPECT_EQ(image.fileName, "previous.raw");
}

// For 8192 bytes the prompt offers 90 x 90, which would be refused, and both 128 x 64 and 64 x 128
// fit. The length cannot tell the two apart, so the entered sides decide.
TEST_F(LoadImageFileTest, TakesTheEnteredSidesWhenOnlyTheProductMatches) {
    const std::string path = dir / "wide.raw";
    WriteBytes(path, Pattern(8192));
    for (const auto& [w, h] : {std::pair(128, 64), std::pair(64, 128)}) {
        image::LoadedImage image;
        ScriptedUi ui(std::to_string(w), std::to_string(h));
        ASSERT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), "accepted");
        EXPECT_EQ(ui.prompts.at(0), Texts("90", "90"));
        EXPECT_EQ(image.width, w);
        EXPECT_EQ(image.height, h);
    }
}

// Zero length is no failure: the root of 0 is offered as 0 x 0, the prompt still appears, and the
// earlier pixels must be gone afterwards.
TEST_F(LoadImageFileTest, AcceptsAnEmptyFileAsZeroByZero) {
    const std::string path = dir / "empty.raw";
    WriteBytes(path, {});
    image::LoadedImage image = Previous();
    ScriptedUi ui;
    ASSERT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), "accepted");
    EXPECT_EQ(ui.prompts.at(0), Texts("0", "0"));
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_TRUE(image.pixels.empty());
}

// Each row ends the open at or after the prompt, when the new file's length is already known, so
// this is where a half-replaced image could appear.
TEST_F(LoadImageFileTest, RefusedOrCancelledOpenLeavesTheImageAsItWas) {
    struct Case {
        const char* name;
        std::size_t size;
        std::optional<std::pair<const char*, const char*>> answer;  // none: Cancel
        std::string outcome;
    };
    // The 100 bytes of the first row fit no pair of sides, yet the prompt still comes and can be
    // cancelled.
    const Case cases[] = {
        {"cancel", 100, {}, "cancelled"},
        {"default not divisible", 8192, std::pair("90", "90"), Says(Why::SizesNotDivisible)},
        {"no match", 4096, std::pair("64", "128"), Says(Why::SizesDoNotMatch)},
        {"blank boxes", 4096, std::pair("", ""), Says(Why::SizesDoNotMatch)},
        {"negative", 4096, std::pair("-64", "-64"), Says(Why::SizesNegative)},
        {"too large", 4096, std::pair("64", "4294967296"), Says(Why::SizesTooLarge)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / "new.raw";
        WriteBytes(path, Pattern(c.size, 5));
        // The new file has a palette: a refused open must not change hasPalette either.
        WriteBytes(dir / "new.ACT", Pattern(768, 1));

        image::LoadedImage image = Previous();
        // The load gets the image by reference, so the state to compare with has to be copied
        // first.
        const image::LoadedImage before = image;
        ScriptedUi ui;
        ui.promptReplies.emplace_back(c.answer);
        EXPECT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), c.outcome);
        // The reason for refusal comes back as the outcome and is not raised as a warning too.
        EXPECT_TRUE(ui.warnings.empty());
        ExpectSame(image, before);
    }
}

TEST_F(LoadImageFileTest, FileThatCannotBeOpenedIsReportedWithoutPrompt) {
    // On Linux a folder can be opened for reading without an error, so a successful open alone
    // does not show that there is a file to load.
    std::filesystem::create_directory(dir / "folder.raw");
    ASSERT_EQ(::mkfifo((dir / "pipe.raw").c_str(), 0600), 0);  // must not wait for a writer
    for (const std::string& path : {dir / "missing.raw", dir / "folder.raw", dir / "pipe.raw"}) {
        SCOPED_TRACE(path);
        image::LoadedImage image = Previous();
        const image::LoadedImage before = image;
        ScriptedUi ui;
        // All three kinds give the same reason with the path, and no prompt, since there is no
        // length to work out its sides from.
        EXPECT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), Says(Why::CannotOpen, path));
        EXPECT_TRUE(ui.prompts.empty());
        ExpectSame(image, before);
    }
}

// The length is 2147483648, one more than INT32_MAX and so the first that is over the limit of a
// signed 32-bit size.
TEST_F(LoadImageFileTest, ImageOf2GiBIsRefusedBeforeReading) {
    const std::string path = dir / "huge.raw";
    // A sparse file has the length without the data being written.
    ASSERT_TRUE(testutil::MakeSparseFile(path, std::int64_t{1} << 31));
    image::LoadedImage image = Previous();
    ScriptedUi ui;
    EXPECT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), Says(Why::TooLarge, path));
    EXPECT_TRUE(ui.prompts.empty());
    EXPECT_EQ(image.width, 64);
}

// The claimed 4096 bytes would make a fitting 64 x 64 image, so the open can be refused only by
// noticing how many bytes really arrived.
TEST_F(LoadImageFileTest, ShortReadIsReported) {
    // sysfs files claim 4096 bytes and deliver far fewer: a read that comes back short.
    const std::string path = "/sys/devices/system/cpu/online";
    if (!testutil::Exists(path)) {
        GTEST_SKIP() << path << " is not here to stand for a file that reads short";
    }
    image::LoadedImage image = Previous();
    ScriptedUi ui;
    EXPECT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), Says(Why::CannotRead, path));
    EXPECT_EQ(image.width, 64);
}

TEST_F(LoadImageFileTest, BufferThatCannotBeObtainedIsReported) {
    if (UNDER_ADDRESS_SANITIZER) {
        GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory at start-up, so no "
                        "address-space limit can stand for a small memory here";
    }
    const std::string path = dir / "big.raw";
    // 1 GiB is below the 2 GiB limit, so the length is accepted and it is the buffer that fails.
    ASSERT_TRUE(testutil::MakeSparseFile(path, std::int64_t{1} << 30));
    // In a child process whose address space is too small for a 1 GiB buffer.
    const auto readWithLittleMemory = [&path] {
        // 256 MiB, a quarter of the buffer needed. The hard limit is lowered along with the soft
        // one, and an unprivileged process cannot raise it again; in the test process itself it
        // would stay in force for the tests that follow.
        const rlimit limit{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
        const image::Result<image::NewImage> loaded = image::ReadImageFile(path);
        const bool reported = testutil::FailureOf(loaded) == Says(Why::OutOfMemory, path);
        // The exit status carries the verdict to the parent, which would not see an expectation
        // that failed in the child.
        std::exit(reported ? 0 : 1);
    };
    EXPECT_EXIT(readWithLittleMemory(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LoadImageFileTest, FilesAreClosedBeforeThePrompt) {
    const std::string path = dir / "closed.raw";
    WriteBytes(path, Pattern(4096));
    // The palette is there so that its file, too, is looked for among the open ones.
    WriteBytes(dir / "closed.ACT", Pattern(768));
    std::vector<std::string> openWhilePrompting;
    int looks = 0;
    ScriptedUi ui;
    // Called for each event while the load is still under way, which is the one moment when a file
    // left open can be seen; after the load it might have been closed.
    ui.onEvent = [&](const std::string& event) {
        if (!event.starts_with("prompt")) {
            return;
        }
        ++looks;
        // Linux lists every open descriptor of the process here as a link to what it refers to.
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // A link that cannot be read gives an empty path, which does not match the folder,
            // instead of an exception thrown through the load.
            std::error_code ignored;
            const auto target = std::filesystem::read_symlink(fd.path(), ignored).string();
            // Descriptors outside the test's folder, such as the standard streams, do not count.
            if (target.rfind(dir.Path(), 0) == 0) {
                openWhilePrompting.push_back(target);
            }
        }
    };
    image::LoadedImage image;
    ASSERT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), "accepted");
    EXPECT_EQ(ui.prompts.size(), 1u);
    // Without this count the test would also pass if the callback never saw a prompt.
    EXPECT_EQ(looks, 1) << "the open files are looked at while the prompt is open";
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(openWhilePrompting.empty()) << openWhilePrompting.front();
}

// Adds a shortcut for opens that must succeed, so that the tests can look just at the palette and
// at what the user was told.
class PaletteTest : public LoadImageFileTest {
protected:
    image::LoadedImage Open(const std::string& path, ScriptedUi& ui) {
        image::LoadedImage image;
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
        // function that returns the image.
        EXPECT_EQ(OutcomeOf(image::LoadImageFile(image, path, ui)), "accepted");
        return image;
    }
};

TEST_F(PaletteTest, OnlyTheFirst768BytesOfThePaletteAreRead) {
    // 768 bytes are 256 colours of three bytes; four more follow that must not reach the image.
    const Bytes palette = Pattern(772, 40);
    WriteBytes(dir / "photo.raw", Pattern(4096));
    WriteBytes(dir / "photo.ACT", palette);
    ScriptedUi ui;
    const image::LoadedImage image = Open(dir / "photo.raw", ui);
    EXPECT_TRUE(image.hasPalette);
    EXPECT_EQ(image.palette, Bytes(palette.begin(), palette.begin() + 768));
    EXPECT_TRUE(ui.warnings.empty());
}

// Lengths past what an image may have, and past what memory could hold: only the start counts.
TEST_F(PaletteTest, HugePaletteFileDoesNotRefuseTheImage) {
    // 3 GiB is over the limit that refuses an image, and 1 TiB over what a buffer could hold; a
    // palette reader that sized its buffer by the file would fail here.
    for (const std::int64_t length : {std::int64_t{3} << 30, std::int64_t{1} << 40}) {
        SCOPED_TRACE(length);
        TempDir own;
        WriteBytes(own / "photo.raw", Pattern(8192));
        WriteBytes(own / "photo.ACT", Pattern(768, 5));
        // Growing the file keeps its first 768 bytes, the palette expected below.
        std::filesystem::resize_file(own / "photo.ACT", static_cast<std::uintmax_t>(length));
        // 8192 bytes are no square, so the sides must be typed for the open to be accepted.
        ScriptedUi ui("64", "128");
        const image::LoadedImage image = Open(own / "photo.raw", ui);
        EXPECT_TRUE(ui.warnings.empty()) << Describe(ui.warnings.front());
        EXPECT_TRUE(image.hasPalette);
        EXPECT_EQ(image.palette, Pattern(768, 5));
    }
}

TEST_F(PaletteTest, EveryLetterCaseOfTheSuffixIsTriedInOrder) {
    for (const std::string suffix : {"ACT", "Act", "act"}) {
        SCOPED_TRACE(suffix);
        // A folder for each pass keeps the palette of an earlier suffix from being found in place
        // of the one under test.
        TempDir own;
        WriteBytes(own / "tile000.Raw", Pattern(4096));
        WriteBytes(own / ("tile000." + suffix), Pattern(768, 2));
        ScriptedUi ui;
        EXPECT_EQ(Open(own / "tile000.Raw", ui).palette, Pattern(768, 2));
    }
    // With more than one present, upper case wins.
    WriteBytes(dir / "both.raw", Pattern(4096));
    WriteBytes(dir / "both.act", Pattern(768, 7));
    WriteBytes(dir / "both.ACT", Pattern(768, 8));
    ScriptedUi ui;
    EXPECT_EQ(Open(dir / "both.raw", ui).palette, Pattern(768, 8));
}

// Replacing the last three characters of photo.ACT by ACT gives the same path, so the file is read
// in both roles: all 4096 bytes as pixels and the first 768 as the palette.
TEST_F(PaletteTest, ImageNamedLikeAPaletteIsItsOwnPalette) {
    const Bytes pixels = Pattern(4096, 11);
    WriteBytes(dir / "photo.ACT", pixels);
    ScriptedUi ui;
    const image::LoadedImage image = Open(dir / "photo.ACT", ui);
    EXPECT_TRUE(image.hasPalette);
    EXPECT_EQ(image.palette, Bytes(pixels.begin(), pixels.begin() + 768));
    EXPECT_EQ(image.pixels, pixels);
}

// One byte short is enough to drop the palette, but not the image, which still opens without one.
TEST_F(PaletteTest, ShortPaletteIsNotUsedAndSaidSoBeforeThePrompt) {
    WriteBytes(dir / "photo.raw", Pattern(4096));
    WriteBytes(dir / "photo.ACT", Pattern(767));
    ScriptedUi ui;
    const image::LoadedImage image = Open(dir / "photo.raw", ui);
    EXPECT_FALSE(image.hasPalette);
    // One list holds warnings and prompts together, which is what makes their order testable.
    EXPECT_EQ(ui.events,
              (std::vector<std::string>{"warning " + Says(Why::PaletteTooShort, dir / "photo.ACT"),
                                        "prompt 64 64"}));
}

// The palette's name replaces the last three characters of the image's, and "ab" has only two. The
// path must be relative for that, hence the change of folder.
TEST_F(PaletteTest, NoPaletteIsLookedForBesideAVeryShortPath) {
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    WriteBytes("ab", Pattern(4096));
    // The name that would be found if the missing characters were ignored.
    WriteBytes("ACT", Pattern(768));
    ScriptedUi ui;
    const image::LoadedImage image = Open("ab", ui);
    // The working folder belongs to the whole process, so it is put back before the check, and
    // later tests do not start in this one.
    std::filesystem::current_path(here);
    EXPECT_FALSE(image.hasPalette);
}

TEST_F(PaletteTest, PaletteFolderCountsAsNoPalette) {
    WriteBytes(dir / "photo.raw", Pattern(4096));
    std::filesystem::create_directory(dir / "photo.ACT");
    ScriptedUi ui;
    EXPECT_FALSE(Open(dir / "photo.raw", ui).hasPalette);
    EXPECT_TRUE(ui.warnings.empty());
}

// The command-line tool is told of a palette that is there but cannot be opened; the desktop
// program's user sees nothing of it (PaletteFolderCountsAsNoPalette).
TEST_F(PaletteTest, PaletteThatIsThereButCannotBeOpenedIsToldApart) {
    // Keeps these notices apart from the warnings, so that the test can require one and rule out
    // the other.
    struct TellingUi : ScriptedUi {
        void PalettePassedOver(const image::Refusal& warning) override {
            passedOver.push_back(warning);
        }
        std::vector<image::Refusal> passedOver;
    };
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;  // at photo.ACT
        std::error_code reason;                        // none: passed over in silence
    };
    // A dangling link is treated like a missing file: following it finds nothing, so there is
    // nothing to tell. The folder and the pipe do exist, and each has a reason of its own.
    const Case cases[] = {
        {"a folder", [](const std::string& at) { std::filesystem::create_directory(at); },
         std::make_error_code(std::errc::is_a_directory)},
        {"a pipe", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
         image::NotARegularFile()},
        {"nothing", [](const std::string&) {}, {}},
        {"a dangling link",
         [](const std::string& at) { std::filesystem::create_symlink(at + ".gone", at); },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir own;
        WriteBytes(own / "photo.raw", Pattern(4096));
        c.make(own / "photo.ACT");
        // The last name tried, holding a good palette, shows that an unusable photo.ACT does not
        // end the search.
        WriteBytes(own / "photo.act", Pattern(768, 3));
        TellingUi ui;
        const image::LoadedImage image = Open(own / "photo.raw", ui);
        EXPECT_EQ(image.palette, Pattern(768, 3));  // the next name is still tried
        EXPECT_TRUE(ui.warnings.empty());
        // A default error code is zero and converts to false, which marks the silent rows.
        if (!c.reason) {
            EXPECT_TRUE(ui.passedOver.empty());
            continue;
        }
        // Exactly one notice is expected, naming the path and the reason; the names that are
        // simply absent add none.
        ASSERT_EQ(ui.passedOver,
                  std::vector{image::Refused(Why::PalettePassedOver, own / "photo.ACT", c.reason)});
    }
}

TEST(MeasureFile, GivesTheLengthOrTheOpenFailure) {
    TempDir dir;
    WriteBytes(dir / "a.raw", Pattern(8192));
    EXPECT_EQ(image::MeasureFile(dir / "a.raw").Value(), 8192);
    const image::Result<std::int64_t> missing = image::MeasureFile(dir / "none.raw");
    EXPECT_EQ(testutil::FailureOf(missing), Says(Why::CannotOpen, dir / "none.raw"));
    // The system's error is kept beside the general reason, so a caller can tell a missing file
    // from one it may not open.
    EXPECT_EQ(missing.Failure().reason, std::errc::no_such_file_or_directory);
}

}  // namespace qtesk

namespace qtesk {

// A large image is read in parts side by side; every part lands where it belongs, whatever the
// length, and a file whose parts do not divide evenly into pages loses nothing.
TEST(ReadInParts, GivesTheFileByteForByte) {
    // 48 MiB and 100 bytes leaves a tail shorter than a page, 64 MiB divides evenly, and one byte
    // under 16 MiB ends just before a page boundary.
    const std::size_t lengths[] = {(std::size_t{48} << 20) + 100, std::size_t{64} << 20,
                                   (std::size_t{16} << 20) - 1};
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        testutil::TempDir d;
        const testutil::Bytes bytes = testutil::Pattern(length, 3);
        testutil::WriteBytes(d / "big.raw", bytes);
        const image::Result<image::FileContent> read = image::ReadWholeFileInParts(d / "big.raw");
        // Value() is used below, so a failed read has to end the test here.
        ASSERT_TRUE(read.Ok()) << Describe(read.Failure());
        EXPECT_EQ(read.Value().length, static_cast<std::int64_t>(length));
        EXPECT_TRUE(read.Value().bytes == bytes);
    }
}

}  // namespace qtesk
