/*
 * Builds the command-line tools' messages and writes them so that stdout and stderr keep the order
 * they were told in. Console::Line puts a text under the program's name; Refused and Warning feed
 * it, and Report and Warn pass the result to PrintLine, which drains stdout before writing
 * elsewhere. Parse gives back a status when the run must end at once. Finish belongs last, because
 * PrintLine ignores a failed write and the flush in Finish brings it to light.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "cli/words.h"
#include "image/rawfile.h"

namespace qtesk::cli {

std::string ForTerminal(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        // Through unsigned char a byte of 0x80 or more stays large instead of turning negative, so
        // UTF-8 names pass unescaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            shown += c;
            continue;
        }
        // Room for a backslash, three octal digits and the closing NUL; the byte 27 becomes \033.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
        shown += escaped;
    }
    return shown;
}

void PrintLine(std::FILE* stream, const std::string& text) {
    std::string shown = ::isatty(::fileno(stream)) == 1 ? ForTerminal(text) : text;
    // A manifest's name can hold a NUL, which no file name holds: written as it is it would
    // show nothing, so it is spelt as on a terminal, wherever the line goes.
    for (std::size_t at = shown.find('\0'); at != std::string::npos;
         at = shown.find('\0', at + 4)) {
        // One byte becomes four, so the search goes on four places later: with a NUL at 1, the
        // next look starts at 5.
        shown.replace(at, 1, "\\000");
    }
    // Added after the escaping, which would have turned the newline into \012.
    shown += '\n';
    // Out of a terminal stdout is held until its buffer fills; what it was told before this
    // line goes first, so that both streams into one file keep the order they were told in.
    if (stream != stdout) {
        std::fflush(stdout);
    }
    std::fwrite(shown.data(), 1, shown.size(), stream);
}

std::string Console::Line(const std::string& text, std::error_code reason, bool warning) const {
    std::string line = program + ": ";
    if (warning) {
        line += "warning: ";
    }
    line += text;
    if (reason) {
        line += ": " + reason.message();
    }
    return line;
}

namespace {

std::string About(const std::string& image, const std::string& text) {
    return image.empty() ? text : image + ": " + text;
}

}  // namespace

std::string Console::Refused(const image::Refusal& refusal, const std::string& image) const {
    return Line(About(image, words::Of(refusal)), refusal.reason);
}

std::string Console::Warning(const image::Refusal& refusal, const std::string& image) const {
    return Line(About(image, words::Of(refusal)), refusal.reason, true);
}

void Console::Report(const image::Refusal& refusal) const {
    PrintLine(stderr, Refused(refusal));
}

void Console::Warn(const image::Refusal& warning) const {
    PrintLine(stderr, Warning(warning));
}

int Console::Finish(int status) const {
    // The error flag stays set after an earlier failed write, so it is asked even when this last
    // flush succeeds.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        PrintLine(stderr, Line(words::ErrorWritingOutput(), image::LastError()));
        return EXIT_REFUSED;
    }
    return status;
}

std::optional<int> Console::Parse(CLI::App& app, int argc, char** argv,
                                  const std::function<void()>& check) const {
    // The checks run inside the try, so what they throw ends like CLI11's own refusals. Help and
    // version are ParseErrors too and have to be caught first, or they would end as bad usage.
    try {
        app.parse(argc, argv);
        if (check) {
            check();
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        PrintLine(stderr, program + ": " + e.what());
        std::fputs(UsageLine(app, program).c_str(), stderr);
        std::fputs(("Run " + program + " --help for more.\n").c_str(), stderr);
        return EXIT_USAGE;
    }
    return std::nullopt;
}

std::string UsageFormatter::make_usage(const CLI::App* app, std::string name) const {
    std::string line = "Usage: " + name;
    if (!app->get_options([](const CLI::Option* opt) { return opt->nonpositional(); }).empty()) {
        line += " [OPTIONS]";
    }
    for (const CLI::Option* positional :
         app->get_options([](const CLI::Option* opt) { return opt->get_positional(); })) {
        line += " " + make_option_usage(positional);
    }
    return line + "\n";
}

std::string UsageLine(const CLI::App& app, const std::string& name) {
    return UsageFormatter().make_usage(&app, name);
}

CLI::Validator NotEmpty(const std::string& refusal) {
    return CLI::Validator(
        [text = refusal](const std::string& value) { return value.empty() ? text : std::string(); },
        "");
}

bool NamesAFolder(const std::string& path) {
    // With an error code the test does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code ignored;
    return path.ends_with('/') || std::filesystem::is_directory(path, ignored);
}

std::string ResolveBase(const std::string& base, const std::string& imagePath) {
    if (!NamesAFolder(base)) {
        return base;
    }
    const std::string imageName = std::filesystem::path(imagePath).filename().string();
    // The base out/ with the image in/map.raw gives out/map.raw.
    return (base.ends_with('/') ? base : base + "/") + imageName;
}

}  // namespace qtesk::cli
