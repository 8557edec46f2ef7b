/*
 * Draws a progress bar that overwrites its own line. Begin sets the image's tile count, Step
 * redraws unless the last drawing was too recent, and End adds the count to the run's and erases
 * the line. They are called in that order for each image.
 */
#include "cli/terminalprogress.h"

#include <algorithm>

#include "cli/console.h"

namespace qtesk::cli {

namespace {

constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(250);
constexpr std::int64_t BAR_WIDTH = 40;

}  // namespace

void TerminalProgress::Begin(std::int64_t tiles) {
    count = tiles;
    drawn = false;
}

void TerminalProgress::Step(std::int64_t position) {
    if (!enabled) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (drawn && now - lastDraw < REDRAW_INTERVAL) {
        return;
    }
    lastDraw = now;
    Draw(position);
}

void TerminalProgress::End() {
    done += count;
    if (drawn) {
        std::fputs("\r\x1b[K", out);  // leave the line clean for what is printed next
        std::fflush(out);
    }
    drawn = false;
}

void TerminalProgress::Draw(std::int64_t position) {
    // The larger figure keeps the bar in proportion when a run has more tiles than announced. With
    // 30 of 100 done, position 10 fills 40 * 40 / 100 = 16 places.
    const std::int64_t total = runTotal >= 0 ? std::max(runTotal, done + count) : count;
    const std::int64_t at = (runTotal >= 0 ? done : 0) + position;
    const std::int64_t filled = total > 0 ? at * BAR_WIDTH / total : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    std::string line =
        "\r[" + bar + "] " + std::to_string(at) + "/" + std::to_string(total) + " tiles";
    if (!label.empty()) {
        line += " " + ForTerminal(label);
    }
    std::fputs(line.c_str(), out);
    std::fflush(out);
    drawn = true;
}

}  // namespace qtesk::cli
