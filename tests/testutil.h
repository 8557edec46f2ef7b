#pragma once

// Small helpers shared by the tests: temporary folders, files of known bytes, and scripted
// stand-ins for the user and the progress display.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/imageloader.h"
#include "image/result.h"
#include "image/tilesplitter.h"

namespace qtesk {

namespace testutil {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it when the test ends.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return root; }
    std::string operator/(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

// Sets a file's immutable flag for as long as this lives: a rename over it fails, even as root.
class Immutable {
public:
    explicit Immutable(const std::string& path);
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    ~Immutable();
    bool Made() const { return made; }

private:
    int fd;
    int flags = 0;
    bool made = false;
};

// Bytes that differ from their neighbours, so misplaced copies show.
Bytes Pattern(std::size_t size, std::uint8_t seed = 0);

// Tile n of raw pixels of that width, counted row by row: what its file must hold.
Bytes TileOf(const Bytes& pixels, std::size_t width, std::size_t n);

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);

// A file of that length that takes no disk space, for images too large to write out.
bool MakeSparseFile(const std::string& path, std::int64_t length);

// Files in the folder, sorted by name.
std::vector<std::string> ListFiles(const std::string& folder);

// A refusal as the tests name it: the kind, then the path and whatever else it holds, without
// the system's reason, which the tests that look for it read on their own.
std::string Describe(const image::Refusal& refusal);
// The same for a refusal made here.
std::string Says(image::Why kind, const std::string& path = {});

// Answers the dimensions prompt from a script and records each event in order:
// "prompt <width> <height>" with the texts offered. Ui is what the program asks of its user; the
// core's and the desktop program's scripted users record what they are told on top.
template <typename Ui>
class ScriptedUser : public Ui {
public:
    using Texts = std::pair<std::string, std::string>;

    // OK at every prompt, with the texts as offered.
    ScriptedUser() = default;
    // OK at the first prompt with these texts typed over the ones offered.
    ScriptedUser(std::string width, std::string height) {
        promptReplies.emplace_back(Texts(std::move(width), std::move(height)));
    }

    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override {
        prompts.emplace_back(widthText, heightText);
        Record("prompt " + widthText + " " + heightText);
        if (promptReplies.empty()) {
            return true;
        }
        const std::optional<Texts> reply = promptReplies.front();
        promptReplies.pop_front();
        if (!reply) {
            return false;
        }
        widthText = reply->first;
        heightText = reply->second;
        return true;
    }

    // Prompt replies, used up in order: texts for OK, none for Cancel. Once they have run out,
    // OK with the texts as offered.
    std::deque<std::optional<Texts>> promptReplies;

    std::vector<std::string> events;
    std::vector<Texts> prompts;  // the texts offered in the boxes
    // Called with each event as it happens, while the dialog would be open.
    std::function<void(const std::string&)> onEvent;

protected:
    void Record(const std::string& event) {
        events.push_back(event);
        if (onEvent) {
            onEvent(event);
        }
    }
};

// The core's user: a warning is recorded as "warning <Describe>".
class ScriptedUi : public ScriptedUser<image::OpenUi> {
public:
    using ScriptedUser::ScriptedUser;

    void Warn(const image::Refusal& warning) override {
        warnings.push_back(warning);
        Record("warning " + Describe(warning));
    }

    std::vector<image::Refusal> warnings;
};

struct RecordingProgress : image::SplitProgress {
    void Begin(std::int64_t count) override { events.push_back("begin " + std::to_string(count)); }
    void Step(std::int64_t position) override {
        events.push_back("step " + std::to_string(position));
        ++steps;
    }
    void End() override { events.push_back("end"); }
    bool StopAsked() override { return stopBefore && steps == *stopBefore; }

    std::vector<std::string> events;
    std::int64_t steps = 0;
    // The tile before which the split is asked to stop; none for never.
    std::optional<std::int64_t> stopBefore;
};

// An accepted image made directly, without any file.
image::LoadedImage MakeImage(std::int32_t width, std::int32_t height,
                             std::optional<Bytes> palette = {});

// A split's result as the tests read it: what it wrote, after a failure too, and the failure
// described, with the system's reason.
struct SplitRun {
    std::int64_t tilesWritten = 0;
    std::int64_t filesWritten = 0;
    std::string firstFile;
    std::string lastFile;
    std::optional<std::string> failure;
    std::error_code reason;
    bool stopped = false;
};
SplitRun RunOf(const image::Result<image::Written>& split);

// "accepted", "cancelled", or the refusal described.
std::string OutcomeOf(const image::Result<image::OpenOutcome>& opened);

// The failure a result holds, described, or none: what a table of cases compares.
template <typename T>
std::optional<std::string> FailureOf(const image::Result<T>& result) {
    return result.Ok() ? std::nullopt : std::optional(Describe(result.Failure()));
}

}  // namespace testutil

}  // namespace qtesk
