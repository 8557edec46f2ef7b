#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>

#include "image/loadedimage.h"
#include "preview/windowsizing.h"

class QPainter;
class QScrollBar;

namespace qtesk::shell {

// What the preview shows, for those who cannot see it: "512 × 256, 32 tiles, palette", and
// which tiles are in sight when shown, in image pixels, is not all of the image.
QString PreviewDescription(const image::LoadedImage& image);
QString PreviewDescription(const image::LoadedImage& image, const QRect& shown);

// What the tooltip says of the image pixel at the point: the tile's file name as the next split
// would write it when the image has a name to offer it, else its number, then its column and
// row and the pixel's position. Empty outside the image.
QString TileToolTip(const image::LoadedImage& image, QPoint pixel);

// The image at 1:1 under its grid, drawn by the view itself at the place the dialog gives it.
// An image larger than its place scrolls: by the scroll bars, the wheel, and, with the focus, the
// keys, which move a tile cursor that screen readers are told of as the tooltip names a tile.
class PreviewView : public QWidget {
    Q_OBJECT

public:
    PreviewView(const image::LoadedImage& image, const bool& previewOn, QWidget* parent);

    // The thickness of a scroll bar, which the place is worked out with.
    int BarExtent() const;

    // Takes its place on the dialog; hidden while nothing is shown.
    void Place(const preview::PreviewPlace& place);

    // A new image is shown from its first tile.
    void Rewind();

    // The image pixel shown at the view's top-left corner.
    QPoint Offset() const;
    std::int64_t CursorTile() const { return cursor; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void PaintPreview(QPainter& painter, const QRegion& exposed);
    void PaintTileCursor(QPainter& painter);
    void Scrolled();
    void MoveCursor(std::int64_t tile, bool reveal);
    QRect Shown() const;                      // in image pixels
    QRect TileRect(std::int64_t tile) const;  // in the view's coordinates
    void Describe();

    const image::LoadedImage& image;
    const bool& previewOn;
    QScrollBar* horizontal = nullptr;
    QScrollBar* vertical = nullptr;
    QPoint offset;  // what the bars showed when last painted
    QSize shown;
    std::int64_t cursor = 0;
};

}  // namespace qtesk::shell
