// What the shell shows the user: the texts and captions of its boxes and the
// main window's names, exactly as they have always read (spelling included).
#pragma once

// Start-up and shutdown
constexpr const char *TEXT_NO_CAPABILITY = "No capability to record or play sound";
constexpr const char *CAPTION_NO_CAPABILITY = "ERROR";
// The same text for either slot: it has always read this way.
constexpr const char *TEXT_TEMP_OPEN_FAILED = "Can't Open temp file 0";
constexpr const char *CAPTION_TEMP_OPEN_FAILED = "...";
constexpr const char *TEXT_HEADER_FAILED = "fail to write file header";
constexpr const char *CAPTION_HEADER_FAILED = "^_*";
constexpr const char *TEXT_NO_TRANSFER_BUFFER = "Memory not enough";
constexpr const char *CAPTION_NO_TRANSFER_BUFFER = "^_^";
constexpr const char *TEXT_NO_HEADER_BLOCK = "Not enough memory";
constexpr const char *CAPTION_NO_HEADER_BLOCK = "^_*";
constexpr const char *TEXT_CLOSE_FAILED = "fail to close file";
constexpr const char *CAPTION_CLOSE_FAILED = "^_^";
// The last run ended without its shutdown and left sound no file of the
// user's holds; the box goes on with the full path of each file kept.
constexpr const char *TEXT_SOUND_KEPT = "Unsaved sound of the last run kept in";
constexpr const char *CAPTION_SOUND_KEPT = "^_^";

// The menu commands
constexpr const char *TEXT_SAVE_PROMPT = "File changed, Save it?";
constexpr const char *CAPTION_SAVE_PROMPT = "?_?";
constexpr const char *TEXT_OPEN_FAILED = "Fail to open file";
constexpr const char *CAPTION_OPEN_FAILED = "*-*";
constexpr const char *TEXT_LOAD_FAILED = "fail to load file";
constexpr const char *CAPTION_LOAD_FAILED = "*_*";
constexpr const char *TEXT_SAVE_FAILED = "fail to save file";
constexpr const char *CAPTION_SAVE_FAILED = "*_*";
constexpr const char *TEXT_NO_DATA = "No data";
constexpr const char *CAPTION_NO_DATA = "^_&";
constexpr const char *TEXT_WRITE_FAILED = "File write fail";
constexpr const char *CAPTION_WRITE_FAILED = "^_*";

// The main window's view: the current sound's file did not give all of it,
// as the device dialogs say when a block cannot be read.
constexpr const char *TEXT_VIEW_READ_FAILED = "fail to read file";
constexpr const char *CAPTION_VIEW_READ_FAILED = "&_&";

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
