#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/tilesplitter.h"

namespace qtesk::cli {

// A one-line bar on a terminal, redrawn a few times a second at most so that drawing never
// slows the work down. Draws nothing when disabled. Over a run of several images it counts the
// tiles of the whole run and names the image at work.
class TerminalProgress : public image::SplitProgress {
public:
    TerminalProgress(std::FILE* stream, bool on) : out(stream), enabled(on) {}

    void StartRun(std::int64_t tilesInRun) { runTotal = tilesInRun; }
    void SetLabel(std::string text) { label = std::move(text); }

    void Begin(std::int64_t tiles) override;
    void Step(std::int64_t position) override;
    void End() override;

private:
    void Draw(std::int64_t position);

    std::FILE* out;
    bool enabled;
    bool drawn = false;
    std::int64_t runTotal = -1;
    std::int64_t done = 0;  // tiles of the images before this one
    std::int64_t count = 0;
    std::string label;
    std::chrono::steady_clock::time_point lastDraw;
};

}  // namespace qtesk::cli
