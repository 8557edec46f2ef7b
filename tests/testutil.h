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

    const std::string& path() const { return root; }
    std::string operator/(const std::string& name) const { return root + "/" + name; }

private:
    std::string root;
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

// Answers the dimensions prompt from a script and records what the user saw: each event in
// order, "prompt <width> <height>" with the texts offered, "message <text>" or "stop <text>" by
// the message's icon. Ui is what the program asks of its user; the desktop program's scripted
// user extends this one with its file dialogs.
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

    void ShowMessage(const image::Message& message) override {
        messages.push_back(message);
        Record((message.icon == image::MessageIcon::Stop ? "stop " : "message ") + message.text);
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
    std::vector<image::Message> messages;  // each message whole, its severity too
    std::vector<Texts> prompts;            // the texts offered in the boxes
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

using ScriptedUi = ScriptedUser<image::OpenUi>;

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
