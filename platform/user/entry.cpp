// The process's entry: the application first (so Qt takes its own options,
// -platform and the like), then the program's WinMain.
#include <QApplication>
#include <string>
#include <vector>

#include "native.h"
#include "resources.h"
#include "winuser.h"

namespace {

// The arguments as passed, after Qt took its own; set once before WinMain.
std::vector<std::string> &arguments() {
    static std::vector<std::string> list;
    return list;
}

} // namespace

int platformArgumentCount() {
    return static_cast<int>(arguments().size());
}

LPCSTR platformArgument(int index) {
    if (index < 0 || index >= platformArgumentCount()) {
        return nullptr;
    }
    return arguments()[static_cast<size_t>(index)].c_str();
}

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    arguments().assign(argv, argv + argc);
    zuvi::user::ensureApplication();
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    return WinMain(instanceOfResources(&moduleResources), nullptr, commandLine.data(),
                   SW_SHOWDEFAULT);
}
