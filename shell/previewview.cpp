#include "shell/previewview.h"

#include <QHelpEvent>
#include <QToolTip>

#include "image/tilegrid.h"
#include "shell/bytestring.h"

namespace qtesk::shell {

QString PreviewDescription(const image::LoadedImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        return PreviewView::tr("No image");
    }
    const std::int64_t tiles = image::TileGrid(image).Count();
    return PreviewView::tr("%1 × %2, %3, %4")
        .arg(image.width)
        .arg(image.height)
        .arg(tiles == 1 ? PreviewView::tr("1 tile")
                        : PreviewView::tr("%1 tiles").arg(static_cast<qlonglong>(tiles)))
        .arg(image.hasPalette ? PreviewView::tr("palette") : PreviewView::tr("grey"));
}

QString TileToolTip(const image::LoadedImage& image, QPoint pixel) {
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= image.width || pixel.y() >= image.height) {
        return {};
    }
    const image::TileGrid grid(image);
    const std::int64_t n = grid.NumberAt(pixel.x(), pixel.y());
    const QString tile = image.fileName.empty()
                             ? PreviewView::tr("tile %1").arg(static_cast<qlonglong>(n))
                             : PathToQt(image::TileFileName(image::TileStem(image.fileName), n));
    return PreviewView::tr("%1 · column %2, row %3 · x %4, y %5")
        .arg(tile)
        .arg(static_cast<qlonglong>(grid.Column(n)))
        .arg(static_cast<qlonglong>(grid.Row(n)))
        .arg(pixel.x())
        .arg(pixel.y());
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

bool PreviewView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = TileToolTip(image, help->pos());
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace qtesk::shell
