// The Voice dialog: records from the input device into the other slot
// through the two halves of the TransferBuffer, plays the current sound or
// the recording back, and on OK makes the recording the current sound.
#include <atomic>
#include <chrono>

#include "devices/devices.h"
#include "devices/dialogs.h"
#include "devices/playback.h"
#include "resources/boxes.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/summary.h"

VoiceDialogState voiceDialog;

// How long Stop waits for the device to hand back the block it was filling.
constexpr std::chrono::seconds StopWaitLimit{2};

// What ending a recording leaves for the user to read.
enum RecordingEnd {
    RecordingKept = 0,
    RecordingWriteFailed,
    RecordingFlushFailed,
    // The recording reached the largest length a .WAV file can state and
    // kept what fits.
    RecordingFull,
};

static const ButtonState recordingButtons[] = {
    {IDC_RECORD, 0}, {IDC_PLAY, 0}, {IDC_STOP, 1}, {IDC_FORMAT, 1}, {IDOK, 0}, {IDCANCEL, 0},
};
static const ButtonState playingButtons[] = {
    {IDC_RECORD, 0}, {IDC_PLAY, 0}, {IDC_STOP, 1}, {IDC_FORMAT, 0}, {IDOK, 0}, {IDCANCEL, 0},
};
static const ButtonState idleButtons[] = {
    {IDC_RECORD, 1}, {IDC_PLAY, 1}, {IDC_STOP, 0}, {IDC_FORMAT, 1}, {IDOK, 1}, {IDCANCEL, 1},
};

uint32_t largestRecording(uint16_t blockAlign) {
    // Both the temp file's header and an exported file state their RIFF
    // size in 32 bits: the data length plus what follows the size field.
    // The temp header carries more after it than an export (even with the
    // export's pad byte), so it sets the limit. Whole frames only.
    uint32_t limit = UINT32_MAX - (TempDataOffset - 8);
    uint32_t align = blockAlign != 0 ? blockAlign : 1;
    return limit - limit % align;
}

static SoundSlot *recordSlot() {
    return &slotStore.slots[otherSlot()];
}

static int idle() {
    return voiceDialog.recording == 0 && voiceDialog.monitor.playing == 0;
}

static void showRecordingEnd(int end) {
    switch (end) {
    case RecordingWriteFailed:
        showInfoBox(TEXT_RECORD_WRITE_FAILED, CAPTION_RECORD_WRITE_FAILED);
        break;
    case RecordingFlushFailed:
        showInfoBox(TEXT_FLUSH_FAILED, CAPTION_FLUSH_FAILED);
        break;
    case RecordingFull:
        showInfoBox(TEXT_RECORDING_FULL, CAPTION_RECORDING_FULL);
        break;
    default:
        break;
    }
}

static void openVoice(HWND dialog) {
    openScope(dialog, voiceDialog.strips);
    voiceDialog.recordingTaken = 0;
    voiceDialog.outcome = VoiceNothingTaken;
    voiceDialog.otherSlotChanged = 0;
    EnableWindow(GetDlgItem(dialog, IDC_STOP), FALSE);
    playSlot = static_cast<int>(slotStore.generation);
    if (slotStore.slots[playSlot & 1].dataLength == 0)
        EnableWindow(GetDlgItem(dialog, IDC_PLAY), FALSE);
}

// Gives the slot the format the recording takes; 1 when that changed it.
static int relabelForRecording(SoundSlot *slot, const RecordFormat &format) {
    int changed = slot->channels != format.channels || slot->bitsPerSample != format.bits ||
                  slot->sampleRate != format.rate;
    slot->channels = format.channels;
    slot->bitsPerSample = format.bits;
    slot->sampleRate = format.rate;
    return changed;
}

static void startRecording(HWND dialog) {
    if (!idle())
        return;
    SoundSlot *slot = recordSlot();
    if (seekToData(slot->file) == -1) {
        showInfoBox(TEXT_SEEK_FAILED, CAPTION_SEEK_FAILED);
        return;
    }
    int relabelled = relabelForRecording(slot, recordFormatFor(otherSlot()));
    if (relabelled != 0)
        voiceDialog.otherSlotChanged = 1;
    buildPcmFormat(&slot->format, slot->channels, slot->bitsPerSample, slot->sampleRate);
    HWAVEIN device = nullptr;
    if (waveInOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&slot->format),
                   reinterpret_cast<DWORD_PTR>(dialog), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        // An earlier recording's bytes no longer match the slot's format:
        // OK must not take them, nor Play play them.
        if (relabelled != 0) {
            voiceDialog.recordingTaken = 0;
            playSlot = static_cast<int>(slotStore.generation);
        }
        showInfoBox(TEXT_CANNOT_RECORD, CAPTION_CANNOT_RECORD);
        return;
    }
    voiceDialog.device = device;
    voiceDialog.ringIndex = 0;
    voiceDialog.stopRequested = 0;
    slot->dataLength = 0;
    slot->playOffset = 0;
    beginSummary(otherSlot(), slot->channels, slot->bitsPerSample, 0);
    voiceDialog.otherSlotChanged = 1;
    voiceDialog.recordBlockSize = TransferBufferSize >> 1;
    voiceDialog.writeOffset = TempDataOffset;
    voiceDialog.blockWritten = 0;
    voiceDialog.blocksQueued = 2;
    voiceDialog.recordLimit = largestRecording(slot->format.blockAlign);
    // From here on a crash keeps what the recording has written, and none
    // of the older sound it writes over. A header that cannot be written
    // now fails again at the first bytes, which says so.
    writeRecordingHeader(otherSlot());
    for (int block = 0; block < 2; ++block) {
        setUpHeader(block, voiceDialog.recordBlockSize, voiceDialog.recordBlockSize);
        waveInPrepareHeader(device, blockHeader(block), sizeof(WAVEHDR));
    }
    waveInAddBuffer(device, blockHeader(0), sizeof(WAVEHDR));
    waveInAddBuffer(device, blockHeader(1), sizeof(WAVEHDR));
    setButtons(dialog, recordingButtons);
    voiceDialog.recording = 1;
    waveInStart(device);
}

// Writes the bytes the device has put into a block beyond those already in
// the file, up to `filled`, at the recording's own place in the file,
// keeping no more than a .WAV file can state. They go through to the file
// with a header that counts them, so that a crash from then on keeps them.
// RecordingKept, RecordingFull when they were cut to fit, or
// RecordingWriteFailed.
static int writeRecorded(int block, uint32_t filled) {
    SoundSlot *slot = recordSlot();
    uint32_t from = voiceDialog.blockWritten;
    if (filled <= from)
        return RecordingKept;
    uint32_t n = filled - from;
    uint32_t room = voiceDialog.recordLimit - slot->dataLength;
    int end = RecordingKept;
    if (n > room) {
        n = room;
        end = RecordingFull;
    }
    if (mmioSeek(slot->file, static_cast<LONGLONG>(voiceDialog.writeOffset), SEEK_SET) == -1)
        return RecordingWriteFailed;
    if (mmioWrite(slot->file, blockData(block) + from, static_cast<LONG>(n)) !=
        static_cast<LONG>(n))
        return RecordingWriteFailed;
    slot->dataLength += n;
    if (writeRecordingHeader(otherSlot()) == -1) {
        // Not in the file: the next try writes the same bytes again.
        slot->dataLength -= n;
        return RecordingWriteFailed;
    }
    summariseBytes(otherSlot(), slot->dataLength - n,
                   reinterpret_cast<unsigned char *>(blockData(block) + from), n);
    voiceDialog.writeOffset += n;
    voiceDialog.blockWritten += n;
    return end;
}

// Whether the bytes of a block, once written, would take the recording past
// what a .WAV file can state.
static int wouldOverflow(uint32_t filled) {
    if (filled <= voiceDialog.blockWritten)
        return 0; // nothing new
    uint64_t after =
        static_cast<uint64_t>(recordSlot()->dataLength) + (filled - voiceDialog.blockWritten);
    return after > voiceDialog.recordLimit;
}

static int blockDone(int block) {
    // The device sets the flag from its own thread, with a release store.
    std::atomic_ref<DWORD> flags(blockHeader(block)->dwFlags);
    return (flags.load(std::memory_order_acquire) & WHDR_DONE) != 0;
}

// Spins on the done flag, without sleeping or handling messages; 0 when the
// device did not hand the block back in time.
static int waitForBlock(int block) {
    auto limit = std::chrono::steady_clock::now() + StopWaitLimit;
    while (blockDone(block) == 0) {
        if (std::chrono::steady_clock::now() >= limit)
            return 0;
    }
    return 1;
}

static int endRecording() {
    SoundSlot *slot = recordSlot();
    HWAVEIN device = voiceDialog.device;
    voiceDialog.stopRequested = 1;
    waveInStop(device);
    int first = static_cast<int>(voiceDialog.ringIndex & 1);
    // A device that keeps the block is reset, which hands it back with what
    // it holds.
    if (waitForBlock(first) == 0)
        waveInReset(device);
    int end = writeRecorded(first, blockHeader(first)->dwBytesRecorded);
    voiceDialog.blockWritten = 0;
    // A full block whose notice was still queued comes first; the one the
    // stop handed back, partly filled, holds the recording's tail. A block
    // the device refused to take again holds nothing more.
    if (end != RecordingWriteFailed && voiceDialog.blocksQueued == 2 && blockDone(first ^ 1) != 0) {
        int tail = writeRecorded(first ^ 1, blockHeader(first ^ 1)->dwBytesRecorded);
        if (tail != RecordingKept)
            end = tail;
    }
    if (end == RecordingWriteFailed) {
        slot->dataLength = 0;
    } else if (mmioFlush(slot->file, 0) != 0) {
        slot->dataLength = 0;
        end = RecordingFlushFailed;
    }
    // The header says what the slot holds now: the recording, or nothing.
    if (writeSlotHeader(otherSlot()) == -1 && end != RecordingWriteFailed &&
        end != RecordingFlushFailed) {
        slot->dataLength = 0;
        end = RecordingFlushFailed;
    }
    endSummary(otherSlot());
    // Every block back before the headers are unprepared.
    waveInReset(device);
    waveInUnprepareHeader(device, blockHeader(0), sizeof(WAVEHDR));
    waveInUnprepareHeader(device, blockHeader(1), sizeof(WAVEHDR));
    waveInClose(device);
    voiceDialog.device = nullptr;
    if (slot->dataLength > 0) {
        playSlot = otherSlot();
        voiceDialog.recordingTaken = 1;
    }
    voiceDialog.recording = 0;
    return end;
}

// The Stop command: the recording or the playback that runs, then the idle
// buttons in every case. Gives how a recording ended, for the caller to
// show once all is settled.
static int stopVoice(HWND dialog) {
    int end = RecordingKept;
    if (voiceDialog.recording != 0)
        end = endRecording();
    if (voiceDialog.monitor.playing != 0)
        endPlayback(&voiceDialog.monitor);
    setButtons(dialog, idleButtons);
    return end;
}

static void stopCommand(HWND dialog) {
    showRecordingEnd(stopVoice(dialog));
}

// A recording ended by a failure or by its size: the input stops, Stop
// settles the device, the flags and the buttons, then one box.
static void endRecordingEarly(HWND dialog, int reason) {
    waveInStop(voiceDialog.device);
    int end = stopVoice(dialog);
    showRecordingEnd(end != RecordingKept ? end : reason);
}

// The sound server went away: the device has handed back every block it
// held. Stop keeps what they hold, then one box says what happened (or why
// the recording could not be kept).
static void recordingLost(HWND dialog) {
    int end = stopVoice(dialog);
    if (end != RecordingKept)
        showRecordingEnd(end);
    else
        showInfoBox(TEXT_SERVER_LOST, CAPTION_SERVER_LOST);
}

static void inputBlockArrived(HWND dialog, WPARAM device) {
    if (voiceDialog.stopRequested != 0 || voiceDialog.recording == 0 ||
        device != reinterpret_cast<WPARAM>(voiceDialog.device))
        return;
    int block = static_cast<int>(voiceDialog.ringIndex & 1);
    uint32_t filled = blockHeader(block)->dwBytesRecorded;
    // Stop writes this block itself, cut to what still fits.
    if (wouldOverflow(filled)) {
        endRecordingEarly(dialog, RecordingFull);
        return;
    }
    if (writeRecorded(block, filled) != RecordingKept) {
        endRecordingEarly(dialog, RecordingWriteFailed);
        return;
    }
    voiceDialog.blockWritten = 0;
    voiceDialog.ringIndex += 1;
    if (waveInAddBuffer(voiceDialog.device, blockHeader(block), sizeof(WAVEHDR)) ==
        MMSYSERR_NODRIVER) {
        voiceDialog.blocksQueued -= 1;
        recordingLost(dialog);
    }
}

// The scope's tick while recording: what the device has put into the block
// it is filling goes to the file now rather than when the block comes back,
// which at a low rate is seconds later. The position counts every byte
// recorded since the device opened, and every block before this one came
// back full; in 32 bits, like the position, so that it holds past 4 GiB.
static void recordingTick(HWND dialog) {
    VoiceDialogState *v = &voiceDialog;
    uint32_t position = 0;
    MMRESULT answer = queryInputPosition(v->device, &position);
    if (answer == MMSYSERR_NODRIVER) {
        recordingLost(dialog);
        return;
    }
    if (answer == MMSYSERR_NOERROR) {
        uint32_t blockStart = static_cast<uint32_t>(v->ringIndex * v->recordBlockSize);
        uint32_t filled = position - blockStart;
        // Past the block: it is full and its notice is on the way.
        if (filled > v->recordBlockSize)
            filled = v->recordBlockSize;
        int block = static_cast<int>(v->ringIndex & 1);
        int end = wouldOverflow(filled) ? RecordingFull : writeRecorded(block, filled);
        if (end != RecordingKept) {
            endRecordingEarly(dialog, end);
            return;
        }
    }
    scopeTick(v->strips, &v->scopeDrawn, 1, position, recordSlot(), v->recordBlockSize, 1);
}

// Only a format the device layer can record becomes the pending one.
static int expressible(const SoundSlot *slot) {
    return (slot->channels == 1 || slot->channels == 2) &&
           (slot->bitsPerSample == 8 || slot->bitsPerSample == 16);
}

static void monitorEnded(HWND dialog) {
    setButtons(dialog, idleButtons);
}

// A monitor playback that fails has no recording to end.
static void stopMonitor(HWND dialog) {
    stopVoice(dialog);
}

// What a monitor playback's step left to do: the idle buttons at its end,
// or a Stop and then the box for a failure.
static void followMonitor(HWND dialog, int step) {
    followPlaybackStep(dialog, step, monitorEnded, stopMonitor);
}

static void startMonitor(HWND dialog) {
    if (!idle())
        return;
    const SoundSlot *slot = &slotStore.slots[playSlot & 1];
    // A later Record in this dialog uses the format of the sound last played.
    if (formatChosen != 0 && expressible(slot)) {
        PendingFormat.channels = slot->channels;
        PendingFormat.bits = slot->bitsPerSample;
        PendingFormat.rate = slot->sampleRate;
    }
    if (preparePlayback(dialog, &voiceDialog.monitor) != 0)
        return;
    setButtons(dialog, playingButtons);
    followMonitor(dialog, startOutput(&voiceDialog.monitor));
}

static void monitorBlockDone(HWND dialog, WPARAM device) {
    followMonitor(dialog, playbackBlockFinished(&voiceDialog.monitor, device));
}

static void chooseFormat(HWND dialog) {
    if (voiceDialog.monitor.playing != 0)
        return;
    probeSlot = otherSlot();
    DialogBoxParamA(appInstance, DIALOG_FORMAT, dialog, formatSetupProc, 0);
}

static void acceptVoice(HWND dialog) {
    if (!idle())
        return;
    if (recordSlot()->dataLength > 0 && voiceDialog.recordingTaken != 0) {
        voiceDialog.outcome = VoiceRecordingTaken;
    } else if (voiceDialog.otherSlotChanged != 0) {
        // The other slot no longer holds the sound Undo would bring back.
        slotStore.undoAvailable = 0;
    }
    EndDialog(dialog, 0);
}

static void cancelVoice(HWND dialog) {
    if (!idle())
        return;
    if (voiceDialog.otherSlotChanged != 0)
        slotStore.undoAvailable = 0;
    EndDialog(dialog, 0);
}

static void voiceScopeTick(HWND dialog) {
    VoiceDialogState *v = &voiceDialog;
    if (v->recording != 0) {
        recordingTick(dialog);
    } else if (v->monitor.playing != 0) {
        uint32_t position = 0;
        if (playbackTick(&v->monitor, &position) == PlaybackLost) {
            followMonitor(dialog, PlaybackLost);
            return;
        }
        scopeTick(v->strips, &v->scopeDrawn, 1, position, &slotStore.slots[v->monitor.slot],
                  v->monitor.playBlockSize);
    } else {
        scopeTick(v->strips, &v->scopeDrawn, 0, 0, nullptr, 0);
    }
}

static INT_PTR voiceCommand(HWND dialog, int id) {
    switch (id) {
    case IDOK:
        acceptVoice(dialog);
        return TRUE;
    case IDCANCEL:
        cancelVoice(dialog);
        return TRUE;
    case IDC_RECORD:
        startRecording(dialog);
        return TRUE;
    case IDC_PLAY:
        startMonitor(dialog);
        return TRUE;
    case IDC_STOP:
        stopCommand(dialog);
        return TRUE;
    case IDC_FORMAT:
        chooseFormat(dialog);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR voiceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR result;
    if (scopeMessage(dialog, message, wParam, lParam, !idle(), &voiceDialog.scopeDrawn,
                     voiceScopeTick, &result) != 0)
        return result;
    switch (message) {
    case WM_INITDIALOG:
        openVoice(dialog);
        return TRUE;
    case WM_COMMAND:
        return voiceCommand(dialog, LOWORD(wParam));
    case WM_ENDSESSION:
        // The program ends with the session: a recording stops as Stop
        // stops it and stays in its slot, where the shutdown's header keeps
        // describing it.
        if (wParam != FALSE)
            stopCommand(dialog);
        return TRUE;
    case MM_WIM_DATA:
        inputBlockArrived(dialog, wParam);
        return TRUE;
    case MM_WOM_DONE:
        monitorBlockDone(dialog, wParam);
        return TRUE;
    default:
        return FALSE;
    }
}

VoiceOutcome openVoiceDialog(HWND owner) {
    voiceDialog.outcome = VoiceNothingTaken;
    DialogBoxParamA(appInstance, DIALOG_VOICE, owner, voiceDialogProc, 0);
    return static_cast<VoiceOutcome>(voiceDialog.outcome);
}
