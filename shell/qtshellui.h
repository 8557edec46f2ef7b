#pragma once

#include <string>

#include "shell/shellui.h"

class QFileDialog;
class QWidget;

namespace qtesk::shell {

class DimensionsDialog;

// A file by its full path as Qt gives it.
ChosenFile ChosenFromQt(const QString& path);

// The title of every message box: the program file's name without its extension.
QString ApplicationTitle();

// The real dialogs, owned by the main dialog.
class QtShellUi : public ShellUi {
public:
    QtShellUi(QWidget& ownerWindow, DimensionsDialog& dimensionsPrompt)
        : owner(ownerWindow), prompt(dimensionsPrompt) {}

    void ShowMessage(const ShownMessage& message) override;
    bool RunDimensionsPrompt(std::string& widthText, std::string& heightText) override;
    std::optional<ChosenFile> AskOpenPath() override;
    std::optional<ChosenFile> AskSavePath(const std::string& initialName) override;
    void RunAboutBox() override;
    std::optional<ChosenFile> AskJoinSource() override;
    std::optional<ChosenFile> AskJoinedPath(const std::string& initialName) override;
    bool OfferToOpen(const ShownMessage& told) override;
    void SetDialogFolders(const std::string& openFolder, const std::string& saveFolder) override;

private:
    QWidget& owner;
    std::string openStart;
    std::string saveStart;
    DimensionsDialog& prompt;
};

}  // namespace qtesk::shell
