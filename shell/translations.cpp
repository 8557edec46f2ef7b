/*
 * Finds the program's translation among its resources and installs it over Qt's own, both owned by
 * the application.
 */
#include "shell/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qtesk::shell {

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
    // Without it Qt's is not installed either, so the dialogs don't mix two languages.
    if (!program) {
        return;
    }
    auto* qt = new QTranslator(&application);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    }
    // The application takes ownership before release() gives it up; installTranslator() does not.
    // Installed last, it is searched first.
    program->setParent(&application);
    QCoreApplication::installTranslator(program.release());
}

}  // namespace qtesk::shell
