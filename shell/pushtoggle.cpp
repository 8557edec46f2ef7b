#include "shell/pushtoggle.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace qtesk::shell {

PushToggle::PushToggle(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    // Enter stays with the default button while the toggle has the focus.
    setAutoDefault(false);
}

void PushToggle::paintEvent(QPaintEvent* event) {
    if (!isChecked()) {
        QPushButton::paintEvent(event);
        return;
    }
    // Down: the style's pressed button, on the window's dark shade rather than a face a shade
    // darker than the raised one.
    QStyleOptionButton option;
    initStyleOption(&option);
    option.state |= QStyle::State_Sunken;
    option.state &= ~QStyle::State_Raised;
    // One palette for every paint: the style keeps what it draws by the palette's identity.
    if (downFrom != palette().cacheKey()) {
        downFrom = palette().cacheKey();
        downPalette = palette();
        downPalette.setColor(QPalette::Button, palette().color(QPalette::Dark).darker(125));
    }
    option.palette = downPalette;
    QStylePainter painter(this);
    painter.drawControl(QStyle::CE_PushButton, option);
}

}  // namespace qtesk::shell
