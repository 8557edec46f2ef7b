#include "shell/statictext.h"

#include <QPainter>

namespace qtesk::shell {

StaticText::StaticText(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void StaticText::SetTextBackground(std::optional<QColor> colour) {
    textBackground = colour;
    update();
}

void StaticText::paintEvent(QPaintEvent* event) {
    if (!textBackground) {
        QLabel::paintEvent(event);
        return;
    }
    // Each line of text on its own box of the colour, the rest of the control left as it is.
    QPainter painter(this);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(*textBackground);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextWordWrap, text());
}

StaticText* NewText(const QString& text, Qt::Alignment alignment, QWidget* parent) {
    auto* label = new StaticText(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(alignment | Qt::AlignTop);
    return label;
}

}  // namespace qtesk::shell
