#include "cli/previewpng.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <functional>
#include <new>
#include <vector>

#include "image/fileplan.h"
#include "image/rawfile.h"
#include "image/tilesplitter.h"
#include "preview/previewpainter.h"

namespace qtesk::cli {

namespace {

constexpr std::size_t CHUNK_BYTES = 1 << 16;

// Where the encoder's output goes, and what went wrong if it stopped.
struct Sink {
    image::Replacement file;
    std::vector<std::uint8_t> pending;
    image::Result<> written = image::Done{};

    bool Flush() {
        written = file.Write(pending);
        pending.clear();
        return written.Ok();
    }
};

Sink& SinkOf(png_structp png) {
    return *static_cast<Sink*>(png_get_io_ptr(png));
}

void Append(png_structp png, png_bytep data, png_size_t length) {
    Sink& sink = SinkOf(png);
    try {
        sink.pending.insert(sink.pending.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
    if (sink.pending.size() >= CHUNK_BYTES && !sink.Flush()) {
        png_error(png, "write failed");
    }
}

void FlushNothing(png_structp) {}

// libpng's own texts stay off the terminal: every failure is told by the caller's message. With
// the sides in PNG's range, what is left for libpng to fail on is memory.
void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Gives the image that holds row y and where that image's top row lies; null when the rows
// cannot be had.
using RowsAt = std::function<const image::LoadedImage*(std::int32_t y, std::int32_t& top)>;

// libpng reports errors by a long jump back here, so nothing with a destructor may be made
// between the setjmp and the end of this function.
bool Encode(png_structp png, png_infop info, const image::LoadedImage& image,
            const preview::Rect& extent, const RowsAt& rowsAt, std::vector<preview::Rgb32>& row,
            std::vector<std::uint8_t>& greyRow, Sink& sink) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &sink, Append, FlushNothing);
    // PNG allows sides up to 2^31 - 1; libpng's default holds them to a million.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // A preview is looked at, not archived: the fastest deflate, and no filter to search for.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // Without a palette the picture is grey, grid included, and a grey PNG is a third the size.
    const bool grey = !image.hasPalette;
    png_set_IHDR(png, info, static_cast<png_uint_32>(extent.Width()),
                 static_cast<png_uint_32>(extent.Height()), 8,
                 grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (!grey) {
        // Each word 0xFFRRGGBB lies in memory as B, G, R, 0xFF.
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    for (std::int32_t y = extent.top; y < extent.bottom; ++y) {
        std::int32_t top = 0;
        const image::LoadedImage* rows = rowsAt(y, top);
        if (rows == nullptr) {
            png_error(png, "read failed");
        }
        preview::ComposePreview(*rows, preview::Point{0, top},
                                preview::Rect{extent.left, y, extent.right, y + 1}, row.data(),
                                extent.Width());
        if (grey) {
            std::transform(row.begin(), row.end(), greyRow.begin(),
                           [](preview::Rgb32 pixel) { return static_cast<std::uint8_t>(pixel); });
            png_write_row(png, greyRow.data());
        } else {
            png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
        }
    }
    png_write_end(png, nullptr);
    return true;
}

image::Result<> Write(const image::LoadedImage& image, const std::string& path,
                      const RowsAt& rowsAt, const image::Result<>& read, bool newOnly) {
    const preview::Rect extent = preview::PreviewExtent(image, true, preview::Point{});
    if (extent.IsEmpty()) {
        return image::Refused(image::Why::NothingToDraw);
    }
    Sink sink;
    std::vector<preview::Rgb32> row;
    std::vector<std::uint8_t> greyRow;
    try {
        row.resize(static_cast<std::size_t>(extent.Width()));
        greyRow.resize(row.size());
        sink.pending.reserve(CHUNK_BYTES + CHUNK_BYTES / 2);
    } catch (const std::bad_alloc&) {
        return image::Refused(image::Why::PictureTooLarge, path);
    }
    image::FilePlan plan;
    plan.newOnly = newOnly;
    plan.ReadImage(image);
    plan.Write(path, image::FileRole::Preview, image::Writing::Own);
    if (image::Result<> checked = image::CheckPlan(plan); !checked.Ok()) {
        return checked;
    }
    // Written whole under a spare name: a preview that fails part way leaves the old one.
    if (image::Result<> opened =
            sink.file.Begin(path, path, image::Replacement::AtALink::OwnFile, newOnly);
        !opened.Ok()) {
        return opened;
    }

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = info && Encode(png, info, image, extent, rowsAt, row, greyRow, sink);
    png_destroy_write_struct(&png, &info);

    // A failed read of a band ends the encoding early; it is the failure to tell.
    if (!read.Ok()) {
        return read;
    }
    if (!sink.written.Ok()) {
        return sink.written;
    }
    if (!encoded) {
        return image::Refused(image::Why::PictureTooLarge, path);
    }
    if (!sink.Flush()) {
        return sink.written;
    }
    return sink.file.Commit();
}

}  // namespace

image::Result<> WritePreviewPng(image::StreamedImage& image, const std::string& path,
                                bool newOnly) {
    // One band of the image at a time, read into the same buffer.
    image::LoadedImage band;
    band.width = image.image.width;
    band.height = image::TILE_SIZE;
    band.palette = image.image.palette;
    band.hasPalette = image.image.hasPalette;
    image::Result<> read = image::Done{};
    image::BandReader reader(image);
    const RowsAt bands = [&](std::int32_t y, std::int32_t& top) -> const image::LoadedImage* {
        top = y - y % image::TILE_SIZE;
        if (y != top) {
            return &band;
        }
        read = reader.ReadInto(band.pixels);
        if (read.Ok() && y + image::TILE_SIZE == image.image.height) {
            read = reader.Finish();
        }
        return read.Ok() ? &band : nullptr;
    };
    return Write(image.image, path, bands, read, newOnly);
}

image::Result<> WritePreviewPng(const image::LoadedImage& image, const image::BandSource& bands,
                                const std::string& path, bool newOnly) {
    image::LoadedImage band;
    band.width = image.width;
    band.height = image::TILE_SIZE;
    band.palette = image.palette;
    band.hasPalette = image.hasPalette;
    image::Result<> read = image::Done{};
    const RowsAt fromSource = [&](std::int32_t y, std::int32_t& top) -> const image::LoadedImage* {
        top = y - y % image::TILE_SIZE;
        if (y != top) {
            return &band;
        }
        const image::Result<std::span<const std::uint8_t>> next = bands();
        if (!next.Ok()) {
            read = next.Failure();
            return nullptr;
        }
        const std::span<const std::uint8_t> rows = next.Value();
        if (band.pixels.size() != rows.size()) {
            try {
                band.pixels = image::ByteBuffer(rows.size());
            } catch (const std::bad_alloc&) {
                read = image::Refused(image::Why::OutOfMemory, image.fileName);
                return nullptr;
            }
        }
        std::copy(rows.begin(), rows.end(), band.pixels.begin());
        return &band;
    };
    return Write(image, path, fromSource, read, newOnly);
}

}  // namespace qtesk::cli
