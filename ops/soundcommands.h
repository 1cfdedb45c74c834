// The store's half of the menu commands that change the sound, shared by the
// main window and the batch companion. Each does the store's work and says
// what happened; the caller shows the boxes and keeps its own flags (the
// unsaved-changes flag, the view).
#pragma once

// Open: opens the file named by pickedName, imports it into the other slot,
// closes it and makes it the current sound, named by currentFileName from
// then on. 0 loaded; 1 the file cannot be opened (nothing changed); 2 it is
// not a loadable .WAV file (the current sound is unchanged and Undo is
// withdrawn, since the other slot may hold part of the file now). After 1
// or 2 currentFileName still names the file the current sound came from, so
// a later Save never replaces a file that was not loaded.
enum LoadResult {
    LoadDone = 0,
    LoadCannotOpen = 1,
    LoadFailed = 2,
};
LoadResult loadPickedSound();

// An operation command (a row of the operation table) on channel 0 of the
// current sound. CommandFailed: nothing was committed (Undo as the operation
// left it: kept when it was refused before writing anything, withdrawn when
// it wrote into the other slot).
enum CommandResult {
    CommandFailed = -1,
    // The sound is empty, or the id is not an operation's.
    CommandNothingToDo = 0,
    CommandApplied = 1,
};
CommandResult applyOperationCommand(int commandId);

// Undo: 1 when it flipped to the other slot, 0 when Undo is not available.
int undoCommand();

// New and Close: forgets the file names and makes an empty 1-channel
// 11025 Hz 8-bit sound current; Undo is withdrawn.
void emptySoundCommand();
