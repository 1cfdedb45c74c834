// Writing a file the user named so that a failure leaves the previous file
// whole and a success leaves it the same file to everything that knew it.
//
// A regular file (or one not there yet) is written under a scratch name in
// its folder, which takes the old file's owner, group, extended attributes
// (its access control list among them) and permission bits, and is renamed
// over it only when complete. A symbolic link to a regular file has the file
// it points to replaced, so the link stays a link.
//
// Written in place instead, as the user asked, but not proof against a
// failure half-way: a file with more than one name (a rename would part its
// names), a file whose owner, group or attributes the scratch file cannot
// be given, a file the user may write in a folder the user may not write
// into (no scratch file can be made there), and anything that is not a
// regular file (a device, a pipe).
//
// Refused, with nothing written: a file that could not be written in place,
// and a name that cannot be looked up for any reason but its absence (a
// folder on the way that cannot be searched, a file where a folder should
// be), since what it names is unknown.
#pragma once

#include <limits.h>
#include <sys/types.h>

#include "mmio.h"

// Where a save goes and what the file it replaces was.
struct ReplaceTarget {
    char path[PATH_MAX];         // the file to write or to replace
    char scratch[PATH_MAX + 32]; // the scratch name; empty when in place
    bool exists;                 // path names a regular file there now
    mode_t mode;                 // permission bits the replacement gets
    uid_t owner;                 // the replaced file's, when it exists
    gid_t group;
};

// A replacement under way, from openReplacement to closeReplacement.
struct Replacement {
    HMMIO out; // what the caller writes the new file through
    ReplaceTarget target;
    int scratchFd; // the scratch file's descriptor; -1 when in place
};

// Opens the file a save of name writes to, for buffered writing from its
// first byte, through replacement->out. 0, or 1 when the name is refused or
// the file cannot be made, and then there is nothing to close.
int openReplacement(const char *name, Replacement *replacement);
// Ends the replacement: closes out (its close writes out the last of the
// buffer, so a failed close is a failed save too) and, unless failed is
// nonzero or the close failed, puts the file in place. 0 when name now
// holds what was written; 1 otherwise, and then a file that was written
// under a scratch name is taken away and the previous file is as it was.
int closeReplacement(Replacement *replacement, int failed);
