/*
 * Composes one area of the preview directly into the pixels of a new 32-bit QImage.
 */
#include "shell/previewpicture.h"

#include "preview/previewpainter.h"

namespace qtesk::shell {

QImage ComposePreviewImage(const image::LoadedImage& image, preview::Point anchor,
                           const preview::Rect& area) {
    QImage picture(area.Width(), area.Height(), QImage::Format_RGB32);
    if (picture.isNull()) {
        return picture;
    }
    // The row step is passed in pixels, so the bytes per line are divided.
    preview::ComposePreview(
        image, anchor, area, reinterpret_cast<preview::Rgb32*>(picture.bits()),
        picture.bytesPerLine() / static_cast<qsizetype>(sizeof(preview::Rgb32)));
    return picture;
}

}  // namespace qtesk::shell
