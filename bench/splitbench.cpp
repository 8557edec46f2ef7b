// How close a split of a 4096 x 4096 image comes to the file system's own speed: the split, in
// process and as the qtesk-split command, beside a plain loop that creates, writes and closes
// the same files with nothing else to do.
//
// Files go to $TMPDIR (or /tmp); the argument is 1 when palette copies are written too.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "image/tilesplitter.h"

// POSIX leaves this declaration to the program; it hands the spawned command this process's
// environment.
extern char** environ;

namespace qtesk {

namespace {

constexpr std::int32_t SIDE = 4096;

struct NoProgress : image::SplitProgress {
    void Begin(std::int64_t) override {}
    void Step(std::int64_t) override {}
    void End() override {}
};

// One image and one folder for all benchmarks, written once.
struct Workspace {
    // Writes the image with image.ACT beside it, and makes the tiles folder first, since opening a
    // file with O_CREAT does not create its directory.
    Workspace() {
        std::string templ =
            (std::filesystem::temp_directory_path() / "qtesk-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr) {
            std::abort();
        }
        root = templ;
        image.width = SIDE;
        image.height = SIDE;
        image.pixels = image::ByteBuffer(std::size_t{SIDE} * SIDE);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            // The width is a multiple of 256, the period of i * 7, so without i / 4093 all rows,
            // and so all tiles, would hold the same bytes.
            image.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 4093);
        }
        image.palette.assign(image::PALETTE_BYTES, 0x55);
        std::ofstream(root + "/image.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.pixels.data()),
                   static_cast<std::streamsize>(image.pixels.size()));
        std::ofstream(root + "/image.ACT", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.palette.data()), image::PALETTE_BYTES);
        std::filesystem::create_directory(root + "/tiles");
    }
    ~Workspace() { std::filesystem::remove_all(root); }

    // Only the flag differs in the copy: the palette bytes stay in it either way, and the shared
    // image is left as it was.
    image::LoadedImage WithPalette(bool palette) const {
        image::LoadedImage copy = image;
        copy.hasPalette = palette;
        return copy;
    }

    std::string root;
    image::LoadedImage image;
};

// Built on the first call, which each benchmark makes before its timed loop, so writing the image
// is not measured. The folder goes when the static is destroyed at exit.
Workspace& Shared() {
    static Workspace workspace;
    return workspace;
}

void CountFiles(benchmark::State& state, bool palette) {
    // One iteration makes 64 * 64 = 4096 tiles, or 8192 files with palette copies. kIsRate then
    // divides the total by the elapsed time.
    const auto files = static_cast<std::int64_t>(state.iterations()) * (SIDE / 64) * (SIDE / 64) *
                       (palette ? 2 : 1);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files), benchmark::Counter::kIsRate);
}

void BM_SplitIntoTiles(benchmark::State& state) {
    const bool palette = state.range(0) == 1;
    const image::LoadedImage image = Shared().WithPalette(palette);
    const std::string base = Shared().root + "/tiles/tile.raw";
    NoProgress progress;
    // The tiles folder is not emptied between iterations or benchmarks, so after the first pass
    // the split meets files that already exist. The plain loop and the command write to the same
    // folder.
    for (auto _ : state) {
        const image::Result<image::Written> result = image::SplitIntoTiles(image, base, progress);
        if (!result.Ok()) {
            state.SkipWithError(("cannot write " + result.Failure().path).c_str());
        }
    }
    CountFiles(state, palette);
}

// The floor: the same files, each opened, written once and closed, with no copying or checks.
void BM_PlainWriteLoop(benchmark::State& state) {
    const bool palette = state.range(0) == 1;
    const image::LoadedImage& image = Shared().image;
    const std::string stem = Shared().root + "/tiles/tile";
    const std::int64_t count = std::int64_t{SIDE / 64} * (SIDE / 64);
    auto put = [&](const std::string& name, const std::uint8_t* bytes, std::size_t size) {
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        // A short write counts as a failure, and close is checked as well because it can report an
        // error that write did not.
        if (fd < 0 || ::write(fd, bytes, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) {
            state.SkipWithError("plain write failed");
        }
    };
    for (auto _ : state) {
        for (std::int64_t n = 0; n < count; ++n) {
            // Takes consecutive runs of the pixel buffer instead of gathering 64 x 64 squares. The
            // names and sizes are those of a split, but the contents are not, which keeps the
            // copying of rows out of the floor.
            put(image::TileFileName(stem, n), image.pixels.data() + n * image::TILE_BYTES,
                image::TILE_BYTES);
            if (palette) {
                put(image::TilePaletteFileName(stem, n), image.palette.data(),
                    image::PALETTE_BYTES);
            }
        }
    }
    CountFiles(state, palette);
}

// The whole command, as a user runs it: start-up, reading the image, the split.
void BM_QteskSplitCommand(benchmark::State& state) {
    const bool palette = state.range(0) == 1;
    // The arguments are the same in both cases but for the image's name: image.raw has a palette
    // file of its stem beside it, plain.raw has none.
    const std::string image = Shared().root + (palette ? "/image.raw" : "/plain.raw");
    // The library may call this function several times, and copy_file fails when its target
    // exists, so the copy is made once and kept.
    if (!palette && !std::filesystem::exists(image)) {
        std::filesystem::copy_file(Shared().root + "/image.raw", image);
    }
    const std::string base = Shared().root + "/tiles/tile.raw";
    std::string args[] = {QTESK_SPLIT, "-q", "-W", "4096", "-H", "4096", "-o", base, image};
    // argv points into the strings of args, which must therefore stay unchanged and alive until
    // the last spawn. The closing nullptr marks the end of the list.
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data(),
                    args[5].data(), args[6].data(), args[7].data(), args[8].data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        pid_t child = 0;
        int status = 0;
        // The order matters: the wait is reached only if the spawn worked, and WEXITSTATUS means
        // something only once WIFEXITED holds. Waiting inside the loop puts the child's whole run
        // in the measured time.
        if (posix_spawn(&child, argv[0], &quiet, nullptr, argv, environ) != 0 ||
            ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            state.SkipWithError("qtesk-split failed");
        }
    }
    posix_spawn_file_actions_destroy(&quiet);
    CountFiles(state, palette);
}

}  // namespace

// Wall time is used since CPU time would miss waits on the file system and, for the command, the
// work done in the child process.
BENCHMARK(BM_SplitIntoTiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainWriteLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QteskSplitCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace qtesk

BENCHMARK_MAIN();
