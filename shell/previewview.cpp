#include "shell/previewview.h"

#include "image/tilesplitter.h"

namespace qtesk::shell {

QString PreviewDescription(const image::LoadedImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        return PreviewView::tr("No image");
    }
    const std::int64_t tiles = image::TileCount(image);
    return PreviewView::tr("%1 × %2, %3, %4")
        .arg(image.width)
        .arg(image.height)
        .arg(tiles == 1 ? PreviewView::tr("1 tile")
                        : PreviewView::tr("%1 tiles").arg(static_cast<qlonglong>(tiles)))
        .arg(image.hasPalette ? PreviewView::tr("palette") : PreviewView::tr("grey"));
}

PreviewView::PreviewView(const image::LoadedImage& shownImage, QWidget* parent)
    : QWidget(parent), image(shownImage) {
    setAccessibleName(tr("Preview"));
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void PreviewView::Place(const QRect& shown) {
    // A widget is at most QWIDGETSIZE_MAX across; an image beyond that is off the screen there.
    const QRect place =
        shown.intersected(QRect(shown.topLeft(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)));
    setGeometry(place);
    setAccessibleDescription(PreviewDescription(image));
    setVisible(!place.isEmpty());
}

}  // namespace qtesk::shell
