// What painting costs the window at 1920 x 1080: the preview of a 2048 x 2048 image with a
// palette, composed afresh from the loaded bytes as every paint does, beside drawing a picture
// that was composed once and kept (what a cached copy would cost) and beside the pixel-by-pixel
// reference; and the skin, loaded at every erase, beside one loaded once.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include "preview/previewpainter.h"
#include "shell/bitmaps.h"
#include "shell/previewpicture.h"
#include "shell/skin.h"

namespace qtesk {

namespace {

constexpr std::int32_t SIDE = 2048;
const preview::Rect WINDOW{0, 0, 1920, 1080};

const image::LoadedImage& Image() {
    static const image::LoadedImage image = [] {
        image::LoadedImage made;
        made.width = SIDE;
        made.height = SIDE;
        made.pixels = image::ByteBuffer(static_cast<std::size_t>(SIDE) * SIDE);
        for (std::size_t i = 0; i < made.pixels.size(); ++i) {
            made.pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
        }
        made.palette.resize(image::PALETTE_BYTES);
        for (std::size_t i = 0; i < made.palette.size(); ++i) {
            made.palette[i] = static_cast<std::uint8_t>(i * 13);
        }
        made.hasPalette = 1;
        return made;
    }();
    return image;
}

QImage& Screen() {
    static QImage screen(WINDOW.Width(), WINDOW.Height(), QImage::Format_RGB32);
    return screen;
}

void BM_PaintComposed(benchmark::State& state) {
    for (auto _ : state) {
        QPainter painter(&Screen());
        painter.drawImage(QPoint(0, 0),
                          shell::ComposePreviewImage(Image(), preview::Point{}, WINDOW));
    }
    state.SetItemsProcessed(state.iterations() * WINDOW.Width() * WINDOW.Height());
}
BENCHMARK(BM_PaintComposed)->Unit(benchmark::kMillisecond);

void BM_PaintCachedCopy(benchmark::State& state) {
    const QImage kept = shell::ComposePreviewImage(Image(), preview::Point{}, WINDOW);
    for (auto _ : state) {
        QPainter painter(&Screen());
        painter.drawImage(QPoint(0, 0), kept);
    }
    state.SetItemsProcessed(state.iterations() * WINDOW.Width() * WINDOW.Height());
}
BENCHMARK(BM_PaintCachedCopy)->Unit(benchmark::kMillisecond);

// The skin is loaded from the resources and stretched at every erase; beside it, the same
// stretch from a picture loaded once.
void BM_PaintSkin(benchmark::State& state) {
    for (auto _ : state) {
        QPainter painter(&Screen());
        shell::PaintSkin(painter, Screen().size());
    }
}
BENCHMARK(BM_PaintSkin)->Unit(benchmark::kMillisecond);

void BM_PaintSkinFromAKeptPicture(benchmark::State& state) {
    const QImage kept = shell::LoadBitmapImage("BMP_BACKGROUND");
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
        preview::PaintPreview(Image(), 1, preview::Point{}, buffer);
        benchmark::DoNotOptimize(buffer.pixels.data());
    }
}
BENCHMARK(BM_PaintReference)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace qtesk
