// qtesk-open: the desktop program's open of an image, as a command to time beside
// `cat IMAGE > /dev/null` of the same cached file. It runs image::LoadImageFile, the path the
// desktop's Open takes, with the prompt answered by its default (the square side).
//
//   qtesk-open [--one-read | --unpopulated THREADS] IMAGE
//
// --one-read reads the image with the one read the open made before it read in parts.
// --unpopulated THREADS is an experiment beside them: the buffer mapped without its pages made
// first, each of THREADS threads reading its own part and so faulting in its own pages.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

int Unpopulated(const char* path, int threads) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || threads < 1) {
        std::perror(path);
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    auto* bytes = static_cast<std::uint8_t*>(block);
    const std::size_t part = (size / static_cast<std::size_t>(threads) + 4095) & ~std::size_t{4095};
    bool failed = false;
    std::vector<std::thread> readers;
    for (std::size_t from = 0; from < size; from += part) {
        readers.emplace_back([&, from] {
            for (std::size_t at = from; at < std::min(size, from + part);) {
                const ssize_t got = ::pread(fd, bytes + at, std::min(size, from + part) - at,
                                            static_cast<off_t>(at));
                if (got <= 0) {
                    failed = true;
                    return;
                }
                at += static_cast<std::size_t>(got);
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    ::munmap(block, size);
    ::close(fd);
    return failed ? 1 : 0;
}

int Run(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--one-read") {
        return image::ReadWholeFile(argv[2]).status == image::ReadStatus::Ok ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "--unpopulated") {
        return Unpopulated(argv[3], static_cast<int>(std::strtol(argv[2], nullptr, 10)));
    }
    if (argc != 2) {
        std::fputs("usage: qtesk-open [--one-read | --unpopulated THREADS] IMAGE\n", stderr);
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
