#pragma once

#include <QSemaphore>
#include <atomic>
#include <cstdint>

#include "image/tilesplitter.h"

class QProgressBar;

namespace qtesk::shell {

// The split's progress on the window's bar, told from the thread that splits and posted to the
// window's. The bar hears of a position only when that moves it on by a pixel, and at most one
// position waits for the window at a time, so a window slow to paint is never left behind.
class BarProgress : public image::SplitProgress {
public:
    explicit BarProgress(QProgressBar& bar);

    // The bar is on the screen before the first tile is written.
    void Begin(std::int64_t count) override;
    void Step(std::int64_t position) override;
    void End() override;
    bool StopAsked() override;

    // From any thread: the split ends before its next tile.
    void AskToStop();

private:
    QProgressBar& bar;
    std::int64_t pixels = 1;
    std::int64_t last = 0;
    std::int64_t next = 0;
    std::atomic<std::int64_t> latest = 0;
    std::atomic<bool> posted = false;
    std::atomic<bool> stop = false;
    QSemaphore shown;
};

}  // namespace qtesk::shell
