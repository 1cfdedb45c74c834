// The device dialogs' own records: the Voice recorder's, the Play dialog's
// and Wave Format Setup's state, and their dialog procedures.
#pragma once

#include <cstdint>

#include "wave.h"
#include "winuser.h"

// One dialog's block-streamed playback, kept for the whole run.
struct PlaybackState {
    int playing;        // the output device is open (also while paused)
    uint32_t ringIndex; // blocks handed back since the device was opened
    uint32_t bytesLeft; // bytes of the played slot not yet read into a block
    uint32_t playBlockSize;
    HWAVEOUT device;       // the open output device; its notices alone count
    int slot;              // the slot being played
    uint32_t blocksQueued; // written to the device and not yet handed back
    // Where the next block is read from the slot's file. The stream keeps
    // its own place: the waveform view reads the same file between blocks.
    uint64_t readOffset;
};

// The channels, rate and bits of the next recording.
struct RecordFormat {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
};

// Chosen in Wave Format Setup, copied into the recording's slot by Record.
extern RecordFormat PendingFormat;
// An OK in Wave Format Setup accepted PendingFormat; its Cancel clears it.
extern int formatChosen;
// The slot whose format Wave Format Setup checks when it opens.
extern int probeSlot;
// The slot the device dialogs play, always taken as playSlot & 1.
extern int playSlot;

struct VoiceDialogState {
    HWND strips[2];
    int recording;
    // Set by Stop as it ends a recording; input notices are ignored while set.
    int stopRequested;
    // Since the dialog opened, a Stop ended a recording that left data.
    int recordingTaken;
    // How the dialog ended, for its opener (VoiceOutcome).
    int outcome;
    int scopeDrawn;
    uint32_t ringIndex; // recording: the block that comes back next is ringIndex & 1
    uint32_t recordBlockSize;
    PlaybackState monitor;
    HWAVEIN device; // the open input device; its notices alone count
    // Where the recording's next bytes go in the other slot's file.
    uint64_t writeOffset;
    // Bytes of block ringIndex & 1 already in the file: the scope's tick
    // writes what the device has put there so far, its notice the rest.
    uint32_t blockWritten;
    // The recording's blocks that are the device's, or back with a notice
    // not yet taken: both, until one cannot be queued again (its server has
    // gone); Stop then has no second block to wait for.
    uint32_t blocksQueued;
    // Since the dialog opened, Record changed the other slot (its format, its
    // length or its bytes): closing without taking a recording withdraws Undo.
    int otherSlotChanged;
    // The most data a recording may hold: what an exported .WAV (and the
    // temp file's own header) can state, in whole frames.
    uint32_t recordLimit;
};

struct PlayDialogState {
    HWND strips[2];
    int scopeDrawn;
    int paused;
    PlaybackState playback;
};

extern VoiceDialogState voiceDialog;
extern PlayDialogState playDialog;

INT_PTR voiceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR playDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR formatSetupProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The format a recording into this slot takes, which Wave Format Setup
// shows too: the one chosen there, or else the slot's own; either only when
// the input can record it (1 or 2 channels, 8 or 16 bits, a rate the device
// takes), otherwise a new sound's (1 channel, 11025 Hz, 8 bits).
RecordFormat recordFormatFor(int slot);

// The largest data length a recording of frames of blockAlign bytes may reach.
uint32_t largestRecording(uint16_t blockAlign);

// Every record above as a run starts with it: no dialog open, nothing
// chosen in Wave Format Setup, the new sound's format pending.
void resetDeviceDialogs();
