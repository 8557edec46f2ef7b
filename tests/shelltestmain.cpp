#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace {

QtMessageHandler qtDefault = nullptr;

// The offscreen platform cannot raise a window and says so on every resize for the preview.
void QuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QLatin1String("does not support raise"))) {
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
