// The Play dialog: plays the current sound with Play, Stop, Pause and
// Restart, and shows it passing on the two scope strips.
#include "devices/devices.h"
#include "devices/dialogs.h"
#include "devices/playback.h"
#include "resources/boxes.h"
#include "resources/ids.h"
#include "shell/shell.h"

PlayDialogState playDialog;

static const ButtonState playingButtons[] = {
    {IDC_PLAY, 0}, {IDC_STOP, 1}, {IDC_PAUSE, 1}, {IDC_RESTART, 0}, {IDOK, 0},
};
// Restart is the only listed control left on, so a paused playback has to be resumed before Stop
// or OK can be used.
static const ButtonState pausedButtons[] = {
    {IDC_PLAY, 0}, {IDC_STOP, 0}, {IDC_PAUSE, 0}, {IDC_RESTART, 1}, {IDOK, 0},
};
static const ButtonState idleButtons[] = {
    {IDC_PLAY, 1}, {IDC_STOP, 0}, {IDC_PAUSE, 0}, {IDC_RESTART, 0}, {IDOK, 1},
};

static void openPlay(HWND dialog) {
    openScope(dialog, playDialog.strips);
    playDialog.paused = 0;
    const ButtonState opened[] = {
        {IDC_STOP, 0},
        {IDC_PAUSE, 0},
        {IDC_RESTART, 0},
    };
    setButtons(dialog, opened);
    // The whole generation is kept and masked at each use: generation 5 selects slot 5 & 1 = 1.
    playSlot = static_cast<int>(slotStore.generation);
    if (slotStore.slots[playSlot & 1].dataLength == 0)
        EnableWindow(GetDlgItem(dialog, IDC_PLAY), FALSE);
}

// With nothing playing this only clears the pause and sets the idle buttons, so failure and
// session-end paths may call it in any state.
static void stopPlay(HWND dialog) {
    if (playDialog.playback.playing != 0)
        endPlayback(&playDialog.playback);
    playDialog.paused = 0;
    setButtons(dialog, idleButtons);
}

// Needs no endPlayback: the device is already released when a step reports PlaybackEnded.
static void playEnded(HWND dialog) {
    playDialog.paused = 0;
    setButtons(dialog, idleButtons);
}

// What the playback's step left to do: the idle buttons at its end, or a
// Stop first and then the box for a failure.
static void followPlayback(HWND dialog, int step) {
    followPlaybackStep(dialog, step, playEnded, stopPlay);
}

static void startPlay(HWND dialog) {
    if (playDialog.playback.playing != 0)
        return;
    if (preparePlayback(dialog, &playDialog.playback) != 0)
        return;
    playDialog.paused = 0;
    // Set before startOutput, which may report PlaybackEnded at once; the idle buttons must come
    // last.
    setButtons(dialog, playingButtons);
    followPlayback(dialog, startOutput(&playDialog.playback));
}

static void pausePlay(HWND dialog) {
    if (playDialog.playback.playing == 0 || playDialog.paused != 0)
        return;
    waveOutPause(playDialog.playback.device);
    playDialog.paused = 1;
    setButtons(dialog, pausedButtons);
}

static void restartPlay(HWND dialog) {
    if (playDialog.paused == 0)
        return;
    waveOutRestart(playDialog.playback.device);
    playDialog.paused = 0;
    setButtons(dialog, playingButtons);
}

// IDCANCEL also lands here and no button table turns it off, so the test of playing is what
// refuses it.
static void closePlay(HWND dialog) {
    // Paused or not, a playback keeps the dialog open.
    if (playDialog.playback.playing != 0)
        return;
    EndDialog(dialog, 0);
}

static void playBlockDone(HWND dialog, WPARAM device) {
    followPlayback(dialog, playbackBlockFinished(&playDialog.playback, device));
}

static void playScopeTick(HWND dialog) {
    PlaybackState *p = &playDialog.playback;
    uint32_t position = 0;
    if (p->playing != 0 && playbackTick(p, &position) == PlaybackLost) {
        // Stop has run and a box has been shown by the time this returns, so the tick draws
        // nothing more.
        followPlayback(dialog, PlaybackLost);
        return;
    }
    // Also called when nothing plays, since that call blanks the strips.
    scopeTick(playDialog.strips, &playDialog.scopeDrawn, p->playing, position,
              &slotStore.slots[p->slot], p->playBlockSize);
}

static INT_PTR playCommand(HWND dialog, int id) {
    switch (id) {
    case IDOK:
    case IDCANCEL:
        closePlay(dialog);
        return TRUE;
    case IDC_PLAY:
        startPlay(dialog);
        return TRUE;
    case IDC_STOP:
        stopPlay(dialog);
        return TRUE;
    case IDC_PAUSE:
        pausePlay(dialog);
        return TRUE;
    case IDC_RESTART:
        restartPlay(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR playDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result;
    // result is set only when scopeMessage returns nonzero, so it must not be read otherwise.
    if (scopeMessage(dialog, message, wParam, lParam, playDialog.playback.playing,
                     &playDialog.scopeDrawn, playScopeTick, &result) != 0)
        return result;
    switch (message) {
    case WM_INITDIALOG:
        openPlay(dialog);
        return TRUE;
    case WM_COMMAND:
        return playCommand(dialog, LOWORD(wParam));
    case WM_ENDSESSION:
        // The program ends with the session: the device goes before the
        // buffers it plays from. Paused or not.
        if (wParam != FALSE)
            stopPlay(dialog);
        return TRUE;
    case MM_WOM_DONE:
        playBlockDone(dialog, wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

void openPlayDialog(HWND owner) {
    DialogBoxParamA(appInstance, DIALOG_PLAY, owner, playDialogProc, 0);
}
