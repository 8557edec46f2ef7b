// An image larger than the window can be scrolled through to its last tile, by the keys, the wheel
// and the bars, with the tooltip and what a screen reader is told following what is shown; one
// that fits shows as it always has.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeySequence>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include "preview/previewpainter.h"
#include "shell/maindialog.h"
#include "shell/previewview.h"
#include "tests/dialogaccess.h"
#include "tests/previewcanvas.h"
#include "tests/shelltestutil.h"
#include "tests/support/previewreference.h"

namespace qtesk {

namespace {

using testutil::Chosen;
using testutil::Pattern;
using testutil::WriteBytes;

class ScrollTest : public ::testing::Test {
protected:
    void SetUp() override {
        access.InitDialog();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Opens a grey image of varied bytes with the preview on.
    void Open(int width, int height, const std::string& name = "image.raw") {
        const std::string path = dir / name;
        WriteBytes(path,
                   Pattern(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
        ui.openReplies.push_back(Chosen(path));
        ui.promptReplies.push_back(std::pair(std::to_string(width), std::to_string(height)));
        access.OnOpen();
        ASSERT_EQ(access.image.width, width);
        if (!access.previewOn) {
            access.PreviewToggle()->click();
        }
        Flush();
    }

    shell::PreviewView* View() { return dialog.findChild<shell::PreviewView*>(); }
    QScrollBar* Bar(Qt::Orientation orientation) {
        for (QScrollBar* bar : View()->findChildren<QScrollBar*>()) {
            if (bar->orientation() == orientation) {
                return bar;
            }
        }
        ADD_FAILURE() << "no scroll bar";
        return nullptr;
    }
    // The part of the view that shows the image.
    QSize Shown() {
        return {View()->width() - (Bar(Qt::Vertical)->isHidden() ? 0 : Bar(Qt::Vertical)->width()),
                View()->height() -
                    (Bar(Qt::Horizontal)->isHidden() ? 0 : Bar(Qt::Horizontal)->height())};
    }

    void Focus() {
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        View()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(View()->hasFocus());
    }

    static void Flush() {
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    QString ToolTipAt(QPoint at) {
        QHelpEvent help(QEvent::ToolTip, at, View()->mapToGlobal(at));
        QCoreApplication::sendEvent(View(), &help);
        const QString tip =
            help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
        QToolTip::hideText();
        return tip;
    }

    QString Described() {
        return QAccessible::queryAccessibleInterface(View())->text(QAccessible::Description);
    }
    QString Named() {
        return QAccessible::queryAccessibleInterface(View())->text(QAccessible::Name);
    }

    // Turns the wheel over the image until it moves it no further; how many notches that took.
    int WheelToTheEnd(QPoint turn) {
        const QPoint at(Shown().width() / 2, Shown().height() / 2);
        for (int notches = 0; notches < 100000; ++notches) {
            const QPoint before = View()->Offset();
            QWheelEvent wheel(at, View()->mapToGlobal(at), QPoint(), turn, Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(View(), &wheel);
            Flush();  // each scroll on the screen, as the user sees it
            if (View()->Offset() == before) {
                return notches;
            }
        }
        return -1;
    }

    // The view as it was last put on the screen, against the reference drawing of the image
    // scrolled to the view's offset: the screen's copy, so that what a scroll moved is held too.
    void ExpectScreenShowsTheImage() {
        View()->clearFocus();  // the cursor shows only with the focus
        Flush();
        const QSize shown = Shown();
        const QPoint corner = View()->mapTo(&dialog, QPoint(0, 0));
        const QImage screen =
            dialog.screen()
                ->grabWindow(dialog.winId(), corner.x(), corner.y(), shown.width(), shown.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(screen.size(), shown);
        testutil::Canvas expected(shown.width(), shown.height());
        preview::PaintPreview(access.image, true, {-View()->Offset().x(), -View()->Offset().y()},
                              expected);
        int mismatches = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (screen.pixel(x, y) != expected.At(x, y) && ++mismatches < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << screen.pixel(x, y) << ", not " << expected.At(x, y);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    testutil::TempDir dir;
    testutil::ScriptedShellUi ui;
    shell::MainDialog dialog{&ui};
    shell::MainDialogTestAccess access{dialog};
};

// The largest image the screen's free area holds, and the smallest, show whole where they always
// did, with no bar, and neither the keys nor the wheel move them.
TEST_F(ScrollTest, AnImageThatFitsShowsWholeAndStays) {
    const QRect free = dialog.screen()->availableGeometry();
    dialog.move(free.topLeft());
    Flush();
    ASSERT_EQ(dialog.frameGeometry().topLeft(), free.topLeft());
    const preview::Rect area = access.ControlRect(access.PreviewArea());
    const int widest = (free.width() - 2 * area.left) / 64 * 64;
    const int tallest = (free.height() - area.top - area.left) / 64 * 64;
    for (const QSize size : {QSize(widest, tallest), QSize(64, 64)}) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        Open(size.width(), size.height());
        EXPECT_EQ(View()->geometry(), QRect(area.left, area.top, size.width(), size.height()));
        EXPECT_TRUE(Bar(Qt::Horizontal)->isHidden());
        EXPECT_TRUE(Bar(Qt::Vertical)->isHidden());
        EXPECT_EQ(Described(), shell::PreviewDescription(access.image));
        Focus();
        QTest::keyClick(View(), Qt::Key_End);
        EXPECT_EQ(WheelToTheEnd(QPoint(0, -120)), 0);
        EXPECT_EQ(View()->Offset(), QPoint(0, 0));
        ExpectScreenShowsTheImage();
    }
}

// A 4096 x 4096 sheet in a window the screen holds to its free area: End brings its last tile
// into sight, the tooltip there names it, and the screen reader hears of it.
TEST_F(ScrollTest, TheKeysReachTheLastTileOfALargeImage) {
    Open(4096, 4096, "sheet.raw");
    access.image.fileName = "sheet.raw";
    ASSERT_FALSE(Bar(Qt::Horizontal)->isHidden());
    ASSERT_FALSE(Bar(Qt::Vertical)->isHidden());
    const QSize shown = Shown();
    ASSERT_LT(shown.width(), 4096);
    ASSERT_LT(shown.height(), 4096);
    const int lastColumn = (shown.width() - 1) / 64;
    const int lastRow = (shown.height() - 1) / 64;
    EXPECT_EQ(Described().toStdString(), "4096 × 4096, 4096 tiles, grey; showing columns 0 to " +
                                             std::to_string(lastColumn) + ", rows 0 to " +
                                             std::to_string(lastRow));
    EXPECT_EQ(Named().toStdString(), "Preview");

    Focus();
    EXPECT_EQ(Named().toStdString(), "sheet000.Raw · column 0, row 0 · x 0, y 0");
    struct Case {
        Qt::Key key;
        std::int64_t tile;  // where the cursor is after the key
    };
    const std::int64_t page = shown.height() / 64;
    const Case cases[] = {
        {Qt::Key_Right, 1},   {Qt::Key_Down, 65},  {Qt::Key_Left, 64},
        {Qt::Key_Left, 64},  // the left edge holds it
        {Qt::Key_Up, 0},      {Qt::Key_Up, 0},     {Qt::Key_PageDown, page * 64},
        {Qt::Key_PageUp, 0},  {Qt::Key_End, 4095}, {Qt::Key_Right, 4095},
        {Qt::Key_Down, 4095},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key).toString().toStdString());
        QTest::keyClick(View(), c.key);
        EXPECT_EQ(View()->CursorTile(), c.tile);
        // The cursor's tile is in sight, whole.
        const QPoint tile(static_cast<int>(c.tile % 64 * 64), static_cast<int>(c.tile / 64 * 64));
        EXPECT_TRUE(QRect(View()->Offset(), shown).contains(QRect(tile, QSize(64, 64))));
    }
    EXPECT_EQ(View()->Offset(), QPoint(4096 - shown.width(), 4096 - shown.height()));
    EXPECT_EQ(Named().toStdString(), "sheet4095.Raw · column 63, row 63 · x 4032, y 4032");
    EXPECT_EQ(ToolTipAt(QPoint(shown.width() - 1, shown.height() - 1)).toStdString(),
              "sheet4095.Raw · column 63, row 63 · x 4095, y 4095");
    EXPECT_EQ(
        ToolTipAt(QPoint(0, 0)).toStdString(),
        "sheet" + std::to_string((4096 - shown.height()) / 64 * 64 + (4096 - shown.width()) / 64) +
            ".Raw · column " + std::to_string((4096 - shown.width()) / 64) + ", row " +
            std::to_string((4096 - shown.height()) / 64) + " · x " +
            std::to_string(4096 - shown.width()) + ", y " + std::to_string(4096 - shown.height()));
    EXPECT_EQ(Described().toStdString(),
              "4096 × 4096, 4096 tiles, grey; showing columns " +
                  std::to_string((4096 - shown.width()) / 64) + " to 63, rows " +
                  std::to_string((4096 - shown.height()) / 64) + " to 63");
    ExpectScreenShowsTheImage();
    EXPECT_EQ(Named().toStdString(), "Preview");

    // Escape still ends the program with the focus on the preview.
    Focus();
    QTest::keyClick(View(), Qt::Key_Home);
    EXPECT_EQ(View()->Offset(), QPoint(0, 0));
    QTest::keyClick(View(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

// The wheel scrolls down, and across when turned so; the screen shows what each scroll moved
// into place, and the tooltip and the description follow.
TEST_F(ScrollTest, TheWheelReachesTheLastTile) {
    Open(4096, 4096);
    const QSize shown = Shown();
    EXPECT_GT(WheelToTheEnd(QPoint(0, -120)), 1);
    EXPECT_EQ(View()->Offset(), QPoint(0, 4096 - shown.height()));
    ExpectScreenShowsTheImage();
    EXPECT_GT(WheelToTheEnd(QPoint(-120, 0)), 1);
    EXPECT_EQ(View()->Offset(), QPoint(4096 - shown.width(), 4096 - shown.height()));
    ExpectScreenShowsTheImage();
    EXPECT_EQ(ToolTipAt(QPoint(shown.width() - 1, shown.height() - 1)).toStdString(),
              "image4095.Raw · column 63, row 63 · x 4095, y 4095");
    EXPECT_TRUE(Described().endsWith(" to 63, rows " +
                                     QString::number((4096 - shown.height()) / 64) + " to 63"))
        << Described().toStdString();
    // Outside the image, where the bars are, no tile is named.
    EXPECT_EQ(ToolTipAt(QPoint(shown.width() + 1, 5)), QString());

    // Back up by the bar, one step at a time: of the image, what each step uncovers is composed,
    // and only that.
    struct Painted : QObject {
        bool eventFilter(QObject* /*watched*/, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                for (const QRect& part :
                     static_cast<QPaintEvent*>(event)->region().intersected(image)) {
                    area += std::int64_t{part.width()} * part.height();
                }
            }
            return false;
        }
        QRect image;
        std::int64_t area = 0;
    } painted;
    painted.image = QRect(QPoint(0, 0), shown);
    View()->installEventFilter(&painted);
    for (int step = 0; step < 5; ++step) {
        Bar(Qt::Vertical)->triggerAction(QAbstractSlider::SliderSingleStepSub);
        Flush();
    }
    View()->removeEventFilter(&painted);
    EXPECT_EQ(View()->Offset(), QPoint(4096 - shown.width(), 4096 - shown.height() - 5 * 32));
    EXPECT_EQ(painted.area, std::int64_t{5} * 32 * shown.width());
    ExpectScreenShowsTheImage();
}

// A strip one tile wide and 1,024 tall scrolls down only, to tile 1023.
TEST_F(ScrollTest, AStripReachesItsLastTile) {
    Open(64, 65536, "strip.raw");
    EXPECT_TRUE(Bar(Qt::Horizontal)->isHidden());
    ASSERT_FALSE(Bar(Qt::Vertical)->isHidden());
    EXPECT_EQ(Shown().width(), 64);
    Focus();
    QTest::keyClick(View(), Qt::Key_End);
    EXPECT_EQ(View()->CursorTile(), 1023);
    EXPECT_EQ(View()->Offset(), QPoint(0, 65536 - Shown().height()));
    EXPECT_EQ(ToolTipAt(QPoint(63, Shown().height() - 1)).toStdString(),
              "strip1023.Raw · column 0, row 1023 · x 63, y 65535");
    EXPECT_EQ(Named().toStdString(), "strip1023.Raw · column 0, row 1023 · x 0, y 65472");
    QTest::keyClick(View(), Qt::Key_Home);
    EXPECT_GT(WheelToTheEnd(QPoint(0, -120)), 0);
    EXPECT_EQ(View()->Offset(), QPoint(0, 65536 - Shown().height()));
    ExpectScreenShowsTheImage();
}

}  // namespace

}  // namespace qtesk
