// The menu commands: each checks its precondition, asks to save where a
// change would lose work, has the store do the work and keeps the shell's
// flags right. Every one makes a new current sound visible the same way:
// the view is marked stale and the whole client area repainted.
#include "app/filedialog.h"
#include "app/mainwindow.h"
#include "devices/devices.h"
#include "display/waveview.h"
#include "ops/soundcommands.h"
#include "resources/boxes.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "store/wavefile.h"

static void showNewSound(HWND window) {
    viewValid = 0;
    InvalidateRect(window, nullptr, TRUE);
}

static int currentSoundIsEmpty() {
    return slotStore.slots[currentSlot()].dataLength == 0;
}

int promptToSave(HWND window) {
    if (modified == 0)
        return 1;
    int answer = MessageBoxA(window, TEXT_SAVE_PROMPT, CAPTION_SAVE_PROMPT,
                             MB_ICONQUESTION | MB_YESNOCANCEL);
    if (answer == IDCANCEL)
        return 0;
    if (answer == IDYES) {
        int command = currentFileName[0] != '\0' ? CMD_SAVE : CMD_SAVE_AS;
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
        // The user asked to keep the sound: go on only when it was kept, or
        // when there was nothing to keep. A cancelled Save As or a failed
        // save stops the command, and the sound stays.
        return modified == 0 || currentSoundIsEmpty();
    }
    return 1;
}

// New and Close do the same.
void newSound(HWND window) {
    if (!promptToSave(window))
        return;
    emptySoundCommand();
    showNewSound(window);
}

void openPickedSound(HWND window) {
    // A failed load names no file and keeps the flag: a later Save must not
    // write over a file that was never loaded, nor drop the question.
    switch (loadPickedSound()) {
    case LoadCannotOpen:
        showInfoBox(TEXT_OPEN_FAILED, CAPTION_OPEN_FAILED);
        return;
    case LoadFailed:
        showInfoBox(TEXT_LOAD_FAILED, CAPTION_LOAD_FAILED);
        return;
    case LoadDone:
        showNewSound(window);
        modified = 0;
        return;
    }
}

void openSound(HWND window) {
    if (!promptToSave(window))
        return;
    prepareFileDialog(window);
    pickedName[0] = '\0';
    if (!askOpenFileName(window))
        return;
    openPickedSound(window);
}

static void exportCurrentSound() {
    if (exportWave() != 0)
        showInfoBox(TEXT_SAVE_FAILED, CAPTION_SAVE_FAILED);
    else
        modified = 0;
}

void saveSound(HWND window) {
    if (currentFileName[0] == '\0') {
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(CMD_SAVE_AS), 0);
        return;
    }
    exportCurrentSound();
}

void saveSoundAs(HWND window) {
    if (currentSoundIsEmpty()) {
        showInfoBox(TEXT_NO_DATA, CAPTION_NO_DATA);
        return;
    }
    prepareFileDialog(window);
    if (!askSaveFileName(window))
        return;
    exportCurrentSound();
}

void recordSound(HWND window) {
    if (openVoiceDialog(window) == VoiceRecordingTaken) {
        commitNewSound();
        modified = 1;
        showNewSound(window);
        return;
    }
    // The dialog covered part of the window.
    InvalidateRect(window, nullptr, TRUE);
}

void playSound(HWND window) {
    openPlayDialog(window);
}

void exitProgram(HWND window) {
    if (!promptToSave(window))
        return;
    PostQuitMessage(0);
}

void closeFromTitleBar(HWND window) {
    if (!promptToSave(window))
        return;
    DestroyWindow(window);
}

int sessionEnded;

void endWithSession() {
    sessionEnded = 1;
    // Nobody is left to answer a question: the shutdown keeps the sound in
    // the temp files, headers written, as they stand; a device dialog that
    // was up stops its device itself (it has the message too).
    PostQuitMessage(0);
}

void undoChange(HWND window) {
    if (!undoCommand())
        return;
    // The sound shown now is not the one last opened or saved (after a
    // Save, Undo brings back a sound that is in no file): Exit must ask.
    modified = 1;
    showNewSound(window);
}

void runOperation(HWND window, int command) {
    switch (applyOperationCommand(command)) {
    case CommandFailed:
        showInfoBox(TEXT_WRITE_FAILED, CAPTION_WRITE_FAILED);
        return;
    case CommandApplied:
        modified = 1;
        showNewSound(window);
        return;
    case CommandNothingToDo: // the sound is empty: nothing to say
        return;
    }
}
