/*
 * Shows the part of the image that fits the view, lets bars, wheel, keys and mouse move through
 * it, and words its descriptions and tool tips. Place takes over a layout and sets the bars; after
 * that, a changed bar value reaches Scrolled, which brings offset up to date. Painting, hit
 * testing and the texts all work from offset, the image pixel at the view's top left corner, and
 * shown, the size left for the image. The tile cursor is a tile number, framed only while the view
 * has the focus.
 */
#include "shell/previewview.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "image/tilegrid.h"
#include "preview/previewpainter.h"
#include "shell/bytestring.h"
#include "shell/previewpicture.h"

namespace qtesk::shell {

QString PreviewDescription(const image::LoadedImage& image) {
    if (image.width <= 0 || image.height <= 0) {
        // A free function borrows the tr of PreviewView, so its texts stay in that class's
        // translation context.
        return PreviewView::tr("No image");
    }
    const std::int64_t tiles = image::TileGrid(image).Count();
    return PreviewView::tr("%1 × %2, %3, %4")
        .arg(image.width)
        .arg(image.height)
        .arg(tiles == 1 ? PreviewView::tr("1 tile")
                        : PreviewView::tr("%1 tiles").arg(static_cast<qlonglong>(tiles)))
        .arg(image.hasPalette ? PreviewView::tr("palette") : PreviewView::tr("grey"));
}

// Adds the tiles in sight, counted from 0 and including those partly shown. The plain description
// is enough when the image is empty, nothing is in sight or all of it is.
QString PreviewDescription(const image::LoadedImage& image, const QRect& shown) {
    const QString whole = PreviewDescription(image);
    if (image.width <= 0 || image.height <= 0 || shown.isEmpty() ||
        shown == QRect(0, 0, image.width, image.height)) {
        return whole;
    }
    const auto tiles = [](int from, int to) {
        return std::pair(from / image::TILE_SIZE, to / image::TILE_SIZE);
    };
    // right() and bottom() are the last pixels inside, so the last tile is not overshot: with
    // tiles of 64, a view 128 wide from x 64 ends at 191 and shows columns 1 to 2.
    const auto [firstColumn, lastColumn] = tiles(shown.left(), shown.right());
    const auto [firstRow, lastRow] = tiles(shown.top(), shown.bottom());
    return PreviewView::tr("%1; showing columns %2 to %3, rows %4 to %5")
        .arg(whole)
        .arg(firstColumn)
        .arg(lastColumn)
        .arg(firstRow)
        .arg(lastRow);
}

// Takes a pixel of the image, not of the view. Outside the image, and so for any pixel of an empty
// one, the text is empty, which event() takes as no tip.
QString TileToolTip(const image::LoadedImage& image, QPoint pixel) {
    if (pixel.x() < 0 || pixel.y() < 0 || pixel.x() >= image.width || pixel.y() >= image.height) {
        return {};
    }
    const image::TileGrid grid(image);
    const std::int64_t n = grid.NumberAt(pixel.x(), pixel.y());
    const QString tile = image.fileName.empty()
                             ? PreviewView::tr("tile %1").arg(static_cast<qlonglong>(n))
                             : PathToQt(image::TileFileName(image::TileStem(image.fileName), n));
    return PreviewView::tr("%1 · column %2, row %3 · x %4, y %5")
        .arg(tile)
        .arg(static_cast<qlonglong>(grid.Column(n)))
        .arg(static_cast<qlonglong>(grid.Row(n)))
        .arg(pixel.x())
        .arg(pixel.y());
}

namespace {

// The right and bottom edges lie one past the last pixel: left 10 and width 5 give 15, where
// QRect::right() would say 14 and lose a column.
preview::Rect ToRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

// Half a tile a step: a notch of the wheel moves the image by one and a half tiles.
constexpr int SCROLL_STEP = image::TILE_SIZE / 2;

}  // namespace

PreviewView::PreviewView(const image::LoadedImage& shownImage, const bool& shownOn, QWidget* parent)
    : QWidget(parent),
      image(shownImage),
      previewOn(shownOn),
      horizontal(new QScrollBar(Qt::Horizontal, this)),
      vertical(new QScrollBar(Qt::Vertical, this)) {
    setAccessibleName(tr("Preview"));
    // The image covers all of the view but the corner between the bars, which it paints itself:
    // a scroll moves what is shown and composes only the strip it uncovers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    horizontal->setAccessibleName(tr("Scroll across"));
    horizontal->setAccessibleDescription(tr("Which columns of the image are shown"));
    vertical->setAccessibleName(tr("Scroll down"));
    vertical->setAccessibleDescription(tr("Which rows of the image are shown"));
    for (QScrollBar* bar : {horizontal, vertical}) {
        // The bars never take the focus, so the keys stay with the view and move the tile cursor.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(SCROLL_STEP);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, &PreviewView::Scrolled);
    }
    hide();
}

int PreviewView::BarExtent() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical);
}

void PreviewView::Place(const preview::PreviewPlace& place) {
    if (place.view.IsEmpty()) {
        hide();
        return;
    }
    setGeometry(place.view.left, place.view.top, place.view.Width(), place.view.Height());
    shown = QSize(place.shownWidth, place.shownHeight);
    const auto setBar = [](QScrollBar* bar, bool needed, int imageSide, int shownSide,
                           const QRect& where) {
        // setRange can change the value, and its signal would run Scrolled halfway through the
        // layout and move pixels of the old one. With the signal held back, offset has to be read
        // from both bars afterwards.
        const QSignalBlocker quiet(bar);
        // An image side of 1000 with 400 shown gives 0 to 600. A bar not needed gets 0 to 0, which
        // also brings its value, and so offset, back to 0.
        bar->setRange(0, needed ? std::max(0, imageSide - shownSide) : 0);
        bar->setPageStep(std::max(1, shownSide));
        bar->setGeometry(where);
        bar->setVisible(needed);
    };
    const int barExtent = BarExtent();
    setBar(horizontal, place.horizontalBar, image.width, shown.width(),
           QRect(0, shown.height(), shown.width(), barExtent));
    setBar(vertical, place.verticalBar, image.height, shown.height(),
           QRect(shown.width(), 0, barExtent, shown.height()));
    offset = QPoint(horizontal->value(), vertical->value());
    // The image may now have fewer tiles: cursor 11 with 4 tiles becomes 3. The inner max keeps
    // the upper bound from being -1 for an empty image, which std::clamp does not allow.
    cursor = std::clamp<std::int64_t>(
        cursor, 0, std::max<std::int64_t>(image::TileGrid(image).Count() - 1, 0));
    Describe();
    show();
    update();
}

void PreviewView::Rewind() {
    // Set before the bars, because a value that changes runs Scrolled, whose Describe reads the
    // cursor.
    cursor = 0;
    horizontal->setValue(0);
    vertical->setValue(0);
}

QPoint PreviewView::Offset() const {
    return offset;
}

// What is in sight, in image pixels, cut to the image where the view is larger.
QRect PreviewView::Shown() const {
    return QRect(offset, shown).intersected(QRect(0, 0, image.width, image.height));
}

// In view coordinates, so it can lie outside the view: column 3 of 64-pixel tiles with offset 100
// starts at 92. Callers add offset to get back to image pixels. Empty when there are no tiles.
QRect PreviewView::TileRect(std::int64_t tile) const {
    const image::TileGrid grid(image);
    if (grid.Count() == 0) {
        return {};
    }
    return QRect(static_cast<int>(grid.Column(tile) * image::TILE_SIZE) - offset.x(),
                 static_cast<int>(grid.Row(tile) * image::TILE_SIZE) - offset.y(), image::TILE_SIZE,
                 image::TILE_SIZE);
}

// Sets a text only when it differs, so a scroll within the same tiles announces nothing new. With
// the focus, the name is that of the cursor's tile.
void PreviewView::Describe() {
    const QString description = PreviewDescription(image, Shown());
    if (description != accessibleDescription()) {
        setAccessibleDescription(description);
    }
    const QString name = hasFocus() && image::TileGrid(image).Count() > 0
                             ? TileToolTip(image, TileRect(cursor).topLeft() + offset)
                             : tr("Preview");
    if (name != accessibleName()) {
        setAccessibleName(name);
    }
}

void PreviewView::Scrolled() {
    const QPoint now(horizontal->value(), vertical->value());
    // Old minus new, the way the picture moves: from 0 down to 32 gives -32, upwards.
    const QPoint moved = offset - now;
    offset = now;
    // What stays in sight is moved on the screen; only the strip it leaves is composed.
    scroll(moved.x(), moved.y(), QRect(QPoint(0, 0), shown));
    Describe();
}

void PreviewView::MoveCursor(std::int64_t tile, bool reveal) {
    // The old frame is marked for repainting while cursor still names its tile; the new one only
    // after the scroll, when offset is final.
    update(TileRect(cursor));
    cursor = tile;
    if (reveal) {
        // The least scroll that brings the whole tile, or as much of it as fits, into sight.
        const QRect at = TileRect(cursor).translated(offset);
        // Works in image pixels, like the bars. With 100 in sight from 0, a tile from 128 to 192
        // sets the bar to 92. The near edge comes second, so it wins when the tile does not fit:
        // with 40 in sight, 152 and then 128.
        const auto follow = [](QScrollBar* bar, int from, int to, int side) {
            if (to > bar->value() + side) {
                bar->setValue(to - side);
            }
            if (from < bar->value()) {
                bar->setValue(from);
            }
        };
        follow(horizontal, at.left(), at.left() + at.width(), shown.width());
        follow(vertical, at.top(), at.top() + at.height(), shown.height());
    }
    update(TileRect(cursor));
    Describe();
}

void PreviewView::PaintPreview(QPainter& painter, const QRegion& exposed) {
    const preview::Point anchor{-offset.x(), -offset.y()};
    // Cut to shown, so nothing is painted into the corner between the bars.
    const preview::Rect extent = preview::Intersect(
        preview::PreviewExtent(image, previewOn, anchor), {0, 0, shown.width(), shown.height()});
    if (extent.IsEmpty()) {
        return;
    }
    // Only what is exposed is composed, and nothing of it is kept for the next paint.
    for (const QRect& part : exposed) {
        const preview::Rect block = preview::Intersect(ToRect(part), extent);
        if (!block.IsEmpty()) {
            painter.drawImage(QPoint(block.left, block.top),
                              ComposePreviewImage(image, anchor, block));
        }
    }
}

void PreviewView::PaintTileCursor(QPainter& painter) {
    const QRect tile = TileRect(cursor);
    if (tile.isEmpty() || !previewOn) {
        return;
    }
    // Inside the grid lines, light and then dark, so that it shows on any colour.
    painter.save();
    painter.setClipRect(QRect(QPoint(0, 0), shown));
    painter.setPen(QPen(Qt::white, 1));
    // A one-pixel pen reaches one pixel past the rectangle's width, so on a 64-pixel tile this
    // frame runs from pixel 1 to 63. The two-pixel frame below lies just inside it.
    painter.drawRect(tile.adjusted(1, 1, -1, -1));
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawRect(tile.adjusted(3, 3, -2, -2));
    painter.restore();
}

void PreviewView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    PaintPreview(painter, event->region());
    // The corner exists only with both bars, and no one else paints it. The tile cursor comes
    // last, to lie over the image.
    if (!horizontal->isHidden() && !vertical->isHidden()) {
        painter.fillRect(QRect(shown.width(), shown.height(), width() - shown.width(),
                               height() - shown.height()),
                         palette().window());
    }
    if (hasFocus()) {
        PaintTileCursor(painter);
    }
}

void PreviewView::keyPressEvent(QKeyEvent* event) {
    const image::TileGrid grid(image);
    // Alt combinations are left to the base class, as are all keys when there is no tile to move
    // to.
    if (grid.Count() == 0 || (event->modifiers() & Qt::AltModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    std::int64_t column = grid.Column(cursor);
    std::int64_t row = grid.Row(cursor);
    const std::int64_t page = std::max(1, shown.height() / image::TILE_SIZE);
    switch (event->key()) {
        case Qt::Key_Left:
            --column;
            break;
        case Qt::Key_Right:
            ++column;
            break;
        case Qt::Key_Up:
            --row;
            break;
        case Qt::Key_Down:
            ++row;
            break;
        case Qt::Key_PageUp:
            row -= page;
            break;
        case Qt::Key_PageDown:
            row += page;
            break;
        case Qt::Key_Home:
            column = 0;
            row = 0;
            break;
        case Qt::Key_End:
            column = grid.Columns() - 1;
            row = grid.Rows() - 1;
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Column and row are held in range apart, so Right in the last column stays there and does not
    // run on into the next row. With 4 columns, row 2 and column 1 give tile 9.
    column = std::clamp<std::int64_t>(column, 0, grid.Columns() - 1);
    row = std::clamp<std::int64_t>(row, 0, grid.Rows() - 1);
    MoveCursor(row * grid.Columns() + column, true);
}

void PreviewView::wheelEvent(QWheelEvent* event) {
    // Turned mostly across, or with no room to scroll down, the wheel scrolls across.
    const QPoint turn = event->angleDelta();
    QScrollBar* bar = std::abs(turn.x()) > std::abs(turn.y()) ? horizontal : vertical;
    // If the chosen bar is hidden, the other one is tried; with both hidden the event is ignored,
    // so that the parent can use it.
    if (bar->isHidden()) {
        bar = bar == horizontal ? vertical : horizontal;
    }
    if (bar->isHidden()) {
        event->ignore();
        return;
    }
    QCoreApplication::sendEvent(bar, event);
}

void PreviewView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (event->button() == Qt::LeftButton && QRect(QPoint(0, 0), shown).contains(at) &&
        image::TileGrid(image).Count() > 0) {
        const QPoint pixel = at + offset;
        // No reveal: the tile under the pointer is already in sight, and a scroll would pull it
        // away.
        MoveCursor(image::TileGrid(image).NumberAt(pixel.x(), pixel.y()), false);
    }
    QWidget::mousePressEvent(event);
}

void PreviewView::focusInEvent(QFocusEvent* event) {
    // A cursor scrolled out of sight comes back to the first tile in sight.
    const QRect inSight = Shown();
    // Both rectangles are compared in image pixels, hence the added offset. The old tile needs no
    // repaint, being out of sight.
    if (!inSight.isEmpty() && !TileRect(cursor).translated(offset).intersects(inSight)) {
        cursor = image::TileGrid(image).NumberAt(inSight.left(), inSight.top());
    }
    Describe();
    update(TileRect(cursor));
    QWidget::focusInEvent(event);
}

void PreviewView::focusOutEvent(QFocusEvent* event) {
    // Losing the focus takes away the frame and the tile's name, so both are worked out again.
    Describe();
    update(TileRect(cursor));
    QWidget::focusOutEvent(event);
}

bool PreviewView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = QRect(QPoint(0, 0), shown).contains(help->pos())
                                ? TileToolTip(image, help->pos() + offset)
                                : QString();
        // An empty tip also takes down one still showing from a tile the pointer has left.
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this);
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace qtesk::shell
