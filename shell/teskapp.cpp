#include "shell/teskapp.h"

#include <algorithm>

#include "shell/maindialog.h"

namespace qtesk::shell {

std::string CommandLineTail(const std::vector<std::string>& arguments) {
    const auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::string tail;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        tail += (i > 0 ? " " : "") + arguments[i];
    }
    if (std::all_of(tail.begin(), tail.end(), isBlank)) {
        return {};
    }
    // A file manager hands over one argument, the file's own name, blanks and all.
    if (arguments.size() == 1) {
        return tail;
    }
    return std::string(std::find_if_not(tail.begin(), tail.end(), isBlank), tail.end());
}

TeskApp::TeskApp(int& argc, char** argv)
    : application(argc, argv), arguments(argv + std::min(argc, 1), argv + argc) {}

void GiveStartupPath(MainDialog& dialog, const std::vector<std::string>& arguments) {
    if (std::string tail = CommandLineTail(arguments); !tail.empty()) {
        dialog.hasStartupPath = 1;
        dialog.startupPath = std::move(tail);
    } else {
        dialog.hasStartupPath = 0;
    }
}

int TeskApp::StartUp() {
    MainDialog dialog;
    GiveStartupPath(dialog, arguments);
    dialog.exec();
    return 0;
}

}  // namespace qtesk::shell
