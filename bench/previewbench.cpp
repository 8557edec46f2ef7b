// What painting costs the window at 1920 x 1080 (the scrolls of an image larger than it at the
// end): the preview of an image with a palette, composed afresh from the loaded bytes as every
// paint does, for images from 1024 x 1024 to 16384 x 16384 (the cost follows the area exposed, not
// the image); beside it drawing a picture that was composed once and kept (what a cached copy would
// cost) and the pixel-by-pixel reference; the skin, loaded at every paint, beside one loaded once;
// and the whole main dialog repainted at that size, skin, controls and preview, as the program
// shows it.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <map>

#include "bench/benchdialog.h"
#include "preview/previewpainter.h"
#include "shell/maindialog.h"
#include "shell/pictures.h"
#include "shell/previewpicture.h"
#include "shell/previewview.h"
#include "shell/skin.h"
#include "tests/support/previewreference.h"

namespace qtesk {

namespace {

constexpr std::int32_t SIDE = 2048;
const preview::Rect WINDOW{0, 0, 1920, 1080};

image::LoadedImage MakeImage(std::int32_t side) {
    image::LoadedImage made;
    made.width = side;
    made.height = side;
    made.pixels =
        image::ByteBuffer(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (std::size_t i = 0; i < made.pixels.size(); ++i) {
        made.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    made.palette.resize(image::PALETTE_BYTES);
    for (std::size_t i = 0; i < made.palette.size(); ++i) {
        made.palette[i] = static_cast<std::uint8_t>(i * 13);
    }
    made.hasPalette = true;
    return made;
}

const image::LoadedImage& Image(std::int32_t side = SIDE) {
    static std::map<std::int32_t, image::LoadedImage> images;
    auto [at, made] = images.try_emplace(side);
    if (made) {
        at->second = MakeImage(side);
    }
    return at->second;
}

QImage& Screen() {
    static QImage screen(WINDOW.Width(), WINDOW.Height(), QImage::Format_RGB32);
    return screen;
}

// The window's exposed area as a paint composes it: all of the window where the image covers it.
void BM_PaintComposed(benchmark::State& state) {
    const image::LoadedImage& image = Image(static_cast<std::int32_t>(state.range(0)));
    const preview::Rect area =
        preview::Intersect(WINDOW, preview::PreviewExtent(image, true, preview::Point{}));
    for (auto _ : state) {
        QPainter painter(&Screen());
        painter.drawImage(QPoint(0, 0), shell::ComposePreviewImage(image, preview::Point{}, area));
    }
    state.SetItemsProcessed(state.iterations() * area.Width() * area.Height());
}
BENCHMARK(BM_PaintComposed)
    ->Arg(1024)
    ->Arg(SIDE)
    ->Arg(4096)
    ->Arg(16384)
    ->Unit(benchmark::kMillisecond);

void BM_PaintCachedCopy(benchmark::State& state) {
    const QImage kept = shell::ComposePreviewImage(Image(), preview::Point{}, WINDOW);
    for (auto _ : state) {
        QPainter painter(&Screen());
        painter.drawImage(QPoint(0, 0), kept);
    }
    state.SetItemsProcessed(state.iterations() * WINDOW.Width() * WINDOW.Height());
}
BENCHMARK(BM_PaintCachedCopy)->Unit(benchmark::kMillisecond);

// The skin is loaded from the resources and stretched at every paint; beside it, the same
// stretch from a picture loaded once.
void BM_PaintSkin(benchmark::State& state) {
    for (auto _ : state) {
        QPainter painter(&Screen());
        shell::PaintSkin(painter, Screen().size());
    }
}
BENCHMARK(BM_PaintSkin)->Unit(benchmark::kMillisecond);

void BM_PaintSkinFromAKeptPicture(benchmark::State& state) {
    const QImage kept = shell::LoadPicture("background");
    for (auto _ : state) {
        QPainter painter(&Screen());
        painter.drawImage(QRect(QPoint(0, 0), Screen().size()), kept);
    }
}
BENCHMARK(BM_PaintSkinFromAKeptPicture)->Unit(benchmark::kMillisecond);

// The reference form on a surface that only stores what it is given.
struct Buffer : preview::PreviewSurface {
    static constexpr std::size_t WIDTH = 1920;
    Buffer() : pixels(WIDTH * 1080) {}
    void SetPixel(std::int32_t x, std::int32_t y, image::Colour colour) override {
        if (x < WINDOW.right && y < WINDOW.bottom) {
            pixels[static_cast<std::size_t>(y) * WIDTH + static_cast<std::size_t>(x)] =
                preview::ToRgb32(colour);
        }
    }
    void MoveTo(std::int32_t, std::int32_t) override {}
    void LineTo(std::int32_t, std::int32_t) override {}
    std::vector<preview::Rgb32> pixels;
};

void BM_PaintReference(benchmark::State& state) {
    Buffer buffer;
    for (auto _ : state) {
        preview::PaintPreview(Image(), true, preview::Point{}, buffer);
        benchmark::DoNotOptimize(buffer.pixels.data());
    }
}
BENCHMARK(BM_PaintReference)->Unit(benchmark::kMillisecond);

// A square image of the side with its palette, written once for every benchmark that opens it.
const std::string& SquareImage(std::int64_t side) {
    static bench::TempFolder folder;
    static std::map<std::int64_t, std::string> paths;
    auto [at, made] = paths.try_emplace(side);
    if (made) {
        at->second = bench::WriteSquareImage(folder.Path(), static_cast<std::int32_t>(side), true);
    }
    return at->second;
}

// The main dialog at 1920 x 1080, preview on, repainted whole and at once, as when it is
// uncovered or resized: the skin, the controls and the preview, drawn into the window's surface.
void BM_DialogFullRepaint(benchmark::State& state) {
    bench::QuietUi ui;
    bench::WithOpenDialog(SquareImage(state.range(0)), ui, [&](shell::MainDialog& dialog) {
        dialog.resize(WINDOW.Width(), WINDOW.Height());
        bench::Settle();
        if (dialog.width() != WINDOW.Width() || dialog.height() != WINDOW.Height()) {
            state.SkipWithError("the window could not be given its size");
        }
        for (auto _ : state) {
            dialog.repaint();
        }
    });
}
BENCHMARK(BM_DialogFullRepaint)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

// The preview of an image larger than the 1920 x 1080 window, scrolled by one notch of the wheel
// and put on the screen: down to the end and back up, each step composing the strip it uncovers.
// Beside it the same view repainted whole at each step, what a scroll that composed all it showed
// would cost.
void ScrollSteps(benchmark::State& state, bool whole) {
    bench::QuietUi ui;
    bench::WithOpenDialog(SquareImage(state.range(0)), ui, [&](shell::MainDialog& dialog) {
        dialog.resize(WINDOW.Width(), WINDOW.Height());
        bench::Settle();
        auto* view = dialog.findChild<shell::PreviewView*>();
        if (!view || view->width() < WINDOW.Width() / 2) {
            state.SkipWithError("the preview did not get the window's size");
            return;
        }
        int notch = -120;
        for (auto _ : state) {
            const QPoint before = view->Offset();
            const QPointF middle(view->width() / 2.0, view->height() / 2.0);
            QWheelEvent wheel(middle, view->mapToGlobal(middle), QPoint(), QPoint(0, notch),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(view, &wheel);
            if (whole) {
                view->repaint();
            }
            bench::Settle();
            if (view->Offset() == before) {
                notch = -notch;
            }
        }
    });
}

void BM_ScrollStep(benchmark::State& state) {
    ScrollSteps(state, false);
}
BENCHMARK(BM_ScrollStep)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_ScrollStepRepaintingAllShown(benchmark::State& state) {
    ScrollSteps(state, true);
}
BENCHMARK(BM_ScrollStepRepaintingAllShown)->Arg(16384)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace qtesk
