#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "messages.h"

inline constexpr int EXIT_REFUSED = 1;
inline constexpr int EXIT_USAGE = 2;

// A file name can hold any byte but '/' and NUL; on a terminal its control bytes are shown
// escaped (\033), so that a name cannot move the cursor or change colours. Our own texts hold
// none.
std::string ForTerminal(const std::string& text);

// Writes a line, escaped when the stream is a terminal; a failure shows when the stream is
// flushed at the end.
void PrintLine(std::FILE* stream, const std::string& text);

// What the command-line tools print, under the program's name.
class Console {
public:
    explicit Console(std::string programName) : program(std::move(programName)) {}

    // On stderr, with the system's reason after the text.
    void Report(const Message& message) const;
    // Output that could not be written turns a success into a failure.
    int Finish(int status) const;
    // Bad usage: CLI11's own words and usage line.
    int UsageError(const CLI::App& app, const CLI::ParseError& error) const;

private:
    std::string program;
};

// A base that names a folder (ends in '/' or is one) means "into this folder", the files named
// after the image.
std::string ResolveBase(const std::string& base, const std::string& imagePath);
bool NamesAFolder(const std::string& path);
