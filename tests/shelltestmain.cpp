#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace {

QtMessageHandler qtDefault = nullptr;

// The offscreen platform says so each time it is asked for what only a window manager does.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.startsWith(QLatin1String("This plugin does not support"))) {
        qtDefault(type, context, text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // No display is needed: Qt draws into memory.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qtDefault = qInstallMessageHandler(QuietHandler);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
