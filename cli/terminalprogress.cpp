#include "terminalprogress.h"

#include <string>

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
    if (drawn) {
        std::fputs("\r\x1b[K", out);  // leave the line clean for what is printed next
        std::fflush(out);
    }
    drawn = false;
}

void TerminalProgress::Draw(std::int64_t position) {
    const std::int64_t filled = count > 0 ? position * BAR_WIDTH / count : 0;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(BAR_WIDTH, '.');
    std::fprintf(out, "\r[%s] %lld/%lld tiles", bar.c_str(), static_cast<long long>(position),
                 static_cast<long long>(count));
    std::fflush(out);
    drawn = true;
}
