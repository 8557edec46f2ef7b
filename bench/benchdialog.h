#pragma once

// The desktop program as the benchmarks drive it, through what the program itself offers: the
// application, a user who answers every dialog at once, and the main dialog run as the program
// runs it, with an image given on the command line, which opens it with the preview on.

#include <QApplication>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/shellui.h"

class QPushButton;

namespace qtesk::shell {
class MainDialog;
}

namespace qtesk::bench {

// Made on first use, under Qt's offscreen platform unless QT_QPA_PLATFORM names another.
QApplication& Application();

// A folder of its own under $TMPDIR (or /tmp), removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    TempFolder(TempFolder&&) = delete;
    TempFolder& operator=(TempFolder&&) = delete;

    const std::string& Path() const { return path; }

private:
    std::string path;
};

// Writes a side x side image of varied bytes, and a palette beside it when asked; the path of
// the image.
std::string WriteSquareImage(const std::string& folder, std::int32_t side, bool palette);

// Takes the dimensions offered, saves to savePath and shows nothing.
class QuietUi : public shell::ShellUi {
public:
    void ShowMessage(const shell::ShownMessage& /*message*/) override {}
    bool RunDimensionsPrompt(std::string& /*widthText*/, std::string& /*heightText*/) override {
        return true;
    }
    std::optional<shell::ChosenFile> AskOpenPath() override { return std::nullopt; }
    std::optional<shell::ChosenFile> AskSavePath(const std::string& initialName) override;
    void RunAboutBox() override {}

    std::string savePath;
};

// Runs work inside the main dialog's modal run, the image at imagePath opened as the command
// line opens it and the window on the screen, then closes the dialog.
void WithOpenDialog(const std::string& imagePath, QuietUi& ui,
                    const std::function<void(shell::MainDialog& dialog)>& work);

// The main dialog's button of that label ("&Tesk"), as it shows it.
QPushButton* MainDialogButton(shell::MainDialog& dialog, const QString& label);

// Lets Qt deliver what is pending, as the event loop would between two commands.
void Settle();

}  // namespace qtesk::bench
