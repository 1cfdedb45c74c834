// The command line, split between Qt and the program; kept for the
// application and for platformArgumentCount and platformArgument.
#include "platform/user/arguments.h"

#include <array>
#include <cstring>
#include <string_view>

#include "winuser.h"

namespace zuvi::user {
namespace {

// The options Qt's application, its platforms and its widgets take, as Qt
// documents them, with whether the next argument is the option's value.
// Qt takes each with one dash or two.
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr std::array qtOptions{
    QtOption{"platform", true},
    QtOption{"platformpluginpath", true},
    QtOption{"platformtheme", true},
    QtOption{"plugin", true},
    QtOption{"qwindowgeometry", true},
    QtOption{"geometry", true},
    QtOption{"qwindowtitle", true},
    QtOption{"title", true},
    QtOption{"qwindowicon", true},
    QtOption{"icon", true},
    QtOption{"session", true},
    QtOption{"display", true},
    QtOption{"name", true},
    QtOption{"visual", true},
    QtOption{"style", true},
    QtOption{"stylesheet", true},
    QtOption{"reverse", false},
    QtOption{"nograb", false},
    QtOption{"dograb", false},
    QtOption{"widgetcount", false},
};
// Options Qt takes only with their value joined by '='.
constexpr std::array joinedQtOptions{std::string_view{"qmljsdebugger"}, std::string_view{"style"},
                                     std::string_view{"stylesheet"}};

// The option's name without its one or two dashes; empty for an argument
// that is no option ("-" alone, "--" alone, or no dash at all).
std::string_view optionName(std::string_view argument) {
    if (argument.size() < 2 || argument[0] != '-' || argument == "--") {
        return {};
    }
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    return argument;
}

// How many arguments from `at` on are one Qt option: 0 when argument `at`
// is none of Qt's. An option whose value is missing is not Qt's either.
int qtOptionLength(int argc, char **argv, int at) {
    const std::string_view name = optionName(argv[at]);
    if (name.empty()) {
        return 0;
    }
    if (const auto equals = name.find('='); equals != std::string_view::npos) {
        for (std::string_view joined : joinedQtOptions) {
            if (name.substr(0, equals) == joined) {
                return 1;
            }
        }
        return 0;
    }
    for (const QtOption &option : qtOptions) {
        if (option.name == name) {
            return !option.takesValue ? 1 : at + 1 < argc ? 2 : 0;
        }
    }
    return 0;
}

// User-interface thread only.
std::vector<std::string> &programArguments() {
    static std::vector<std::string> list;
    return list;
}

std::vector<std::string> &qtArgumentText() {
    static std::vector<std::string> list{"zuviwin"};
    return list;
}

} // namespace

void keepProcessArguments(int argc, char **argv) {
    std::vector<std::string> program;
    std::vector<std::string> qt;
    const std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "zuviwin";
    program.push_back(name);
    qt.push_back(name);
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        if (!optionsEnded && std::strcmp(argv[i], "--") == 0) {
            // The program's "--": it tells the program too where its options end.
            optionsEnded = true;
            program.emplace_back(argv[i]);
            continue;
        }
        const int length = optionsEnded ? 0 : qtOptionLength(argc, argv, i);
        if (length == 0) {
            program.emplace_back(argv[i]);
            continue;
        }
        for (int k = 0; k < length; ++k) {
            qt.emplace_back(argv[i + k]);
        }
        i += length - 1;
    }
    programArguments() = std::move(program);
    qtArgumentText() = std::move(qt);
}

void keepArguments(std::vector<std::string> list) {
    programArguments() = std::move(list);
}

int &qtArgumentCount() {
    static int count = 0;
    return count;
}

char **qtArguments() {
    // Pointers into the kept text; Qt may reorder them, never the text.
    static std::vector<char *> pointers;
    pointers.clear();
    for (std::string &argument : qtArgumentText()) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    qtArgumentCount() = static_cast<int>(pointers.size() - 1);
    return pointers.data();
}

} // namespace zuvi::user

int platformArgumentCount() {
    return static_cast<int>(zuvi::user::programArguments().size());
}

LPCSTR platformArgument(int index) {
    if (index < 0 || index >= platformArgumentCount()) {
        return nullptr;
    }
    return zuvi::user::programArguments()[static_cast<size_t>(index)].c_str();
}
