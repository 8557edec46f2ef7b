#include "shell/skin.h"

#include <QImage>
#include <QPainter>
#include <optional>

#include "shell/pictures.h"
#include "shell/statictext.h"

namespace qtesk::shell {

void PaintSkin(QPainter& painter, const QSize& client) {
    // The painter's own scale is the density of what it draws on, a widget's screen or an image.
    const QImage background = LoadPicture("BMP_BACKGROUND", painter.deviceTransform().m11());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(QPoint(0, 0), client), background);
    painter.restore();
}

namespace {

void ColourStatics(const std::vector<QWidget*>& statics, bool ownBackground,
                   std::optional<QColor> textBackground) {
    for (QWidget* control : statics) {
        control->setAutoFillBackground(ownBackground);
        if (auto* text = qobject_cast<StaticText*>(control)) {
            text->SetTextBackground(textBackground);
        }
    }
}

}  // namespace

void ChooseMainControlColours(const std::vector<QWidget*>& statics) {
    ColourStatics(statics, true, QColor(150, 150, 150));
}

void ChooseAboutControlColours(const std::vector<QWidget*>& statics) {
    ColourStatics(statics, false, std::nullopt);
}

}  // namespace qtesk::shell
