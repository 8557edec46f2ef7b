#include "shell/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <functional>

#include "image/messages.h"
#include "shell/bytestring.h"

namespace qtesk::shell {

namespace {

struct CoreTextRule {
    std::function<std::string(const std::string&)> make;
    const char* source;
};

// What the core says, and the same for the translator; %1 is the path the text names. The
// filters' labels are the file dialogs' own.
const std::vector<CoreTextRule>& CoreTextRules() {
    using namespace image::messages;
    static const std::vector<CoreTextRule> rules = {
        {[](const std::string& p) { return ErrorOpeningFile(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Error opening file %1")},
        {[](const std::string& p) { return ImageFileTooLarge(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Image file is too large: %1")},
        {[](const std::string& p) { return ErrorReadingFile(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Error reading file %1")},
        {[](const std::string& p) { return NotEnoughMemory(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Not enough memory to open %1")},
        {[](const std::string& p) { return PaletteTooShort(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts",
                           "Palette file %1 is shorter than 768 bytes and is not used")},
        {[](const std::string&) { return SizesNegative().text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Sizes must not be negative")},
        {[](const std::string&) { return SizesTooLarge().text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Sizes are too large")},
        {[](const std::string&) { return SizesNotDivisible().text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Sizes are not divisble by 64")},
        {[](const std::string&) { return SizesDoNotMatch().text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts",
                           "Image size, and Image file size, do not match")},
        {[](const std::string& p) { return ErrorWritingFile(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Error writing file %1")},
        {[](const std::string& p) { return WouldOverwriteImage(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts",
                           "Error writing file %1: it is the image being split")},
        {[](const std::string& p) { return WouldOverwritePalette(p).text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts",
                           "Error writing file %1: it is the palette of the image being split")},
        {[](const std::string&) { return desktop::SplitNotice().text; },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Please enter the base name")},
        {[](const std::string&) { return std::string("Raw Files (*.raw)"); },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Raw Files (*.raw)")},
        {[](const std::string&) { return std::string("All files (*.*)"); },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "All files (*.*)")},
        {[](const std::string&) { return std::string("Base name"); },
         QT_TRANSLATE_NOOP("qtesk::shell::CoreTexts", "Base name")},
    };
    return rules;
}

// Stands for the path while a rule's text is cut into what comes before and after it.
constexpr char PLACE[] = "\x1F";

}  // namespace

std::unique_ptr<QTranslator> ProgramTranslator(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(locale, QStringLiteral("qtesk"), QStringLiteral("_"),
                          QStringLiteral(":/i18n"))) {
        return nullptr;
    }
    return translator;
}

void InstallTranslations(QCoreApplication& application, const QLocale& locale) {
    std::unique_ptr<QTranslator> program = ProgramTranslator(locale);
    if (!program) {
        return;
    }
    auto* qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    }
    program->setParent(&application);
    QCoreApplication::installTranslator(program.release());
}

std::vector<KnownCoreText> KnownCoreTexts(const std::string& example) {
    std::vector<KnownCoreText> known;
    for (const CoreTextRule& rule : CoreTextRules()) {
        known.push_back({rule.make(example), rule.source});
    }
    return known;
}

QString CoreText(const std::string& text) {
    // The rule that leaves the least of the text to the path: "Error writing file %1" would
    // also read the longer texts that begin the same way.
    const CoreTextRule* best = nullptr;
    std::string argument;
    std::size_t bestFixed = 0;
    for (const CoreTextRule& rule : CoreTextRules()) {
        const std::string pattern = rule.make(PLACE);
        const std::size_t at = pattern.find(PLACE);
        if (at == std::string::npos) {
            if (pattern == text) {
                return QCoreApplication::translate(CORE_TEXTS, rule.source);
            }
            continue;
        }
        const std::string_view before(pattern.data(), at);
        const std::string_view after(pattern.data() + at + 1, pattern.size() - at - 1);
        const std::size_t fixed = before.size() + after.size();
        if (text.size() >= fixed && text.starts_with(before) && text.ends_with(after) &&
            (!best || fixed > bestFixed)) {
            best = &rule;
            bestFixed = fixed;
            argument = text.substr(before.size(), text.size() - fixed);
        }
    }
    if (!best) {
        return TextToQt(text);
    }
    return QCoreApplication::translate(CORE_TEXTS, best->source).arg(TextToQt(argument));
}

}  // namespace qtesk::shell
