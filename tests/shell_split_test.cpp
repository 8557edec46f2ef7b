// The split through the window: it runs beside the window, which repaints, takes no new command
// and no drop until it ends, and stops between two tiles when the window is closed.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/tilegrid.h"
#include "shell/maindialog.h"
#include "shell/messages.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

using testutil::Chosen;
using testutil::Pattern;

// Calls a function at each event of one kind that reaches a widget.
class EventHook : public QObject {
public:
    EventHook(QWidget& widget, QEvent::Type watched, std::function<void()> then)
        : type(watched), call(std::move(then)) {
        widget.installEventFilter(this);
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == type) {
            call();
        }
        return false;
    }

private:
    QEvent::Type type;
    std::function<void()> call;
};

class SplitOnWorkerTest : public ::testing::Test {
protected:
    static constexpr int TILES = 1024;

    void SetUp() override {
        access.InitDialog();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const std::string image = dir / "image.raw";
        testutil::WriteBytes(image, Pattern(4096 * 1024));
        testutil::WriteBytes(dir / "image.ACT", Pattern(768, 5));
        ui.openReplies.push_back(Chosen(image));
        ui.promptReplies.push_back(std::pair("4096", "1024"));
        access.OnOpen();
        ASSERT_EQ(access.image.width, 4096);
        std::filesystem::create_directory(out);
        ui.saveReplies.push_back(Chosen(out + "/t.raw"));
        ui.events.clear();
    }

    // What the split has written by now.
    std::size_t FilesWritten() const { return testutil::ListFiles(out).size(); }

    // Whether the window takes a file dragged onto it.
    bool TakesADrop() {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir / "image.raw"))});
        QDragEnterEvent enter(dialog.rect().center(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        enter.ignore();
        QCoreApplication::sendEvent(&dialog, &enter);
        return enter.isAccepted();
    }

    // Which of Open, Tesk and Preview are enabled.
    std::vector<bool> CommandsEnabled() const {
        return {access.OpenButton()->isEnabled(), access.SplitButton()->isEnabled(),
                access.PreviewToggle()->isEnabled()};
    }

    testutil::TempDir dir;
    std::string out = dir / "out";
    testutil::ScriptedShellUi ui;
    shell::MainDialog dialog{&ui};
    shell::MainDialogTestAccess access{dialog};
};

// The bar's first move comes early in the split, its positions posted from the worker.
TEST_F(SplitOnWorkerTest, WindowRepaintsAndRefusesCommandsAndDropsUntilTheSplitEnds) {
    access.SplitButton()->setFocus();
    bool asked = false;
    std::optional<std::size_t> paintedAt;  // the files written when the repaint came
    EventHook paints(dialog, QEvent::Paint, [&] {
        if (asked && !paintedAt) {
            paintedAt = FilesWritten();
        }
    });
    std::vector<bool> enabledDuring;
    bool dropTakenDuring = true;
    QObject::connect(access.progressBar, &QProgressBar::valueChanged, &dialog, [&] {
        if (!asked) {
            asked = true;
            enabledDuring = CommandsEnabled();
            dropTakenDuring = TakesADrop();
            // What the window system asks for comes as an event, such as the repaint of what
            // a closed dialog covered.
            QMetaObject::invokeMethod(
                &dialog, [&] { dialog.repaint(); }, Qt::QueuedConnection);
        }
    });
    access.OnSplit();

    ASSERT_EQ(FilesWritten(), 2u * TILES);
    ASSERT_TRUE(asked);
    EXPECT_EQ(enabledDuring, std::vector<bool>(3, false)) << "Open, Tesk, Preview while it splits";
    EXPECT_FALSE(dropTakenDuring) << "no drop while it splits";
    ASSERT_TRUE(paintedAt.has_value()) << "no repaint while it split";
    EXPECT_LT(*paintedAt, 2u * TILES) << "the window repainted only after the split";

    EXPECT_EQ(CommandsEnabled(), std::vector<bool>(3, true));
    EXPECT_TRUE(TakesADrop());
    EXPECT_TRUE(access.SplitButton()->hasFocus()) << "the focus is given back";
    EXPECT_EQ(access.image.fileName, "t.raw");
}

// Escape or the close box while the split runs: the split stops before its next tile, says how
// far it got, and the window closes once it has; every file it wrote is whole.
TEST_F(SplitOnWorkerTest, ClosingStopsTheSplitBetweenTilesAndTellsWhatItWrote) {
    struct Case {
        const char* name;
        QEvent::Type at;  // the bar's event at which the window is closed
        std::function<void(QWidget&)> close;
    };
    const Case cases[] = {
        {"Escape as the bar shows", QEvent::Show,
         [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"the close box as the bar first moves", QEvent::Paint,
         [](QWidget& window) { window.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        ui.saveReplies.push_back(Chosen(out + "/t.raw"));
        ui.events.clear();
        ui.messages.clear();
        access.image.fileName = "image.raw";
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy finished(&dialog, &QDialog::finished);
        bool closed = false;
        EventHook closing(*access.progressBar, c.at, [&] {
            if (!closed && (c.at == QEvent::Show || access.progressBar->value() > 0)) {
                closed = true;
                c.close(dialog);
                EXPECT_TRUE(dialog.isVisible()) << "not before the split has stopped";
            }
        });
        access.OnSplit();

        ASSERT_TRUE(closed);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(finished.count(), 1);
        const std::vector<std::string> files = testutil::ListFiles(out);
        ASSERT_LT(files.size(), 2u * TILES) << "the split ran to its end";
        ASSERT_EQ(files.size() % 2, 0u) << "a tile without its palette copy";
        for (const std::string& file : files) {
            EXPECT_EQ(std::filesystem::file_size(out + "/" + file),
                      file.ends_with(".Raw") ? 4096u : 768u)
                << file;
        }
        const std::size_t tiles = files.size() / 2;
        const std::string said =
            tiles == 0 ? "message The split was stopped before its first tile"
                       : "message The split was stopped: " + std::to_string(tiles) + " of 1024 " +
                             "tiles in " + std::to_string(files.size()) + " files, t000.Raw to " +
                             image::TilePaletteFileName("t", static_cast<std::int64_t>(tiles) - 1);
        EXPECT_EQ(ui.events.back(), said);
        EXPECT_EQ(access.image.fileName, "image.raw") << "the name of a split that ran to its end";
        EXPECT_EQ(c.at == QEvent::Show, tiles == 0);
    }
}

// After the split, in the bar's place, what it wrote, until the next command; and the same text
// given to screen readers as a notification, which they read out as it appears.
TEST_F(SplitOnWorkerTest, TellsWhatItWroteInTheBarsPlaceUntilTheNextCommand) {
    const QString said = "1024 tiles in 2048 files, t000.Raw to t1023.Act";
    access.OnSplit();

    const QList<QWidget*> shown = [&] {
        QList<QWidget*> visible;
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && child->accessibleName() == said) {
                visible.push_back(child);
            }
        }
        return visible;
    }();
    ASSERT_EQ(shown.size(), 1) << "one control tells it";
    auto* told = qobject_cast<QLabel*>(shown.front());
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->pos(), access.progressBar->pos()) << "in the bar's place";
    EXPECT_TRUE(access.progressBar->isHidden());
    // Screen readers read a notification out as it shows.
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(told);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Notification);
    EXPECT_EQ(reader->text(QAccessible::Name), said);

    // Drawn whole where it fits, on the labels' grey, which ends where the text does.
    ASSERT_LE(told->fontMetrics().horizontalAdvance(said), told->width());
    QImage drawn(told->size(), QImage::Format_RGB32);
    drawn.fill(Qt::white);
    told->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
    int greyTo = 0;
    while (greyTo < drawn.width() && drawn.pixelColor(greyTo, 0) == QColor(150, 150, 150)) {
        ++greyTo;
    }
    EXPECT_EQ(greyTo, told->fontMetrics().horizontalAdvance(said));

    // Each command ends it, whatever comes of it: Preview, Open or Tesk, each cancelled here.
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Preview", [&] { access.PreviewToggle()->click(); }},
        {"Open", [&] { access.OnOpen(); }},
        {"Tesk", [&] { access.OnSplit(); }},
    };
    for (const auto& [name, command] : commands) {
        SCOPED_TRACE(name);
        if (told->isHidden()) {
            ui.saveReplies.push_back(Chosen(out + "/t.raw"));
            access.OnSplit();
        }
        ASSERT_TRUE(told->isVisible());
        command();
        EXPECT_TRUE(told->isHidden());
    }
}

TEST(SplitWords, SayTheTilesAndTheFilesWritten) {
    struct Case {
        image::Written written;
        const char* said;
    };
    const Case cases[] = {
        {{12, 24, "/a/map000.Raw", "/a/map011.Act", {}, false},
         "12 tiles in 24 files, map000.Raw to map011.Act"},
        {{1, 2, "/a/map000.Raw", "/a/map000.Act", {}, false},
         "1 tile in 2 files, map000.Raw to map000.Act"},
        {{1, 1, "map000.Raw", "map000.Raw", {}, false}, "1 tile in 1 file, map000.Raw"},
        {{0, 0, "", "", {}, false}, "No tiles: the image is empty"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::Messages::SplitWritten(c.written).toStdString(), c.said);
    }
}

}  // namespace

}  // namespace qtesk
