/*
 * Turns the command line into an optional image path and runs the main dialog with it. The
 * constructor lets QApplication take its own options out first, so the member order matters, and
 * keeps the rest, a leading "--" included. StartUp hands that to GiveStartupPath, which has
 * CommandLineTail drop the "--" and join what follows.
 */
#include "shell/teskapp.h"

#include <QLocale>
#include <algorithm>
#include <string_view>

#include "shell/maindialog.h"
#include "shell/translations.h"

namespace qtesk::shell {

std::string CommandLineTail(const std::vector<std::string>& arguments) {
    // Unsigned, since bytes of a UTF-8 name from 128 up could be negative as plain char and pass
    // for blanks.
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const std::size_t first = !arguments.empty() && arguments.front() == "--" ? 1 : 0;
    std::string tail;
    for (std::size_t i = first; i < arguments.size(); ++i) {
        tail += (i > first ? " " : "") + arguments[i];
    }
    // True for an empty tail too, so past this point at least one argument follows "--".
    if (std::all_of(tail.begin(), tail.end(), isBlank)) {
        return {};
    }
    // A file manager hands over one argument, the file's own name, blanks and all.
    if (arguments.size() - first == 1) {
        return tail;
    }
    // Only the start is trimmed: " a" and "b " give "a b ".
    return std::string(std::find_if_not(tail.begin(), tail.end(), isBlank), tail.end());
}

StartupRequest RequestOf(const std::vector<std::string>& arguments) {
    // The size check leaves "-- --help" to be a path.
    if (arguments.size() == 1 && arguments.front() == "--help") {
        return StartupRequest::Help;
    }
    if (arguments.size() == 1 && arguments.front() == "--version") {
        return StartupRequest::Version;
    }
    return StartupRequest::Run;
}

const char* UsageText() {
    return "Usage: qtesk [IMAGE]\n"
           "       qtesk -- IMAGE\n"
           "Opens a window that cuts an 8-bit raw image into 64 x 64 tiles; with IMAGE, that\n"
           "image is opened first and its width and height are asked for. After --, IMAGE may\n"
           "begin with a dash.\n"
           "\n"
           "  --help     print this and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "qtesk-split and qtesk-join do the same on the command line; see qtesk(1).\n";
}

// Qt takes options such as -style wherever they stand, so after a first "--" it sees none.
TeskApp::TeskApp(int& argc, char** argv)
    : optionsEnded(argc > 1 && std::string_view(argv[1]) == "--"),
      qtArgc(optionsEnded ? 1 : argc),
      application(qtArgc, argv),
      arguments(optionsEnded ? argv + 1 : argv + std::min(qtArgc, 1),
                optionsEnded ? argv + argc : argv + qtArgc) {}

void GiveStartupPath(MainDialog& dialog, const std::vector<std::string>& arguments) {
    if (std::string tail = CommandLineTail(arguments); !tail.empty()) {
        dialog.hasStartupPath = true;
        dialog.startupPath = std::move(tail);
    } else {
        dialog.hasStartupPath = false;
    }
}

int TeskApp::StartUp() {
    // Before the dialog is built, so that texts looked up in its constructor are already
    // translated.
    InstallTranslations(application, QLocale());
    MainDialog dialog;
    GiveStartupPath(dialog, arguments);
    // Escape, the close box and the window menu all end the dialog, and with it the program.
    QObject::connect(&dialog, &QDialog::finished, &application, &QCoreApplication::quit);
    dialog.show();
    return QApplication::exec();
}

}  // namespace qtesk::shell
