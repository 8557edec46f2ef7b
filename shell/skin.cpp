#include "shell/skin.h"

#include <QImage>
#include <QPainter>
#include <QStyleOption>
#include <cmath>
#include <optional>

#include "shell/pictures.h"
#include "shell/statictext.h"

namespace qtesk::shell {

void PaintSkin(QPainter& painter, const QSize& client) {
    // The painter's own scale is the density of what it draws on, a widget's screen or an image.
    const QImage background = LoadPicture("background", painter.deviceTransform().m11());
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

namespace {

// Relative luminance, as contrast ratios are reckoned.
double Luminance(const QColor& colour) {
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

}  // namespace

void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The outline stays the default button's alone.
    QStyleOptionButton plain = *button;
    plain.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &plain, painter, widget);
    if (!(button->state & State_HasFocus) || !(button->state & State_KeyboardFocusChange)) {
        return;
    }
    // The face: the raised button's, or the darker one of a toggle that is down.
    const double face = Luminance(button->palette.color(QPalette::Button));
    const QColor ring = (face + 0.05) / 0.05 >= 1.05 / (face + 0.05) ? Qt::black : Qt::white;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(ring, 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(button->rect.adjusted(3, 3, -4, -4));
    painter->restore();
}

void ChooseMainControlColours(const std::vector<QWidget*>& statics) {
    ColourStatics(statics, true, QColor(150, 150, 150));
}

void ChooseAboutControlColours(const std::vector<QWidget*>& statics) {
    ColourStatics(statics, false, std::nullopt);
}

}  // namespace qtesk::shell
