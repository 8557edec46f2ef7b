/*
 * Plays the user for tests of the desktop program. A scripted question first records an event,
 * then takes the front reply from its own queue, so a test can set answers ahead of time and
 * compare the order of events afterwards. Real modal dialogs are handled by polling instead: a
 * timer hands each newly opened one to the next step, and the driver's destructor checks that no
 * step is left over.
 */
#include "tests/shelltestutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qtesk {

namespace testutil {

namespace {

// The next file reply; Cancel once the script has run out.
std::optional<shell::ChosenFile> Take(std::deque<std::optional<shell::ChosenFile>>& replies) {
    if (replies.empty()) {
        return std::nullopt;
    }
    // Moved out before pop_front destroys the element. A reply that is itself nullopt is a
    // scripted Cancel in the middle of the queue.
    std::optional<shell::ChosenFile> reply = std::move(replies.front());
    replies.pop_front();
    return reply;
}

}  // namespace

std::optional<shell::ChosenFile> ScriptedShellUi::AskOpenPath() {
    Record("open");
    return Take(openReplies);
}

std::optional<shell::ChosenFile> ScriptedShellUi::AskSavePath(const std::string& initialName) {
    Record("save " + initialName);
    return Take(saveReplies);
}

void ScriptedShellUi::RunAboutBox() {
    Record("about");
}

std::optional<shell::ChosenFile> ScriptedShellUi::AskJoinSource() {
    Record("join");
    return Take(joinSourceReplies);
}

std::optional<shell::ChosenFile> ScriptedShellUi::AskJoinedPath(const std::string& initialName) {
    Record("joined " + initialName);
    return Take(joinedReplies);
}

bool ScriptedShellUi::OfferToOpen(const shell::ShownMessage& told) {
    messages.push_back(told);
    Record("told " + told.text.toStdString());
    if (openJoinedReplies.empty()) {
        return false;
    }
    const bool open = openJoinedReplies.front();
    openJoinedReplies.pop_front();
    return open;
}

shell::ChosenFile Chosen(const std::string& path) {
    return {path, QFileInfo(QString::fromStdString(path)).fileName().toStdString()};
}

namespace {

// WCAG's relative luminance.
double Luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

}  // namespace

// The lighter colour goes on top, so the order of the arguments does not matter: black and white
// give (1 + 0.05) / (0 + 0.05) = 21, two equal colours 1.
double Contrast(QRgb a, QRgb b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ModalDriver::ModalDriver(std::vector<Step> givenSteps)
    : steps(std::move(givenSteps)), timer(new QTimer) {
    auto* polling = static_cast<QTimer*>(timer);
    QObject::connect(polling, &QTimer::timeout, [this] { Poll(); });
    polling->start(10);
}

ModalDriver::~ModalDriver() {
    // The timer goes first, so that no Poll can reach the driver through the captured pointer once
    // it is gone.
    delete timer;
    EXPECT_TRUE(Finished()) << "dialogs handled: " << next << " of " << steps.size();
}

void ModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) {
        handled = nullptr;  // the same dialog object may be run again
    }
    if (modal && modal->isVisible() && modal != handled && next < steps.size()) {
        // Noted before the step runs, so that a dialog still open at the next tick is not given a
        // second step.
        handled = modal;
        idlePolls = 0;
        steps[next++](modal);
        return;
    }
    // A dialog that is never answered would hang the test: close it after five seconds.
    if (modal && ++idlePolls > 500) {
        ADD_FAILURE() << "no step for " << modal->metaObject()->className();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->reject();
        }
        idlePolls = 0;
    }
}

}  // namespace testutil

}  // namespace qtesk
