#include "skin.h"

#include <QImage>
#include <QPainter>

#include "bitmaps.h"

bool PaintSkin(QPainter& painter, const QSize& client) {
    const QImage background = LoadBitmapImage("BMP_BACKGROUND");
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), client), background);
    painter.restore();
    return true;
}

void ChooseMainControlColors(const Controls& controls) {
    for (QWidget* control : controls.statics) {
        control->setAutoFillBackground(true);
        if (auto* text = qobject_cast<StaticText*>(control)) {
            text->SetTextBackground(QColor(150, 150, 150));
        }
    }
}

void ChooseAboutControlColors(const Controls& controls) {
    for (QWidget* control : controls.statics) {
        control->setAutoFillBackground(false);
        if (auto* text = qobject_cast<StaticText*>(control)) {
            text->SetTextBackground(std::nullopt);
        }
    }
}
