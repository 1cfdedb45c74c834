// main() for test programs that open windows: Qt's offscreen platform unless
// a display was chosen (the Xvfb runs set QT_QPA_PLATFORM=xcb), a private
// runtime folder, and the offscreen plugin's harmless notices kept quiet.
#include <QApplication>
#include <QFontInfo>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

void quietOffscreen(QtMsgType type, const QMessageLogContext &, const QString &text) {
    const char *ignored[] = {"does not support propagateSizeHints", "does not support raise",
                             "grabbing the keyboard", "grabbing the mouse",
                             "This plugin does not support"};
    std::string line = text.toStdString();
    for (const char *part : ignored) {
        if (line.find(part) != std::string::npos)
            return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

int main(int argc, char **argv) {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform == nullptr || *platform == '\0') {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
    }
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        static char folder[] = "/tmp/zuvi-gui-test.XXXXXX";
        if (mkdtemp(folder) != nullptr)
            setenv("XDG_RUNTIME_DIR", folder, 1);
    }
    qInstallMessageHandler(quietOffscreen);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
