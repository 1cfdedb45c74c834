// The Open and Save As dialogs: one record shared by both, filled afresh
// before each use, and the two questions that show them.
#pragma once

#include "commdlg.h"

extern OPENFILENAMEA fileDialogRecord;

// Fills the record for a dialog owned by owner, with no name buffer and no
// flags yet.
void prepareFileDialog(HWND owner);
// Nonzero when the user chose a name, which the dialog then wrote into
// currentFileName (its initial name too); the dialog asks before replacing a file.
int askSaveFileName(HWND owner);
// Nonzero when the user chose an existing file, now named in pickedName.
int askOpenFileName(HWND owner);
