#pragma once

#include <QString>
#include <memory>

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

}  // namespace qtesk::shell
