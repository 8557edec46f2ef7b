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
    void Warn(const image::Refusal& /*warning*/) override {}
    bool RunDimensionsPrompt(std::string&, std::string&) override { return true; }
};

int Run(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--one-read") {
        return image::ReadWholeFile(argv[2]).Ok() ? 0 : 1;
    }
    if (argc != 2) {
        std::fputs("usage: qtesk-open [--one-read] IMAGE\n", stderr);
        return 2;
    }
    image::LoadedImage image;
    DefaultAnswers ui;
    const image::Result<image::OpenOutcome> opened = image::LoadImageFile(image, argv[1], ui);
    if (!opened.Ok()) {
        std::fprintf(stderr, "qtesk-open: cannot open %s: %s\n", argv[1],
                     opened.Failure().reason.message().c_str());
        return 1;
    }
    return opened.Value() == image::OpenOutcome::Accepted ? 0 : 1;
}

}  // namespace
}  // namespace qtesk

int main(int argc, char** argv) {
    return qtesk::Run(argc, argv);
}
