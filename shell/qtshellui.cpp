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

std::optional<ChosenFile> RunFileDialog(QFileDialog& dialog) {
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
    return ChosenFromQt(path);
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
    return prompt.Ask(widthText, heightText);
}

std::optional<ChosenFile> QtShellUi::AskOpenPath() {
    QFileDialog dialog(&owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist comes back too, and fails to open.
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!openStart.empty()) {
        dialog.setDirectory(PathToQt(openStart));
    }
    SetFileFilters(dialog, Messages::OpenFilters());
    return RunFileDialog(dialog);
}

std::optional<ChosenFile> QtShellUi::AskSavePath(const std::string& initialName) {
    QFileDialog dialog(&owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!saveStart.empty()) {
        dialog.setDirectory(PathToQt(saveStart));
    }
    SetFileFilters(dialog, Messages::SaveFilters());
    if (!initialName.empty()) {
        dialog.selectFile(PathToQt(initialName));
    }
    return RunFileDialog(dialog);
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
