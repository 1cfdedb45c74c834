// The process's entry: the command line split between Qt's options and the
// program's, the signals that end a session caught, then the program's
// WinMain. Qt starts when the program makes its first window, so that
// options the program answers by itself (a --help, say) need no display.
#include <string>

#include "resources.h"
#include "winuser.h"
#include "platform/user/arguments.h"
#include "platform/user/native.h"
#include "platform/user/session_end.h"

int main(int argc, char **argv) {
    zuvi::user::keepProcessArguments(argc, argv);
    zuvi::user::catchEndSignals();
    std::string commandLine;
    for (int i = 1; i < platformArgumentCount(); ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += platformArgument(i);
    }
    const int exitCode =
        WinMain(instanceOfResources(&moduleResources), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    zuvi::user::endApplication();
    return exitCode;
}
