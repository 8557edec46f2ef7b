#pragma once

#include <QApplication>
#include <string>
#include <vector>

namespace qtesk::shell {

// The image path given on the command line: a single argument as it is, several joined by single
// blanks with blanks and control characters at the start skipped. Empty for none, and for
// nothing but blanks and control characters.
// A first argument "--" only ends the options: what follows is the path, dash or not.
std::string CommandLineTail(const std::vector<std::string>& arguments);

// --help and --version, when either is the whole command line, are answered before a display is
// needed, so that they work without one.
enum class StartupRequest { Run, Help, Version };
StartupRequest RequestOf(const std::vector<std::string>& arguments);

// What --help prints.
const char* UsageText();

class MainDialog;

// Gives the dialog its start-up path, when the command line holds one.
void GiveStartupPath(MainDialog& dialog, const std::vector<std::string>& arguments);

// The application: shows the main dialog as the program's window and ends when it closes.
class TeskApp {
public:
    TeskApp(int& argc, char** argv);

    int StartUp();

private:
    bool optionsEnded;  // the command line starts with "--"
    int qtArgc;         // what Qt sees of it; Qt keeps a reference
    QApplication application;
    std::vector<std::string> arguments;  // without the program's name and Qt's own options
};

}  // namespace qtesk::shell
