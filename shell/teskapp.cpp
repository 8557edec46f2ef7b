#include "teskapp.h"

#include <algorithm>

#include "maindialog.h"

std::string CommandLineTail(const std::vector<std::string>& arguments) {
    std::string tail;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        tail += (i > 0 ? " " : "") + arguments[i];
    }
    const auto start = std::find_if(tail.begin(), tail.end(),
                                    [](char c) { return static_cast<unsigned char>(c) > 32; });
    return std::string(start, tail.end());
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
