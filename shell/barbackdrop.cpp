#include "shell/barbackdrop.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>

namespace qtesk::shell {

BarBackdrop::BarBackdrop(QWidget& progressBar) : bar(progressBar) {
    const qreal ratio = bar.devicePixelRatioF();
    backdrop = QImage(bar.size() * ratio, QImage::Format_RGB32);
    backdrop.setDevicePixelRatio(ratio);
    // The dialog's own paint of that place, its background included, without the controls on it.
    if (QWidget* dialog = bar.parentWidget()) {
        dialog->render(&backdrop, QPoint(), QRegion(bar.geometry()), QWidget::DrawWindowBackground);
    }
    bar.setAttribute(Qt::WA_OpaquePaintEvent, true);
    bar.installEventFilter(this);
}

BarBackdrop::~BarBackdrop() {
    bar.removeEventFilter(this);
    bar.setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool BarBackdrop::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        // The bar's own paint follows once the event goes on, on top of this.
        QPainter painter(&bar);
        painter.drawImage(QPoint(0, 0), backdrop);
    }
    return false;
}

}  // namespace qtesk::shell
