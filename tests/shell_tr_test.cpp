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

#include "shell/aboutdialog.h"
#include "shell/bytestring.h"
#include "shell/dimensionsdialog.h"
#include "shell/maindialog.h"
#include "shell/messages.h"
#include "shell/qtshellui.h"
#include "shell/translations.h"
#include "tests/dialogaccess.h"
#include "tests/shelltestutil.h"

namespace qtesk {

namespace {

// The translation for the locale, installed for as long as the object lives.
class Translated {
public:
    // ProgramTranslator may return null, as it does for the C locale and for English. Nothing is
    // installed then, and texts stay as written in the source.
    explicit Translated(const char* locale)
        : translator(shell::ProgramTranslator(QLocale(locale))) {
        if (translator) {
            QCoreApplication::installTranslator(translator.get());
        }
    }
    // The body runs before the unique_ptr member is destroyed, so the application lets go of the
    // translator while it still exists.
    ~Translated() {
        if (translator) {
            QCoreApplication::removeTranslator(translator.get());
        }
    }
    // Not copyable: one install is matched by one removal, and the translator has a single owner.
    Translated(const Translated&) = delete;
    Translated& operator=(const Translated&) = delete;

    // Null when the locale has no translation. The pointer is only valid while this object lives.
    const QTranslator* Get() const { return translator.get(); }

private:
    std::unique_ptr<QTranslator> translator;
};

// Every text a user can see or hear of a window and its children, by where it is shown.
std::map<QString, QString> TextsOf(QWidget& window) {
    std::map<QString, QString> texts;
    // Empty texts get no entry, so a missing key means there was nothing to show there.
    const auto add = [&](const QString& where, const QString& text) {
        if (!text.isEmpty()) {
            texts[where] = text;
        }
    };
    add(QStringLiteral("title"), window.windowTitle());
    int n = 0;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        // The number is the widget's position in findChildren, so keys such as "3 button" and "3
        // tip" belong to one widget. Keys from two builds of a window match only if its children
        // come in the same order.
        const QString at = QString::number(n++) + QLatin1Char(' ');
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            add(at + QStringLiteral("button"), button->text());
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            add(at + QStringLiteral("label"), label->text());
        }
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (const QAction* action : menu->actions()) {
                // The action's position in the menu is part of the key, so an action without text
                // leaves a gap in the numbers and does not shift the later ones.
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
    // Must come before the dialogs, since texts are looked up in the translators installed at that
    // moment. Declared first, it is also destroyed last.
    const Translated translated(locale);
    testutil::ScriptedShellUi ui;
    shell::MainDialog main(&ui);
    shell::MainDialogTestAccess(main).InitDialog();
    shell::DimensionsDialog prompt;
    shell::AboutDialog about;
    std::map<QString, QString> texts;
    // The list's element type is deduced from the first pair alone. The cast makes it QWidget*, to
    // which the other two dialogs' pointers convert.
    for (auto [name, window] : {std::pair{"main ", static_cast<QWidget*>(&main)},
                                {"prompt ", &prompt},
                                {"about ", &about}}) {
        for (auto& [where, text] : TextsOf(*window)) {
            // Each window numbers its widgets from 0, so the prefix keeps "main 0 button" and
            // "about 0 button" apart.
            texts[QLatin1String(name) + where] = text;
        }
    }
    return texts;
}

TEST(Translations, EnglishAndTheCLocaleHaveNoneAndGermanHasOne) {
    // The temporary lives until the end of the statement, so the pointer is valid for the
    // comparison and the translator is removed before the next line.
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
    // The loop below would pass on an empty map, so this makes sure that texts were really
    // collected.
    ASSERT_GT(english.size(), 15u);
    EXPECT_EQ(english, ShellTexts("en_US"));
    // Compared with the whole text, so the ampersand that marks the shortcut key must be there.
    const std::set<QString> same{QStringLiteral("OK"), QStringLiteral("&Tesk"),
                                 QStringLiteral("QTesk")};
    for (const auto& [where, text] : english) {
        SCOPED_TRACE(where.toStdString() + ": " + text.toStdString());
        // Stops the test here, because at() below would throw for a missing key.
        ASSERT_EQ(german.count(where), 1u);
        if (!same.count(text)) {
            EXPECT_NE(german.at(where), text) << "not translated";
        }
    }
}

// What the desktop program shows of each refusal it can meet, exactly, with its icon.
TEST(Messages, EnglishIsWhatTheProgramSays) {
    using image::Why;
    // The path holds a space and a "%1", the mark that QString::arg fills in, so a path that is
    // itself taken for a pattern shows up as a wrong text.
    const std::string path = "/data/my maps/map%1.raw";
    const QString shown = shell::PathToQt(path);
    struct Case {
        Why kind;
        QString text;
        bool stop;
    };
    const Case cases[] = {
        {Why::CannotOpen, "Error opening file " + shown, false},
        {Why::TooLarge, "Image file is too large: " + shown, true},
        {Why::CannotRead, "Error reading file " + shown, true},
        {Why::OutOfMemory, "Not enough memory to open " + shown, true},
        {Why::PaletteTooShort,
         "Palette file " + shown + " is shorter than 768 bytes and is not used", false},
        {Why::SizesNegative, "Sizes must not be negative", true},
        {Why::SizesTooLarge, "Sizes are too large", true},
        {Why::SizesNotDivisible, "Sizes are not divisble by 64", true},
        {Why::SizesDoNotMatch, "Image size, and Image file size, do not match", true},
        {Why::CannotWrite, "Error writing file " + shown, true},
        {Why::IsTheImage, "Error writing file " + shown + ": it is the image being split", true},
        {Why::IsThePalette,
         "Error writing file " + shown + ": it is the palette of the image being split", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The same path goes into every refusal, so the rows on sizes also check that it stays out
        // of texts that do not name it.
        const shell::ShownMessage message = shell::Messages::Of(image::Refused(c.kind, path));
        EXPECT_EQ(message.text, c.text);
        EXPECT_EQ(message.stop, c.stop);
    }
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(shell::Messages::SplitNotice(),
              (shell::ShownMessage{QStringLiteral("Please enter the base name"), false}));
}

TEST(Messages, GermanCarriesThePathOver) {
    const Translated german("de_DE");
    // Without a translator every comparison below would fail against the English, so the test ends
    // here with the real cause.
    ASSERT_NE(german.Get(), nullptr);
    using image::Why;
    struct Case {
        image::Refusal refusal;
        const char* german;
    };
    const Case cases[] = {
        {image::Refused(Why::CannotOpen, "/data/a b.raw"),
         "Fehler beim Öffnen der Datei /data/a b.raw"},
        {image::Refused(Why::CannotWrite, "/out/map000.Raw"),
         "Fehler beim Schreiben der Datei /out/map000.Raw"},
        {image::Refused(Why::IsTheImage, "/out/map.raw"),
         "Fehler beim Schreiben der Datei /out/map.raw: Sie ist das Bild, das zerlegt wird"},
        {image::Refused(Why::IsThePalette, "/out/map.ACT"),
         "Fehler beim Schreiben der Datei /out/map.ACT: Sie ist die Palette des Bildes, das "
         "zerlegt wird"},
        {image::Refused(Why::SizesNotDivisible), "Die Maße sind nicht durch 64 teilbar"},
    };
    for (const Case& c : cases) {
        // toStdString gives UTF-8, which the umlauts and the ß in the expected texts must match
        // byte for byte.
        EXPECT_EQ(shell::Messages::Of(c.refusal).text.toStdString(), c.german);
    }
    EXPECT_EQ(shell::Messages::SplitNotice().text.toStdString(),
              "Bitte geben Sie den Grundnamen ein");
    // List equality includes the order: the raw files come first, then all files.
    EXPECT_EQ(shell::Messages::OpenFilters(),
              (QStringList{"Raw-Dateien (*.raw) (*.raw)", "Alle Dateien (*.*) (*)"}));
}

}  // namespace

}  // namespace qtesk
