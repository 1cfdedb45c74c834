// The options the program takes, read before the window system starts, so
// that --help and --version answer on a machine with no display too.
#include "app/commandline.h"

#include <cstdio>
#include <cstring>

#include "app/texts.h"

StartOptions startOptions;

namespace {

enum class Request { Run, Help, Version, Misuse };

int isOptionEnd(const char *argument) {
    return std::strcmp(argument, "--") == 0;
}

// "-" alone names a file like any other word.
int looksLikeOption(const char *argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// The first option that ends the run decides: help or version, or the
// first option nobody knows.
Request readOptions(const char **unknown) {
    Request request = Request::Run;
    for (int i = 1; i < platformArgumentCount(); ++i) {
        const char *argument = platformArgument(i);
        if (isOptionEnd(argument))
            break;
        if (!looksLikeOption(argument))
            continue;
        if (std::strcmp(argument, OPTION_SCRATCH_IN_CACHE) == 0) {
            startOptions.scratchInCache = 1;
        } else if (request != Request::Run) {
            continue;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            request = Request::Help;
        } else if (std::strcmp(argument, "--version") == 0) {
            request = Request::Version;
        } else {
            *unknown = argument;
            request = Request::Misuse;
        }
    }
    return request;
}

} // namespace

int answerCommandLine() {
    startOptions.scratchInCache = 0;
    const char *unknown = nullptr;
    switch (readOptions(&unknown)) {
    case Request::Run:
        return -1;
    case Request::Help:
        std::fputs(TEXT_USAGE, stdout);
        return 0;
    case Request::Version:
        std::printf("zuviwin %s\n", ZUVI_VERSION);
        return 0;
    case Request::Misuse:
        break;
    }
    std::fprintf(stderr, LINE_UNKNOWN_OPTION, unknown);
    std::fputs(TEXT_USAGE, stderr);
    return 2;
}

int nextFileArgument(int after) {
    int optionsEnded = 0;
    for (int i = 1; i < platformArgumentCount(); ++i) {
        const char *argument = platformArgument(i);
        if (!optionsEnded && isOptionEnd(argument)) {
            optionsEnded = 1;
            continue;
        }
        if (!optionsEnded && looksLikeOption(argument))
            continue;
        if (i > after)
            return i;
    }
    return 0;
}
