#include "shell/logo.h"

#include <QMouseEvent>

#include "shell/pictures.h"

namespace qtesk::shell {

Logo::Logo(QWidget* parent) : QLabel(parent) {
    setPixmap(PictureForScreens("logo"));
    resize(pixmap().deviceIndependentSize().toSize());
}

void Logo::mousePressEvent(QMouseEvent* event) {
    // Taken, so that its release comes back here and not to the dialog beneath as well.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void Logo::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // A press here that ends off the logo is no click. One that began elsewhere ends where it
    // began, on the dialog, which looks at the logo's place itself.
    if (rect().contains(event->position().toPoint())) {
        emit Clicked();
    }
}

}  // namespace qtesk::shell
