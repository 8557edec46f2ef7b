#include "shell/toldtext.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <utility>

namespace qtesk::shell {

namespace {

// The labels' text background, as the main window's labels have it.
const QColor TEXT_BACKGROUND(150, 150, 150);

// A notification, which screen readers read out when it shows, rather than a label they pass.
QAccessibleInterface* ToldAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String(ToldText::staticMetaObject.className()) && object &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    }
    return nullptr;
}

}  // namespace

ToldText::ToldText(QString idleName, QWidget* parent) : QLabel(parent), idle(std::move(idleName)) {
    static const bool installed = [] {
        QAccessible::installFactory(ToldAccessible);
        return true;
    }();
    (void)installed;
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Clear();
}

void ToldText::Tell(const QString& text) {
    told = text;
    setAccessibleName(text);
    setToolTip(text);
    hide();  // shown anew, so that it is read out anew
    show();
    update();
}

void ToldText::Clear() {
    told.clear();
    setAccessibleName(idle);
    setToolTip({});
    hide();
}

void ToldText::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    update();
}

void ToldText::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(TEXT_BACKGROUND);
    painter.setPen(palette().color(foregroundRole()));
    const QString shown = fontMetrics().elidedText(told, Qt::ElideMiddle, width());
    painter.drawText(rect(), static_cast<int>(alignment()), shown);
}

}  // namespace qtesk::shell
