// The shell's texts through Qt's translations: English as it stands, German complete.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTranslator>
#include <map>
#include <memory>
#include <set>

#include "image/messages.h"
#include "shell/aboutdialog.h"
#include "shell/bytestring.h"
#include "shell/dimensionsdialog.h"
#include "shell/maindialog.h"
#include "shell/qtshellui.h"
#include "shell/translations.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"

namespace qtesk {

namespace {

// The translation for the locale, installed for as long as the object lives.
class Translated {
public:
    explicit Translated(const char* locale)
        : translator(shell::ProgramTranslator(QLocale(locale))) {
        if (translator) {
            QCoreApplication::installTranslator(translator.get());
        }
    }
    ~Translated() {
        if (translator) {
            QCoreApplication::removeTranslator(translator.get());
        }
    }
    Translated(const Translated&) = delete;
    Translated& operator=(const Translated&) = delete;

    const QTranslator* Get() const { return translator.get(); }

private:
    std::unique_ptr<QTranslator> translator;
};

// Every text a user can see or hear of a window and its children, by where it is shown.
std::map<QString, QString> TextsOf(QWidget& window) {
    std::map<QString, QString> texts;
    const auto add = [&](const QString& where, const QString& text) {
        if (!text.isEmpty()) {
            texts[where] = text;
        }
    };
    add(QStringLiteral("title"), window.windowTitle());
    int n = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QString at = QString::number(n++) + QLatin1Char(' ');
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(at + QStringLiteral("button"), button->text());
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            add(at + QStringLiteral("label"), label->text());
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (const QAction* action : menu->actions()) {
                add(at + QStringLiteral("menu ") + QString::number(menu->actions().indexOf(action)),
                    action->text());
            }
        }
        add(at + QStringLiteral("name"), widget->accessibleName());
        add(at + QStringLiteral("description"), widget->accessibleDescription());
        add(at + QStringLiteral("tip"), widget->toolTip());
    }
    return texts;
}

// The three dialogs' texts, as built under the locale.
std::map<QString, QString> ShellTexts(const char* locale) {
    const Translated translated(locale);
    testutil::ScriptedShellUi ui;
    shell::MainDialog main(&ui);
    shell::MainDialogTestAccess(main).InitDialog();
    shell::DimensionsDialog prompt;
    shell::AboutDialog about;
    std::map<QString, QString> texts;
    for (auto [name, window] : {std::pair{"main ", static_cast<QWidget*>(&main)},
                                {"prompt ", &prompt},
                                {"about ", &about}}) {
        for (auto& [where, text] : TextsOf(*window)) {
            texts[QLatin1String(name) + where] = text;
        }
    }
    return texts;
}

TEST(Translations, EnglishAndTheCLocaleHaveNoneAndGermanHasOne) {
    EXPECT_EQ(Translated("C").Get(), nullptr);
    EXPECT_EQ(Translated("en_US").Get(), nullptr);
    EXPECT_EQ(Translated("en_GB").Get(), nullptr);
    EXPECT_NE(Translated("de_DE").Get(), nullptr);
    EXPECT_NE(Translated("de_AT").Get(), nullptr);
}

// Every text of every dialog differs in German from the English, but for the words the two
// languages share; and the C locale shows the English.
TEST(Translations, EveryShellTextHasItsGerman) {
    const std::map<QString, QString> english = ShellTexts("C");
    const std::map<QString, QString> german = ShellTexts("de_DE");
    ASSERT_GT(english.size(), 15u);
    EXPECT_EQ(english, ShellTexts("en_US"));
    const std::set<QString> same{QStringLiteral("OK"), QStringLiteral("&Tesk"),
                                 QStringLiteral("QTesk")};
    for (const auto& [where, text] : english) {
        SCOPED_TRACE(where.toStdString() + ": " + text.toStdString());
        ASSERT_EQ(german.count(where), 1u);
        if (!same.count(text)) {
            EXPECT_NE(german.at(where), text) << "not translated";
        }
    }
}

TEST(CoreTexts, EnglishIsTheCoresOwnText) {
    const std::string path = "/data/my maps/map%1.raw";
    const std::vector<shell::KnownCoreText> known = shell::KnownCoreTexts(path);
    for (const shell::KnownCoreText& text : known) {
        SCOPED_TRACE(text.made);
        QString english = QString::fromUtf8(text.source);
        if (english.contains(QLatin1String("%1"))) {
            english = english.arg(shell::PathToQt(path));
        }
        EXPECT_EQ(english, shell::TextToQt(text.made));
        EXPECT_EQ(shell::CoreText(text.made), shell::TextToQt(text.made));
    }
    // The file dialogs' labels are among them.
    std::set<std::string> made;
    for (const shell::KnownCoreText& text : known) {
        made.insert(text.made);
    }
    for (const std::string& filter :
         {image::messages::desktop::OpenFilter(), image::messages::desktop::SaveFilter()}) {
        for (const QString& label : shell::FileDialogFilters(filter)) {
            EXPECT_EQ(made.count(shell::TextFromQt(label.left(label.lastIndexOf(" (")))), 1u)
                << label.toStdString();
        }
    }
}

TEST(CoreTexts, GermanCarriesThePathOverAndTakesTheLongestRule) {
    const Translated german("de_DE");
    ASSERT_NE(german.Get(), nullptr);
    for (const shell::KnownCoreText& text : shell::KnownCoreTexts("/x")) {
        EXPECT_FALSE(german.Get()->translate(shell::CORE_TEXTS, text.source).isEmpty())
            << text.source;
    }
    struct Case {
        image::Message message;
        const char* german;
    };
    const Case cases[] = {
        {image::messages::ErrorOpeningFile("/data/a b.raw"),
         "Fehler beim Öffnen der Datei /data/a b.raw"},
        {image::messages::ErrorWritingFile("/out/map000.Raw"),
         "Fehler beim Schreiben der Datei /out/map000.Raw"},
        {image::messages::WouldOverwriteImage("/out/map.raw"),
         "Fehler beim Schreiben der Datei /out/map.raw: Sie ist das Bild, das zerlegt wird"},
        {image::messages::WouldOverwritePalette("/out/map.ACT"),
         "Fehler beim Schreiben der Datei /out/map.ACT: Sie ist die Palette des Bildes, das "
         "zerlegt wird"},
        {image::messages::SizesNotDivisible(), "Die Maße sind nicht durch 64 teilbar"},
        {image::messages::desktop::SplitNotice(), "Bitte geben Sie den Grundnamen ein"},
        {{"A text the core does not make"}, "A text the core does not make"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shell::CoreText(c.message.text).toStdString(), c.german);
    }
    EXPECT_EQ(shell::FileDialogFilters(image::messages::desktop::OpenFilter()),
              (QStringList{"Raw-Dateien (*.raw) (*.raw)", "Alle Dateien (*.*) (*)"}));
}

}  // namespace

}  // namespace qtesk
