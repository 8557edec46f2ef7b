#pragma once

#include <optional>
#include <string>

#include "image/imageloader.h"
#include "shell/messages.h"

namespace qtesk::shell {

struct ChosenFile {
    std::string path;       // full path
    std::string name;       // without the folder
    bool pngTiles = false;  // saved as PNG tiles with a manifest, not raw tiles
};

// Everything the main dialog's handlers ask of the user, so they run under a script as well as
// with the real dialogs.
class ShellUi : public image::OpenUi {
public:
    virtual void ShowMessage(const ShownMessage& message) = 0;
    // What the open warns of is shown as the shell words it.
    void Warn(const image::Refusal& warning) final { ShowMessage(Messages::Of(warning)); }
    virtual std::optional<ChosenFile> AskOpenPath() = 0;
    virtual std::optional<ChosenFile> AskSavePath(const std::string& initialName) = 0;
    virtual void RunAboutBox() = 0;
    // Where the file dialogs that follow start: the folder of the image last opened or chosen,
    // and that of the image loaded; empty for none yet.
    virtual void SetDialogFolders(const std::string& /*openFolder*/,
                                  const std::string& /*saveFolder*/) {}
};

}  // namespace qtesk::shell
