// Inside the window layer only: the command line as the program sees it.
#pragma once

#include <string>
#include <vector>

namespace zuvi::user {

// The arguments as passed, after Qt took its own; the entry keeps them once
// before WinMain. A process without the entry (a test that runs WinMain
// itself) has none until a test says what they are.
void keepArguments(int argc, char **argv);
void keepArguments(std::vector<std::string> arguments);

} // namespace zuvi::user
