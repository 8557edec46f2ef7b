#include "previewpng.h"

#include <png.h>

#include <csetjmp>
#include <new>

#include "previewpainter.h"
#include "rawfile.h"

namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void Flush(png_structp) {}

// libpng reports errors by a long jump back here, so nothing with a destructor may be made
// between the setjmp and the end of this function.
bool Encode(png_structp png, png_infop info, const LoadedImage& image, const Rect& extent,
            std::vector<Rgb32>& row, std::vector<std::uint8_t>& out) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &out, Append, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(extent.Width()),
                 static_cast<png_uint_32>(extent.Height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each word 0xFFRRGGBB lies in memory as B, G, R, 0xFF.
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (std::int32_t y = extent.top; y < extent.bottom; ++y) {
        ComposePreview(image, Point{}, Rect{extent.left, y, extent.right, y + 1}, row.data(),
                       extent.Width());
        png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodePreviewPng(const LoadedImage& image) {
    const Rect extent = PreviewExtent(image, 1, Point{});
    std::vector<Rgb32> row(static_cast<std::size_t>(extent.Width()));
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = info && Encode(png, info, image, extent, row, out);
    png_destroy_write_struct(&png, &info);
    if (!encoded) {
        return std::nullopt;
    }
    return out;
}

std::optional<Message> WritePreviewPng(const LoadedImage& image, const std::string& path) {
    if (PreviewExtent(image, 1, Point{}).IsEmpty()) {
        return messages::NothingToPreview();
    }
    std::optional<std::vector<std::uint8_t>> png;
    try {
        png = EncodePreviewPng(image);
    } catch (const std::bad_alloc&) {
    }
    if (!png) {
        return messages::PreviewTooLarge(path);
    }
    switch (WriteWholeFile(path, *png, image.source)) {
        case WriteStatus::Ok:
            return std::nullopt;
        case WriteStatus::IsProtected:
            return messages::WouldOverwriteImage(path);
        case WriteStatus::Failed:
            break;
    }
    return messages::ErrorWritingFile(path);
}
