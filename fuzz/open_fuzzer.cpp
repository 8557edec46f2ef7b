// The whole open on arbitrary image, palette and prompt bytes: a refused or cancelled open leaves
// the loaded image exactly as it was, an accepted one holds what the files hold, and no file is
// open while the prompt runs or after the open.

#include <dirent.h>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/reference.h"
#include "image/imageloader.h"

namespace qtesk {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The files of each run lie in a folder of the fuzzer's own, which is the current folder while
// the run is set up and the open runs, so that short relative paths can be tried too. The folder
// the fuzzer was started in is current again before anything is checked, so that libFuzzer finds
// the paths it was given when it keeps an input.
std::string folder;
std::string startFolder;

void EnterFolder(const std::string& path) {
    FUZZ_CHECK(::chdir(path.c_str()) == 0);
}

void EmptyFolder() {
    DIR* dir = ::opendir(folder.c_str());
    FUZZ_CHECK(dir != nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    for (const std::string& name : names) {
        if (::unlinkat(::dirfd(dir), name.c_str(), 0) != 0) {
            FUZZ_CHECK(::unlinkat(::dirfd(dir), name.c_str(), AT_REMOVEDIR) == 0);
        }
    }
    ::closedir(dir);
}

void RemoveFolder() {
    EmptyFolder();
    ::rmdir(folder.c_str());
}

// Descriptors of this process that lead into the folder.
int FilesOpenHere() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    FUZZ_CHECK(dir != nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        std::array<char, 4096> target{};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target.data(), target.size() - 1);
        if (length > 0 && std::string(target.data(), static_cast<std::size_t>(length))
                              .starts_with(folder + "/")) {
            ++count;
        }
    }
    ::closedir(dir);
    return count;
}

enum class Kind { Missing, File, Folder, Pipe };

void Make(const std::string& path, Kind kind, const Bytes& bytes) {
    switch (kind) {
        case Kind::Missing:
            return;
        case Kind::Folder:
            FUZZ_CHECK(::mkdir(path.c_str(), 0700) == 0);
            return;
        case Kind::Pipe:
            FUZZ_CHECK(::mkfifo(path.c_str(), 0600) == 0);
            return;
        case Kind::File:
            break;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(file != nullptr);
    FUZZ_CHECK(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    FUZZ_CHECK(std::fclose(file) == 0);
}

// Bytes of the given length, the pattern repeated, so that a short input can stand for a whole
// image.
Bytes Repeated(const std::string& pattern, std::size_t length) {
    Bytes bytes(length, 0);
    for (std::size_t i = 0; !pattern.empty() && i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
    }
    return bytes;
}

class Prompt : public image::OpenUi {
public:
    void Warn(const image::Refusal& warning) override { shown.push_back(warning); }
    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override {
        offered.emplace_back(widthText, heightText);
        openWhilePrompting = FilesOpenHere();
        if (cancels) {
            return false;
        }
        if (typed) {
            widthText = typed->first;
            heightText = typed->second;
        }
        return true;
    }

    bool cancels = false;
    std::optional<std::pair<std::string, std::string>> typed;
    std::vector<image::Refusal> shown;
    std::vector<std::pair<std::string, std::string>> offered;
    int openWhilePrompting = 0;
};

image::FileIdentity IdentityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return {};
    }
    return {info.st_dev, info.st_ino, true};
}

bool SameImage(const image::LoadedImage& a, const image::LoadedImage& b) {
    return a.width == b.width && a.height == b.height && a.fileName == b.fileName &&
           std::ranges::equal(a.pixels, b.pixels) && a.palette == b.palette &&
           a.hasPalette == b.hasPalette && a.source == b.source &&
           a.paletteSource == b.paletteSource;
}

image::LoadedImage Previous(bool empty) {
    image::LoadedImage image;
    image.fileName = "previous.raw";
    if (!empty) {
        image.width = 64;
        image.height = 128;
        image.pixels = Repeated("earlier", 64 * 128);
        image.palette = Repeated("palette", 800);
        image.hasPalette = true;
        image.source = {7, 11, true};
        image.paletteSource = {7, 13, true};
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = "/tmp/qtesk-fuzz-open-XXXXXX";
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    folder = pattern;
    std::array<char, 4096> here{};
    FUZZ_CHECK(::getcwd(here.data(), here.size()) != nullptr);
    startFolder = here.data();
    std::atexit(RemoveFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static constexpr std::array<const char*, 7> NAMES = {"img.raw", "img.ACT", "img.Act", "picture",
                                                         "ACT",     "ab",      "p"};
    static constexpr std::array<const char*, 3> SUFFIXES = {"ACT", "Act", "act"};
    FuzzedDataProvider input(data, size);
    EmptyFolder();
    EnterFolder(folder);

    // The image: its name, what lies there, and its bytes.
    static constexpr std::array<Kind, 5> IMAGE_KINDS = {Kind::File, Kind::File, Kind::Missing,
                                                        Kind::Folder, Kind::Pipe};
    const std::uint8_t choice = input.ConsumeIntegral<std::uint8_t>();
    std::string path = NAMES[choice % NAMES.size()];
    // Palettes of short names would lie outside the folder.
    if ((choice & 0x80) != 0 && path.size() >= 3) {
        path = folder + "/" + path;
    }
    const Kind imageKind = IMAGE_KINDS[(choice >> 3) % IMAGE_KINDS.size()];
    const std::uint8_t length = input.ConsumeIntegral<std::uint8_t>();
    const std::string imagePattern = input.ConsumeRandomLengthString(256);
    std::size_t imageLength = imagePattern.size();
    if (length < 192) {
        // Up to three whole tiles, one byte short of them, or one byte over.
        imageLength = std::size_t{length % 4u} * 4096 + length / 4u % 3u;
        imageLength = imageLength == 0 ? 0 : imageLength - 1;
    }
    const Bytes imageBytes = Repeated(imagePattern, imageLength);
    Make(path, imageKind, imageBytes);

    // The palette candidates beside it, in the order they are looked for.
    std::optional<std::pair<std::string, Bytes>> palette;  // the one that is found
    if (path.size() >= 3) {
        for (const char* suffix : SUFFIXES) {
            const std::string candidate = path.substr(0, path.size() - 3) + suffix;
            const std::uint8_t what = input.ConsumeIntegral<std::uint8_t>();
            Kind kind = static_cast<Kind>(what % 4);
            Bytes bytes;
            if (candidate == path) {
                kind = imageKind;
                bytes = imageBytes;
            } else {
                // Around the 768 bytes used, and far past them.
                static constexpr std::array<std::size_t, 8> LENGTHS = {768, 767, 769,  0,
                                                                       1,   700, 1000, 5000};
                bytes = Repeated(input.ConsumeRandomLengthString(64), LENGTHS[what / 4 % 8]);
                Make(candidate, kind, bytes);
            }
            if (kind == Kind::File && !palette) {
                palette = std::pair(candidate, bytes);
            }
        }
    }

    Prompt prompt;
    const std::uint8_t answer = input.ConsumeIntegral<std::uint8_t>();
    prompt.cancels = answer % 5 == 0;
    if (answer % 2 == 1) {
        std::string width = input.ConsumeRandomLengthString(32);
        prompt.typed = std::pair(width, input.ConsumeRemainingBytesAsString());
    }

    const image::LoadedImage before = Previous((answer & 0x80) != 0);
    image::LoadedImage image = before;
    const image::Result<image::OpenOutcome> outcome = image::LoadImageFile(image, path, prompt);
    const int openAfter = FilesOpenHere();
    const image::FileIdentity imageIdentity = IdentityOf(path);
    const image::FileIdentity paletteIdentity =
        palette ? IdentityOf(palette->first) : image::FileIdentity{};
    EnterFolder(startFolder);

    FUZZ_CHECK(openAfter == 0);

    if (imageKind != Kind::File) {
        FUZZ_CHECK(!outcome.Ok() && outcome.Failure().kind == image::Why::CannotOpen &&
                   outcome.Failure().path == path);
        FUZZ_CHECK(prompt.shown.empty());
        FUZZ_CHECK(prompt.offered.empty());
        FUZZ_CHECK(SameImage(image, before));
        return 0;
    }

    std::vector<image::Refusal> expected;
    const bool hasPalette = palette && palette->second.size() >= 768;
    if (palette && !hasPalette) {
        expected.push_back(image::Refused(image::Why::PaletteTooShort, palette->first));
    }
    const std::string side =
        std::to_string(static_cast<std::int64_t>(reference::SquareSide(imageLength)));
    FUZZ_CHECK(prompt.offered.size() == 1);
    FUZZ_CHECK(prompt.offered[0] == std::pair(side, side));
    FUZZ_CHECK(prompt.openWhilePrompting == 0);

    if (prompt.cancels) {
        FUZZ_CHECK(outcome.Ok() && outcome.Value() == image::OpenOutcome::Cancelled);
        FUZZ_CHECK(prompt.shown == expected);
        FUZZ_CHECK(SameImage(image, before));
        return 0;
    }

    const auto [widthText, heightText] = prompt.typed.value_or(std::pair(side, side));
    const reference::Verdict verdict =
        reference::CheckTexts(widthText, heightText, static_cast<reference::Wide>(imageLength));
    if (verdict != reference::Verdict::Accepted) {
        FUZZ_CHECK(!outcome.Ok() && outcome.Failure() == reference::RefusalOf(verdict));
        FUZZ_CHECK(prompt.shown == expected);
        FUZZ_CHECK(SameImage(image, before));
        return 0;
    }

    FUZZ_CHECK(outcome.Ok() && outcome.Value() == image::OpenOutcome::Accepted);
    FUZZ_CHECK(prompt.shown == expected);
    FUZZ_CHECK(image.width == reference::ReadWide(widthText));
    FUZZ_CHECK(image.height == reference::ReadWide(heightText));
    FUZZ_CHECK(std::ranges::equal(image.pixels, imageBytes));
    FUZZ_CHECK(image.hasPalette == hasPalette);
    if (hasPalette) {
        FUZZ_CHECK(image.palette.size() >= 768);
        FUZZ_CHECK(std::equal(image.palette.begin(), image.palette.begin() + 768,
                              palette->second.begin()));
    }
    FUZZ_CHECK(image.source == imageIdentity && imageIdentity.known);
    // The palette file found is guarded by a split, used or not.
    FUZZ_CHECK(image.paletteSource == paletteIdentity);
    FUZZ_CHECK(image.fileName == before.fileName);
    return 0;
}

}  // namespace qtesk
