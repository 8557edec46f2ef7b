// qtesk-open: the desktop program's open of an image, as a command to time beside
// `cat IMAGE > /dev/null` of the same cached file. It runs image::LoadImageFile, the path the
// desktop's Open takes, with the prompt answered by its default (the square side).
//
//   qtesk-open [--one-read] IMAGE
//
// --one-read reads the image with the one read, into pages made first, that the open made
// before it read in parts.

#include <cstdio>
#include <string>
#include <string_view>

#include "image/imageloader.h"
#include "image/rawfile.h"

namespace qtesk {
namespace {

struct DefaultAnswers : image::OpenUi {
    void ShowMessage(const image::Message& message) override {
        std::fprintf(stderr, "qtesk-open: %s\n", message.text.c_str());
    }
    bool RunDimensionsPrompt(std::string&, std::string&) override { return true; }
};

int Run(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--one-read") {
        return image::ReadWholeFile(argv[2]).status == image::ReadStatus::Ok ? 0 : 1;
    }
    if (argc != 2) {
        std::fputs("usage: qtesk-open [--one-read] IMAGE\n", stderr);
        return 2;
    }
    image::LoadedImage image;
    DefaultAnswers ui;
    return image::LoadImageFile(image, argv[1], ui) == image::OpenOutcome::Accepted ? 0 : 1;
}

}  // namespace
}  // namespace qtesk

int main(int argc, char** argv) {
    return qtesk::Run(argc, argv);
}
