#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "image/refusal.h"

namespace qtesk::cli {

inline constexpr int EXIT_REFUSED = 1;
inline constexpr int EXIT_USAGE = 2;

// A file name can hold any byte but '/' and NUL; on a terminal its control bytes are shown
// escaped (\033), so that a name cannot move the cursor or change colours. Our own texts hold
// none.
std::string ForTerminal(const std::string& text);

// Writes a line, escaped when the stream is a terminal, and its NUL bytes as \000 everywhere; a
// failure shows when the stream is flushed at the end. A line for stderr puts out what stdout
// holds first.
void PrintLine(std::FILE* stream, const std::string& text);

// What the command-line tools print, under the program's name.
class Console {
public:
    explicit Console(std::string programName) : program(std::move(programName)) {}

    // A line on stderr: the program's name, "warning: " for a warning, the text, and the
    // system's reason after it.
    std::string Line(const std::string& text, std::error_code reason = {},
                     bool warning = false) const;
    // A refusal that ends the command, and one it goes on after, in the tools' words; in a run
    // of several images, image names the one it is about.
    std::string Refused(const image::Refusal& refusal, const std::string& image = {}) const;
    std::string Warning(const image::Refusal& refusal, const std::string& image = {}) const;
    void Report(const image::Refusal& refusal) const;
    void Warn(const image::Refusal& warning) const;
    // Output that could not be written turns a success into a failure.
    int Finish(int status) const;
    // Parses the command line and runs the checks that CLI11 cannot express; a value is the
    // status to end with at once (help, version, bad usage with CLI11's words and usage line).
    std::optional<int> Parse(CLI::App& app, int argc, char** argv,
                             const std::function<void()>& check = {}) const;

private:
    std::string program;
};

// CLI11's own usage line changed its form between versions (2.6 dropped "Usage:"); the tools'
// help and their bad-usage message keep one form whichever CLI11 they are built with.
class UsageFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override;
};

// The tool's usage line, "Usage: NAME [OPTIONS] POSITIONALS", ending in a newline.
std::string UsageLine(const CLI::App& app, const std::string& name);

// Refuses an empty value with this text.
CLI::Validator NotEmpty(const std::string& refusal);

// A base that names a folder (ends in '/' or is one) means "into this folder", the files named
// after the image.
std::string ResolveBase(const std::string& base, const std::string& imagePath);
bool NamesAFolder(const std::string& path);

}  // namespace qtesk::cli
