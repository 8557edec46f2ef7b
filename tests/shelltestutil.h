#pragma once

// Helpers for the tests of the desktop program: a scripted user and a driver for real modal
// dialogs. The tests run under Qt's offscreen platform.

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QWidget>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "shell/shellui.h"
#include "tests/testutil.h"

namespace qtesk {

// Failures show Qt's strings and geometry as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}
inline void PrintTo(const QSize& size, std::ostream* out) {
    *out << size.width() << " x " << size.height();
}
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << " x " << rect.height() << " at (" << rect.x() << ", " << rect.y()
         << ")";
}

namespace testutil {

// Answers every dialog from a script as the core's scripted user does, and records what the user
// saw in the same way, with the file dialogs and the About box among the events: "open",
// "save <initial name>", "about", "join", "joined <initial name>", "told <text>".
// Messages are recorded as "message <text>" or "stop <text>" by their icon.
class ScriptedShellUi : public ScriptedUser<shell::ShellUi> {
public:
    void ShowMessage(const shell::ShownMessage& message) override {
        messages.push_back(message);
        Record((message.stop ? "stop " : "message ") + message.text.toStdString());
    }
    std::optional<shell::ChosenFile> AskOpenPath() override;
    std::optional<shell::ChosenFile> AskSavePath(const std::string& initialName) override;
    void RunAboutBox() override;
    std::optional<shell::ChosenFile> AskJoinSource() override;
    std::optional<shell::ChosenFile> AskJoinedPath(const std::string& initialName) override;
    bool OfferToOpen(const shell::ShownMessage& told) override;
    void SetDialogFolders(const std::string& openFolder, const std::string& saveFolder) override {
        openStart = openFolder;
        saveStart = saveFolder;
    }

    std::vector<shell::ShownMessage> messages;

    // Where the file dialogs were last told to start.
    std::string openStart;
    std::string saveStart;

    // Replies, used up in order; once they have run out, Cancel.
    std::deque<std::optional<shell::ChosenFile>> openReplies;
    std::deque<std::optional<shell::ChosenFile>> saveReplies;
    std::deque<std::optional<shell::ChosenFile>> joinSourceReplies;
    std::deque<std::optional<shell::ChosenFile>> joinedReplies;
    // Whether the image a join wrote is opened; once they have run out, not.
    std::deque<bool> openJoinedReplies;
};

shell::ChosenFile Chosen(const std::string& path);

// WCAG's contrast ratio of two colours, from 1 to 21.
double Contrast(QRgb a, QRgb b);

// The process's working folder, for as long as the object lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder) : kept(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(kept); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path kept;
};

// Acts on the modal dialogs as they open, one step per dialog, from a timer: a modal run does
// not return to the test until the dialog is closed. Steps not reached by the end are failures.
class ModalDriver {
public:
    using Step = std::function<void(QWidget* dialog)>;

    explicit ModalDriver(std::vector<Step> steps);
    ~ModalDriver();
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    bool Finished() const { return next == steps.size(); }

private:
    void Poll();

    std::vector<Step> steps;
    std::size_t next = 0;
    QPointer<QWidget> handled;
    int idlePolls = 0;
    QObject* timer;
};

template <typename Dialog>
Dialog* As(QWidget* dialog) {
    auto* typed = qobject_cast<Dialog*>(dialog);
    EXPECT_NE(typed, nullptr) << "unexpected dialog " << dialog->metaObject()->className();
    return typed;
}

}  // namespace testutil

}  // namespace qtesk
