// The main dialog with the real file dialogs, prompt and message boxes, driven as a user would.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "shell/bytestring.h"
#include "shell/dimensionsdialog.h"
#include "shell/maindialog.h"
#include "shell/qtshellui.h"
#include "shell/teskapp.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

using testutil::As;
using testutil::ModalDriver;
using testutil::Pattern;
using testutil::TempDir;
using testutil::WriteBytes;

// The names the file dialog lists in its folder, once it has read it; with names awaited, once
// it lists them or five seconds have passed.
QStringList Listed(QFileDialog* dialog, const QStringList& awaited = {}) {
    // The view is found by the object name it has in Qt's own widget dialog, so this needs that
    // dialog and not a platform's native one.
    auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
    EXPECT_NE(view, nullptr);
    if (!view) {
        return {};
    }
    // Read afresh at each call, since the dialog's model fills in while events run. The names are
    // sorted here, so the awaited list must be given in sorted order to compare equal.
    const auto names = [view] {
        QStringList listed;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            listed << view->model()->index(row, 0, view->rootIndex()).data().toString();
        }
        listed.sort();
        return listed;
    };
    // With nothing awaited, the first name to appear ends the wait, so an empty folder would take
    // the full five seconds and fail the expectation.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return awaited.isEmpty() ? !names().isEmpty() : names() == awaited; }, 5000));
    return names();
}

// The choices of the dialog's type list, as it shows them.
QStringList Labels(QFileDialog* dialog) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    EXPECT_NE(types, nullptr);
    QStringList labels;
    // A missing list has already failed the expectation above; the test on types then gives an
    // empty result instead of a crash.
    for (int i = 0; types && i < types->count(); ++i) {
        labels << types->itemText(i);
    }
    return labels;
}

// Picks a choice of the type list from the keyboard, as a user may.
void PickType(QFileDialog* dialog, const QString& label) {
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    const int wanted = types->findText(label);
    // findText gives -1 for a label that is not in the list, and the keys below could never reach
    // that row.
    ASSERT_GE(wanted, 0) << label.toStdString();
    // The number of key presses is bounded by the number of choices, so a list that ignores the
    // keys fails the check below instead of looping for ever.
    for (int step = 0; step < types->count() && types->currentIndex() != wanted; ++step) {
        QTest::keyClick(types, types->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
    ASSERT_EQ(types->currentIndex(), wanted);
}

// Goes to the folder first and then types the name, because a name without a path is taken
// relative to the folder the dialog is in. Return accepts the dialog, so a step must read what it
// wants from it before calling this.
void Choose(QWidget* widget, const QString& folder, const QString& typed) {
    auto* dialog = As<QFileDialog>(widget);
    if (!dialog) {
        return;
    }
    dialog->setDirectory(folder);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setText(typed);
    QTest::keyClick(name, Qt::Key_Return);
}

// The prompt's boxes, where the user types.
QLineEdit* WidthBox(QWidget* widget) {
    auto* prompt = As<shell::DimensionsDialog>(widget);
    return prompt ? shell::DimensionsDialogTestAccess(*prompt).WidthBox() : nullptr;
}
QLineEdit* HeightBox(QWidget* widget) {
    auto* prompt = As<shell::DimensionsDialog>(widget);
    return prompt ? shell::DimensionsDialogTestAccess(*prompt).HeightBox() : nullptr;
}

// Sets the texts directly, replacing what the prompt offered, then accepts it from the height box.
// A widget that is not the prompt is left alone.
void Answer(QWidget* widget, const QString& width, const QString& height) {
    if (!As<shell::DimensionsDialog>(widget)) {
        return;
    }
    WidthBox(widget)->setText(width);
    HeightBox(widget)->setText(height);
    QTest::keyClick(HeightBox(widget), Qt::Key_Return);  // Enter is OK
}

// What Dismiss copies out of a message box before closing it. shownAs stays empty if no label in
// the box carries its text.
struct Seen {
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    // How the label that shows the text reads it.
    std::optional<Qt::TextFormat> shownAs;
    QString description;  // what a screen reader reads out with the box
};

// Gives a driver step that records the message box and presses OK. The step holds a reference to
// seen, so the Seen must be declared outside the block of the driver that runs it.
ModalDriver::Step Dismiss(Seen& seen) {
    return [&seen](QWidget* widget) {
        auto* box = As<QMessageBox>(widget);
        if (!box) {
            return;
        }
        // Copied before the click, since the click ends the box. The whole struct is assigned, so
        // nothing is left from an earlier box.
        seen = {box->text(), box->icon(), box->windowTitle(), std::nullopt,
                box->accessibleDescription()};
        // The text format is read from the label itself, which is what decides how the text is
        // drawn. A message box can have other labels, such as the one for its icon, so the label
        // is told by its text.
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() == box->text()) {
                seen.shownAs = label->textFormat();
            }
        }
        box->button(QMessageBox::Ok)->click();
    };
}

// Gives each test a fresh folder and a main dialog already on the screen. The members are built in
// the order they are declared: access refers to dialog and so must come after it, and dir outlives
// the dialog.
class RealDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = QString::fromStdString(dir.Path());
        access.InitDialog();
        dialog.show();
        // Clicks and focus need a window that is really on the screen. A failed assertion in SetUp
        // also keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    TempDir dir;
    QString folder;
    shell::MainDialog dialog;
    shell::MainDialogTestAccess access{dialog};
};

TEST_F(RealDialogsTest, OpenThroughTheFileDialogAndThePrompt) {
    WriteBytes(dir / "map.raw", Pattern(8192));
    // The two empty files are there for the listing and are not opened: one has the other spelling
    // of the extension, the other must be filtered out.
    WriteBytes(dir / "tile.Raw", {});
    WriteBytes(dir / "notes.txt", {});
    QStringList filters;
    QStringList listed;
    QString caption;
    QString offered;
    QString tip;
    QString startedIn;
    {
        // The steps answer the dialogs in the order they come up, while the click below is still
        // waiting for them. What they record goes into locals declared outside, to be checked once
        // everything is closed.
        ModalDriver driver({
            [&](QWidget* widget) {
                auto* files = As<QFileDialog>(widget);
                ASSERT_NE(files, nullptr);
                // Read before setDirectory, which would hide the folder the dialog chose by
                // itself.
                startedIn = files->directory().absolutePath();
                filters = Labels(files);
                files->setDirectory(folder);
                listed = Listed(files);
                Choose(widget, folder, QStringLiteral("map.raw"));
            },
            [&](QWidget* widget) {
                caption = widget->windowTitle();
                offered = WidthBox(widget)->text();
                tip = HeightBox(widget)->toolTip();
                EXPECT_EQ(widget->focusWidget(), WidthBox(widget));
                // The letters after the number are left out of the reading: the height checked
                // below is 64. With a width of 128 that makes 8192 bytes, the length of the file.
                Answer(widget, QStringLiteral("128"), QStringLiteral("64px"));
            },
        });
        QTest::mouseClick(access.OpenButton(), Qt::LeftButton);
    }
    EXPECT_EQ(filters, (QStringList{"Raw Files (*.raw)", "All files (*.*)"}));
    // The program's own tiles end in ".Raw" and are listed with the raw files.
    EXPECT_EQ(listed, (QStringList{"map.raw", "tile.Raw"}));
    EXPECT_EQ(caption, "Diminsions");
    // 90 is the whole part of the square root of 8192, as 90 * 90 is 8100 and 91 * 91 is 8281.
    EXPECT_EQ(offered, "90");
    EXPECT_EQ(tip, shell::SizesToolTip(8192));
    EXPECT_NE(startedIn, folder) << "no image yet, so not the image's folder";
    EXPECT_EQ(access.image.width, 128);
    EXPECT_EQ(access.image.height, 64);
    EXPECT_EQ(access.image.fileName, "map.raw");
    EXPECT_TRUE(access.SplitButton()->isEnabled());
    // Then an image elsewhere, dropped or given at start-up: no file dialog saw its folder.
    std::filesystem::create_directory(dir / "sub");
    // 4096 bytes are 64 * 64, the sizes the prompt is given next.
    WriteBytes(dir / "sub/b.raw", Pattern(4096));
    {
        ModalDriver driver({[&](QWidget* w) { Answer(w, "64", "64"); }});
        access.LoadImageFile(dir / "sub/b.raw");
    }
    {
        // Notes where the dialog starts and rejects it, so no prompt follows and one step is
        // enough.
        ModalDriver driver({[&](QWidget* widget) {
            auto* files = As<QFileDialog>(widget);
            startedIn = files->directory().absolutePath();
            files->reject();
        }});
        access.OnOpen();
    }
    EXPECT_EQ(startedIn, folder + "/sub") << "the next open starts in the image's folder";
}

// Nothing called "missing" exists in the folder, so the name gets ".Raw" added and the open fails.
// No prompt comes in between: the second window is already the message.
TEST_F(RealDialogsTest, TypedNameGetsTheDefaultExtensionAndFailsInAPlainBox) {
    Seen seen;
    {
        ModalDriver driver(
            {[&](QWidget* w) { Choose(w, folder, QStringLiteral("missing")); }, Dismiss(seen)});
        access.OnOpen();
    }
    EXPECT_EQ(seen.text, "Error opening file " + folder + "/missing.Raw");
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen.title, shell::ApplicationTitle());
    // The line before would hold for whatever title the function gave, so the name itself is
    // checked too.
    EXPECT_EQ(shell::ApplicationTitle(), "qtesk_shell_tests");
    // The name typed is kept although the file could not be opened.
    EXPECT_EQ(access.image.fileName, "missing.Raw");
}

// The counterpart of the test above: a file called "grass" does exist, so no ".Raw" is added to
// the name.
TEST_F(RealDialogsTest, ListedFileWithoutExtensionOpensAsItIs) {
    WriteBytes(dir / "grass", Pattern(4096));
    {
        ModalDriver driver(
            {[&](QWidget* w) { Choose(w, folder, QStringLiteral("grass")); },
             [&](QWidget* w) { Answer(w, QStringLiteral("64"), QStringLiteral("64")); }});
        access.OnOpen();
    }
    EXPECT_EQ(access.image.width, 64);
    EXPECT_EQ(access.image.fileName, "grass");
}

// The slash in the closing tag makes this a path into a folder "<b>x<" that does not exist, so the
// open fails and the message has to show the tags.
TEST_F(RealDialogsTest, PathWithMarkupIsShownAsPlainText) {
    Seen seen;
    {
        ModalDriver driver({[&](QWidget* w) { Choose(w, folder, QStringLiteral("<b>x</b>.raw")); },
                            Dismiss(seen)});
        access.OnOpen();
    }
    EXPECT_EQ(seen.text, "Error opening file " + folder + "/<b>x</b>.raw");
    EXPECT_EQ(seen.shownAs, Qt::PlainText) << "the tags are shown, not obeyed";
}

TEST_F(RealDialogsTest, RefusedSizesShowTheStopIconAndCancelKeepsTheImage) {
    WriteBytes(dir / "a.raw", Pattern(4096));
    Seen seen;
    {
        // 32 * 128 is 4096, the length of the file, so the refusal comes from 32 not being a
        // multiple of 64 and not from a wrong product.
        ModalDriver driver({[&](QWidget* w) { Choose(w, folder, QStringLiteral("a.raw")); },
                            [&](QWidget* w) { Answer(w, "32", "128"); }, Dismiss(seen)});
        access.OnOpen();
    }
    EXPECT_EQ(seen.text, "Sizes are not divisble by 64");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);
    // The refused sizes were not taken over: there was no image before, and the width is still 0.
    EXPECT_EQ(access.image.width, 0);
    {
        // Escape cancels the prompt, whatever was typed.
        ModalDriver driver({[&](QWidget* w) { Choose(w, folder, QStringLiteral("a.raw")); },
                            [&](QWidget* w) {
                                // 64 would be a valid width for this file, so it is Escape alone
                                // that keeps the image from loading.
                                WidthBox(w)->setText("64");
                                QTest::keyClick(WidthBox(w), Qt::Key_Escape);
                            }});
        access.OnOpen();
    }
    EXPECT_EQ(access.image.width, 0);
}

TEST_F(RealDialogsTest, SplitThroughTheNoticeAndTheSaveDialog) {
    // One tile of 64 * 64, so the split writes a single file equal to the whole image.
    WriteBytes(dir / "a.raw", Pattern(4096));
    {
        ModalDriver driver({[&](QWidget* w) { Choose(w, folder, QStringLiteral("a.raw")); },
                            [&](QWidget* w) { Answer(w, "64", "64"); }});
        access.OnOpen();
    }
    std::filesystem::create_directory(dir / "out");
    Seen notice;
    QString offered;
    {
        // The notice comes first and the save dialog once it is closed. The offered name and the
        // type list are read before Choose replaces the name and accepts the dialog.
        ModalDriver driver({Dismiss(notice), [&](QWidget* w) {
                                auto* save = As<QFileDialog>(w);
                                offered = save->findChild<QLineEdit*>("fileNameEdit")->text();
                                EXPECT_EQ(Labels(save), (QStringList{"Base name", "All files (*.*)",
                                                                     "PNG tiles with a manifest"}));
                                Choose(w, folder + "/out", QStringLiteral("map"));
                            }});
        QTest::mouseClick(access.SplitButton(), Qt::LeftButton);
    }
    EXPECT_EQ(notice.text, "Please enter the base name");
    EXPECT_EQ(notice.description, notice.text) << "read out with its caption";
    EXPECT_EQ(offered, "a.raw");
    // The base name "map" gives the tile "map000.Raw", a number of three digits starting at 0,
    // while the image itself is renamed "map.Raw".
    EXPECT_EQ(testutil::ReadBytes(dir / "out/map000.Raw"), Pattern(4096));
    EXPECT_EQ(access.image.fileName, "map.Raw");
}

// The prompt's sizes are those of the file named by its own bytes, which Qt would read as another.
TEST_F(RealDialogsTest, PromptKnowsTheLengthOfAFileWhosePathIsNotUtf8) {
    // The byte E9 is an accented e in Latin-1, but at the end of a name it is a cut-off sequence
    // in UTF-8. The folder is made with mkdir, which takes the bytes as they are.
    const std::string latin = dir / "caf\xE9";
    ASSERT_EQ(::mkdir(latin.c_str(), 0755), 0);
    // The odd bytes are once in the folder's name and once in the file's own name. The tool tip
    // shows that the length of 8192 was found in both cases.
    for (const std::string& path : {latin + "/map.raw", dir / "\xE9t\xE9.raw"}) {
        SCOPED_TRACE(path);
        WriteBytes(path, Pattern(8192));
        QString tip;
        {
            ModalDriver driver({[&](QWidget* w) {
                tip = HeightBox(w)->toolTip();
                Answer(w, "128", "64");
            }});
            access.LoadImageFile(path);
        }
        EXPECT_EQ(tip, shell::SizesToolTip(8192));
        EXPECT_EQ(access.image.width, 128);
    }
}

// Qt can neither show nor list a folder whose name is not UTF-8: both dialogs start in the
// nearest folder above it, not in the working folder Qt falls back to, and the tiles go where the
// save dialog was when the name was chosen.
TEST_F(RealDialogsTest, FolderThatIsNotUtf8StartsTheDialogsAboveIt) {
    const std::string latin = dir / "caf\xE9";
    const std::string elsewhere = dir / "elsewhere";
    ASSERT_EQ(::mkdir(latin.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    WriteBytes(latin + "/map.raw", Pattern(8192));
    // Makes a fall back to the working folder visible: a dialog that did so would start in
    // "elsewhere" and not in the folder expected below.
    const testutil::WorkingFolder inElsewhere(elsewhere);
    {
        ModalDriver driver({[&](QWidget* w) { Answer(w, "128", "64"); }});
        access.LoadImageFile(latin + "/map.raw");
        // The image was loaded by its path, without the open dialog, so the name the save dialog
        // works from is put in by hand.
        access.image.fileName = "map.raw";
    }
    ASSERT_EQ(access.image.width, 128);
    // Where Qt goes for a folder it cannot find: the working folder, or the last one a file
    // dialog was in.
    const auto lastInElsewhere = [&] {
        // A throwaway dialog is enough, as Qt keeps the last folder for all file dialogs and not
        // for one object.
        QFileDialog().setDirectory(QString::fromStdString(elsewhere));
    };
    QString openedIn;
    lastInElsewhere();
    {
        ModalDriver driver({[&](QWidget* w) {
            auto* files = As<QFileDialog>(w);
            openedIn = files->directory().absolutePath();
            files->reject();
        }});
        access.OnOpen();
    }
    QString savedIn;
    QStringList listed;
    Seen notice;
    // Done again, since the open dialog above may have changed the folder Qt remembers.
    lastInElsewhere();
    {
        ModalDriver driver({Dismiss(notice), [&](QWidget* w) {
                                auto* save = As<QFileDialog>(w);
                                savedIn = save->directory().absolutePath();
                                // Waits until "elsewhere" is the one entry. The folder with the
                                // odd byte lies beside it and must not turn up.
                                listed = Listed(save, {"elsewhere"});
                                auto* name = save->findChild<QLineEdit*>("fileNameEdit");
                                // Typed here without Choose, which would set the folder itself and
                                // so hide where the dialog had started.
                                name->setText(QStringLiteral("tile"));
                                QTest::keyClick(name, Qt::Key_Return);
                            }});
        access.OnSplit();
    }
    EXPECT_EQ(openedIn, folder);
    EXPECT_EQ(savedIn, folder);
    EXPECT_EQ(listed, QStringList{"elsewhere"}) << "the folder itself is left out";
    // The tiles lie beside the image's folder, not in it. 128 by 64 makes two tiles, numbered 000
    // and 001.
    EXPECT_EQ(testutil::ListFiles(dir.Path()),
              (std::vector<std::string>{"caf\xE9", "elsewhere", "tile000.Raw", "tile001.Raw"}));
    EXPECT_EQ(testutil::ReadBytes(dir / "tile001.Raw"), testutil::TileOf(Pattern(8192), 128, 1));
    EXPECT_EQ(testutil::ListFiles(elsewhere), std::vector<std::string>{});
}

// A name that is not UTF-8 is offered with U+FFFD in it: taken as offered, the tiles keep the
// image's bytes; a name typed over it is the one typed.
TEST_F(RealDialogsTest, OfferedNameThatIsNotUtf8KeepsItsBytes) {
    // One image name in raw bytes, what the user types over the offer, and the name the image must
    // have afterwards, from which the tile names are made.
    struct Case {
        const char* name;
        std::string image;
        QString typed;  // empty: the name as offered
        std::string base;
    };
    const Case cases[] = {
        {"as offered", "\xE9t\xE9.raw", {}, "\xE9t\xE9.raw"},
        {"with the default extension", "gr\xE9s", {}, "gr\xE9s.Raw"},
        {"typed over", "\xE9t\xE9.raw", QStringLiteral("autre.raw"), "autre.raw"},
        {"typed as shown", "\xE9t\xE9.raw", QStringLiteral("\uFFFDt\uFFFD.raw"), "\xE9t\xE9.raw"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, named 0 to 3, so that the listing below holds the files of that
        // case alone.
        const std::string here = dir / std::to_string(n++);
        ASSERT_EQ(::mkdir(here.c_str(), 0755), 0);
        WriteBytes(here + "/" + c.image, Pattern(8192, 3));
        {
            ModalDriver driver({[&](QWidget* w) { Answer(w, "128", "64"); }});
            access.LoadImageFile(here + "/" + c.image);
            access.image.fileName = c.image;
        }
        QString savedIn;
        QString offered;
        Seen notice;
        {
            ModalDriver driver({Dismiss(notice), [&](QWidget* w) {
                                    auto* save = As<QFileDialog>(w);
                                    savedIn = save->directory().absolutePath();
                                    auto* name = save->findChild<QLineEdit*>("fileNameEdit");
                                    offered = name->text();
                                    // With nothing typed the offered text stays untouched, and
                                    // Return takes it as it stands.
                                    if (!c.typed.isEmpty()) {
                                        name->setText(c.typed);
                                    }
                                    QTest::keyClick(name, Qt::Key_Return);
                                }});
            access.OnSplit();
        }
        EXPECT_EQ(savedIn, QString::fromStdString(here));
        EXPECT_EQ(offered, shell::PathToQt(c.image));
        // The bases all end in an extension of four characters. "gr\xE9s.Raw" has 8 bytes, so the
        // stem is the first 4 and the first tile is "gr\xE9s000.Raw".
        const std::string stem = c.base.substr(0, c.base.size() - 4);
        std::vector<std::string> expected{c.image, stem + "000.Raw", stem + "001.Raw"};
        // The image does not always sort first: "autre000.Raw" comes before a name that starts
        // with the byte E9.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(testutil::ListFiles(here), expected);
        EXPECT_EQ(testutil::ReadBytes(here + "/" + stem + "000.Raw"),
                  testutil::TileOf(Pattern(8192, 3), 128, 0));
        EXPECT_EQ(access.image.fileName, c.base);
    }
}

TEST_F(RealDialogsTest, AllFilesListsEveryFileInBothDialogs) {
    WriteBytes(dir / "map.raw", Pattern(4096));
    WriteBytes(dir / "grass", Pattern(4096));  // no extension, no dot
    WriteBytes(dir / "notes.txt", {});
    // In sorted order, as Listed sorts what it finds before comparing.
    const QStringList every{"grass", "map.raw", "notes.txt"};
    QStringList openListed;
    QStringList saveListed;
    QString typed;
    Seen notice;
    {
        // One driver serves two calls: OnOpen uses the first step, OnSplit the notice and the save
        // dialog. Both file dialogs are rejected, so nothing is loaded or written.
        ModalDriver driver({
            [&](QWidget* w) {
                auto* files = As<QFileDialog>(w);
                files->setDirectory(folder);
                PickType(files, QStringLiteral("All files (*.*)"));
                openListed = Listed(files, every);
                files->reject();
            },
            Dismiss(notice),
            [&](QWidget* w) {
                auto* save = As<QFileDialog>(w);
                save->setDirectory(folder);
                PickType(save, QStringLiteral("All files (*.*)"));
                saveListed = Listed(save, every);
                typed = save->findChild<QLineEdit*>("fileNameEdit")->text();
                save->reject();
            },
        });
        access.OnOpen();
        // Set by hand because the open dialog was rejected; this is the name the save dialog
        // offers.
        access.image.fileName = "map.raw";
        access.OnSplit();
    }
    EXPECT_EQ(openListed, every);
    EXPECT_EQ(saveListed, every);
    EXPECT_EQ(typed, QStringLiteral("map.raw")) << "the type chosen leaves the name as it is";
}

// The prompt and the messages of a start-up path come before the main window shows: with no
// window to be centred on, they are centred on the screen. Once it shows, on the window.
TEST(StartUpDialogs, AreCentredOnTheScreenUntilTheWindowShows) {
    TempDir dir;
    const std::string wide = dir / "wide.raw";
    const std::string missing = dir / "missing.raw";
    WriteBytes(wide, Pattern(8192));
    const QString refused = "Sizes are not divisble by 64";
    for (const std::string& path : {missing, wide}) {
        SCOPED_TRACE(path);
        shell::MainDialog started;
        shell::MainDialogTestAccess startedAccess(started);
        const QRect free = started.screen()->availableGeometry();
        // Placed towards the top left corner, so that the window's centre and the screen's are not
        // mistaken for each other.
        started.move(free.topLeft() + QPoint(free.width() / 8, free.height() / 8));
        shell::GiveStartupPath(started, {path});
        std::vector<QString> seen;  // "prompt" or the message's text, in order
        std::vector<QPoint> offCentre;
        // Decides at the moment a box is up which centre counts, and keeps the distance for
        // checking after the dialogs are closed.
        const auto placed = [&](QWidget* widget) {
            const QPoint centre =
                started.isVisible() ? started.frameGeometry().center() : free.center();
            offCentre.push_back(widget->frameGeometry().center() - centre);
        };
        const ModalDriver::Step prompt = [&](QWidget* w) {
            placed(w);
            seen.push_back("prompt");
            // Accepts the sizes as offered. They are not multiples of 64 for this file, which is
            // why each prompt here is followed by the refusal.
            QTest::keyClick(WidthBox(w), Qt::Key_Return);
        };
        const ModalDriver::Step message = [&](QWidget* w) {
            placed(w);
            auto* box = As<QMessageBox>(w);
            seen.push_back(box->text());
            box->button(QMessageBox::Ok)->click();
        };
        std::vector<ModalDriver::Step> steps;
        std::vector<QString> expected;
        // The missing file goes straight to the error message; the other one gets as far as the
        // prompt and is then refused.
        if (path == missing) {
            steps = {message};
            expected = {"Error opening file " + QString::fromStdString(missing)};
        } else {
            steps = {prompt, message};
            expected = {"prompt", refused};
        }
        // The window on the screen, the same image opened again; from a timer of its own, as the
        // driver's does not fire again until this step returns.
        steps.push_back([&](QWidget*) {
            QTimer::singleShot(0, &started, [&] {
                startedAccess.LoadImageFile(wide);
                // LoadImageFile comes back after its prompt and message are answered, so this ends
                // exec() with those steps done.
                started.accept();
            });
        });
        // These answer the second opening. For the missing file the steps are message, window,
        // prompt, message; the window step records nothing, so three entries are expected in seen.
        steps.insert(steps.end(), {prompt, message});
        expected.insert(expected.end(), {"prompt", refused});
        {
            ModalDriver driver(steps);
            started.exec();
        }
        EXPECT_EQ(seen, expected);
        for (const QPoint& off : offCentre) {
            // Qt allows for a frame it cannot measure yet: a title bar's height at most.
            EXPECT_LE(std::abs(off.x()), 48) << off.x() << ", " << off.y();
            EXPECT_LE(std::abs(off.y()), 48) << off.x() << ", " << off.y();
        }
    }
}

TEST_F(RealDialogsTest, AboutBoxOpensFromTheLogoAndTheMenuAndEndsEveryWay) {
    const preview::Rect logo = access.ControlRect(access.Logo());
    const auto seeAndEnd = [](const std::function<void(QDialog*)>& end) {
        // The function is captured by copy: the parameter refers to a temporary that is gone by
        // the time the step runs.
        return [end](QWidget* widget) {
            auto* about = As<QDialog>(widget);
            EXPECT_EQ(about->windowTitle(), "About QTesk");
            // The button is reached through the focus, which also proves that OK has it when the
            // box opens. The key steps rely on that too.
            auto* ok = qobject_cast<QPushButton*>(about->focusWidget());
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), "OK");
            EXPECT_TRUE(ok->isDefault());
            end(about);
        };
    };
    // Four ways of ending the box, used up in order by the four openings below: three clicks on
    // the logo and one menu entry.
    ModalDriver driver({
        seeAndEnd([](QDialog* about) { QTest::keyClick(about->focusWidget(), Qt::Key_Escape); }),
        seeAndEnd([](QDialog* about) { QTest::keyClick(about->focusWidget(), Qt::Key_Return); }),
        seeAndEnd([](QDialog* about) { about->close(); }),
        seeAndEnd([](QDialog* about) {
            QTest::mouseClick(qobject_cast<QPushButton*>(about->focusWidget()), Qt::LeftButton);
        }),
    });
    // Two opposite corners and the middle of the logo. Right and bottom lie just outside the
    // rectangle, hence the 1 taken off for the last pixel inside.
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(logo.left, logo.top));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(logo.right - 1, logo.bottom - 1));
    QTest::mouseRelease(&dialog, Qt::LeftButton, {},
                        QPoint((logo.left + logo.right) / 2, (logo.top + logo.bottom) / 2));
    access.WindowMenu()->actions().last()->trigger();
}

}  // namespace

}  // namespace qtesk
