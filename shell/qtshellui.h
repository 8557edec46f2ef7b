#pragma once

#include <QStringList>
#include <string>

#include "shell/shellui.h"

class QFileDialog;
class QWidget;

namespace qtesk::shell {

class DimensionsDialog;

// A filter list of the form "label|pattern;pattern|label|pattern||" as Qt's file dialogs take it:
// "label (patterns)", the patterns blank-separated, "*.*" matching every file.
QStringList FileDialogFilters(const std::string& filterList);

// Gives the dialog the list's choices, each shown by its label alone.
void SetFileFilters(QFileDialog& dialog, const std::string& filterList);

// A file by its full path as Qt gives it.
ChosenFile ChosenFromQt(const QString& path);

// The title of every message box: the program file's name without its extension.
QString ApplicationTitle();

// The real dialogs, owned by the main dialog.
class QtShellUi : public ShellUi {
public:
    QtShellUi(QWidget& ownerWindow, DimensionsDialog& dimensionsPrompt)
        : owner(ownerWindow), prompt(dimensionsPrompt) {}

    void ShowMessage(const image::Message& message) override;
    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override;
    std::optional<ChosenFile> AskOpenPath() override;
    std::optional<ChosenFile> AskSavePath(const std::string& initialName) override;
    void RunAboutBox() override;
    void SetDialogFolders(const std::string& openFolder, const std::string& saveFolder) override;

private:
    QWidget& owner;
    std::string openStart;
    std::string saveStart;
    DimensionsDialog& prompt;
};

}  // namespace qtesk::shell
