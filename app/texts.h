// What the window shows the user besides its boxes (resources/boxes.h): its
// names, its lines on standard error and its usage.
#pragma once

// The main window
constexpr const char *MAIN_CLASS_NAME = "zuviwin";
constexpr const char *MAIN_TITLE = "zuviwin";

// Lines on standard error: an argument or a drop the program does not open
// changes nothing the user sees, and the line says why.
constexpr const char *LINE_EXTRA_ARGUMENTS = "zuviwin: only the first file is opened; ignored:";
constexpr const char *LINE_DROP_NOT_ONE_FILE =
    "zuviwin: drop one .wav file to open it; this drop had %u files\n";
constexpr const char *LINE_DROP_NOT_WAVE = "zuviwin: not a .wav file, not opened: %s\n";

// The command line. The desktop entry starts the program with the scratch
// option; --help prints the usage on standard output, a wrong option prints
// it on standard error.
constexpr const char *OPTION_SCRATCH_IN_CACHE = "--scratch-in-cache";
constexpr const char *TEXT_USAGE =
    "Usage: zuviwin [OPTION]... [--] [FILE]\n"
    "Record, edit and play sounds; open and save WAV files.\n"
    "\n"
    "  FILE                opened once the window is up, as File > Open would\n"
    "      --scratch-in-cache\n"
    "                      keep the temp files zuvif.tmp and zuvis.tmp in\n"
    "                      $XDG_CACHE_HOME/zuviwin (~/.cache/zuviwin when that\n"
    "                      is not set) instead of the working folder; the\n"
    "                      desktop entry starts zuviwin this way\n"
    "  -h, --help          print this help and exit\n"
    "      --version       print the version and exit\n"
    "  --                  end of the options: what follows is FILE\n"
    "\n"
    "Qt's own options, such as -platform NAME and -display DISPLAY, are taken\n"
    "as well.\n";
constexpr const char *LINE_UNKNOWN_OPTION = "zuviwin: unknown option %s\n";
constexpr const char *LINE_NO_CACHE_FOLDER =
    "zuviwin: no cache folder: neither XDG_CACHE_HOME nor a home folder is known\n";
constexpr const char *LINE_SCRATCH_FOLDER_FAILED = "zuviwin: cannot use the folder %s: %s\n";
