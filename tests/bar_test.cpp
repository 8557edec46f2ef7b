// The progress bar during a split: drawn on its own, over the dialog as the dialog shows it.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/maindialog.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

using testutil::Chosen;

// The paints of the dialog and of its bar, in the order they come, and what the screen showed
// under the bar one paint before the bar's last paint.
class PaintWatch : public QObject {
public:
    PaintWatch(QWidget& watchedDialog, QProgressBar& watchedBar)
        : dialog(watchedDialog), bar(watchedBar) {
        dialog.installEventFilter(this);
        bar.installEventFilter(this);
        // Set before the bar repaints for it, so the screen still holds the last paint.
        connect(&bar, &QProgressBar::valueChanged, this, [this] {
            if (barPaints > 0) {
                shown = Screen();
                shownValue = paintedValue;
            }
        });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            order += watched == &bar ? 'b' : 'd';
            if (watched == &bar) {
                ++barPaints;
                paintedValue = bar.value();
            }
        }
        return false;
    }

    // The window's surface under the bar, as it was last flushed to the screen.
    QImage Screen() const {
        return dialog.screen()
            ->grabWindow(dialog.winId(), bar.x(), bar.y(), bar.width(), bar.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    std::string order;  // 'd' for the dialog, 'b' for the bar
    int barPaints = 0;
    std::optional<QImage> shown;
    int shownValue = 0;

private:
    QWidget& dialog;
    QProgressBar& bar;
    int paintedValue = 0;
};

TEST(ProgressBarOverTheDialog, RepaintsWithoutTheDialogAndLooksAsItWould) {
    testutil::TempDir dir;
    testutil::ScriptedShellUi ui;
    shell::MainDialog dialog(&ui);
    shell::MainDialogTestAccess access(dialog);
    access.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const std::string image = dir / "image.raw";
    testutil::WriteBytes(image, testutil::Pattern(2048 * 1024));
    ui.openReplies.push_back(Chosen(image));
    ui.promptReplies.push_back(std::pair("2048", "1024"));
    access.OnOpen();
    ASSERT_EQ(access.image.width, 2048);
    // The preview on, so that a repaint of the dialog is a full one.
    access.PreviewToggle()->click();
    ASSERT_TRUE(access.previewOn);
    QTest::qWait(20);
    std::filesystem::create_directory(dir / "out");
    ui.saveReplies.push_back(Chosen(dir / "out/t.raw"));

    QProgressBar& bar = *access.progressBar;
    PaintWatch watch(dialog, bar);
    access.OnSplit();  // 512 tiles
    ASSERT_EQ(testutil::ListFiles(dir / "out").size(), 512u);

    ASSERT_GT(watch.barPaints, 10);
    const auto firstBar = watch.order.begin() + static_cast<std::ptrdiff_t>(watch.order.find('b'));
    EXPECT_EQ(std::count(firstBar, watch.order.end(), 'd'), 0)
        << "the dialog is repainted under the moving bar: " << watch.order;

    // The same position drawn the ordinary way, over a dialog that repaints beneath it.
    ASSERT_TRUE(watch.shown.has_value());
    bar.setRange(0, 512);
    bar.setValue(watch.shownValue);
    bar.show();
    bar.repaint();
    const QImage ordinary = watch.Screen();
    ASSERT_FALSE(ordinary.isNull());
    EXPECT_TRUE(*watch.shown == ordinary) << "the bar at " << watch.shownValue << " of 512";
}

}  // namespace

}  // namespace qtesk
