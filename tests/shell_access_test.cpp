// The dialogs as the accessibility tree shows them to a screen reader, and the keys that reach
// what the mouse reaches.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "shell/aboutdialog.h"
#include "shell/dimensionsdialog.h"
#include "shell/maindialog.h"
#include "shell/previewview.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"

namespace qtesk {

namespace {

using testutil::Chosen;
using testutil::Contrast;
using testutil::Pattern;
using testutil::ScriptedShellUi;
using testutil::TempDir;
using testutil::WriteBytes;

// Every element below the window that has no name, or, being more than a text, no description.
std::vector<std::string> FindUnnamed(QAccessibleInterface* root, const std::string& rootPath) {
    // The root itself is not listed here; Unnamed checks it. An empty result means that nothing is
    // missing.
    std::vector<std::string> unnamed;
    std::vector<std::pair<QAccessibleInterface*, std::string>> pending{{root, rootPath}};
    while (!pending.empty()) {
        // Copied, not referenced: pop_back destroys the entry, and the emplace_back below may move
        // the vector's storage.
        const auto [element, path] = pending.back();
        pending.pop_back();
        for (int i = 0; i < element->childCount(); ++i) {
            QAccessibleInterface* child = element->child(i);
            EXPECT_NE(child, nullptr);
            if (!child) {
                continue;
            }
            // The path leads from the window through class names and child indices, so a failure
            // can be traced to one widget. It reads each child's object, so the walk suits trees
            // whose elements are backed by a QObject, as widgets are.
            const std::string here = path + "/" + child->object()->metaObject()->className() + "#" +
                                     std::to_string(i) + " role " + std::to_string(child->role());
            if (child->text(QAccessible::Name).isEmpty()) {
                unnamed.push_back(here + " has no name");
            }
            // A plain text says all it has to say in its name, so only other roles need a
            // description.
            if (child->role() != QAccessible::StaticText &&
                child->text(QAccessible::Description).isEmpty()) {
                unnamed.push_back(here + " has no description");
            }
            pending.emplace_back(child, here);
        }
    }
    return unnamed;
}

// Returns the list instead of asserting on it, so that a caller comparing it with an empty vector
// gets every offender printed at once.
std::vector<std::string> Unnamed(QWidget& window) {
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
    EXPECT_NE(root, nullptr);
    if (!root) {
        // Not an empty list, which the caller would take for success.
        return {"no accessible window"};
    }
    EXPECT_FALSE(root->text(QAccessible::Name).isEmpty());
    // Named by itself, not by a fallback to its title that some Qt versions lack.
    EXPECT_EQ(window.accessibleName().toStdString(), window.windowTitle().toStdString());
    return FindUnnamed(root, window.metaObject()->className());
}

// Every test gets its own dialog, user interface script and directory. InitDialog is left to the
// test and comes before anything else is done with the dialog.
class AccessTest : public ::testing::Test {
protected:
    // Opens an image through the dialog's own command, with the answers a user would give queued
    // before OnOpen runs. The name must end in a three-letter extension, since the palette's name
    // is made by replacing the last three characters: map.raw gets map.ACT beside it.
    void Open(const std::string& name, int width, int height, bool palette) {
        const std::string path = dir / name;
        WriteBytes(path,
                   Pattern(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)));
        if (palette) {
            WriteBytes(path.substr(0, path.size() - 3) + "ACT", Pattern(768, 1));
        }
        ui.openReplies.push_back(Chosen(path));
        ui.promptReplies.push_back(std::pair(std::to_string(width), std::to_string(height)));
        access.OnOpen();
    }

    // Looked up by type at each call, and null if the dialog has no such child.
    shell::PreviewView* View() { return dialog.findChild<shell::PreviewView*>(); }

    // The order matters: the dialog is given a pointer to ui, and access works on the dialog, so
    // each must be built after, and destroyed before, what it uses.
    TempDir dir;
    ScriptedShellUi ui;
    shell::MainDialog dialog{&ui};
    shell::MainDialogTestAccess access{dialog};
};

TEST_F(AccessTest, EveryElementOfEveryDialogHasANameAndADescription) {
    access.InitDialog();
    Open("a.raw", 128, 64, false);
    // Switches the preview on so that its view is checked in the state where it has an image to
    // describe.
    access.PreviewToggle()->click();
    // A child never counts as visible while its window is not shown, so the first half can only be
    // asked of a shown dialog.
    ASSERT_TRUE(View()->isVisible() || !dialog.isVisible());
    EXPECT_EQ(Unnamed(dialog), std::vector<std::string>{});
    shell::DimensionsDialog prompt;
    EXPECT_EQ(Unnamed(prompt), std::vector<std::string>{});
    shell::AboutDialog about;
    EXPECT_EQ(Unnamed(about), std::vector<std::string>{});
}

TEST_F(AccessTest, PreviewDescribesTheImage) {
    access.InitDialog();
    // No image is loaded yet, and click does nothing on a disabled button. The preview then stays
    // on while the cases below load one image after another.
    access.PreviewToggle()->setEnabled(true);
    access.PreviewToggle()->click();
    struct Case {
        const char* name;
        int width;
        int height;
        bool palette;
        const char* description;
    };
    // Tiles are 64 x 64, so 512 x 256 makes 8 * 4 = 32. The palette case comes first, so the grey
    // ones after it also show that the earlier palette is no longer described.
    const Case cases[] = {
        {"map.raw", 512, 256, true, "512 × 256, 32 tiles, palette"},
        {"one.raw", 64, 64, false, "64 × 64, 1 tile, grey"},
        {"tall.raw", 64, 192, false, "64 × 192, 3 tiles, grey"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.name, c.width, c.height, c.palette);
        QAccessibleInterface* preview = QAccessible::queryAccessibleInterface(View());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->text(QAccessible::Name).toStdString(), "Preview");
        EXPECT_EQ(preview->text(QAccessible::Description).toStdString(), c.description);
        EXPECT_EQ(View()->geometry().size(), QSize(c.width, c.height));
        // isHidden asks about the view's own state; isVisible would also depend on the dialog
        // being shown.
        EXPECT_FALSE(View()->isHidden());
    }
    access.PreviewToggle()->click();
    EXPECT_TRUE(View()->isHidden()) << "no preview, nothing to describe";
}

// Where the pointer is over the preview, the tooltip names the tile and the pixel.
TEST_F(AccessTest, TooltipNamesTheTileUnderThePointer) {
    access.InitDialog();
    Open("map.raw", 512, 256, false);
    access.PreviewToggle()->click();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    struct Case {
        QPoint at;
        std::string fileName;
        const char* tip;
    };
    // Column and row are the coordinates divided by 64, rounded down, and the tile number is row *
    // columns + column: 290, 75 lies in column 4, row 1, so 1 * 8 + 4 = 12. With a file name the
    // number is padded to three digits, as in map012; without one the tip falls back to the bare
    // number.
    const Case cases[] = {
        {{290, 75}, "map.raw", "map012.Raw · column 4, row 1 · x 290, y 75"},
        {{0, 0}, "map.raw", "map000.Raw · column 0, row 0 · x 0, y 0"},
        {{511, 255}, "", "tile 31 · column 7, row 3 · x 511, y 255"},
        {{290, 75}, "", "tile 12 · column 4, row 1 · x 290, y 75"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tip);
        // Changes the name in the loaded image directly, so the pixels and the size stay the same
        // between cases.
        access.image.fileName = c.fileName;
        QHelpEvent help(QEvent::ToolTip, c.at, View()->mapToGlobal(c.at));
        // sendEvent returns only after the view has handled the event, so the tip can be read at
        // once.
        QCoreApplication::sendEvent(View(), &help);
        EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
        EXPECT_TRUE(QToolTip::isVisible());
    }
    // The first positions past the right and bottom edges, then one before the left. The negative
    // one is a case of its own, because -1 / 64 is 0 in C++ and would otherwise pass for column 0.
    EXPECT_EQ(shell::TileToolTip(access.image, {512, 0}), QString());
    EXPECT_EQ(shell::TileToolTip(access.image, {0, 256}), QString());
    EXPECT_EQ(shell::TileToolTip(access.image, {-1, 3}), QString());
    // The tooltip belongs to the whole application, not to this dialog, so it is dismissed before
    // the next test.
    QToolTip::hideText();
}

TEST(PromptAccess, LabelsAreTheBoxesBuddiesAndTheirMnemonicsMoveTheFocus) {
    shell::DimensionsDialog prompt;
    const shell::DimensionsDialogTestAccess boxes(prompt);
    QLabel* labels[2] = {nullptr, nullptr};
    // Finds the labels by their buddy rather than their text. The buddy is also what makes the
    // mnemonic work: without one, the ampersand in a QLabel moves no focus.
    for (QLabel* label : prompt.findChildren<QLabel*>()) {
        if (label->buddy() == boxes.WidthBox()) {
            labels[0] = label;
        } else if (label->buddy() == boxes.HeightBox()) {
            labels[1] = label;
        }
    }
    ASSERT_NE(labels[0], nullptr);
    ASSERT_NE(labels[1], nullptr);
    EXPECT_EQ(labels[0]->text().toStdString(), "&Width:");
    EXPECT_EQ(labels[1]->text().toStdString(), "&Height:");
    // A screen reader names the box by its label: the label is the box's Label.
    QAccessibleInterface* width = QAccessible::queryAccessibleInterface(boxes.WidthBox());
    const auto labelled = width->relations(QAccessible::Label);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.front().first->object(), labels[0]);

    prompt.show();
    // Shortcuts reach only the active window, so the keys must wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&prompt));
    QTest::keyClick(&prompt, Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), boxes.HeightBox());
    // After Alt+H the focus is in the height box, so this press has to move it to succeed.
    QTest::keyClick(&prompt, Qt::Key_W, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), boxes.WidthBox());
}

// The window menu, and the About box in it, from the keyboard: Shift+F10 and the Menu key.
TEST_F(AccessTest, ShiftF10AndTheMenuKeyOpenTheWindowMenu) {
    access.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // The timer is set before the key is pressed, because a menu may run its own event loop and
    // not return until closed. The timer fires inside that loop, notes the popup and closes it. If
    // the press returns at once, the wait of 100 ms lets the 50 ms timer fire while popup, which
    // it writes to, still exists. The result is null if nothing opened.
    const auto opened = [&](const std::function<void()>& press) {
        QWidget* popup = nullptr;
        QTimer::singleShot(50, [&] {
            popup = QApplication::activePopupWidget();
            if (popup) {
                popup->close();
            }
        });
        press();
        QTest::qWait(100);
        return popup;
    };
    EXPECT_EQ(opened([&] { QTest::keyClick(access.OpenButton(), Qt::Key_F10, Qt::ShiftModifier); }),
              access.WindowMenu());
    // F10 without Shift must open nothing, which shows that the modifier is looked at.
    EXPECT_EQ(opened([&] { QTest::keyClick(&dialog, Qt::Key_F10); }), nullptr);
    EXPECT_EQ(opened([&] {
                  // The Menu key is stood in for by the event Qt delivers for it, a context menu
                  // request whose reason is the keyboard.
                  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                            access.OpenButton()->mapToGlobal(QPoint(5, 5)));
                  QCoreApplication::sendEvent(access.OpenButton(), &menuKey);
              }),
              access.WindowMenu());
}

TEST_F(AccessTest, PreviewToggleIsDrawnDownWhileCheckedAndRaisedAsBefore) {
    access.InitDialog();
    QPushButton* toggle = access.PreviewToggle();
    // A disabled button is drawn greyed, which would match neither the plain button nor the
    // contrasts below.
    toggle->setEnabled(true);
    // Raised, it is the style's own checkable button.
    QPushButton plain(toggle->text());
    plain.setCheckable(true);
    plain.setFont(toggle->font());
    plain.resize(toggle->size());
    // grab renders a widget without its being shown, and the common format leaves only pixels to
    // compare.
    const auto grab = [](QWidget* widget) {
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage raised = grab(toggle);
    EXPECT_EQ(raised, grab(&plain));

    toggle->setChecked(true);
    const QImage down = grab(toggle);
    plain.setChecked(true);
    EXPECT_NE(down, grab(&plain)) << "not the style's checked face";
    // The faces, left of the text, halfway down.
    const QPoint face(6, toggle->height() / 2);
    EXPECT_GE(Contrast(raised.pixel(face), down.pixel(face)), 3.0)
        << std::hex << raised.pixel(face) << " against " << down.pixel(face);
    // And the text stays readable on the darker face.
    int darkest = 255;
    // The darkest pixel of the middle row stands for the text, since the smoothed edges of letters
    // are lighter than their strokes. Starting at 255, the lightest grey, lets the first pixel
    // replace it.
    for (int x = 0; x < down.width(); ++x) {
        darkest = std::min(darkest, qGray(down.pixel(x, toggle->height() / 2)));
    }
    EXPECT_GE(Contrast(qRgb(darkest, darkest, darkest), down.pixel(face)), 4.5);
}

}  // namespace

}  // namespace qtesk
