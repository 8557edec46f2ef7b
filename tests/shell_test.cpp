// The main dialog's handlers, run against a scripted user.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>

#include "shell/aboutdialog.h"
#include "shell/bytestring.h"
#include "shell/dialogunits.h"
#include "shell/dimensionsdialog.h"
#include "shell/maindialog.h"
#include "shell/qtshellui.h"
#include "shell/teskapp.h"
#include "tests/dialogaccess.h"
#include "tests/previewcanvas.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

using testutil::Bytes;
using testutil::Chosen;
using testutil::Pattern;
using testutil::ScriptedShellUi;
using testutil::TempDir;
using testutil::WorkingFolder;
using testutil::WriteBytes;
using Events = std::vector<std::string>;

// Drives the shell's main dialog, its helper functions and its small dialogs with no person at the
// screen. Most handler tests queue replies in a ScriptedShellUi, call a handler through
// MainDialogTestAccess, then compare the recorded event strings, the loaded image and the window's
// size. Replies must be queued before the handler runs, because it consumes them on the way; with
// none queued, the prompt takes the offered size and the file dialogs count as cancelled. The
// fixtures for drops, splits and painting build on one base fixture that owns the folder, script,
// dialog and accessor, while several table tests build a new dialog for each row so that no state
// carries over.
struct ControlStates {
    bool splitEnabled;
    bool previewEnabled;
    bool previewChecked;
    bool progressShown;

    bool operator==(const ControlStates&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it a failed comparison would print the struct as raw bytes instead of naming the
// states.
void PrintTo(const ControlStates& s, std::ostream* out) {
    *out << "split " << (s.splitEnabled ? "on" : "off") << ", preview "
         << (s.previewEnabled ? "enabled" : "disabled") << " and "
         << (s.previewChecked ? "checked" : "unchecked") << ", progress "
         << (s.progressShown ? "shown" : "hidden");
}

class MainDialogTest : public ::testing::Test {
protected:
    // Open is expected to be enabled whenever the states are read, so it is checked here and left
    // out of the struct. The bar is asked isHidden rather than isVisible, since a child of a
    // window not yet shown is invisible even when nobody has hidden it.
    ControlStates States() const {
        EXPECT_TRUE(access.OpenButton()->isEnabled());
        return {access.SplitButton()->isEnabled(), access.PreviewToggle()->isEnabled(),
                access.PreviewToggle()->isChecked(), !access.progressBar->isHidden()};
    }

    // Writes a test image and returns its full path. The name may include a subfolder, as in
    // "first/a.raw", but that folder must exist already. A different seed gives a test its own
    // bytes to recognise, so it can tell which of two images is loaded.
    std::string Image(const std::string& name, std::size_t bytes, std::uint8_t seed = 0) {
        const std::string path = dir / name;
        WriteBytes(path, Pattern(bytes, seed));
        return path;
    }

    // The client height that shows the preview area cut off, or the image below it.
    int HeightFor(bool previewShown, int imageHeight = 0) const {
        // With the preview off the window ends where the preview area starts; with it on, the
        // image's height and a margin equal to the left one are added. For an area at left 11 and
        // top 109, an image 64 high gives 109 + 64 + 11 = 184, and off gives 109.
        const preview::Rect area = access.ControlRect(access.PreviewArea());
        return previewShown ? area.top + imageHeight + area.left : area.top;
    }

    // The order of these members matters, as they are destroyed in reverse: the accessor and the
    // dialog go before the script whose address the dialog was given, and the folder goes last.
    TempDir dir;
    ScriptedShellUi ui;
    shell::MainDialog dialog{&ui};
    shell::MainDialogTestAccess access{dialog};
};

// Sees the events that reach the main dialog's own handling at one address, from the
// application's filter: it is installed before the dialog exists, so it sees those sent while
// the dialog is being built.
class ConstructionWatch : public QObject {
public:
    ConstructionWatch(const void* target, std::function<void()> onEvent)
        : watched(target), seen(std::move(onEvent)) {
        // A filter on the application sees events for other objects too, which is what lets it
        // watch an address where no dialog exists yet. The destructor takes it off again, so the
        // callback cannot run after the locals it captured are gone.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~ConstructionWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Compares the receiver's address first, which drops the child widgets' own events, then asks
    // the object for its dynamic type.
    bool eventFilter(QObject* receiver, QEvent*) override {
        // While the base class is built its own handling answers; ours only from then on.
        if (static_cast<const void*>(receiver) == watched &&
            receiver->metaObject() == &shell::MainDialog::staticMetaObject) {
            // Counted so that the test can tell a constructor that keeps its state in order from
            // one during which no event arrived at all; in the second case the callback would have
            // checked nothing.
            ++events;
            seen();
        }
        // False lets the event go on to its receiver, so watching does not change how the dialog
        // is built.
        return false;
    }

    int events = 0;

private:
    // Held as a plain address because it is compared and not dereferenced, and the watch is
    // created before the dialog is.
    const void* watched;
    std::function<void()> seen;
};

TEST(MainDialogConstruction, StateIsSetBeforeTheChildrenSendEvents) {
    // Storage that holds no valid state of its own, so a member read before it is set shows.
    alignas(shell::MainDialog) std::array<unsigned char, sizeof(shell::MainDialog)> storage;
    // The fill is non-zero in each byte, so a pointer not yet set does not pass for null, as it
    // could in zeroed memory.
    storage.fill(0xA5);
    ScriptedShellUi script;
    auto* dialog = std::launder(reinterpret_cast<shell::MainDialog*>(storage.data()));
    // A set, because many events may arrive while the same member is still unset; each name is
    // then reported once. An empty set at the end means that no event found one of the three
    // members in a wrong state.
    std::set<std::string> unset;
    {
        ConstructionWatch watch(storage.data(), [&] {
            // The dialog's state as its own event handling finds it when each event arrives.
            const shell::MainDialogTestAccess state(*dialog);
            if (state.WindowMenu() != nullptr) {
                unset.insert("windowMenu");
            }
            if (state.previewOn) {
                unset.insert("previewOn");
            }
            if (state.hasStartupPath) {
                unset.insert("hasStartupPath");
            }
        });
        // Placement new builds the dialog in the filled storage while the watch is in force. The
        // watch's block ends right after, so events sent later, during the checks or the
        // destruction, are not counted.
        new (storage.data()) shell::MainDialog(&script);
        EXPECT_GT(watch.events, 0) << "Qt sends events while the children are built";
    }
    EXPECT_EQ(unset, std::set<std::string>{});
    const shell::MainDialogTestAccess constructed(*dialog);
    EXPECT_EQ(constructed.progressBar, constructed.progressBar);
    EXPECT_EQ(constructed.WindowMenu(), nullptr);
    // The byte array knows nothing of the dialog inside it, so the destructor has to be called by
    // hand, after the last use and while the script is still alive.
    std::destroy_at(dialog);
}

TEST_F(MainDialogTest, ControlsAtTheEndOfStartUp) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool cancelPrompt;
        Events events;
        ControlStates states;
        std::int32_t width;
    };
    // The prompt offers the whole square root of the file's length for both sides. 4096 bytes give
    // 64 x 64, which is accepted; 8192 give 90 x 90, since 90 * 90 = 8100 and 91 * 91 = 8281, and
    // 90 is not a multiple of 64, so that file is refused.
    const std::string valid = Image("valid.raw", 4096);
    const std::string refused = Image("refused.raw", 8192);
    const std::string missing = dir / "missing.raw";
    // A file manager started in the image's folder may pass the bare name.
    Image(" sample.raw", 4096);
    const WorkingFolder inDir(dir.Path());
    // The paths that lead to no image, through a missing file, a cancelled prompt or refused
    // sizes, still leave the preview checked but disabled; having a startup path is enough to
    // switch it on. A command line of blanks counts as no path and leaves it unchecked.
    const std::vector<Case> cases = {
        {"no path", {}, false, {}, {false, false, false, false}, 0},
        {"only blanks", {"", " "}, false, {}, {false, false, false, false}, 0},
        {"valid image", {valid}, false, {"prompt 64 64"}, {true, true, true, false}, 64},
        {"name with a leading blank",
         {" sample.raw"},
         false,
         {"prompt 64 64"},
         {true, true, true, false},
         64},
        {"path that does not open",
         {missing},
         false,
         {"message Error opening file " + missing},
         {false, false, true, false},
         0},
        {"quoted path",
         {"\"" + valid + "\""},
         false,
         {"message Error opening file \"" + valid + "\""},
         {false, false, true, false},
         0},
        {"cancelled prompt", {valid}, true, {"prompt 64 64"}, {false, false, true, false}, 0},
        {"refused dimensions",
         {refused},
         false,
         {"prompt 90 90", "stop Sizes are not divisble by 64"},
         {false, false, true, false},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedShellUi script;
        if (c.cancelPrompt) {
            // An empty reply stands for Cancel. Rows without it queue nothing, and the script then
            // accepts the sizes the prompt offers, as the row of the valid image shows with its
            // width of 64.
            script.promptReplies.push_back(std::nullopt);
        }
        shell::MainDialog started(&script);
        shell::MainDialogTestAccess startedAccess(started);
        std::vector<bool> shownDuring;
        // Notes, at the moment of each prompt or message, whether the window is visible. One entry
        // per event is expected and each must be false, so the vector's length is checked along
        // with its values.
        script.onEvent = [&](const std::string&) { shownDuring.push_back(started.isVisible()); };
        shell::GiveStartupPath(started, c.arguments);
        // A timer of zero fires once the event loop started by exec runs, and accept then ends
        // that loop. Without it exec would wait for a user and the test would hang.
        QTimer::singleShot(0, &started, &QDialog::accept);
        started.exec();

        EXPECT_EQ(script.events, c.events);
        EXPECT_EQ(shownDuring, std::vector<bool>(c.events.size(), false))
            << "the prompt and messages come before the window shows";
        const ControlStates states{
            startedAccess.SplitButton()->isEnabled(), startedAccess.PreviewToggle()->isEnabled(),
            startedAccess.PreviewToggle()->isChecked(), !startedAccess.progressBar->isHidden()};
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(startedAccess.image.width, c.width);
        // An image given at start-up leaves the name empty, even when it loads; opening through
        // the Open command does set it.
        EXPECT_EQ(startedAccess.image.fileName, "");
        EXPECT_EQ(startedAccess.previewOn, startedAccess.hasStartupPath);
        // The window's outer bottom edge, the frame below the client area included.
        const preview::Rect area = startedAccess.ControlRect(startedAccess.PreviewArea());
        const int frameBelow = started.frameGeometry().bottom() - started.geometry().bottom();
        // The width stands in for the image's height here, which works because the rows' images
        // are either 64 x 64 or absent. When a path was given but no image loaded, the preview is
        // on with height 0, and the window still gains the lower margin.
        EXPECT_EQ(started.height() + frameBelow,
                  startedAccess.previewOn ? area.top + c.width + area.left : area.top);
    }
}

TEST_F(MainDialogTest, OpenKeepsTheImageUnlessAcceptedAndAlwaysSetsTheName) {
    const std::string first = Image("first.raw", 4096, 1);
    struct Case {
        const char* name;
        std::optional<shell::ChosenFile> chosen;
        std::optional<ScriptedShellUi::Texts> reply;
        bool cancelPrompt;
        Events events;
        std::int32_t width;
        std::string fileName;
    };
    const std::string missing = dir / "missing.Raw";
    // Three replies for the same 8192 bytes reach three results. The offered 90 x 90 fails because
    // 90 is not a multiple of 64; 64 x 64 passes that check but covers 4096 bytes, not 8192; 128 x
    // 64 = 8192 passes both. The files are written while the table is built, so they exist before
    // the first row runs.
    const std::vector<Case> cases = {
        {"cancelled dialog", std::nullopt, {}, false, {"open"}, 64, "before"},
        {"file that does not open",
         Chosen(missing),
         {},
         false,
         {"open", "message Error opening file " + missing},
         64,
         "missing.Raw"},
        {"cancelled prompt",
         Chosen(Image("small.raw", 100)),
         {},
         true,
         {"open", "prompt 10 10"},
         64,
         "small.raw"},
        {"not divisible",
         Chosen(Image("wide.raw", 8192)),
         {},
         false,
         {"open", "prompt 90 90", "stop Sizes are not divisble by 64"},
         64,
         "wide.raw"},
        {"sizes do not match",
         Chosen(Image("wide.raw", 8192)),
         std::pair("64", "64"),
         false,
         {"open", "prompt 90 90", "stop Image size, and Image file size, do not match"},
         64,
         "wide.raw"},
        {"accepted",
         Chosen(Image("wide.raw", 8192)),
         std::pair("128", "64"),
         false,
         {"open", "prompt 90 90"},
         128,
         "wide.raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedShellUi script;
        shell::MainDialog opened(&script);
        shell::MainDialogTestAccess openedAccess(opened);
        openedAccess.InitDialog();
        openedAccess.LoadImageFile(first);
        // A marker name. It survives in the row where the file dialog is cancelled; once a file
        // has been chosen the name changes, even if that file cannot be opened or is refused.
        openedAccess.image.fileName = "before";
        // Loading the first image has already recorded a prompt, so the list is emptied here,
        // after the set-up, to leave just what OnOpen causes.
        script.events.clear();

        script.openReplies.push_back(c.chosen);
        if (c.cancelPrompt) {
            script.promptReplies.push_back(std::nullopt);
        } else if (c.reply) {
            script.promptReplies.push_back(c.reply);
        }
        openedAccess.OnOpen();

        EXPECT_EQ(script.events, c.events);
        EXPECT_EQ(openedAccess.image.width, c.width);
        EXPECT_EQ(openedAccess.image.fileName, c.fileName);
        // A width of 64 marks the rows in which the earlier image must remain. Comparing the
        // pixels as well catches a failed open that leaves the size alone but has already
        // overwritten the data.
        if (c.width == 64) {
            EXPECT_EQ(openedAccess.image.pixels, Pattern(4096, 1))
                << "the earlier image stays whole";
        }
        // Tesk stays enabled after a failed open because the earlier image is still loaded and can
        // still be split.
        EXPECT_TRUE(openedAccess.SplitButton()->isEnabled());
    }
}

// What the window made of a drag: each of its events taken, as a copy.
struct Taken {
    bool entered;
    bool moved;
    bool dropped;

    bool operator==(const Taken&) const = default;
};

// Gives GoogleTest a readable form of the three flags; it has to share the namespace of Taken to
// be found.
void PrintTo(const Taken& t, std::ostream* out) {
    *out << "entered " << t.entered << ", moved " << t.moved << ", dropped " << t.dropped;
}

// Drags the URLs onto the window and drops them there, as Qt hands a file manager's drag to it:
// the drag enters, moves over it, then drops. Shift is held, so the source proposes a move.
Taken DragAndDrop(QWidget& window, const QList<QUrl>& urls) {
    // The events keep a pointer to this data and do not copy it, so it is declared before them and
    // outlives them.
    QMimeData data;
    data.setUrls(urls);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const QPoint at = window.rect().center();
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QDropEvent drop(at, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    // The event is ignored first, so that an accepted state afterwards can come only from the
    // window. The action must also have been changed to a copy: after an accepted move the source
    // would take its file to be moved and could delete it.
    const auto send = [&window](QDropEvent& event) {
        event.ignore();
        QCoreApplication::sendEvent(&window, &event);
        return event.isAccepted() && event.dropAction() == Qt::CopyAction;
    };
    // Braces evaluate their elements from left to right, so the events go out as enter, move,
    // drop. The move and the drop are sent even when the enter was refused, so each handler has to
    // refuse by itself.
    Taken taken{send(enter), send(move), send(drop)};
    // Confirms that Shift did make the drag propose a move. If it proposed a copy, the check of
    // the action in the sender would pass without the window having done anything.
    EXPECT_EQ(drop.proposedAction(), Qt::MoveAction);
    QCoreApplication::processEvents();  // what the drop left to do once it returned
    return taken;
}

QUrl FileUrl(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path));
}

// A dialog that holds an earlier image, 64 x 64, under the name "before".
class DropTest : public MainDialogTest {
protected:
    void SetUp() override { Prepare(access, ui); }

    // Also used for dialogs that a test builds itself. The order counts: the window is initialised
    // before it loads, the name is set after the load, and the events are cleared last because the
    // load records a prompt.
    void Prepare(shell::MainDialogTestAccess& prepared, ScriptedShellUi& script) {
        prepared.InitDialog();
        prepared.LoadImageFile(Image("first.raw", 4096, 1));
        prepared.image.fileName = "before";
        script.events.clear();
    }

    // The empty event list is part of the check: a refused drop must not ask or tell the user
    // anything, besides leaving the image alone. It looks at the fixture's own dialog, not at one
    // built inside a test.
    void ExpectTheEarlierImage() {
        EXPECT_EQ(access.image.width, 64);
        EXPECT_EQ(access.image.pixels, Pattern(4096, 1)) << "the earlier image stays whole";
        EXPECT_EQ(access.image.fileName, "before");
        EXPECT_EQ(ui.events, Events{});
    }
};

TEST_F(DropTest, OneFileOpensAsOpenWouldOpenIt) {
    struct Case {
        const char* name;
        std::size_t bytes;  // 0: no file there
        std::optional<ScriptedShellUi::Texts> reply;
        bool cancelPrompt;
        Events events;
        std::int32_t width;
    };
    const std::string path = dir / "dropped.raw";
    // The first two rows use the same file length: 128 x 64 = 8192 is accepted, while the offered
    // 90 x 90 is refused. A width of 64 at the end of a row means that the earlier image was kept.
    const std::vector<Case> cases = {
        {"accepted", 8192, std::pair("128", "64"), false, {"prompt 90 90"}, 128},
        {"refused", 8192, {}, false, {"prompt 90 90", "stop Sizes are not divisble by 64"}, 64},
        {"cancelled prompt", 4096, {}, true, {"prompt 64 64"}, 64},
        {"file that does not open", 0, {}, false, {"message Error opening file " + path}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one path, so the file of the row before is removed; the row with 0 bytes
        // then finds nothing there. Removing a file that does not exist is no error, which the
        // first row relies on.
        std::filesystem::remove(path);
        if (c.bytes > 0) {
            WriteBytes(path, Pattern(c.bytes, 2));
        }
        // Dropped onto one window, chosen through Open in another.
        ScriptedShellUi dropScript;
        shell::MainDialog dropped(&dropScript);
        shell::MainDialogTestAccess droppedAccess(dropped);
        Prepare(droppedAccess, dropScript);
        ScriptedShellUi openScript;
        shell::MainDialog opened(&openScript);
        shell::MainDialogTestAccess openedAccess(opened);
        Prepare(openedAccess, openScript);
        // Both scripts get the same answers, so a difference between the two windows can come only
        // from the way the file reached them.
        for (ScriptedShellUi* script : {&dropScript, &openScript}) {
            if (c.cancelPrompt) {
                script->promptReplies.push_back(std::nullopt);
            } else if (c.reply) {
                script->promptReplies.push_back(c.reply);
            }
        }
        openScript.openReplies.push_back(Chosen(path));

        // The drag counts as taken even when the file is then missing, refused or cancelled: the
        // window judges the address when it accepts, and the result of opening shows up
        // afterwards, in the events.
        EXPECT_EQ(DragAndDrop(dropped, {FileUrl(path)}), (Taken{true, true, true}));
        openedAccess.OnOpen();

        EXPECT_EQ(dropScript.events, c.events);
        EXPECT_EQ(droppedAccess.image.width, c.width);
        EXPECT_EQ(droppedAccess.image.fileName, "dropped.raw");
        EXPECT_EQ(droppedAccess.image.pixels, c.width == 64 ? Pattern(4096, 1) : Pattern(8192, 2));
        // And the same as Open, but for the file dialog itself.
        ASSERT_EQ(openScript.events.front(), "open");
        // Open's list has one entry more, the file dialog, which a drop skips. From the second
        // entry on, the two lists must be the same.
        EXPECT_EQ(dropScript.events,
                  Events(openScript.events.begin() + 1, openScript.events.end()));
        EXPECT_EQ(droppedAccess.image.height, openedAccess.image.height);
        EXPECT_EQ(droppedAccess.image.fileName, openedAccess.image.fileName);
        EXPECT_EQ(droppedAccess.image.pixels, openedAccess.image.pixels);
        EXPECT_EQ(droppedAccess.previewOn, openedAccess.previewOn);
        EXPECT_EQ(dropped.size(), opened.size());
    }
}

// File managers write a local file's address with an empty host or with localhost.
TEST_F(DropTest, AddressWithLocalhostOpensTheLocalFile) {
    const std::string path = Image("local.raw", 8192, 6);
    // The mixed-case spelling is there because host names do not depend on case. The empty host
    // gives the usual form with three slashes, since the path itself begins with one.
    for (const char* host : {"localhost", "LocalHost", ""}) {
        SCOPED_TRACE(host);
        ScriptedShellUi script;
        shell::MainDialog dropped(&script);
        shell::MainDialogTestAccess droppedAccess(dropped);
        Prepare(droppedAccess, script);
        script.promptReplies.push_back(std::pair("128", "64"));
        const QUrl url(QStringLiteral("file://") + host + FileUrl(path).path());
        EXPECT_EQ(DragAndDrop(dropped, {url}), (Taken{true, true, true}));
        EXPECT_EQ(script.events, Events{"prompt 90 90"});
        EXPECT_EQ(droppedAccess.image.pixels, Pattern(8192, 6));
        EXPECT_EQ(droppedAccess.image.fileName, "local.raw");
    }
}

// A file manager writes each byte of a name that is not UTF-8 as %XX: the file opened is the one
// of those bytes.
TEST_F(DropTest, AddressOfANameThatIsNotUtf8OpensThatFile) {
    struct Case {
        std::string folder;  // under dir
        std::string file;
    };
    const Case cases[] = {
        {"caf\xE9", "map.raw"},
        {"plain", "\xE9t\xE9.raw"},
        {"caf\xC3\xA9", "m\xC3\xA9 50% off.raw"},  // UTF-8, and what an address escapes
    };
    // Raised before each file is written, so the rows load different bytes and an image left over
    // from another row could not pass for the right one.
    std::uint8_t seed = 10;
    for (const Case& c : cases) {
        const std::string folder = dir / c.folder;
        const std::string path = folder + "/" + c.file;
        SCOPED_TRACE(path);
        // Made with mkdir on the raw bytes, so no conversion to or from Unicode can alter the
        // folder's name. A result of 0 also proves that the folder is new.
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        WriteBytes(path, Pattern(8192, ++seed));
        // Escapes the path byte by byte and keeps the slashes: the byte E9 becomes %E9, and "50%
        // off" becomes "50%25%20off". Building the address from a QString instead would lose bytes
        // that are not valid UTF-8 before the window saw them.
        const QUrl url = QUrl::fromEncoded(
            "file://" + QByteArray::fromStdString(path).toPercentEncoding("/"), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid());
        ScriptedShellUi script;
        shell::MainDialog dropped(&script);
        shell::MainDialogTestAccess droppedAccess(dropped);
        Prepare(droppedAccess, script);
        script.promptReplies.push_back(std::pair("128", "64"));
        EXPECT_EQ(DragAndDrop(dropped, {url}), (Taken{true, true, true}));
        EXPECT_EQ(script.events, Events{"prompt 90 90"});
        EXPECT_EQ(droppedAccess.image.pixels, Pattern(8192, seed));
        EXPECT_EQ(droppedAccess.image.fileName, c.file);
        // A cancelled Open is used as a probe: it changes nothing, but the script notes the folder
        // the dialog was told to start in, which must have the same bytes as the one on disk.
        script.openReplies.push_back(std::nullopt);
        droppedAccess.OnOpen();
        EXPECT_EQ(script.openStart, folder);
    }
}

TEST_F(DropTest, SeveralFilesOrAnythingButALocalFileAreRefused) {
    const std::string a = Image("a.raw", 4096, 3);
    const std::string b = Image("b.raw", 4096, 4);
    struct Case {
        const char* name;
        QList<QUrl> urls;
    };
    // The files exist and would load, so a refusal is down to the form of the drag. A mixed drag
    // is refused as a whole; its local file is not picked out.
    const Case cases[] = {
        {"two files", {FileUrl(a), FileUrl(b)}},
        {"a file and a web page", {FileUrl(a), QUrl("http://example.com/map.raw")}},
        {"a web page", {QUrl("http://example.com/map.raw")}},
        {"no URL", {}},
        // Another machine's file, though the path would be there on this one too.
        {"a file on another host", {QUrl("file://otherhost" + FileUrl(a).path())}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DragAndDrop(dialog, c.urls), (Taken{false, false, false}));
        // The rows share the fixture's dialog, which works because none of them may change it. A
        // drop that got through would also fail the rows after it.
        ExpectTheEarlierImage();
    }
}

// The open dialog starts where the last image was opened or chosen, the save dialog where the
// loaded image is; nothing before the first.
TEST_F(MainDialogTest, FileDialogsStartInTheFoldersOfTheImages) {
    access.InitDialog();
    std::filesystem::create_directories(dir / "first");
    std::filesystem::create_directories(dir / "second");
    struct Step {
        const char* name;
        std::optional<shell::ChosenFile> chosen;
        bool cancelPrompt;
        std::string openStart;  // where the next open starts
        std::string saveStart;  // and the next save
    };
    const std::string first = Image("first/a.raw", 4096);
    const std::string second = Image("second/b.raw", 4096);
    // The steps build on one another, so their order matters. In the third, the file is chosen but
    // its prompt cancelled: Open moves on to "second" while the save dialog stays at "first",
    // where the loaded image is. A missing file moves Open's folder too.
    const Step steps[] = {
        {"accepted", Chosen(first), false, dir / "first", dir / "first"},
        {"cancelled dialog", std::nullopt, false, dir / "first", dir / "first"},
        {"chosen, prompt cancelled", Chosen(second), true, dir / "second", dir / "first"},
        {"missing file", Chosen(dir / "nowhere.raw"), false, dir.Path(), dir / "first"},
        {"accepted again", Chosen(second), false, dir / "second", dir / "second"},
    };
    ui.openReplies.push_back(std::nullopt);
    access.OnOpen();
    EXPECT_EQ(ui.openStart, "");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ui.openReplies.push_back(step.chosen);
        if (step.cancelPrompt) {
            ui.promptReplies.push_back(std::nullopt);
        }
        access.OnOpen();
        // The step's own open has already been told its start folder, so the folder it leaves
        // behind shows only at the next one. That one is cancelled to keep the state as it is.
        ui.openReplies.push_back(std::nullopt);
        access.OnOpen();
        EXPECT_EQ(ui.openStart, step.openStart);
        // No save reply is queued, so this split is cancelled at its dialog and writes nothing; it
        // is run to learn where the dialog would start.
        access.OnSplit();
        EXPECT_EQ(ui.saveStart, step.saveStart);
    }
}

// Names that are not UTF-8, as a Latin-1 system writes "café": the dialogs are told the folder's
// own bytes, and the tiles go there under the bytes chosen.
TEST_F(MainDialogTest, FoldersAndNamesThatAreNotUtf8KeepTheirBytes) {
    access.InitDialog();
    struct Case {
        const char* name;
        std::string folder;  // under dir, made from these bytes
        std::string file;
        bool relative;     // given as ./file from inside the folder
        std::string base;  // the base name chosen in the save dialog
    };
    const Case cases[] = {
        {"folder", "caf\xE9", "map.raw", false, "map.raw"},
        {"file", "plain", "\xE9t\xE9.raw", false, "\xE9t\xE9.raw"},
        {"both, nested", "r\xE9s/\xFF\xFE", "m\xE9.raw", false, "n\xE9.raw"},
        {"relative from inside", "d\xE9j\xE0", "map.raw", true, "t.raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = dir.Path();
        // Creates the nested folders one at a time, since mkdir makes a single level. For
        // "r\xE9s/\xFF\xFE" the first pass takes the three bytes before the slash and goes on from
        // 4; the second finds no slash, takes the rest and sets the position to npos, which ends
        // the loop.
        for (std::size_t from = 0; from != std::string::npos;) {
            const std::size_t slash = c.folder.find('/', from);
            folder += "/" + c.folder.substr(from, slash - from);
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder;
            from = slash == std::string::npos ? slash : slash + 1;
        }
        const Bytes pixels = Pattern(8192, 7);
        WriteBytes(folder + "/" + c.file, pixels);
        // Optional, so that the working folder is changed in the relative row alone and can be
        // left in the middle of the pass.
        std::optional<WorkingFolder> inside;
        if (c.relative) {
            inside.emplace(folder);
        }
        ui.events.clear();
        ui.openReplies.push_back(
            shell::ChosenFile{c.relative ? "./" + c.file : folder + "/" + c.file, c.file});
        ui.promptReplies.push_back(std::pair("128", "64"));
        access.OnOpen();
        ASSERT_EQ(access.image.width, 128);
        // The folder is left before the next dialog opens. A start folder remembered as "." would
        // now mean another place, so the check that follows holds only if the full path was worked
        // out while the file was being opened.
        inside.reset();
        ui.openReplies.push_back(std::nullopt);
        access.OnOpen();
        EXPECT_EQ(ui.openStart, folder);
        ui.saveReplies.push_back(shell::ChosenFile{folder + "/" + c.base, c.base});
        access.OnSplit();
        EXPECT_EQ(ui.saveStart, folder);
        EXPECT_EQ(ui.events, (Events{"open", "prompt 90 90", "open",
                                     "message Please enter the base name", "save " + c.file}));
        // Drops the four characters of ".raw". An image of 128 x 64 makes two tiles of 64 x 64,
        // numbered 000 and 001 after the stem.
        const std::string stem = c.base.substr(0, c.base.size() - 4);
        const std::vector<std::string> tiles{stem + "000.Raw", stem + "001.Raw"};
        // The folder must hold the two tiles and the source, nothing more; there is no palette
        // beside the image, so no palette copies are expected. Sorting puts "map.raw" before
        // "map000.Raw", as the dot comes before the digit in byte order.
        std::vector<std::string> listed = tiles;
        listed.push_back(c.file);
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(testutil::ListFiles(folder), listed);
        for (std::size_t n = 0; n < tiles.size(); ++n) {
            EXPECT_EQ(testutil::ReadBytes(folder + "/" + tiles[n]),
                      testutil::TileOf(pixels, 128, n));
        }
        EXPECT_EQ(access.image.fileName, c.base);
    }
}

TEST(ShellPaths, FoldersOnTheBytesAndTheNearestQtCanShow) {
    struct Case {
        std::string path;
        std::string folder;       // FolderOf
        std::string nearestInQt;  // NearestFolderInQt of that folder, as bytes
    };
    const std::string here = std::filesystem::current_path().native();
    // A folder that Qt cannot show is replaced by its nearest parent that it can:
    // "/data/caf\xE9/x\xFF" climbs two levels to "/data", while the UTF-8 spelling of the same
    // word stays as it is. Dots and doubled slashes are resolved, and a bare name belongs to the
    // current folder.
    const Case cases[] = {
        {"/data/maps/a.raw", "/data/maps", "/data/maps"},
        {"/data/caf\xE9/a.raw", "/data/caf\xE9", "/data"},
        {"/data/caf\xE9/x\xFF/a.raw", "/data/caf\xE9/x\xFF", "/data"},
        {"/data/caf\xC3\xA9/a\xE9.raw", "/data/caf\xC3\xA9", "/data/caf\xC3\xA9"},
        {"/\xE9/a.raw", "/\xE9", "/"},
        {"/a.raw", "/", "/"},
        {"/data/./maps/../tiles//a.raw", "/data/tiles", "/data/tiles"},
        {"a.raw", here, here},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(shell::FolderOf(c.path), c.folder);
        EXPECT_EQ(shell::PathFromQt(shell::NearestFolderInQt(c.folder)), c.nearestInQt);
        // Ties the two helpers together: a path fits Qt exactly when looking for the nearest
        // folder gives the path back unchanged.
        EXPECT_EQ(shell::PathFitsQt(c.folder), c.folder == c.nearestInQt);
    }
}

TEST(PromptSizes, TooltipListsTheSizesThatFitTheMostSquareFirst) {
    struct Case {
        std::int64_t length;
        const char* tip;
    };
    // Both sides are multiples of 64, so 49152 bytes are 12 tiles of 4096. The pairs 3 x 4, 2 x 6
    // and 1 x 12 give 192 x 256, 128 x 384 and 64 x 768, each followed by its mirror; a square is
    // listed once. After ten sizes the list is cut with an ellipsis.
    const Case cases[] = {
        {49152,
         "Sizes that fit the file's 49152 bytes:\n192 x 256\n256 x 192\n128 x 384\n384 x "
         "128\n64 x 768\n768 x 64"},
        {4096, "Sizes that fit the file's 4096 bytes:\n64 x 64"},
        {0, "Sizes that fit the file's 0 bytes:\n0 x 0"},
        {100, "No size fits the file's 100 bytes"},
        // 2^24 bytes: 2^12 x 2^12 down to 64 x 2^18, thirteen sizes in all.
        {16777216,
         "Sizes that fit the file's 16777216 bytes:\n4096 x 4096\n2048 x 8192\n8192 x "
         "2048\n1024 x 16384\n16384 x 1024\n512 x 32768\n32768 x 512\n256 x 65536\n65536 x "
         "256\n128 x 131072\n…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::SizesToolTip(c.length).toStdString(), c.tip);
    }
}

TEST_F(MainDialogTest, FirstAcceptedOpenEnablesTheButtonsAndKeepsTheToggle) {
    access.InitDialog();
    ui.openReplies.push_back(Chosen(Image("a.raw", 4096)));
    access.OnOpen();
    // The preview becomes available but stays off, since this dialog had no startup path to switch
    // it on; the window therefore keeps its short height.
    EXPECT_EQ(States(), (ControlStates{true, true, false, false}));
    EXPECT_EQ(dialog.height(), HeightFor(false));

    access.PreviewToggle()->click();
    EXPECT_TRUE(access.previewOn);
    EXPECT_EQ(dialog.height(), HeightFor(true, 64));

    // While on, the next image sizes the window for itself.
    ui.openReplies.push_back(Chosen(Image("b.raw", 8192)));
    ui.promptReplies.push_back(std::pair("64", "128"));
    access.OnOpen();
    EXPECT_EQ(States(), (ControlStates{true, true, true, false}));
    EXPECT_EQ(dialog.height(), HeightFor(true, 128));
}

TEST_F(MainDialogTest, WindowFollowsThePreviewAndTheImage) {
    access.InitDialog();
    const preview::Rect area = access.ControlRect(access.PreviewArea());
    // The size with the preview off: as wide as the preview area with its left margin repeated on
    // the right, and cut off at the area's top edge.
    const QSize off(area.right + area.left, area.top);
    EXPECT_EQ(dialog.size(), off);

    // Wider than the preview area: the window grows past the image by the same margin.
    ui.openReplies.push_back(Chosen(Image("wide.raw", 448 * 64)));
    ui.promptReplies.push_back(std::pair("448", "64"));
    access.OnOpen();
    // Makes sure that the image really reaches past the preview area; otherwise the window's usual
    // width would do and the growth below would go untested.
    ASSERT_GT(area.left + 448, area.right);
    access.PreviewToggle()->click();
    const QSize on(area.left + 448 + area.left, area.top + 64 + area.left);
    EXPECT_EQ(dialog.size(), on);
    // Switching off and on again must give exactly the two sizes from before, so the size is
    // worked out afresh and does not drift with each click.
    access.PreviewToggle()->click();
    EXPECT_EQ(dialog.size(), off);
    access.PreviewToggle()->click();
    EXPECT_EQ(dialog.size(), on);

    // An empty file taken as 0 x 128 has nothing to draw, yet the window grows by its height.
    WriteBytes(dir / "empty.raw", {});
    ui.openReplies.push_back(Chosen(dir / "empty.raw"));
    ui.promptReplies.push_back(std::pair("0", "128"));
    access.OnOpen();
    EXPECT_EQ(dialog.size(), QSize(area.right + area.left, area.top + 128 + area.left));
}

TEST_F(MainDialogTest, HugeImageGetsTheLargestWindowTheScreenHolds) {
    access.InitDialog();
    WriteBytes(dir / "empty.raw", {});
    ui.openReplies.push_back(Chosen(dir / "empty.raw"));
    // The greatest multiple of 64 an int32 can hold, 2147483584, which is 63 below the type's
    // limit. Adding the area's top and margin to such a height can pass that limit, so the
    // window's size has to be held without overflowing.
    const std::string tallest = std::to_string(INT32_MAX / 64 * 64);
    ui.promptReplies.push_back(std::pair("0", tallest));  // the product matches the empty file
    access.OnOpen();
    ASSERT_EQ(access.image.height, INT32_MAX / 64 * 64);
    access.PreviewToggle()->click();
    const preview::Rect area = access.ControlRect(access.PreviewArea());
    // The height is held to the screen's free area, while a width of 0 leaves the window at its
    // usual width.
    EXPECT_EQ(dialog.size(),
              QSize(area.right + area.left, dialog.screen()->availableGeometry().height()));
    access.PreviewToggle()->click();
    EXPECT_EQ(dialog.height(), access.ControlRect(access.PreviewArea()).top);
}

// Lets a window manager, where there is one, answer the window's last change.
void Settle(const QWidget& window) {
    // A window manager answers at its own pace, so the frame is compared across waits of 50 ms,
    // and two equal readings count as settled. After 20 rounds, about a second, it returns anyway
    // and leaves the caller's checks to decide.
    for (int round = 0; round < 20; ++round) {
        const QRect before = window.frameGeometry();
        QTest::qWait(50);
        if (window.frameGeometry() == before) {
            return;
        }
    }
}

// A window manager pushes a window that leaves the screen's free area back into it, which moves
// its corner: the window is held to what fits from its corner, and so stays where it is.
TEST_F(MainDialogTest, LargeImageLeavesTheWindowsCornerWhereItIs) {
    access.InitDialog();
    const QRect free = dialog.screen()->availableGeometry();
    // A quarter of the way across and halfway down, so there is room for a small window but not
    // for the large images. On a free area of 1920 x 1080 starting at 0,0 the corner is at
    // 480,540.
    const QPoint corner = free.topLeft() + QPoint(free.width() / 4, free.height() / 2);
    dialog.move(corner);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    Settle(dialog);
    const QRect off = dialog.frameGeometry();
    // Some window managers place windows as they like. The checks below compare with this corner,
    // so the test stops here if the window did not go there.
    ASSERT_EQ(off.topLeft(), corner);

    // The outer right and bottom edges in client coordinates.
    const auto outerEdges = [this] {
        // QRect's right and bottom are the last pixels inside, so 1 is added to get the edge
        // itself. Measuring the frame from the client's corner makes the result comparable with
        // the control positions, which are in client coordinates.
        const QRect outer = dialog.frameGeometry();
        const QRect client = dialog.geometry();
        return QPoint(outer.right() + 1 - client.left(), outer.bottom() + 1 - client.top());
    };
    const preview::Rect area = access.ControlRect(access.PreviewArea());
    struct Case {
        std::int32_t width;
        std::int32_t height;
        bool widthHeld;
        bool heightHeld;
    };
    // One image too tall, one too wide and one both, so each direction is seen held by itself and
    // the other one free.
    for (const Case& c : {Case{64, 16384, false, true}, Case{16384, 64, true, false},
                          Case{4096, 4096, true, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir / "image.raw";
        WriteBytes(path, Bytes(static_cast<std::size_t>(c.width * c.height), 0x80));
        ui.openReplies.push_back(Chosen(path));
        ui.promptReplies.push_back(std::pair(std::to_string(c.width), std::to_string(c.height)));
        access.OnOpen();
        ASSERT_EQ(access.image.width, c.width);
        // Clicked in the first pass alone: the preview stays on over the next opens, and a second
        // click would switch it off.
        if (!access.previewOn) {
            access.PreviewToggle()->click();
        }
        Settle(dialog);

        const QRect outer = dialog.frameGeometry();
        EXPECT_EQ(outer.topLeft(), corner);
        if (c.widthHeld) {
            EXPECT_EQ(outer.right(), free.right());
        } else {
            // The usual width unless the image reaches further right than the preview area, with
            // the left margin repeated after it.
            EXPECT_EQ(outerEdges().x(), std::max(area.right, area.left + c.width) + area.left);
        }
        if (c.heightHeld) {
            EXPECT_EQ(outer.bottom(), free.bottom());
        } else {
            EXPECT_EQ(outerEdges().y(), area.top + c.height + area.left);
        }
    }
    access.PreviewToggle()->click();
    Settle(dialog);
    // With the preview off the whole frame, corner and size, must be what it was before the large
    // images.
    EXPECT_EQ(dialog.frameGeometry(), off);
}

// Records when the progress bar is shown, painted and hidden.
class BarWatch : public QObject {
public:
    explicit BarWatch(QWidget* bar) { bar->installEventFilter(this); }

    // A filter runs before the widget handles the event, so the paint callback sees the state just
    // before the bar draws itself. False is returned so that the bar is still shown, drawn and
    // hidden as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                events.push_back("shown");
                break;
            case QEvent::Hide:
                events.push_back("hidden");
                break;
            case QEvent::Paint:
                ++paints;
                // The callback is optional, and calling an empty std::function would throw.
                if (onPaint) {
                    onPaint();
                }
                break;
            default:
                break;
        }
        return false;
    }

    Events events;
    int paints = 0;
    std::function<void()> onPaint;
};

class SplitCommandTest : public MainDialogTest {
protected:
    // Leaves a shown window with a 128 x 64 image, which is two tiles, and no palette beside it,
    // so a split writes two files. The events of opening are cleared, so the tests see those of
    // the split alone.
    void SetUp() override {
        access.InitDialog();
        dialog.show();  // a bar is painted only on a window that is on the screen
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        ui.openReplies.push_back(Chosen(Image("image.raw", 128 * 64)));
        ui.promptReplies.push_back(std::pair("128", "64"));
        access.OnOpen();
        ui.events.clear();
    }
};

TEST_F(SplitCommandTest, CancelWritesNothingAndKeepsTheName) {
    BarWatch watch(access.progressBar);
    std::filesystem::create_directory(dir / "out");
    access.OnSplit();
    EXPECT_EQ(ui.events, (Events{"message Please enter the base name", "save image.raw"}));
    EXPECT_TRUE(testutil::ListFiles(dir / "out").empty());
    EXPECT_EQ(access.image.fileName, "image.raw");
    // The bar belongs to the writing, so a split cancelled at the save dialog must not even flash
    // it.
    EXPECT_TRUE(watch.events.empty());
}

TEST_F(SplitCommandTest, SuccessWritesTheTilesAndTakesTheName) {
    BarWatch watch(access.progressBar);
    std::filesystem::create_directory(dir / "out");
    ui.saveReplies.push_back(Chosen(dir / "out/map.raw"));
    access.OnSplit();
    EXPECT_EQ(ui.events, (Events{"message Please enter the base name", "save image.raw"}));
    EXPECT_EQ(testutil::ListFiles(dir / "out"),
              (std::vector<std::string>{"map000.Raw", "map001.Raw"}));
    EXPECT_EQ(access.image.fileName, "map.raw");
    EXPECT_EQ(watch.events, (Events{"shown", "hidden"}));
    EXPECT_GE(watch.paints, 1) << "the bar is drawn while the split runs";
    EXPECT_TRUE(access.progressBar->isHidden());

    // The next split offers the name just used.
    access.OnSplit();
    EXPECT_EQ(ui.events.back(), "save map.raw");
}

// A re-split writes the names it was given, never the files that links at them lead to.
TEST_F(SplitCommandTest, LinksAtTheNamesGetFilesOfTheirOwn) {
    std::filesystem::create_directory(dir / "out");
    const testutil::Bytes other = testutil::Pattern(4096, 7);
    testutil::WriteBytes(dir / "kept.bin", other);
    // Two ways of reaching another file through a tile's name. Opening either name and writing in
    // place would change the bytes of kept.bin or elsewhere.bin, so the split has to put a new
    // file at the name.
    std::filesystem::create_hard_link(dir / "kept.bin", dir / "out/map000.Raw");
    testutil::WriteBytes(dir / "elsewhere.bin", other);
    std::filesystem::create_symlink(dir / "elsewhere.bin", dir / "out/map001.Raw");
    ui.saveReplies.push_back(Chosen(dir / "out/map.raw"));
    access.OnSplit();
    EXPECT_EQ(ui.events, (Events{"message Please enter the base name", "save image.raw"}));
    EXPECT_EQ(testutil::ReadBytes(dir / "kept.bin"), other);
    EXPECT_EQ(testutil::ReadBytes(dir / "elsewhere.bin"), other);
    // Reading through a link would give the right bytes too, so the name itself is checked to be a
    // file by now.
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "out/map001.Raw"));
    const testutil::Bytes image = testutil::ReadBytes(dir / "image.raw");
    EXPECT_EQ(testutil::ReadBytes(dir / "out/map000.Raw"), testutil::TileOf(image, 128, 0));
    EXPECT_EQ(testutil::ReadBytes(dir / "out/map001.Raw"), testutil::TileOf(image, 128, 1));
}

TEST_F(SplitCommandTest, BarIsOnTheScreenBeforeTheFirstTileIsWritten) {
    BarWatch watch(access.progressBar);
    struct Drawn {
        std::size_t files;  // tile files written by then
        int maximum;
    };
    std::vector<Drawn> drawn;
    const std::string out = dir / "out";
    std::filesystem::create_directory(out);
    // Takes the number of files at each paint. The first entry must show none written, and a
    // maximum of 2, so the range was set before the bar was first drawn.
    watch.onPaint = [&] {
        drawn.push_back({testutil::ListFiles(out).size(), access.progressBar->maximum()});
    };
    ui.saveReplies.push_back(Chosen(out + "/map.raw"));
    access.OnSplit();
    ASSERT_EQ(testutil::ListFiles(out).size(), 2u);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.front().files, 0u) << "drawn when the split begins, not at its first step";
    EXPECT_EQ(drawn.front().maximum, 2) << "with the tile count as its range";
}

TEST_F(SplitCommandTest, FailedWriteIsReportedAfterTheBarIsHiddenAndKeepsTheName) {
    // The folder does not exist, so the first tile already fails and the message names map000.Raw.
    ui.saveReplies.push_back(Chosen(dir / "nowhere/map.raw"));
    // Checks the bar at the moment of the error message; once OnSplit has returned it would be
    // hidden in either order.
    ui.onEvent = [this](const std::string& event) {
        if (event.starts_with("stop")) {
            EXPECT_TRUE(access.progressBar->isHidden());
        }
    };
    access.OnSplit();
    EXPECT_EQ(ui.events, (Events{"message Please enter the base name", "save image.raw",
                                 "stop Error writing file " + dir / "nowhere/map000.Raw"}));
    EXPECT_EQ(access.image.fileName, "image.raw");
}

TEST_F(MainDialogTest, ProgressShowsAtOnceButRepaintsOnlyWhenItChanges) {
    access.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ui.openReplies.push_back(Chosen(Image("big.raw", 2048 * 1024)));
    ui.promptReplies.push_back(std::pair("2048", "1024"));
    access.OnOpen();
    ASSERT_EQ(access.image.width, 2048);
    std::filesystem::create_directory(dir / "out");
    ui.saveReplies.push_back(Chosen(dir / "out/t.raw"));

    BarWatch watch(access.progressBar);
    access.OnSplit();  // 512 tiles on the worker, the bar told of each pixel it moves
    ASSERT_EQ(testutil::ListFiles(dir / "out").size(), 512u);
    // Shown, moved on the way, and at its end; positions the window has not painted yet are
    // taken together, so how many it paints depends on how fast it paints.
    EXPECT_GE(watch.paints, 3);
    // The bar can move at most once for each pixel of its width, and the 2 leave room for the
    // paint when it shows and the one at its end. Painting once per tile could pass this limit on
    // a bar narrower than 510 pixels.
    EXPECT_LE(watch.paints, access.progressBar->width() + 2);
}

TEST_F(MainDialogTest, ReleaseOverTheLogoOpensTheAboutBox) {
    access.InitDialog();
    const preview::Rect logo = access.ControlRect(access.Logo());
    struct Case {
        preview::Point point;
        bool opens;
    };
    // The logo's rectangle is half open: left and top belong to it, right and bottom do not. So
    // the last pixel that opens the box is at right - 1, bottom - 1, and the points one step
    // outside open nothing.
    const Case cases[] = {
        {{logo.left, logo.top}, true},      {{logo.right - 1, logo.bottom - 1}, true},
        {{logo.right, logo.top}, false},    {{logo.left, logo.bottom}, false},
        {{logo.left - 1, logo.top}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        ui.events.clear();
        access.OnLeftButtonUp(c.point);
        EXPECT_EQ(ui.events, c.opens ? Events{"about"} : Events{});
    }

    // And through the window: the picture lets the release through to the dialog.
    dialog.show();
    // Two releases follow at the same point, with the left and then the right button, and a single
    // "about" is expected, so the right button must do nothing.
    ui.events.clear();
    QTest::mouseRelease(&dialog, Qt::LeftButton, {}, QPoint(logo.left + 3, logo.top + 3));
    QTest::mouseRelease(&dialog, Qt::RightButton, {}, QPoint(logo.left + 3, logo.top + 3));
    EXPECT_EQ(ui.events, Events{"about"});
}

// The logo takes the click itself: a release on it opens the box once, one off it none.
TEST_F(MainDialogTest, TheLogoTakesItsClick) {
    access.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QWidget* logo = access.Logo();
    const QPoint middle = logo->rect().center();
    struct Case {
        const char* name;
        QPoint releasedAt;
        Events events;
    };
    const Case cases[] = {
        {"on the logo", middle, Events{"about"}},
        {"dragged off it", QPoint(logo->width() + 5, middle.y()), Events{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.events.clear();
        QTest::mousePress(logo, Qt::LeftButton, {}, middle);
        // QTest sends the release to the logo even when the point lies outside it, as Qt does for
        // the widget that took the press. The logo therefore has to check the position itself.
        QTest::mouseRelease(logo, Qt::LeftButton, {}, c.releasedAt);
        EXPECT_EQ(ui.events, c.events);
    }
}

// The commands' keys reach them from anywhere in the window, and only while they can be done.
TEST_F(MainDialogTest, KeysTriggerTheCommandsTheyBelongTo) {
    access.InitDialog();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    // Qt gives shortcuts to the active window, so being visible is not enough for the keys to
    // work.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    struct Case {
        const char* name;
        QKeyCombination key;
        Events events;
    };
    const Case cases[] = {
        {"Ctrl+O", Qt::ControlModifier | Qt::Key_O, Events{"open"}},
        {"Alt+O", Qt::AltModifier | Qt::Key_O, Events{"open"}},
        {"F1", QKeyCombination(Qt::Key_F1), Events{"about"}},
        {"Alt+T without an image", Qt::AltModifier | Qt::Key_T, Events{}},
    };
    // A button's access key clicks it a moment later, as if pressed and let go.
    const auto press = [&](QKeyCombination key) {
        QTest::keyClick(&dialog, key.key(), key.keyboardModifiers());
        // Long enough for the delayed click to arrive, and needed just as much where nothing
        // should happen: without the wait, an event that came late would be missed or counted in
        // the next row.
        QTest::qWait(250);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.events.clear();
        press(c.key);
        EXPECT_EQ(ui.events, c.events);
    }

    // An open enables Tesk and Preview, button and key alike.
    ui.openReplies.push_back(Chosen(Image("a.raw", 4096)));
    ui.promptReplies.push_back(std::pair("64", "64"));
    access.OnOpen();
    ASSERT_EQ(access.image.width, 64);
    EXPECT_TRUE(access.SplitButton()->isEnabled());
    EXPECT_TRUE(access.PreviewToggle()->isEnabled());
    ui.events.clear();
    // The same key did nothing in the table above, before an image was open. No save reply is
    // queued, so the split ends at its dialog.
    press(Qt::AltModifier | Qt::Key_T);
    EXPECT_EQ(ui.events, (Events{"message Please enter the base name", "save a.raw"}));
    press(Qt::AltModifier | Qt::Key_P);
    EXPECT_TRUE(access.previewOn);
}

// The menu that stands in for the window menu carries the join, and the About item at its end.
TEST_F(MainDialogTest, WindowMenuOpensTheJoinAndTheAboutBox) {
    // The menu is made here; right after construction there is none, so this call has to come
    // before the menu is read.
    access.InitDialog();
    const QList<QAction*> actions = access.WindowMenu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), "&Join tiles...");
    EXPECT_TRUE(actions[0]->isEnabled()) << "a join needs no image open";
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "&About QTesk...");
    ui.events.clear();
    actions[0]->trigger();
    actions[2]->trigger();
    EXPECT_EQ(ui.events, (Events{"join", "about"}));
}

TEST(CommandLine, TailIsTheArgumentsJoinedByBlanks) {
    struct Case {
        std::vector<std::string> arguments;
        std::string tail;
    };
    // A single argument is kept exactly, blanks included, unless it holds nothing but blanks and
    // control characters. Several are joined by one blank, which mends an unquoted path such as
    // "/data/my map.raw", and blanks in front of the joined text are dropped. A leading "--" is
    // removed, one further on is kept.
    const Case cases[] = {
        {{}, ""},
        {{""}, ""},
        {{" ", "\t"}, ""},
        {{"/data/map.raw"}, "/data/map.raw"},
        {{"/data/my", "map.raw "}, "/data/my map.raw "},
        {{"\"/data/map.raw\""}, "\"/data/map.raw\""},
        // One argument is a file's name as it stands, even one that begins with blanks.
        {{" sample.raw"}, " sample.raw"},
        {{"  /data/map.raw\t"}, "  /data/map.raw\t"},
        {{"\t \x01"}, ""},
        {{" ", " /data/map.raw"}, "/data/map.raw"},
        // "--" ends the options: the path after it may start with a dash.
        {{"--", "-map.raw"}, "-map.raw"},
        {{"--", " map.raw"}, " map.raw"},
        {{"--", "--help"}, "--help"},
        {{"--"}, ""},
        {{"a.raw", "--"}, "a.raw --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(shell::CommandLineTail(c.arguments), c.tail);
    }
}

TEST(StartupRequestTest, OnlyAWholeCommandLineOfHelpOrVersionIsAnswered) {
    struct Case {
        std::vector<std::string> arguments;
        shell::StartupRequest request;
    };
    // The option has to be the sole argument and match to the letter. With a file name, a "--" or
    // even a blank before it, the program starts as usual and the text is left to be read as a
    // path.
    const Case cases[] = {
        {{"--help"}, shell::StartupRequest::Help},
        {{"--version"}, shell::StartupRequest::Version},
        {{}, shell::StartupRequest::Run},
        {{"--help", "a.raw"}, shell::StartupRequest::Run},
        {{"a.raw", "--version"}, shell::StartupRequest::Run},
        {{"--", "--help"}, shell::StartupRequest::Run},
        {{" --help"}, shell::StartupRequest::Run},
        {{"-h"}, shell::StartupRequest::Run},
    };
    for (const Case& c : cases) {
        // The empty command line is one of the rows, and calling front on an empty vector is
        // undefined, hence the check.
        SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.front());
        EXPECT_EQ(shell::RequestOf(c.arguments), c.request);
    }
}

TEST(DialogUnits, RoundAsTheTemplatesExpect) {
    // A font 6 pixels wide on average and 13 high.
    const shell::DialogUnits units{6, 13};
    // Across, a unit is a quarter of the average width, and down, an eighth of the height. So 184
    // gives 184 * 6 / 4 = 276, and 139 gives 139 * 13 / 8 = 225.875, rounded to 226.
    EXPECT_EQ(units.ToPixels(0, 0, 184, 139), QRect(0, 0, 276, 226));
    EXPECT_EQ(units.ToPixels(7, 67, 170, 65), QRect(11, 109, 255, 106));
    // Each edge is converted on its own, so a control ends where the next may begin.
    EXPECT_EQ(units.ToPixels(60, 7, 117, 31), QRect(90, 11, 176, 51));
}

// Each dialog's caption, kept as it has always been spelt.
TEST(DialogCaptions, AreTheProgramsOwn) {
    shell::MainDialog main(nullptr);
    shell::DimensionsDialog prompt;
    shell::AboutDialog about;
    EXPECT_EQ(main.windowTitle(), "Quillmoss's Tesk");
    EXPECT_EQ(prompt.windowTitle(), "Diminsions");
    EXPECT_EQ(about.windowTitle(), "About QTesk");
}

TEST(FileDialogs, FiltersCarryTheirLabelsAndPatterns) {
    // The label first, then what Qt matches; the dialogs show the label alone.
    EXPECT_EQ(shell::Messages::OpenFilters(),
              (QStringList{"Raw Files (*.raw) (*.raw)", "All files (*.*) (*)"}));
    EXPECT_EQ(shell::Messages::SaveFilters(),
              (QStringList{"Base name (*.raw)", "All files (*.*) (*)",
                           "PNG tiles with a manifest (*.png)"}));
}

// The window's picture, grabbed as the screen would show it, against the reference drawing.
class PreviewPixelTest : public MainDialogTest {
protected:
    // Grabbing renders the window and its controls into a picture, so it need not be on the
    // screen. The fixed format gives the pictures the same pixel layout, which lets them be
    // compared directly.
    QImage Grab() { return dialog.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    preview::Point Anchor() const {
        const preview::Rect area = access.ControlRect(access.PreviewArea());
        return {area.left, area.top};
    }

    // The same window with no image to draw: the skin and the controls alone.
    QImage Background() {
        // The image is swapped out directly and not through a command, so the window keeps its
        // size and the two pictures can be laid over each other. It is put back before returning,
        // since the caller goes on to use it.
        image::LoadedImage kept = std::exchange(access.image, image::LoadedImage{});
        QImage background = Grab();
        access.image = std::move(kept);
        return background;
    }

    // The grabbed window is its background with the reference drawing laid over it.
    void ExpectPreview(const QImage& grabbed, const QImage& background, bool previewOn) {
        ASSERT_EQ(grabbed.size(), background.size());
        testutil::Canvas expected(grabbed.width(), grabbed.height());
        preview::PaintPreview(access.image, previewOn, Anchor(), expected);
        int mismatches = 0;
        for (int y = 0; y < grabbed.height(); ++y) {
            for (int x = 0; x < grabbed.width(); ++x) {
                const preview::Rgb32 drawn = expected.At(x, y);
                // Where the reference canvas still has its fill colour nothing was drawn, so the
                // window must show its own background there; elsewhere the drawn colour must
                // appear.
                const QRgb want = drawn == testutil::BACKGROUND ? background.pixel(x, y) : drawn;
                // The count goes up for each wrong pixel, but just the first four are printed, so
                // a shifted picture does not flood the log. The total is checked at the end.
                if (grabbed.pixel(x, y) != want && ++mismatches < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << grabbed.pixel(x, y) << ", not " << want;
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    void Open(const std::string& path, std::string width, std::string height) {
        ui.openReplies.push_back(Chosen(path));
        ui.promptReplies.push_back(std::pair(std::move(width), std::move(height)));
        access.OnOpen();
    }
};

TEST_F(PreviewPixelTest, GreyImageUnderItsGrid) {
    access.InitDialog();
    WriteBytes(dir / "grey.raw", Bytes(128 * 64, 0x80));
    Open(dir / "grey.raw", "128", "64");
    access.PreviewToggle()->click();
    const QImage grabbed = Grab();
    const auto [ax, ay] = Anchor();
    // Grid lines cover row 0 and column 0 and then each multiple of 64, so the first grey pixel is
    // at 1,1. Column 64 is black where the second tile begins, and the last pixel, 127,63, is grey
    // as no line closes the grid.
    EXPECT_EQ(grabbed.pixel(ax + 1, ay + 1), qRgb(0x80, 0x80, 0x80));
    EXPECT_EQ(grabbed.pixel(ax + 64, ay + 10), qRgb(0, 0, 0));
    EXPECT_EQ(grabbed.pixel(ax + 127, ay + 63), qRgb(0x80, 0x80, 0x80));
    ExpectPreview(grabbed, Background(), true);
}

TEST_F(PreviewPixelTest, PaletteColoursAndRandomPixels) {
    access.InitDialog();
    Bytes pixels = Pattern(192 * 128, 3);
    pixels[192 + 5] = 2;  // row 1: row 0 is under the grid
    WriteBytes(dir / "colour.raw", pixels);
    Bytes palette = Pattern(image::PALETTE_BYTES, 9);
    // The palette has three bytes per colour, so entry 2 begins at 2 * 3 = 6. The pixel at row 1,
    // column 5 was set to 2 above and has to show this colour in the window.
    palette[6] = 0x11;
    palette[7] = 0x22;
    palette[8] = 0x33;
    WriteBytes(dir / "colour.ACT", palette);
    Open(dir / "colour.raw", "192", "128");
    access.PreviewToggle()->click();
    const QImage grabbed = Grab();
    EXPECT_EQ(grabbed.pixel(Anchor().x + 5, Anchor().y + 1), qRgb(0x11, 0x22, 0x33));
    ExpectPreview(grabbed, Background(), true);
}

TEST_F(PreviewPixelTest, NothingIsDrawnWhileOffOrWithoutAnImage) {
    access.InitDialog();
    dialog.resize(400, 400);  // as a user may drag the frame, to where the preview would be
    const QImage background = Grab();
    // Set directly and not by the toggle, so the window keeps its 400 x 400 and the two pictures
    // can be compared.
    access.previewOn = true;  // on, but nothing opened
    EXPECT_EQ(Grab(), background);

    Open(Image("a.raw", 4096), "64", "64");
    access.previewOn = false;
    // Opening with the preview on has sized the window for the image, so it is made large again;
    // otherwise the place where the image would be drawn might lie outside the window.
    dialog.resize(400, 400);
    EXPECT_EQ(Grab(), Background());
}

}  // namespace

}  // namespace qtesk
