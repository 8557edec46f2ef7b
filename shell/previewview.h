#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include "image/loadedimage.h"

namespace qtesk::shell {

// What the preview shows, for those who cannot see it: "512 × 256, 32 tiles, palette".
QString PreviewDescription(const image::LoadedImage& image);

// What the tooltip says of the image pixel at the point: the tile's file name as the next split
// would write it when the image has a name to offer it, else its number, then its column and
// row and the pixel's position. Empty outside the image.
QString TileToolTip(const image::LoadedImage& image, QPoint pixel);

// The preview's place in the accessibility tree, over the image as the dialog draws it. It
// draws nothing itself, and what it is not asked for goes on to the dialog beneath.
class PreviewView : public QWidget {
    Q_OBJECT

public:
    PreviewView(const image::LoadedImage& image, QWidget* parent);

    // Tells it the image's place on the dialog; hidden while nothing is shown.
    void Place(const QRect& shown);

protected:
    bool event(QEvent* event) override;

private:
    const image::LoadedImage& image;
};

}  // namespace qtesk::shell
