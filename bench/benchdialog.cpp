/*
 * Gives benchmarks a running main dialog: one process-wide QApplication, temporary folders,
 * generated image files and a modal run with work inside it. WithOpenDialog makes the application
 * before the dialog, passes the image as a start-up path, and queues the work on a zero timer, so
 * it starts only once exec() has its event loop going.
 */
#include "bench/benchdialog.h"

#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "image/loadedimage.h"
#include "shell/maindialog.h"
#include "shell/teskapp.h"

namespace qtesk::bench {

namespace {

QtMessageHandler qtDefault = nullptr;

// The offscreen platform says so each time it is asked for what only a window manager does.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.startsWith(QLatin1String("This plugin does not support"))) {
        qtDefault(type, context, text);
    }
}

}  // namespace

QApplication& Application() {
    static QApplication* application = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Installed before the QApplication exists, so messages from its start-up are filtered
        // too.
        qtDefault = qInstallMessageHandler(QuietHandler);
        // QApplication keeps references to argc and argv, so both must live as long as it does.
        static int argc = 1;
        static char name[] = "qtesk_bench";
        static char* argv[] = {name, nullptr};
        // Never destroyed: it would outlive nothing the benchmarks need.
        return new QApplication(argc, argv);
    }();
    return *application;
}

TempFolder::TempFolder() {
    std::string templ = (std::filesystem::temp_directory_path() / "qtesk-bench-XXXXXX").string();
    // mkdtemp replaces the X's in place, so templ then holds the real name.
    if (::mkdtemp(templ.data()) == nullptr) {
        std::abort();
    }
    path = templ;
}

TempFolder::~TempFolder() {
    std::filesystem::remove_all(path);
}

std::string WriteSquareImage(const std::string& folder, std::int32_t side, bool palette) {
    const std::string stem = folder + "/image" + std::to_string(side) + (palette ? "p" : "");
    std::vector<char> pixels(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        // i * 7 alone repeats every 256 bytes; i / 4093 shifts the pattern, so at side 4096 row 0
        // starts with 0 and row 1 with 1.
        pixels[i] = static_cast<char>(i * 7 + i / 4093);
    }
    std::ofstream(stem + ".raw", std::ios::binary)
        .write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    if (palette) {
        std::vector<char> colours(image::PALETTE_BYTES);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            colours[i] = static_cast<char>(i * 13);
        }
        std::ofstream(stem + ".ACT", std::ios::binary)
            .write(colours.data(), static_cast<std::streamsize>(colours.size()));
    }
    return stem + ".raw";
}

std::optional<shell::ChosenFile> QuietUi::AskSavePath(const std::string& /*initialName*/) {
    return shell::ChosenFile{savePath, std::filesystem::path(savePath).filename().string()};
}

void WithOpenDialog(const std::string& imagePath, QuietUi& ui,
                    const std::function<void(shell::MainDialog& dialog)>& work) {
    Application();
    shell::MainDialog dialog(&ui);
    shell::GiveStartupPath(dialog, {imagePath});
    // Capturing by reference is sound because exec() returns only after done() has been called.
    QTimer::singleShot(0, &dialog, [&] {
        Settle();
        work(dialog);
        dialog.done(0);
    });
    dialog.exec();
}

QPushButton* MainDialogButton(shell::MainDialog& dialog, const QString& label) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text() == label) {
            return button;
        }
    }
    return nullptr;
}

void Settle() {
    // Handling one event can post others, hence several passes, with a fixed bound.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
    }
}

}  // namespace qtesk::bench
