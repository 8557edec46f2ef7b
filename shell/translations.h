#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

class QCoreApplication;
class QLocale;
class QTranslator;

namespace qtesk::shell {

// The program's translation for the language; null for English, for the C locale and for a
// language it has none for, which all see the texts as they are written.
std::unique_ptr<QTranslator> ProgramTranslator(const QLocale& locale);

// Gives the application the program's translation for the language, and Qt's own for its
// dialogs where the system has it.
void InstallTranslations(QCoreApplication& application, const QLocale& locale);

// A text the core made, in the user's language: the core's words are matched against the texts
// it is known to make, with the path or number it holds carried over. A text it is not known to
// make is shown as it is.
QString CoreText(const std::string& text);

// Every text of the core the desktop program shows: the English as the core makes it around
// the example, and the translation's source, with %1 where the example goes.
struct KnownCoreText {
    std::string made;
    const char* source;
};
std::vector<KnownCoreText> KnownCoreTexts(const std::string& example);

// The context the core's texts are translated in.
inline constexpr char CORE_TEXTS[] = "qtesk::shell::CoreTexts";

}  // namespace qtesk::shell
