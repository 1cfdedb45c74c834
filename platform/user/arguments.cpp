// The command line, kept for platformArgumentCount and platformArgument.
#include "arguments.h"

#include "winuser.h"

namespace zuvi::user {
namespace {

// User-interface thread only.
std::vector<std::string> &arguments() {
    static std::vector<std::string> list;
    return list;
}

} // namespace

void keepArguments(int argc, char **argv) {
    arguments().assign(argv, argv + argc);
}

void keepArguments(std::vector<std::string> list) {
    arguments() = std::move(list);
}

} // namespace zuvi::user

int platformArgumentCount() {
    return static_cast<int>(zuvi::user::arguments().size());
}

LPCSTR platformArgument(int index) {
    if (index < 0 || index >= platformArgumentCount()) {
        return nullptr;
    }
    return zuvi::user::arguments()[static_cast<size_t>(index)].c_str();
}
