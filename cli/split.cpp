// qtesk-split: the tile splitter for scripts and batch work.

#include <sched.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/console.h"
#include "cli/previewpng.h"
#include "cli/terminalprogress.h"
#include "cli/words.h"
#include "exchange/formatsplit.h"
#include "exchange/manifest.h"
#include "exchange/pngimage.h"
#include "exchange/tiledmap.h"
#include "image/imageloader.h"
#include "image/rawfile.h"
#include "image/tilesplitter.h"

namespace qtesk::cli {

namespace {

const Console console("qtesk-split");

struct Options {
    std::vector<std::string> images;
    std::optional<std::string> width;
    std::optional<std::string> height;
    std::optional<std::string> base;
    std::optional<std::string> preview;
    std::optional<std::string> palette;
    bool quiet = false;
    bool sizes = false;
    bool noClobber = false;
    std::optional<int> jobs;
    std::string format = "raw";
    std::optional<std::string> manifest;
    std::optional<std::string> tiled;

    exchange::TileFormat TileFormat() const {
        return format == "png" ? exchange::TileFormat::Png : exchange::TileFormat::Raw;
    }
};

std::string NameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// The map's name with .tsx for its extension.
std::string TilesetPathOf(const std::string& map) {
    const std::size_t slash = map.find_last_of('/');
    const std::size_t dot = map.find_last_of('.');
    const bool extended =
        dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (extended ? map.substr(0, dot) : map) + ".tsx";
}

// A PNG as the image: its sides and palette, its rows left in the file for the split to read a
// band at a time.
struct PngAsImage {
    image::LoadedImage image;
    exchange::PngImageStream rows;

    image::BandSource Bands() {
        return [this] { return rows.Next(image::TILE_SIZE); };
    }
};

// Opens a PNG as the image, its own palette replaced by the named one when there is one.
image::Result<PngAsImage> OpenPngAsImage(const std::string& path,
                                         const std::optional<std::string>& paletteFile,
                                         std::vector<image::Refusal>& warnings) {
    image::Result<image::InputFile> file = image::InputFile::Open(path);
    if (!file.Ok()) {
        return file.Failure();
    }
    image::Result<exchange::PngImageStream> opened =
        exchange::PngImageStream::Open(std::move(file).Value());
    if (!opened.Ok()) {
        return opened.Failure();
    }
    PngAsImage png{exchange::ImageOf(opened.Value(), path), std::move(opened).Value()};
    image::LoadedImage& loaded = png.image;
    loaded.fileName = path;
    if (paletteFile) {
        image::Result<image::FoundPalette> found = image::FindPalette(path, paletteFile);
        if (!found.Ok()) {
            return found.Failure();
        }
        const image::FileContent& content = found.Value().content;
        if (content.length < image::PALETTE_BYTES) {
            warnings.push_back(image::Refused(image::Why::PaletteTooShort, *paletteFile));
        } else {
            loaded.palette.assign(content.bytes.begin(),
                                  content.bytes.begin() + image::PALETTE_BYTES);
            loaded.hasPalette = true;
            loaded.paletteFile = *paletteFile;
            loaded.paletteSource = content.identity;
        }
    }
    return png;
}

// What one image of a run prints. Images split side by side hold theirs until every image
// before them has printed, so that the lines come in the order given; otherwise it is printed
// at once.
class Transcript {
public:
    explicit Transcript(bool holding) : held(holding) {}

    // A line for stderr.
    void Report(const std::string& line) {
        Put([line] { PrintLine(stderr, line); });
    }
    void Line(const std::string& text) {
        Put([text] { PrintLine(stdout, text); });
    }
    void Release() {
        for (const auto& print : pending) {
            print();
        }
        pending.clear();
    }

private:
    void Put(std::function<void()> print) {
        if (held) {
            pending.push_back(std::move(print));
        } else {
            print();
        }
    }

    bool held;
    std::vector<std::function<void()>> pending;
};

// Answers the dimensions prompt from the command line. A side not given is the file's length
// divided by the other side when that divides, and the prompt's default otherwise.
class ArgumentsUi : public image::OpenUi {
public:
    ArgumentsUi(const Options& given, std::string image, std::int64_t length, Transcript& told)
        : options(given), imagePath(std::move(image)), fileLength(length), out(told) {}

    void Warn(const image::Refusal& warning) override {
        out.Report(console.Warning(warning, About()));
    }
    void PalettePassedOver(const image::Refusal& warning) override { Warn(warning); }

    // The open's refusal; a size refusal says what was tried and where to look.
    void Refused(const image::Refusal& refusal) const {
        std::string line = console.Refused(refusal, About());
        if (refusal.kind == image::Why::SizesDoNotMatch ||
            refusal.kind == image::Why::SizesNotDivisible) {
            line += " " + words::SizeRefusalDetail(image::ReadDecimal(answer.first),
                                                   image::ReadDecimal(answer.second), fileLength);
        }
        out.Report(line);
    }

    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override {
        if (options.width) {
            widthText = *options.width;
        }
        if (options.height) {
            heightText = *options.height;
        }
        if (options.width.has_value() != options.height.has_value()) {
            const std::int64_t side = image::ReadDecimal(options.width ? widthText : heightText);
            if (side > 0 && fileLength % side == 0) {
                (options.width ? heightText : widthText) = std::to_string(fileLength / side);
            }
        }
        answer = {widthText, heightText};
        guessed = !options.width && !options.height;
        return true;
    }

    // Once the open has taken a size nobody gave: which, and where the others are.
    void TellGuess(const image::LoadedImage& image) const {
        if (guessed && !options.quiet) {
            out.Line(words::SizeGuessed(imagePath, image.width, image.height));
        }
    }

private:
    std::string About() const { return options.images.size() > 1 ? imagePath : std::string(); }

    const Options& options;
    std::string imagePath;
    std::int64_t fileLength;
    Transcript& out;
    std::pair<std::string, std::string> answer;
    bool guessed = false;
};

int PrintSizes(const std::string& imagePath, bool named) {
    if (exchange::IsPngName(imagePath)) {
        // A PNG says its own size.
        std::vector<image::Refusal> warnings;
        const image::Result<PngAsImage> read = OpenPngAsImage(imagePath, std::nullopt, warnings);
        if (!read.Ok()) {
            console.Report(read.Failure());
            return EXIT_REFUSED;
        }
        const image::LoadedImage& png = read.Value().image;
        // Only a size the split takes is listed.
        if (!image::CheckJoinDimensions(png.width, png.height).Ok()) {
            PrintLine(stderr,
                      console.Line(words::NoAcceptedPngSize(imagePath, png.width, png.height)));
            return EXIT_REFUSED;
        }
        if (named) {
            PrintLine(stdout, imagePath + ":");
        }
        PrintLine(stdout, std::to_string(png.width) + " x " + std::to_string(png.height));
        return EXIT_SUCCESS;
    }
    const image::Result<std::int64_t> measured = image::MeasureFile(imagePath);
    if (!measured.Ok()) {
        console.Report(measured.Failure());
        return EXIT_REFUSED;
    }
    const auto sizes = image::AcceptedSizes(measured.Value());
    if (sizes.empty()) {
        PrintLine(stderr, console.Line(words::NoAcceptedSizes(measured.Value())));
        return EXIT_REFUSED;
    }
    if (named) {
        PrintLine(stdout, imagePath + ":");
    }
    for (const image::Dimensions& size : sizes) {
        PrintLine(stdout, std::to_string(size.width) + " x " + std::to_string(size.height));
    }
    return EXIT_SUCCESS;
}

// The length of a file an open would take, 0 for one it would refuse.
std::int64_t LengthOf(const std::string& path) {
    const image::Result<std::int64_t> measured = image::MeasureFile(path);
    return measured.Ok() ? measured.Value() : 0;
}

// The bar of a run whose images are split side by side: every image's tiles count towards it,
// and the image that moved it last names it.
class SharedProgress {
public:
    SharedProgress(TerminalProgress& runBar, bool drawing, std::int64_t tiles)
        : bar(runBar), on(drawing) {
        bar.Begin(tiles);
    }
    ~SharedProgress() { bar.End(); }
    SharedProgress(const SharedProgress&) = delete;
    SharedProgress& operator=(const SharedProgress&) = delete;

    void Advance(const std::string& label, std::int64_t tiles) {
        const std::lock_guard lock(mutex);
        finished += tiles;
        bar.SetLabel(label);
        bar.Step(finished);
    }

    // Prints with the bar's line cleared first, so that the text starts a clean line.
    void Print(Transcript& transcript) {
        const std::lock_guard lock(mutex);
        if (on) {
            std::fputs("\r\x1b[K", stderr);
        }
        transcript.Release();
        std::fflush(stdout);
    }

private:
    TerminalProgress& bar;
    bool on;
    std::mutex mutex;
    std::int64_t finished = 0;
};

// One image's part of the shared bar.
class ImageProgress : public image::SplitProgress {
public:
    ImageProgress(SharedProgress& run, std::string image) : shared(run), label(std::move(image)) {}

    void Begin(std::int64_t tiles) override {
        count = tiles;
        reached = 0;
    }
    void Step(std::int64_t position) override { MoveTo(position); }
    void End() override { MoveTo(count); }

private:
    void MoveTo(std::int64_t position) {
        shared.Advance(label, position - reached);
        reached = position;
    }

    SharedProgress& shared;
    std::string label;
    std::int64_t count = 0;
    std::int64_t reached = 0;
};

// The cores this process may run on.
int CoreCount() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return std::max(CPU_COUNT(&cores), 1);
    }
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1U));
}

class Run {
public:
    explicit Run(const Options& given)
        : options(given),
          drawing(!given.quiet && ::isatty(STDERR_FILENO) == 1),
          progress(stderr, drawing),
          several(given.images.size() > 1) {}

    int All() {
        std::int64_t tiles = 0;
        if (several) {
            for (const std::string& image : options.images) {
                tiles += LengthOf(image) / image::TILE_BYTES;
                Protect(image);
            }
            progress.StartRun(tiles);
        }
        // Images whose tiles share a folder are split in turn, in the order given, since a
        // folder takes one new file at a time; the folders' queues run side by side.
        std::map<std::string, std::size_t> queueOf;
        std::vector<std::size_t> queue;
        for (const std::string& image : options.images) {
            const auto [at, added] = queueOf.try_emplace(FolderOf(image), queueOf.size());
            queue.push_back(at->second);
        }
        places.resize(queueOf.size());
        const auto workers = std::min<std::size_t>(
            static_cast<std::size_t>(options.jobs.value_or(CoreCount())), queueOf.size());

        std::int64_t split = 0;
        if (workers <= 1 || options.preview) {
            for (std::size_t i = 0; i < options.images.size(); ++i) {
                Transcript direct(false);
                progress.SetLabel(several ? options.images[i] : std::string());
                split += One(options.images[i], places[queue[i]], direct, progress) ? 1 : 0;
            }
        } else {
            split = SideBySide(queue, workers, tiles);
        }
        if (several && !options.quiet) {
            PrintLine(stdout, words::BatchSummary(split, std::ssize(options.images)));
        }
        if (usage) {
            return EXIT_USAGE;
        }
        return split == std::ssize(options.images) ? EXIT_SUCCESS : EXIT_REFUSED;
    }

private:
    // Where the tiles of a name live: the state that images writing into one folder share.
    struct Place {
        std::map<std::string, std::string> folders;  // a folder as spelt to its identity's key
        std::map<std::string, std::string> written;  // a name's key to the image of its tile
    };

    // Each worker takes the next folder's queue and splits its images in turn; the lines are
    // printed here, image by image in the order given, as soon as an image and those before it
    // are done.
    std::int64_t SideBySide(const std::vector<std::size_t>& queue, std::size_t workers,
                            std::int64_t tiles) {
        const std::size_t count = queue.size();
        std::vector<Transcript> transcripts(count, Transcript(true));
        std::vector<char> done(count, 0);
        std::vector<char> succeeded(count, 0);
        std::mutex mutex;
        std::condition_variable finished;
        std::size_t nextQueue = 0;
        SharedProgress shared(progress, drawing, tiles);

        auto work = [&] {
            for (;;) {
                std::size_t mine = 0;
                {
                    const std::lock_guard lock(mutex);
                    if (nextQueue == places.size()) {
                        return;
                    }
                    mine = nextQueue++;
                }
                for (std::size_t i = 0; i < count; ++i) {
                    if (queue[i] != mine) {
                        continue;
                    }
                    ImageProgress own(shared, options.images[i]);
                    const bool ok = One(options.images[i], places[mine], transcripts[i], own);
                    const std::lock_guard lock(mutex);
                    succeeded[i] = ok ? 1 : 0;
                    done[i] = 1;
                    finished.notify_all();
                }
            }
        };
        std::vector<std::jthread> pool;
        try {
            for (std::size_t w = 0; w < workers; ++w) {
                pool.emplace_back(work);
            }
        } catch (const std::system_error&) {
            if (pool.empty()) {
                work();  // no thread to be had: this one does it all
            }
        }

        std::int64_t split = 0;
        for (std::size_t i = 0; i < count; ++i) {
            {
                std::unique_lock lock(mutex);
                finished.wait(lock, [&] { return done[i] != 0; });
            }
            shared.Print(transcripts[i]);
            split += succeeded[i];
        }
        return split;
    }

    // The key of the folder an image's tiles go to.
    std::string FolderOf(const std::string& imagePath) {
        Place scratch;
        const std::string stem = image::TileStem(image::WithDefaultExtension(
            ResolveBase(options.base.value_or(imagePath), imagePath), "Raw"));
        const std::string key = Where(scratch, stem);
        return key.substr(0, key.find_last_of('/'));
    }

    // Every image of the run and the palette it will take, known before the first tile is
    // written: a tile of one image must not cut another's input.
    void Protect(const std::string& imagePath) {
        inputs.push_back({image::RegularFileAt(imagePath), imagePath, {}});
        const image::Result<image::FoundPalette> palette =
            image::FindPalette(imagePath, options.palette);
        if (palette.Ok() && !palette.Value().path.empty()) {
            inputs.push_back({palette.Value().content.identity, imagePath, palette.Value().path});
        }
    }

    void Tell(Transcript& out, const std::string& imagePath, const image::Refusal& refusal) const {
        out.Report(console.Refused(refusal, several ? imagePath : std::string()));
    }
    void Warn(Transcript& out, const std::string& imagePath, const image::Refusal& warning) const {
        out.Report(console.Warning(warning, several ? imagePath : std::string()));
    }

    bool One(const std::string& imagePath, Place& place, Transcript& out,
             image::SplitProgress& shown) {
        if (exchange::IsPngName(imagePath)) {
            return OnePng(imagePath, place, out, shown);
        }
        ArgumentsUi ui(options, imagePath, LengthOf(imagePath), out);
        // The pixels stay in the file until the split reads them, a band at a time.
        image::StreamedImage streamed;
        if (!Open(streamed, imagePath, ui)) {
            return false;
        }
        if (options.preview) {
            return Preview(streamed, imagePath, out);
        }
        const bool split = Split(streamed.image, imagePath, place, out, shown,
                                 [&](auto&&... with) { return SplitOne(streamed, with...); });
        if (split) {
            ui.TellGuess(streamed.image);
        }
        return split;
    }

    // A PNG as the image: its size, indices and palette from the file, then split as a raw
    // image with that palette.
    bool OnePng(const std::string& imagePath, Place& place, Transcript& out,
                image::SplitProgress& shown) {
        std::vector<image::Refusal> warnings;
        image::Result<PngAsImage> read = OpenPngAsImage(imagePath, options.palette, warnings);
        for (const image::Refusal& warning : warnings) {
            Warn(out, imagePath, warning);
        }
        if (!read.Ok()) {
            Tell(out, imagePath, read.Failure());
            return false;
        }
        const image::LoadedImage& image = read.Value().image;
        const image::BandSource bands = read.Value().Bands();
        const auto differs = [](const std::optional<std::string>& given, std::int32_t side) {
            return given && image::ReadDecimal(*given) != side;
        };
        if (differs(options.width, image.width) || differs(options.height, image.height)) {
            out.Report(console.Line(words::PngSizeGiven(imagePath, image.width, image.height)));
            usage = true;
            return false;
        }
        if (const image::Result<image::Dimensions> size =
                image::CheckJoinDimensions(image.width, image.height);
            !size.Ok()) {
            out.Report(console.Refused(size.Failure(), several ? imagePath : std::string()) + " " +
                       words::PngSizeRefusalDetail(imagePath, image.width, image.height));
            return false;
        }
        if (options.preview) {
            return Drawn(WritePreviewPng(image, bands, *options.preview, options.noClobber), image,
                         imagePath, out);
        }
        return Split(image, imagePath, place, out, shown,
                     [&](const std::string& base, image::SplitProgress& bar,
                         const image::SplitRules& rules, exchange::ManifestTiles* manifest) {
                         return exchange::SplitIntoFormat(image, bands, base, bar, rules,
                                                          {options.TileFormat(), manifest});
                     });
    }

    // The split in the format asked for, the core's own for plain raw tiles.
    image::Result<image::Written> SplitOne(image::StreamedImage& image, const std::string& base,
                                           image::SplitProgress& shown,
                                           const image::SplitRules& rules,
                                           exchange::ManifestTiles* manifest) const {
        if (options.TileFormat() == exchange::TileFormat::Raw && manifest == nullptr) {
            return image::SplitIntoTiles(image, base, shown, rules);
        }
        return exchange::SplitIntoFormat(image, base, shown, rules,
                                         {options.TileFormat(), manifest});
    }

    template <typename SplitWith>
    bool Split(const image::LoadedImage& image, const std::string& imagePath, Place& place,
               Transcript& out, image::SplitProgress& shown, const SplitWith& split) {
        const std::string base = image::WithDefaultExtension(
            ResolveBase(options.base.value_or(imagePath), imagePath), "Raw");
        const std::string stem = image::TileStem(base);
        const exchange::TileFormat format = options.TileFormat();
        // Every name the split writes: for the run's other images, and for the manifests beside
        // them that name some of them.
        std::vector<std::string> names =
            exchange::FormatFileNames(image::TileGrid(image), stem, format, image.hasPalette);
        if (const std::optional<image::Refusal> refused = CheckNames(place, names)) {
            Tell(out, imagePath, *refused);
            return false;
        }
        std::optional<std::string> manifestPath;
        if (options.manifest) {
            manifestPath = BesideTiles(*options.manifest, stem);
            if (!manifestPath) {
                out.Report(console.Line(words::ManifestNotBesideTiles(*options.manifest)));
                usage = true;
                return false;
            }
        }
        // The map and its tileset name the tiles without a folder too.
        std::optional<std::string> mapPath;
        std::string tilesetPath;
        if (options.tiled) {
            mapPath = BesideTiles(*options.tiled, stem);
            if (!mapPath) {
                out.Report(console.Line(words::MapNotBesideTiles(*options.tiled)));
                usage = true;
                return false;
            }
            tilesetPath = TilesetPathOf(*mapPath);
        }
        const bool described = manifestPath || mapPath;

        image::SplitRules rules;
        rules.writing =
            options.noClobber ? image::TileWriting::NewOnly : image::TileWriting::OwnFile;
        rules.alsoProtected = inputs;
        if (several) {
            rules.written = [&](const std::string& name) {
                place.written.emplace(Where(place, name), imagePath);
            };
        }
        exchange::Manifest manifest;
        manifest.image = imagePath.substr(imagePath.find_last_of('/') + 1);
        manifest.width = image.width;
        manifest.height = image.height;
        manifest.format = format;
        if (image.hasPalette) {
            manifest.palette.assign(image.palette.begin(),
                                    image.palette.begin() + image::PALETTE_BYTES);
        }
        exchange::ManifestTiles tiles(manifest);
        if (manifestPath) {
            // A name JSON cannot hold is found before the first tile, not after the last.
            exchange::Manifest named = manifest;
            named.tiles.push_back({.name = TileName(stem, 0)});
            if (const image::Result<std::string> text = exchange::WriteManifest(named);
                !text.Ok()) {
                Tell(out, imagePath, text.Failure());
                return false;
            }
            rules.alsoWritten.push_back(
                {*manifestPath, image::FileRole::Manifest, image::Writing::Own});
        }
        if (mapPath) {
            exchange::Manifest named = manifest;
            named.tiles.push_back({.name = NameOf(TileName(stem, 0))});
            if (const image::Result<exchange::TiledTexts> texts =
                    exchange::WriteTiledMap(named, NameOf(tilesetPath));
                !texts.Ok()) {
                Tell(out, imagePath, texts.Failure());
                return false;
            }
            rules.alsoWritten.push_back(
                {tilesetPath, image::FileRole::Manifest, image::Writing::Own});
            rules.alsoWritten.push_back({*mapPath, image::FileRole::Manifest, image::Writing::Own});
        }
        // Manifests beside the tiles that name some of them would no longer be true of them.
        for (std::string& stale : exchange::ManifestsNaming(image::FolderPath(stem), names)) {
            rules.alsoWritten.push_back(
                {std::move(stale), image::FileRole::Removed, image::Writing::Own});
        }
        // The split's plan names the tiles again: not both lists at once (8 MiB each at 65,536
        // tiles with their palette copies).
        std::vector<std::string>().swap(names);
        const image::Result<image::Written> result =
            split(base, shown, rules, described ? &tiles : nullptr);
        if (result.HasValue()) {
            for (const std::string& removed : result.Value().removed) {
                Warn(out, imagePath, image::Refused(image::Why::StaleManifestRemoved, removed));
            }
        }
        if (!result.Ok()) {
            Tell(out, imagePath, result.Failure());
            return false;
        }
        const image::Written& written = result.Value();
        if (described) {
            tiles.Finish();
        }
        if (manifestPath) {
            manifest.imagePath = exchange::ImagePathFrom(*manifestPath, imagePath);
            // Last, and only now that every tile is written: the manifest is true of them.
            const image::Result<std::string> text = exchange::WriteManifest(manifest);
            image::Result<> put = text.Ok() ? image::Done{} : image::Result<>(text.Failure());
            if (put.Ok()) {
                const std::string& json = text.Value();
                put = image::ReplaceWhole(
                    *manifestPath,
                    std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()),
                    options.noClobber);
            }
            if (!put.Ok()) {
                Tell(out, imagePath, put.Failure());
                return false;
            }
        }
        std::int64_t distinct = 0;
        if (mapPath) {
            const image::Result<exchange::TiledTexts> texts =
                exchange::WriteTiledMap(manifest, NameOf(tilesetPath));
            if (!texts.Ok()) {
                Tell(out, imagePath, texts.Failure());
                return false;
            }
            // Both whole before either takes its name: a full disk leaves the old pair, not a new
            // tileset under an old map whose cells name other entries.
            const auto bytes = [](const std::string& text) {
                return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
            };
            const std::array<image::WholeFile, 2> pair{
                image::WholeFile{tilesetPath, bytes(texts.Value().tileset)},
                image::WholeFile{*mapPath, bytes(texts.Value().map)}};
            const image::Result<> put = image::ReplaceWholeTogether(pair, options.noClobber);
            if (!put.Ok()) {
                Tell(out, imagePath, put.Failure());
                return false;
            }
            distinct =
                std::count_if(manifest.tiles.begin(), manifest.tiles.end(),
                              [](const exchange::ManifestTile& tile) { return !tile.duplicateOf; });
        }
        if (!image.hasPalette && format == exchange::TileFormat::Raw) {
            WarnOfOldPaletteCopies(out, imagePath, stem, written.tiles);
        }
        if (!options.quiet) {
            std::string line = words::SplitSummary(written.tiles, written.files, written.firstFile,
                                                   written.lastFile) +
                               ", " + PaletteNoteOf(image, imagePath, format);
            if (manifestPath) {
                line += ", " + words::ManifestNote(*manifestPath);
            }
            if (mapPath) {
                line += ", " + words::MapNote(*mapPath, tilesetPath, distinct);
            }
            out.Line(several ? imagePath + ": " + line : line);
        }
        return true;
    }

    // The summary's palette: the file it came from, or where one was looked for.
    std::string PaletteNoteOf(const image::LoadedImage& image, const std::string& imagePath,
                              exchange::TileFormat format) const {
        const std::string used = image.hasPalette ? image.paletteFile : std::string();
        if (format == exchange::TileFormat::Png) {
            return words::PngPaletteNote(used);
        }
        if (options.palette) {
            return words::PaletteNote(used, {*options.palette});
        }
        // A PNG's palette is its own: none was looked for beside it.
        if (exchange::IsPngName(imagePath)) {
            return used.empty() ? words::GreyPngNote(imagePath) : words::PaletteNote(used, {});
        }
        return words::PaletteNote(used, image::PaletteCandidates(imagePath));
    }

    // Where a manifest or a map goes: a plain name beside the tiles, a path only when it names
    // their folder, since it names its tiles without one. None for any other folder.
    static std::optional<std::string> BesideTiles(const std::string& given,
                                                  const std::string& stem) {
        const std::size_t slash = stem.find_last_of('/');
        if (given.find('/') == std::string::npos) {
            return slash == std::string::npos ? given : stem.substr(0, slash + 1) + given;
        }
        const image::FileIdentity tiles = image::FolderOf(stem);
        if (tiles.known && tiles == image::FolderOf(given)) {
            return given;
        }
        return std::nullopt;
    }

    // The open of one image, its refusal told.
    bool Open(image::StreamedImage& streamed, const std::string& imagePath, ArgumentsUi& ui) const {
        const image::Result<image::OpenOutcome> opened =
            image::OpenImageStream(streamed, imagePath, ui, options.palette);
        if (!opened.Ok()) {
            ui.Refused(opened.Failure());
            return false;
        }
        return opened.Value() == image::OpenOutcome::Accepted;
    }

    bool Preview(image::StreamedImage& streamed, const std::string& imagePath, Transcript& out) {
        return Drawn(WritePreviewPng(streamed, *options.preview, options.noClobber), streamed.image,
                     imagePath, out);
    }

    // A preview told: its refusal, or what was drawn.
    bool Drawn(const image::Result<>& drawn, const image::LoadedImage& image,
               const std::string& imagePath, Transcript& out) const {
        if (!drawn.Ok()) {
            Tell(out, imagePath, drawn.Failure());
            return false;
        }
        if (!options.quiet) {
            out.Line(words::PreviewSummary(image.width, image.height, *options.preview));
        }
        return true;
    }

    // Before the first tile: no name another image of this run wrote. What else a name may not
    // be, the split's plan judges.
    std::optional<image::Refusal> CheckNames(Place& place,
                                             const std::vector<std::string>& names) const {
        for (const std::string& name : names) {
            if (place.written.empty()) {
                break;
            }
            if (const auto earlier = place.written.find(Where(place, name));
                earlier != place.written.end()) {
                image::Refusal refusal = image::Refused(image::Why::TileOfAnotherImage, name);
                refusal.other = earlier->second;
                return refusal;
            }
        }
        return std::nullopt;
    }

    // Palette copies of an earlier split with a palette, which a join would take for this one's.
    void WarnOfOldPaletteCopies(Transcript& out, const std::string& imagePath,
                                const std::string& stem, std::int64_t tiles) const {
        // One look at the folder in place of a look at every name: a split of 65,536 tiles
        // would otherwise ask for 65,536 names that are not there.
        const std::size_t slash = stem.find_last_of('/');
        const std::optional<std::set<std::string>> names = PaletteCopiesIn(image::FolderPath(stem));
        std::int64_t found = 0;
        std::string first;
        std::string last;
        for (std::int64_t n = 0; n < tiles; ++n) {
            const std::string name = image::TilePaletteFileName(stem, n);
            if (names ? names->contains(name.substr(slash + 1)) : image::StatusOf(name).exists) {
                first = found++ == 0 ? name : first;
                last = name;
            }
        }
        if (found > 0) {
            image::Refusal warning = image::Refused(image::Why::StalePaletteCopies, first);
            warning.other = last;
            warning.count = found;
            Warn(out, imagePath, warning);
        }
    }

    // The names of a folder's palette copies, or none when it cannot be listed.
    static std::optional<std::set<std::string>> PaletteCopiesIn(const std::string& folder) {
        std::optional<std::vector<std::string>> listed = image::NamesInFolder(folder);
        if (!listed) {
            return std::nullopt;
        }
        std::set<std::string> names;
        for (std::string& name : *listed) {
            if (name.ends_with(".Act")) {
                names.insert(std::move(name));
            }
        }
        return names;
    }

    // Tile n's name, in the format written.
    std::string TileName(const std::string& stem, std::int64_t n) const {
        return options.TileFormat() == exchange::TileFormat::Png
                   ? exchange::PngTileFileName(stem, n)
                   : image::TileFileName(stem, n);
    }

    // One key for each place a name can lead to: the folder by its identity, so that
    // "tiles/a000.Raw", "./tiles/a000.Raw" and the same through a link to the folder meet.
    std::string Where(Place& place, const std::string& path) const {
        const std::size_t slash = path.find_last_of('/');
        const std::string folderPath = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        auto [known, added] = place.folders.try_emplace(folderPath);
        if (added) {
            const image::FileIdentity folder = image::FolderOf(path);
            known->second = folder.known
                                ? std::to_string(folder.device) + ":" + std::to_string(folder.inode)
                                : (cwd / folderPath).lexically_normal().string();
        }
        return known->second + "/" + path.substr(slash + 1);
    }

    const Options& options;
    bool drawing;
    TerminalProgress progress;
    bool several;
    std::filesystem::path cwd = std::filesystem::current_path();
    std::vector<image::RunInput> inputs;
    std::vector<Place> places;  // one for each folder that tiles go to
    // An image that contradicts what the command line says of it: bad usage, found late.
    std::atomic<bool> usage = false;
};

}  // namespace

int SplitMain(int argc, char** argv) {
    CLI::App app(
        "Cut 8-bit raw images into 64 x 64 tiles, each written as its own raw file,\n"
        "with a copy of the image's palette beside every tile when it has one, or as PNG\n"
        "files in the image's palette.",
        "qtesk-split");
    app.set_version_flag("--version", std::string("qtesk-split ") + QTESK_VERSION);
    app.formatter(std::make_shared<UsageFormatter>());

    Options options;
    // Sides are taken as text: they are read by the same rule as the prompt's boxes.
    auto* widthOption =
        app.add_option("-W,--width", options.width,
                       "image width in pixels (default: the file's length over the height, or "
                       "the square side)")
            ->type_name("N");
    auto* heightOption =
        app.add_option("-H,--height", options.height,
                       "image height in pixels (default: the file's length over the width, or "
                       "the square side)")
            ->type_name("N");
    auto* baseOption =
        app.add_option("-o,--base", options.base,
                       "base path of the tiles: map.raw gives map000.Raw, map001.Raw, ...; a "
                       "folder (ending in /) takes the tiles named after the image "
                       "(default: IMAGE)")
            ->type_name("PATH")
            ->check(NotEmpty(words::EmptyBase()));
    auto* paletteOption =
        app.add_option("-p,--palette", options.palette,
                       "the palette file to use, in place of the one beside the image")
            ->type_name("FILE")
            ->check(NotEmpty(words::EmptyPalette()));
    auto* quietOption =
        app.add_flag("-q,--quiet", options.quiet, "print nothing on success, draw no progress");
    auto* noClobberOption = app.add_flag(
        "-n,--no-clobber", options.noClobber,
        "write nothing when any tile's name already exists, and fail naming the first");
    app.add_option("-j,--jobs", options.jobs,
                   "split up to N images side by side when their tiles go to different folders "
                   "(default: the number of cores; 1 splits them in turn)")
        ->type_name("N")
        ->check(CLI::Range(1, 1024).description(""));
    auto* formatOption =
        app.add_option("--format", options.format,
                       "write the tiles as raw files (raw, the default) or as 64 x 64 PNG "
                       "files in the image's palette, which any editor opens (png)")
            ->type_name("raw|png")
            ->check(CLI::IsMember({"raw", "png"}).description(""));
    auto* manifestOption =
        app.add_option("--manifest", options.manifest,
                       "also write a JSON manifest beside the tiles, once every tile is written: "
                       "the image's size and palette, and each tile's name, place, hash and "
                       "repeats, from which qtesk-join --manifest puts them back")
            ->type_name("FILE.json")
            ->check(NotEmpty(words::EmptyManifest()));
    auto* tiledOption =
        app.add_option("--tiled", options.tiled,
                       "also write a map for Tiled, the map editor, beside the PNG tiles: MAP, "
                       "laying the tiles out as the image, and its tileset (MAP with .tsx), of "
                       "the image's distinct tiles; qtesk-join --tiled puts an edited map back")
            ->type_name("MAP.tmx")
            ->check(NotEmpty(words::EmptyMap()));
    auto* previewOption =
        app.add_option("--preview", options.preview,
                       "draw the image at 1:1 under its 64-pixel grid into a PNG file, as the "
                       "desktop program shows it, and write no tiles")
            ->type_name("FILE.png")
            ->excludes(baseOption, formatOption, manifestOption, tiledOption);
    app.add_flag("--sizes", options.sizes,
                 "list every width x height that fits the file, write nothing")
        ->excludes(widthOption, heightOption, baseOption, quietOption, previewOption,
                   noClobberOption, paletteOption, formatOption, manifestOption, tiledOption);
    app.add_option("IMAGE", options.images,
                   "the raw image files, one byte per pixel, or indexed or grey PNG files "
                   "(named .png), whose size and palette they say themselves")
        ->required()
        ->type_name("");

    const auto ended = console.Parse(app, argc, argv, [&] {
        if (options.images.size() > 1 && options.preview) {
            throw CLI::ValidationError("--preview", "writes one picture: give one IMAGE");
        }
        if (options.images.size() > 1 && options.manifest) {
            throw CLI::ValidationError("--manifest", "tells of one image: give one IMAGE");
        }
        if (options.tiled && options.images.size() > 1) {
            throw CLI::ValidationError("--tiled", "lays out one image: give one IMAGE");
        }
        if (options.tiled && options.format != "png") {
            throw CLI::ValidationError("--tiled", words::TiledNeedsPng());
        }
        if (options.images.size() > 1 && options.base && !NamesAFolder(*options.base)) {
            throw CLI::ValidationError("--base",
                                       "with several images it must name a folder (end it in /)");
        }
    });
    if (ended) {
        return *ended;
    }

    if (options.sizes) {
        int status = EXIT_SUCCESS;
        for (const std::string& image : options.images) {
            status = std::max(status, PrintSizes(image, options.images.size() > 1));
        }
        return console.Finish(status);
    }
    Run run(options);
    return console.Finish(run.All());
}

}  // namespace qtesk::cli

int main(int argc, char** argv) {
    return qtesk::cli::SplitMain(argc, argv);
}
