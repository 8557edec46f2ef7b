// The desktop program through a long session: many opens, previews and splits in one run.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shell/maindialog.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

#if defined(__SANITIZE_ADDRESS__)
#define QTESK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QTESK_ADDRESS_SANITIZER 1
#endif
#endif

namespace qtesk {

namespace {

using testutil::Chosen;
using testutil::Pattern;
using testutil::ScriptedShellUi;
using testutil::TempDir;
using testutil::WriteBytes;

// The process's resident memory, in bytes.
std::int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

double MiB(std::int64_t bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

TEST(Load, RepeatedOpenPreviewAndSplitKeepMemoryFlat) {
    constexpr int SIDE = 2048;
    constexpr int RUNS = 200;
    constexpr int WARM = 10;  // runs after which Qt's caches and the allocator have settled
    TempDir dir;
    const std::string image = dir / "image.raw";
    WriteBytes(image, Pattern(std::size_t{SIDE} * SIDE, 5));
    const std::string tiles = dir / "tiles";
    std::filesystem::create_directory(tiles);

    ScriptedShellUi ui;
    shell::MainDialog dialog(&ui);
    shell::MainDialogTestAccess access(dialog);
    access.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    const std::int64_t atStart = ResidentBytes();
    std::int64_t warm = 0;
    for (int run = 1; run <= RUNS; ++run) {
        ui.events.clear();
        ui.openReplies.push_back(Chosen(image));
        ui.promptReplies.push_back(std::pair(std::to_string(SIDE), std::to_string(SIDE)));
        access.OnOpen();
        ASSERT_EQ(access.image.width, SIDE) << "run " << run;

        access.PreviewToggle()->click();
        ASSERT_TRUE(access.previewOn);
        dialog.repaint();  // the window, preview and all, drawn now

        // Every run writes its tiles over the last run's.
        ui.saveReplies.push_back(Chosen(tiles + "/t.raw"));
        access.OnSplit();
        access.PreviewToggle()->click();
        ASSERT_EQ(ui.events.size(), 4u) << "a failure was shown in run " << run;
        // Between the user's commands the event loop turns, and handles what they queued.
        QCoreApplication::processEvents();
        if (run == WARM) {
            warm = ResidentBytes();
        }
    }
    const std::int64_t atEnd = ResidentBytes();
    std::printf(
        "resident memory: %.1f MiB at the start, %.1f MiB after %d runs, %.1f MiB after %d\n",
        MiB(atStart), MiB(warm), WARM, MiB(atEnd), RUNS);
    EXPECT_EQ(testutil::ListFiles(tiles).size(), std::size_t{(SIDE / 64) * (SIDE / 64)});
    EXPECT_EQ(testutil::ReadBytes(tiles + "/t000.Raw").size(), std::size_t{image::TILE_BYTES});

#ifdef QTESK_ADDRESS_SANITIZER
    GTEST_SKIP() << "resident memory not compared: AddressSanitizer holds freed memory back";
#endif
    // Less than one image's pixels over all the later runs: anything kept from each run shows.
    EXPECT_LT(atEnd - warm, std::int64_t{SIDE} * SIDE)
        << MiB(atEnd - warm) << " MiB more than after run " << WARM;
}

}  // namespace

}  // namespace qtesk
