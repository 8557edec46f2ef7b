#pragma once

#include <chrono>
#include <cstdio>

#include "tilesplitter.h"

// A one-line bar on a terminal, redrawn a few times a second at most so that drawing never
// slows the split down. Draws nothing when disabled.
class TerminalProgress : public SplitProgress {
public:
    TerminalProgress(std::FILE* stream, bool on) : out(stream), enabled(on) {}

    void Begin(std::int64_t tiles) override;
    void Step(std::int64_t position) override;
    void End() override;

private:
    void Draw(std::int64_t position);

    std::FILE* out;
    bool enabled;
    bool drawn = false;
    std::int64_t count = 0;
    std::chrono::steady_clock::time_point lastDraw;
};
