// Block-streamed playback and the scope feed, shared by the Voice and Play
// dialogs: each runs them on its own state and sets its own buttons.
#pragma once

#include <cstdint>

#include "devices/dialogs.h"
#include "store/slots.h"

// Both blocks are halves of the TransferBuffer.
constexpr uint32_t DeviceBlockSize = TransferBufferSize >> 1;
constexpr UINT_PTR ScopeTimer = 1;
constexpr UINT ScopePeriod = 100;
constexpr uint32_t ScopeWindowBytes = 1000;
// A one-channel sound's lower strip draws each frame's following sample, so
// it reads up to a sample past the window: the bytes a window is followed by.
constexpr uint32_t ScopeWindowSlack = 4;

// What the block-finished step leaves the dialog to do.
enum PlaybackStep {
    PlaybackGoesOn = 0,
    // The last block has played and the device is released: idle buttons.
    PlaybackEnded = 1,
    // A refill could not be read: the dialog runs its Stop, then shows the box.
    PlaybackReadFailed = 2,
    // The sound server went away: the dialog runs its Stop, then says so.
    PlaybackLost = 3,
};

// Block i of the TransferBuffer and its header.
WAVEHDR *blockHeader(int block);
char *blockData(int block);
// A header as a device finds it before it is first queued.
void setUpHeader(int block, uint32_t blockSize, uint32_t length);

// Start playback of slot playSlot & 1, up to the device being open and both
// blocks read: 0, and the dialog then sets its buttons for playing and calls
// startOutput; or 1, a box was shown and nothing runs.
int preparePlayback(HWND dialog, PlaybackState *state);
// Queues the blocks read while paused, then lets the output go, so both are
// queued before any sound comes out. PlaybackEnded when there was nothing
// whole to play (the device is released then).
int startOutput(PlaybackState *state);
// MM_WOM_DONE; notices of another device, or after the end, change nothing.
int playbackBlockFinished(PlaybackState *state, WPARAM device);
// The scope's tick while a playback runs: PlaybackLost once the server is
// gone (also while paused, when no block comes back), else PlaybackGoesOn.
// *position is the output position when it could be had.
int playbackTick(PlaybackState *state, uint32_t *position);
// Releases the output device: every queued block comes back first.
void endPlayback(PlaybackState *state);

uint32_t outputPosition(HWAVEOUT device);
uint32_t inputPosition(HWAVEIN device);
// The position and whether the device could give it: MMSYSERR_NODRIVER once
// its sound server has gone; *bytes is left alone on any failure.
MMRESULT queryOutputPosition(HWAVEOUT device, uint32_t *bytes);
MMRESULT queryInputPosition(HWAVEIN device, uint32_t *bytes);

// The bytes a tick draws at a device's position, and how many (count),
// followed by ScopeWindowSlack more that may be read: null while the
// position is short of a window.
const char *scopeWindow(uint32_t position, uint32_t blockSize, int recording, uint32_t *count);
// The scope timer's tick: while a device runs, both strips show the window
// of bytes at its position (an output's from the block playing, a
// recording's just recorded); once none runs, they are blanked once.
void scopeTick(HWND const strips[2], int *scopeDrawn, int deviceRuns, uint32_t position,
               const SoundSlot *slot, uint32_t blockSize, int recording = 0);
// WM_DRAWITEM of a strip: blanked while no device runs; otherwise the next
// tick redraws it.
void stripPaintRequest(const DRAWITEMSTRUCT *item, int deviceRuns, int *scopeDrawn);

// What the Voice and Play dialogs do alike.
// As the dialog opens: its two strips, and the scope's timer started.
void openScope(HWND dialog, HWND strips[2]);
// The messages of the scope: its timer's tick (tick), a strip's paint
// request, and the timer's end with the dialog. 1 with *result set when the
// message was one of them, else 0.
int scopeMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int deviceRuns,
                 int *scopeDrawn, void (*tick)(HWND dialog), INT_PTR *result);
// What a playback's step left the dialog to do: ended(dialog) at its end;
// after a failure stop(dialog) first and then the box (its message loop
// keeps the dialog live, so everything is settled before it comes up).
void followPlaybackStep(HWND dialog, int step, void (*ended)(HWND dialog),
                        void (*stop)(HWND dialog));

// The buttons of a dialog for one moment: each listed control on or off.
struct ButtonState {
    int id;
    int enabled;
};
void setButtons(HWND dialog, const ButtonState *buttons, int count);
template <int N> void setButtons(HWND dialog, const ButtonState (&buttons)[N]) {
    setButtons(dialog, buttons, N);
}
