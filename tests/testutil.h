#pragma once

// Small helpers shared by the tests: temporary folders, files of known bytes, and scripted
// stand-ins for the user and the progress display.

#include <gtest/gtest.h>

#include <cstdint>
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

    const std::string& path() const { return root; }
    std::string operator/(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
};

// Bytes that differ from their neighbours, so misplaced copies show.
Bytes Pattern(std::size_t size, std::uint8_t seed = 0);

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);
bool Exists(const std::string& path);

// A file of that length that takes no disk space, for images too large to write out.
bool MakeSparseFile(const std::string& path, std::int64_t length);

// Files in the folder, sorted by name.
std::vector<std::string> ListFiles(const std::string& folder);

// Answers the dimensions prompt from a script and records all that the user would have seen.
class ScriptedUi : public image::OpenUi {
public:
    // OK with the default texts unchanged.
    ScriptedUi() = default;
    // OK with these texts typed over the defaults.
    ScriptedUi(std::string width, std::string height)
        : reply(std::pair(std::move(width), std::move(height))) {}
    static ScriptedUi Cancelling();

    void ShowMessage(const image::Message& message) override;
    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override;

    std::vector<image::Message> messages;
    std::vector<std::pair<std::string, std::string>> prompts;  // texts shown in the boxes
    std::vector<std::string> events;                           // "message" and "prompt" in order
    std::function<void()> whilePrompting;

private:
    std::optional<std::pair<std::string, std::string>> reply;
    bool cancels = false;
};

struct RecordingProgress : image::SplitProgress {
    void Begin(std::int64_t count) override { events.push_back("begin " + std::to_string(count)); }
    void Step(std::int64_t position) override {
        events.push_back("step " + std::to_string(position));
    }
    void End() override { events.push_back("end"); }

    std::vector<std::string> events;
};

// An accepted image made directly, without any file.
image::LoadedImage MakeImage(std::int32_t width, std::int32_t height,
                             std::optional<Bytes> palette = {});

// The failure a result holds, or none: what a table of cases compares.
template <typename T>
std::optional<image::Message> FailureOf(const image::Result<T>& result) {
    return result.Ok() ? std::nullopt : std::optional(result.Failure());
}

image::Message Plain(const std::string& text);
image::Message Stop(const std::string& text);

}  // namespace testutil

}  // namespace qtesk
