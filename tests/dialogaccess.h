#pragma once

// The tests' way into the dialogs: the handlers they call and the state they read and set, which
// the program keeps to the dialogs themselves.

#include <QIcon>
#include <cstdint>
#include <string>
#include <utility>

#include "image/loadedimage.h"
#include "preview/geometry.h"
#include "shell/dimensionsdialog.h"
#include "shell/maindialog.h"

class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qtesk::shell {

class MainDialogTestAccess {
public:
    explicit MainDialogTestAccess(MainDialog& mainDialog)
        : image(mainDialog.image),
          previewOn(mainDialog.previewOn),
          hasStartupPath(mainDialog.hasStartupPath),
          progressBar(mainDialog.progressBar),
          appIcon(mainDialog.appIcon),
          dialog(mainDialog) {}

    bool InitDialog() { return dialog.InitDialog(); }
    void LoadImageFile(const std::string& path) { dialog.LoadImageFile(path); }
    void OnOpen() { dialog.OnOpen(); }
    void OnSplit() { dialog.OnSplit(); }
    void OnSystemCommand(std::uint32_t command, std::int32_t parameter) {
        dialog.OnSystemCommand(command, parameter);
    }
    void OnLeftButtonUp(std::uint32_t flags, preview::Point point) {
        dialog.OnLeftButtonUp(flags, point);
    }

    QWidget* Control(int id) const { return dialog.Control(id); }
    QPushButton* Button(int id) const { return dialog.Button(id); }
    preview::Rect ControlRect(int id) const { return dialog.ControlRect(id); }
    QMenu* SystemMenu() const { return dialog.SystemMenu(); }

    image::LoadedImage& image;
    std::int32_t& previewOn;
    const std::int32_t& hasStartupPath;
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
