// The command line: the options the program answers by itself, the option
// the desktop entry starts it with, and the file it names.
#pragma once

#include "winuser.h"

// What the options asked for, once answerCommandLine has read them.
struct StartOptions {
    // Started from the desktop entry: the temp files go to the user's
    // cache folder, not to whatever folder the desktop started it in.
    int scratchInCache;
};
extern StartOptions startOptions;

// Reads the options before anything else starts. -1 when the program is to
// run; otherwise the exit code once it has answered: 0 after printing the
// usage (--help) or the version (--version) on standard output, 2 after an
// option it does not know, with the usage on standard error.
int answerCommandLine();
// The argument index of the first file the command line names after
// `after` (0 for the first of all); 0 when there is none. Options and the
// "--" that ends them are no files; everything after "--" is one.
int nextFileArgument(int after);

// Names the slots' temp files where they live: in the working folder, or
// with scratchInCache in the program's own folder in the user's cache
// folder, made (mode 0700) when missing. When that folder cannot be had the
// names are left empty, so that opening them fails as any other temp file
// that cannot be opened; a line on standard error says why.
void placeTempFiles();
