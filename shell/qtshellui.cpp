#include "shell/qtshellui.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include "shell/aboutdialog.h"
#include "shell/bytestring.h"
#include "shell/dimensionsdialog.h"
#include "shell/messages.h"

namespace qtesk::shell {

namespace {

// Each choice shown by its label alone.
void SetFileFilters(QFileDialog& dialog, const QStringList& filters) {
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters(filters);
}

// Where a dialog starts: Qt cannot show a folder whose name is not UTF-8, nor list it, so the
// nearest folder above it that it can show, never the working folder it would fall back to.
void StartIn(QFileDialog& dialog, const std::string& folder) {
    if (!folder.empty()) {
        dialog.setDirectory(NearestFolderInQt(folder));
    }
}

std::optional<QString> RunFileDialog(QFileDialog& dialog) {
    // Qt's own dialog everywhere: it matches the patterns without regard to case, adds the
    // default extension and behaves the same under test.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(QStringLiteral("Raw"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    QString path = dialog.selectedFiles().constFirst();
    // The default extension is for a name typed without one: a file listed without one, as
    // "All files" lists them, is opened as it is.
    const QString bare = path.chopped(dialog.defaultSuffix().size() + 1);
    if (dialog.acceptMode() == QFileDialog::AcceptOpen && !QFileInfo::exists(path) &&
        path.endsWith(QLatin1Char('.') + dialog.defaultSuffix()) && QFileInfo(bare).isFile()) {
        path = bare;
    }
    return path;
}

// The name offered for the save, taken as it was (with the default extension added or not): Qt
// showed a name that is not UTF-8 with U+FFFD in it, so the chosen folder gets the offered bytes.
std::optional<ChosenFile> TakenAsOffered(const QString& path, const std::string& offered,
                                         const QString& suffix) {
    const QFileInfo chosen(path);
    const QString shown = PathToQt(offered);
    std::string name = offered;
    if (chosen.fileName() == shown + QLatin1Char('.') + suffix) {
        name += "." + PathFromQt(suffix);
    } else if (chosen.fileName() != shown) {
        return std::nullopt;
    }
    std::string folder = PathFromQt(chosen.path());
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return ChosenFile{folder + name, name};
}

}  // namespace

ChosenFile ChosenFromQt(const QString& path) {
    return {PathFromQt(path), PathFromQt(QFileInfo(path).fileName())};
}

QString ApplicationTitle() {
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

void QtShellUi::ShowMessage(const ShownMessage& message) {
    // Qt centres a box on its parent. Before the main window shows there is nothing there to see,
    // and a box without a parent goes to the middle of the screen.
    QMessageBox box(message.stop ? QMessageBox::Critical : QMessageBox::NoIcon, ApplicationTitle(),
                    message.text, QMessageBox::Ok, owner.isVisible() ? &owner : nullptr);
    box.setWindowIcon(owner.windowIcon());
    // Read out with the box, not only its caption.
    box.setAccessibleDescription(box.text());
    // Paths are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtShellUi::RunDimensionsPrompt(std::string& widthText, std::string& heightText) {
    const std::optional<DimensionsTexts> typed = prompt.Ask({widthText, heightText});
    if (!typed) {
        return false;
    }
    widthText = typed->width;
    heightText = typed->height;
    return true;
}

std::optional<ChosenFile> QtShellUi::AskOpenPath() {
    QFileDialog dialog(&owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist comes back too, and fails to open.
    dialog.setFileMode(QFileDialog::AnyFile);
    StartIn(dialog, openStart);
    SetFileFilters(dialog, Messages::OpenFilters());
    const std::optional<QString> path = RunFileDialog(dialog);
    return path ? std::optional(ChosenFromQt(*path)) : std::nullopt;
}

std::optional<ChosenFile> QtShellUi::AskSavePath(const std::string& initialName) {
    QFileDialog dialog(&owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    StartIn(dialog, saveStart);
    SetFileFilters(dialog, Messages::SaveFilters());
    if (!initialName.empty()) {
        dialog.selectFile(PathToQt(initialName));
    }
    const std::optional<QString> path = RunFileDialog(dialog);
    if (!path) {
        return std::nullopt;
    }
    std::optional<ChosenFile> chosen;
    if (!PathFitsQt(initialName)) {
        chosen = TakenAsOffered(*path, initialName, dialog.defaultSuffix());
    }
    if (!chosen) {
        chosen = ChosenFromQt(*path);
    }
    chosen->pngTiles = dialog.selectedNameFilter() == Messages::PngTilesFilter();
    return chosen;
}

void QtShellUi::SetDialogFolders(const std::string& openFolder, const std::string& saveFolder) {
    openStart = openFolder;
    saveStart = saveFolder;
}

void QtShellUi::RunAboutBox() {
    AboutDialog about(&owner);
    about.exec();
}

}  // namespace qtesk::shell
