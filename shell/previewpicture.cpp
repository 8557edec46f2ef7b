#include "previewpicture.h"

#include <QImageWriter>

#include "bytestring.h"
#include "previewpainter.h"

QImage ComposePreviewImage(const LoadedImage& image, Point anchor, const Rect& area) {
    QImage picture(area.Width(), area.Height(), QImage::Format_RGB32);
    if (picture.isNull()) {
        return picture;
    }
    ComposePreview(image, anchor, area, reinterpret_cast<Rgb32*>(picture.bits()),
                   picture.bytesPerLine() / static_cast<qsizetype>(sizeof(Rgb32)));
    return picture;
}

std::optional<Message> SavePreviewPicture(const LoadedImage& image, const std::string& path) {
    const Rect extent = PreviewExtent(image, 1, Point{});
    if (extent.IsEmpty()) {
        return messages::NothingToPreview();
    }
    const QImage picture = ComposePreviewImage(image, Point{}, extent);
    if (picture.isNull()) {
        return messages::PreviewTooLarge(path);
    }
    QImageWriter writer(PathToQt(path), "png");
    if (!writer.write(picture)) {
        return messages::ErrorWritingFile(path);
    }
    return std::nullopt;
}
