// What the desktop program's split costs beside the core's: the main dialog, preview on, split
// through its handler with the progress bar on the screen and drawn at every change, against
// SplitIntoTiles told nothing of its progress. Both write the same image, without a palette,
// into an empty folder each time. The argument is the image's side.
//
// The file system's pace drifts with whatever else the machine does, so BM_DialogSplitOverCore
// runs the two in turn, one pair per iteration, and gives the ratio of their times directly;
// BM_CoreSplit and BM_DialogSplit give each alone. For instance:
//   qtesk_bench --benchmark_filter=Split.*/ --benchmark_repetitions=15
//               --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QEvent>
#include <QProgressBar>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <map>

#include "bench/benchdialog.h"
#include "image/imageloader.h"
#include "image/tilesplitter.h"
#include "shell/maindialog.h"

namespace qtesk {

namespace {

struct NoProgress : image::SplitProgress {
    void Begin(std::int64_t) override {}
    void Step(std::int64_t) override {}
    void End() override {}
};

const std::string& ImagePath(std::int64_t side) {
    static bench::TempFolder folder;
    static std::map<std::int64_t, std::string> paths;
    auto [at, made] = paths.try_emplace(side);
    if (made) {
        at->second = bench::WriteSquareImage(folder.Path(), static_cast<std::int32_t>(side), false);
    }
    return at->second;
}

// The folder the tiles go to, emptied before each split. What the last split left for the file
// system to finish is written out first, so that no split pays for the one before.
class TileFolder {
public:
    std::string Base() const { return Folder() + "/tile.raw"; }
    std::string Folder() const { return root.Path() + "/tiles"; }

    void Empty() const {
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directory(Folder());
        if (const int fd = ::open(root.Path().c_str(), O_RDONLY | O_DIRECTORY); fd >= 0) {
            ::syncfs(fd);
            ::close(fd);
        }
    }

    std::size_t Files() const {
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(Folder()), {}));
    }

private:
    bench::TempFolder root;
};

// Counts the paints that reach a widget.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    std::int64_t paints = 0;
};

class CoreSplitter {
public:
    explicit CoreSplitter(std::int64_t side) {
        bench::QuietUi ui;
        const image::Result<image::OpenOutcome> open =
            image::LoadImageFile(image, ImagePath(side), ui);
        opened = open.Ok() && open.Value() == image::OpenOutcome::Accepted;
    }

    bool Split(const TileFolder& tiles) {
        NoProgress progress;
        return opened && image::SplitIntoTiles(image, tiles.Base(), progress).Ok();
    }

private:
    image::LoadedImage image;
    bool opened = false;
};

// The dialog's split as a click on its button runs it, and the paints it causes.
class DialogSplitter {
public:
    explicit DialogSplitter(shell::MainDialog& mainDialog)
        : dialog(mainDialog),
          split(bench::MainDialogButton(dialog, QStringLiteral("&Tesk"))),
          dialogPaints(&dialog),
          barPaints(dialog.findChild<QProgressBar*>()) {}

    bool Split() {
        if (!split) {
            return false;
        }
        const std::int64_t before = dialogPaints.paints;
        split->click();
        paintsUnderBar += dialogPaints.paints - before;
        ++splits;
        return true;
    }

    void Count(benchmark::State& state) const {
        const auto perSplit = [&](std::int64_t paints) {
            return static_cast<double>(paints) /
                   static_cast<double>(std::max<std::int64_t>(1, splits));
        };
        state.counters["bar paints"] = perSplit(barPaints.paints);
        // While the split runs; the repaint the hidden bar leaves for later is not counted.
        state.counters["dialog paints"] = perSplit(paintsUnderBar);
    }

private:
    shell::MainDialog& dialog;
    QPushButton* split;
    PaintCount dialogPaints;
    PaintCount barPaints;
    std::int64_t paintsUnderBar = 0;
    std::int64_t splits = 0;
};

bool AllWritten(const TileFolder& tiles, std::int64_t side) {
    return tiles.Files() == static_cast<std::size_t>((side / 64) * (side / 64));
}

void CountTiles(benchmark::State& state, std::int64_t side) {
    state.counters["tiles/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * (side / 64) * (side / 64)),
                           benchmark::Counter::kIsRate);
}

void BM_CoreSplit(benchmark::State& state) {
    TileFolder tiles;
    CoreSplitter core(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        tiles.Empty();
        state.ResumeTiming();
        if (!core.Split(tiles)) {
            state.SkipWithError("the split failed");
        }
    }
    CountTiles(state, state.range(0));
}

void BM_DialogSplit(benchmark::State& state) {
    TileFolder tiles;
    bench::QuietUi ui;
    ui.savePath = tiles.Base();
    bench::WithOpenDialog(ImagePath(state.range(0)), ui, [&](shell::MainDialog& shown) {
        DialogSplitter dialog(shown);
        for (auto _ : state) {
            state.PauseTiming();
            bench::Settle();
            tiles.Empty();
            state.ResumeTiming();
            if (!dialog.Split()) {
                state.SkipWithError("the split button was not found");
                break;
            }
        }
        dialog.Count(state);
    });
    if (!AllWritten(tiles, state.range(0))) {
        state.SkipWithError("the split did not write every tile");
    }
    CountTiles(state, state.range(0));
}

// One split of each per iteration, in turn, the order swapped every time; the time of an
// iteration is the dialog's.
void BM_DialogSplitOverCore(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    TileFolder tiles;
    CoreSplitter core(state.range(0));
    bench::QuietUi ui;
    ui.savePath = tiles.Base();
    Clock::duration coreTotal{};
    Clock::duration dialogTotal{};
    bench::WithOpenDialog(ImagePath(state.range(0)), ui, [&](shell::MainDialog& shown) {
        DialogSplitter dialog(shown);
        bool coreFirst = true;
        for (auto _ : state) {
            Clock::duration dialogTime{};
            for (const bool coreTurn : {coreFirst, !coreFirst}) {
                bench::Settle();
                tiles.Empty();
                const Clock::time_point start = Clock::now();
                if (coreTurn ? !core.Split(tiles) : !dialog.Split()) {
                    state.SkipWithError("a split failed");
                }
                (coreTurn ? coreTotal : dialogTime) += Clock::now() - start;
            }
            dialogTotal += dialogTime;
            state.SetIterationTime(std::chrono::duration<double>(dialogTime).count());
            coreFirst = !coreFirst;
        }
        dialog.Count(state);
    });
    const auto ms = [&](Clock::duration total) {
        return std::chrono::duration<double, std::milli>(total).count() /
               static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    };
    state.counters["core ms"] = ms(coreTotal);
    state.counters["dialog/core"] = ms(dialogTotal) / std::max(ms(coreTotal), 1e-9);
}

}  // namespace

BENCHMARK(BM_CoreSplit)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialogSplit)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialogSplitOverCore)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace qtesk
