#pragma once

#include <QString>
#include <QWidget>

#include "image/loadedimage.h"

namespace qtesk::shell {

// What the preview shows, for those who cannot see it: "512 × 256, 32 tiles, palette".
QString PreviewDescription(const image::LoadedImage& image);

// The preview's place in the accessibility tree, over the image as the dialog draws it. It
// draws nothing itself, and what it is not asked for goes on to the dialog beneath.
class PreviewView : public QWidget {
    Q_OBJECT

public:
    PreviewView(const image::LoadedImage& image, QWidget* parent);

    // Tells it the image's place on the dialog; hidden while nothing is shown.
    void Place(const QRect& shown);

private:
    const image::LoadedImage& image;
};

}  // namespace qtesk::shell
