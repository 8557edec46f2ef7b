#pragma once

#include <QApplication>
#include <string>
#include <vector>

// The image path given on the command line: the arguments after the program's name joined by
// single blanks, blanks and control characters at its start skipped. Empty for none.
std::string CommandLineTail(const std::vector<std::string>& arguments);

class MainDialog;

// Gives the dialog its start-up path, when the command line holds one.
void GiveStartupPath(MainDialog& dialog, const std::vector<std::string>& arguments);

// The application: runs the main dialog as the program's window and ends when it closes.
class TeskApp {
public:
    TeskApp(int& argc, char** argv);

    int StartUp();

private:
    QApplication application;
    std::vector<std::string> arguments;  // without the program's name and Qt's own options
};
