// The process's entry: the application first (so Qt takes its own options,
// -platform and the like), the watch for the signals that end a session,
// then the program's WinMain.
#include <QApplication>
#include <string>

#include "arguments.h"
#include "native.h"
#include "resources.h"
#include "session_end.h"
#include "winuser.h"

int main(int argc, char **argv) {
    QApplication application(argc, argv);
    zuvi::user::keepArguments(argc, argv);
    zuvi::user::ensureApplication();
    zuvi::user::watchEndSignals();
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
