// Inside the window layer only: the command line as the program sees it,
// and the options that are Qt's.
#pragma once

#include <string>
#include <vector>

namespace zuvi::user {

// The process's arguments, split before Qt starts: Qt's own options (and
// their values) are kept for the application, made when the first window
// needs it, and the program sees the rest. "--" ends the options: what
// follows is the program's, whatever it looks like. The entry keeps them
// once before WinMain.
void keepProcessArguments(int argc, char **argv);
// A process without the entry (a test that runs WinMain itself) has no
// arguments until a test says what the program's are.
void keepArguments(std::vector<std::string> arguments);

// The arguments Qt's application is made with: the program's name, then
// Qt's options as they were passed. Stays valid for the whole run, as Qt
// requires of the arguments it is given.
int &qtArgumentCount();
char **qtArguments();

} // namespace zuvi::user
