// The keyboard focus on the main window's buttons: a ring of its own, apart from the default
// button's outline, that stands out against the face it is drawn on, as the buttons are drawn.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <string>

#include "shell/maindialog.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"
#include "tests/testutil.h"

namespace qtesk {

namespace {

using testutil::Chosen;
using testutil::Contrast;

class FocusRingTest : public ::testing::Test {
protected:
    void SetUp() override {
        access.InitDialog();
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        testutil::WriteBytes(dir / "image.raw", testutil::Pattern(4096));
        ui.openReplies.push_back(Chosen(dir / "image.raw"));
        ui.promptReplies.push_back(std::pair("64", "64"));
        access.OnOpen();
    }

    // The button as drawn with the focus on it, once the keyboard has moved it there or not.
    QImage Drawn(QPushButton& button, bool byKeyboard) {
        button.setFocus(Qt::TabFocusReason);
        dialog.setAttribute(Qt::WA_KeyboardFocusChange, byKeyboard);
        return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    testutil::TempDir dir;
    testutil::ScriptedShellUi ui;
    shell::MainDialog dialog{&ui};
    shell::MainDialogTestAccess access{dialog};
};

// What the focus adds to a button is a ring inside its face, clear of the outline that marks the
// default button, and every pixel of it stands at least 3:1 against the face beneath it.
TEST_F(FocusRingTest, RingStandsApartFromTheDefaultOutlineAndOutOfTheFace) {
    struct Case {
        const char* name;
        QPushButton* (shell::MainDialogTestAccess::*button)() const;
        bool pressed;
    };
    const Case cases[] = {
        {"Open, the default button", &shell::MainDialogTestAccess::OpenButton, false},
        {"Tesk", &shell::MainDialogTestAccess::SplitButton, false},
        {"Preview, up", &shell::MainDialogTestAccess::PreviewToggle, false},
        {"Preview, down", &shell::MainDialogTestAccess::PreviewToggle, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPushButton& button = *(access.*c.button)();
        if (button.isCheckable()) {
            button.setChecked(c.pressed);
        }
        const QImage plain = Drawn(button, false);
        const QImage focused = Drawn(button, true);
        ASSERT_EQ(plain.size(), focused.size());
        const int edge = static_cast<int>(2 * button.devicePixelRatioF());
        int ring = 0;
        int onTheOutline = 0;
        double weakest = 100;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const QRgb before = plain.pixel(x, y);
                const QRgb after = focused.pixel(x, y);
                if (before == after) {
                    continue;
                }
                ++ring;
                if (x < edge || y < edge || x >= plain.width() - edge ||
                    y >= plain.height() - edge) {
                    ++onTheOutline;
                }
                weakest = std::min(weakest, Contrast(before, after));
            }
        }
        // All the way round, on each side.
        EXPECT_GE(ring, 2 * (plain.width() + plain.height()) - 40) << "no ring";
        EXPECT_EQ(onTheOutline, 0) << "the focus changes the outline the default button has";
        EXPECT_GE(weakest, 3.0) << "the ring against the face it is drawn on";
    }
}

// Until the keyboard moves the focus, the window is drawn as the application's style draws it.
TEST_F(FocusRingTest, WindowWithoutAKeyboardFocusIsDrawnAsTheStyleDrawsIt) {
    access.PreviewToggle()->setChecked(true);
    dialog.setAttribute(Qt::WA_KeyboardFocusChange, false);
    const QImage ours = dialog.grab().toImage();
    for (QPushButton* button :
         {access.OpenButton(), access.SplitButton(), access.PreviewToggle()}) {
        button->setStyle(QApplication::style());
    }
    EXPECT_TRUE(dialog.grab().toImage() == ours);
}

}  // namespace

}  // namespace qtesk
