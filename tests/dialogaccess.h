/*
 * Two thin wrappers each hold a reference to a dialog the test has already built, and forward
 * calls and reads to it. Neither owns nor copies anything, so the dialog must outlive its wrapper,
 * and a change made through either side shows at once in the other.
 */
#pragma once

// The tests' way into the dialogs: the handlers they call and the state they read and set, which
// the program keeps to the dialogs themselves.

#include <QIcon>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>

#include "image/loadedimage.h"
#include "preview/geometry.h"
#include "shell/dimensionsdialog.h"
#include "shell/logo.h"
#include "shell/maindialog.h"
#include "shell/pushtoggle.h"

class QLineEdit;
class QMenu;
class QProgressBar;

namespace qtesk::shell {

class MainDialogTestAccess {
public:
    // The initializers read the parameter, not the dialog member, because members initialize in
    // declaration order and dialog comes last.
    explicit MainDialogTestAccess(MainDialog& mainDialog)
        : image(mainDialog.image),
          previewOn(mainDialog.previewOn),
          hasStartupPath(mainDialog.hasStartupPath),
          progressBar(mainDialog.progressBar),
          appIcon(mainDialog.appIcon),
          dialog(mainDialog) {}

    void InitDialog() { dialog.InitDialog(); }
    void LoadImageFile(const std::string& path) { dialog.LoadImageFile(path); }
    void OnOpen() { dialog.OnOpen(); }
    void OnSplit() { dialog.OnSplit(); }
    void OnLeftButtonUp(preview::Point point) { dialog.OnLeftButtonUp(point); }

    QPushButton* OpenButton() const { return dialog.openButton; }
    QPushButton* SplitButton() const { return dialog.splitButton; }
    QPushButton* PreviewToggle() const { return dialog.previewToggle; }
    QWidget* PreviewArea() const { return dialog.previewArea; }
    QWidget* Logo() const { return dialog.logo; }
    // A control's outer rectangle in client coordinates, measured now.
    static preview::Rect ControlRect(const QWidget* control) {
        // Geometry is relative to the parent widget, so the result is in the dialog's client
        // coordinates only for its direct children.
        const QRect place = control->geometry();
        // Right and bottom are exclusive: left 10 and width 20 give 30, where QRect::right() would
        // return 29.
        return {place.left(), place.top(), place.left() + place.width(),
                place.top() + place.height()};
    }
    QMenu* WindowMenu() const { return dialog.windowMenu; }

    image::LoadedImage& image;
    bool& previewOn;
    const bool& hasStartupPath;
    // A reference to the pointer itself, so a test sees the current bar even if the pointer is set
    // after this wrapper is built.
    QProgressBar* const& progressBar;
    const QIcon& appIcon;

private:
    MainDialog& dialog;
};

class DimensionsDialogTestAccess {
public:
    explicit DimensionsDialogTestAccess(const DimensionsDialog& dimensionsPrompt)
        : prompt(dimensionsPrompt) {}

    QLineEdit* WidthBox() const { return prompt.WidthBox(); }
    QLineEdit* HeightBox() const { return prompt.HeightBox(); }

private:
    const DimensionsDialog& prompt;
};

}  // namespace qtesk::shell
