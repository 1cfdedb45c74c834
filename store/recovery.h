// Sounds a run left in the temp files when it ended without its shutdown (a
// crash, a kill, a power cut), kept as .wav files beside them before
// start-up empties the temp files.
#pragma once

#include <climits>

struct RecoveredFiles {
    int count;
    char names[2][PATH_MAX]; // full paths, slot 0's first
};

// For slot 0, then slot 1, before openTempFiles, with the slots' tempNames
// set: a temp file whose header a running program wrote, and which holds at
// least one whole frame of a sound not known to be in a file of the user's,
// becomes a .wav file in the same folder, named
// zuviwin-recovered-YYYY-MM-DD-HHMM.wav after the time its sound was last
// written (with -2, -3, ... before .wav when that name is taken: no file is
// ever replaced), and its full path goes into kept. The temp file is taken
// with the same lock a running copy of the program holds, and through no
// symbolic link; one that is locked, is a link or anything but a regular
// file, or holds nothing to keep, is left exactly as it is for
// openTempFiles to meet. 0, or -1 when a sound to keep could not be kept:
// its temp file then still holds it, and the program must not start on it.
int recoverTempFiles(RecoveredFiles *kept);
