#include "shell/previewpicture.h"

#include "preview/previewpainter.h"

QImage ComposePreviewImage(const LoadedImage& image, Point anchor, const Rect& area) {
    QImage picture(area.Width(), area.Height(), QImage::Format_RGB32);
    if (picture.isNull()) {
        return picture;
    }
    ComposePreview(image, anchor, area, reinterpret_cast<Rgb32*>(picture.bits()),
                   picture.bytesPerLine() / static_cast<qsizetype>(sizeof(Rgb32)));
    return picture;
}
