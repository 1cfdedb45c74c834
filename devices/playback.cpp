// Block-streamed playback: a slot's sound goes to the output device through
// the two halves of the TransferBuffer, each refilled from the slot's file
// as soon as the device hands it back; and the scope feed both dialogs draw
// their strips from.
#include "devices/playback.h"

#include <algorithm>
#include <atomic>

#include "display/scope.h"
#include "resources/boxes.h"
#include "resources/ids.h"
#include "shell/shell.h"

int playSlot;

WAVEHDR *blockHeader(int block) {
    return reinterpret_cast<WAVEHDR *>(HeaderBlock[block]);
}

char *blockData(int block) {
    return TransferBuffer + static_cast<uint32_t>(block) * DeviceBlockSize;
}

void setUpHeader(int block, uint32_t blockSize, uint32_t length) {
    WAVEHDR *h = blockHeader(block);
    h->lpData = TransferBuffer + static_cast<uint32_t>(block) * blockSize;
    h->dwBufferLength = length;
    h->dwBytesRecorded = 0;
    h->dwUser = 0;
    h->dwFlags = 0;
    h->dwLoops = 0;
    h->lpNext = nullptr;
    h->reserved = 0;
}

// Reads the next n bytes of the sound into a block, from the stream's own
// place in the file. The device is handed whole frames only: a sound that
// ends in part of a frame would otherwise leave a block the device can
// never finish. 0, or 1 when the bytes could not be read.
static int readBlock(PlaybackState *state, int block, uint32_t n) {
    SoundSlot *slot = &slotStore.slots[state->slot];
    if (mmioSeek(slot->file, static_cast<LONGLONG>(state->readOffset), SEEK_SET) == -1)
        return 1;
    if (mmioRead(slot->file, blockData(block), static_cast<LONG>(n)) != static_cast<LONG>(n))
        return 1;
    state->readOffset += n;
    uint32_t align = slot->format.blockAlign != 0 ? slot->format.blockAlign : 1;
    blockHeader(block)->dwBufferLength = n - n % align;
    return 0;
}

// 0, or 1 when the device takes no more blocks: its server has gone.
static int writeBlock(PlaybackState *state, int block) {
    if (blockHeader(block)->dwBufferLength == 0)
        return 0;
    if (waveOutWrite(state->device, blockHeader(block), sizeof(WAVEHDR)) == MMSYSERR_NODRIVER)
        return 1;
    state->blocksQueued += 1;
    return 0;
}

static int deviceLost(const PlaybackState *state) {
    uint32_t position;
    return queryOutputPosition(state->device, &position) == MMSYSERR_NODRIVER;
}

static void releaseOutput(PlaybackState *state) {
    waveOutReset(state->device);
    waveOutUnprepareHeader(state->device, blockHeader(0), sizeof(WAVEHDR));
    waveOutUnprepareHeader(state->device, blockHeader(1), sizeof(WAVEHDR));
    waveOutClose(state->device);
    state->device = nullptr;
    state->playing = 0;
    state->blocksQueued = 0;
}

int preparePlayback(HWND dialog, PlaybackState *state) {
    int slotIndex = playSlot & 1;
    SoundSlot *slot = &slotStore.slots[slotIndex];
    if (slot->dataLength == 0) {
        showInfoBox(TEXT_PLAY_NO_DATA, CAPTION_PLAY_NO_DATA);
        return 1;
    }
    LONGLONG start = -1;
    if (seekToData(slot->file) != -1)
        start = mmioSeek(slot->file, slot->playOffset, SEEK_CUR);
    if (start == -1) {
        showInfoBox(TEXT_SEEK_FAILED, CAPTION_SEEK_FAILED);
        return 1;
    }
    buildPcmFormat(&slot->format, slot->channels, slot->bitsPerSample, slot->sampleRate);
    HWAVEOUT device = nullptr;
    if (waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<LPCWAVEFORMATEX>(&slot->format),
                    reinterpret_cast<DWORD_PTR>(dialog), 0, CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        showInfoBox(TEXT_CANNOT_PLAY, CAPTION_CANNOT_PLAY);
        return 1;
    }
    state->playing = 1;
    state->device = device;
    state->slot = slotIndex;
    state->ringIndex = 0;
    // Playback begins playOffset bytes in, so that much less is left.
    state->bytesLeft = slot->dataLength - std::min<uint32_t>(slot->playOffset, slot->dataLength);
    state->playBlockSize = TransferBufferSize >> 1;
    state->blocksQueued = 0;
    state->readOffset = static_cast<uint64_t>(start);

    uint32_t length[2];
    for (int block = 0; block < 2; ++block) {
        length[block] = std::min<uint32_t>(state->bytesLeft, state->playBlockSize);
        setUpHeader(block, state->playBlockSize, length[block]);
        if (length[block] > 0) {
            waveOutPrepareHeader(device, blockHeader(block), sizeof(WAVEHDR));
            state->bytesLeft -= length[block];
        }
    }
    for (int block = 0; block < 2; ++block) {
        if (length[block] > 0 && readBlock(state, block, length[block]) != 0) {
            // The device goes first: the box runs a message loop, in which
            // nothing may find it half released.
            releaseOutput(state);
            showInfoBox(TEXT_READ_FAILED, CAPTION_FIRST_READ_FAILED);
            return 1;
        }
    }
    return 0;
}

int startOutput(PlaybackState *state) {
    waveOutPause(state->device);
    int lost = writeBlock(state, 0);
    lost |= writeBlock(state, 1);
    waveOutRestart(state->device);
    if (lost != 0)
        return PlaybackLost;
    if (state->blocksQueued == 0) {
        releaseOutput(state);
        return PlaybackEnded;
    }
    return PlaybackGoesOn;
}

int playbackBlockFinished(PlaybackState *state, WPARAM device) {
    // A reset hands every queued block back; those notices arrive after the
    // end, or after another device was opened.
    if (state->playing == 0 || device != reinterpret_cast<WPARAM>(state->device))
        return PlaybackGoesOn;
    if (state->blocksQueued > 0)
        state->blocksQueued -= 1;
    int block = static_cast<int>(state->ringIndex & 1);
    state->ringIndex += 1;
    if (state->bytesLeft > 0) {
        uint32_t n = std::min<uint32_t>(state->bytesLeft, state->playBlockSize);
        if (readBlock(state, block, n) != 0)
            return PlaybackReadFailed;
        if (writeBlock(state, block) != 0)
            return PlaybackLost;
        state->bytesLeft -= n;
    }
    // The block still queued holds the end of the sound; its notice ends
    // the playback. A server that went away hands the last blocks back
    // unplayed, as if they had ended: the device knows which it was.
    if (state->bytesLeft == 0 && state->blocksQueued == 0) {
        if (deviceLost(state))
            return PlaybackLost;
        endPlayback(state);
        return PlaybackEnded;
    }
    return PlaybackGoesOn;
}

int playbackTick(PlaybackState *state, uint32_t *position) {
    MMRESULT result = queryOutputPosition(state->device, position);
    return result == MMSYSERR_NODRIVER ? PlaybackLost : PlaybackGoesOn;
}

void endPlayback(PlaybackState *state) {
    releaseOutput(state);
}

MMRESULT queryOutputPosition(HWAVEOUT device, uint32_t *bytes) {
    MMTIME time = {};
    time.wType = TIME_BYTES;
    MMRESULT result = waveOutGetPosition(device, &time, sizeof time);
    if (result == MMSYSERR_NOERROR)
        *bytes = time.u.cb;
    return result;
}

MMRESULT queryInputPosition(HWAVEIN device, uint32_t *bytes) {
    MMTIME time = {};
    time.wType = TIME_BYTES;
    MMRESULT result = waveInGetPosition(device, &time, sizeof time);
    if (result == MMSYSERR_NOERROR)
        *bytes = time.u.cb;
    return result;
}

uint32_t outputPosition(HWAVEOUT device) {
    uint32_t bytes = 0;
    queryOutputPosition(device, &bytes);
    return bytes;
}

uint32_t inputPosition(HWAVEIN device) {
    uint32_t bytes = 0;
    queryInputPosition(device, &bytes);
    return bytes;
}

static void blankStrip(HWND strip) {
    HDC dc = GetDC(strip);
    RECT rect;
    GetClientRect(strip, &rect);
    blankScopeStrip(dc, &rect);
    ReleaseDC(strip, dc);
}

// A window that would run past the end of the TransferBuffer, copied with
// the bytes from its start that come after it in the ring of blocks.
static char scopeScratch[ScopeWindowBytes + ScopeWindowSlack];

static int blockQueued(int block) {
    std::atomic_ref<DWORD> flags(blockHeader(block)->dwFlags);
    return (flags.load(std::memory_order_acquire) & WHDR_INQUEUE) != 0;
}

// count bytes of the two blocks from byte start of the TransferBuffer, and
// the slack after them, which the strip of a one-channel sound's second
// channel reads: where they run past the buffer's end, the copy.
static const char *ringWindow(uint32_t start, uint32_t count) {
    if (start + count + ScopeWindowSlack <= TransferBufferSize)
        return TransferBuffer + start;
    for (uint32_t i = 0; i < count + ScopeWindowSlack; ++i)
        scopeScratch[i] = TransferBuffer[(start + i) % TransferBufferSize];
    return scopeScratch;
}

// What a recording's tick draws: the window just recorded. The block before
// the one being filled keeps its bytes until this one is full, so the window
// may reach back into it, also across the end of the TransferBuffer.
static const char *recordedWindow(uint32_t position) {
    return ringWindow((position - ScopeWindowBytes) % TransferBufferSize, ScopeWindowBytes);
}

// What a playback's tick draws: of the block playing, the window that ends
// at the position heard, or the block's first bytes while less than a
// window of it has been heard (the block before it was refilled with what
// comes after it once played). A block played to its end gives way to the
// one queued after it. Sets count to the bytes drawn: a window, or a whole
// block shorter than one.
static const char *playedWindow(uint32_t position, uint32_t blockSize, uint32_t *count) {
    uint32_t played = (position - 1) / blockSize; // blocks before the one holding the last byte
    int block = static_cast<int>(played & 1);
    uint32_t heard = position - played * blockSize;
    uint32_t length = blockHeader(block)->dwBufferLength;
    if (heard >= length && blockQueued(block ^ 1) != 0) {
        block ^= 1;
        heard = 0;
        length = blockHeader(block)->dwBufferLength;
    }
    *count = std::min<uint32_t>(ScopeWindowBytes, length);
    uint32_t end = heard > *count ? heard : *count;
    return ringWindow(static_cast<uint32_t>(block) * blockSize + end - *count, *count);
}

const char *scopeWindow(uint32_t position, uint32_t blockSize, int recording, uint32_t *count) {
    *count = 0;
    if (position < ScopeWindowBytes || blockSize == 0)
        return nullptr;
    if (recording != 0) {
        *count = ScopeWindowBytes;
        return recordedWindow(position);
    }
    return playedWindow(position, blockSize, count);
}

void scopeTick(HWND const strips[2], int *scopeDrawn, int deviceRuns, uint32_t position,
               const SoundSlot *slot, uint32_t blockSize, int recording) {
    if (deviceRuns == 0) {
        if (*scopeDrawn != 0) {
            blankStrip(strips[0]);
            blankStrip(strips[1]);
            *scopeDrawn = 0;
        }
        return;
    }
    uint32_t count = 0;
    const char *window = scopeWindow(position, blockSize, recording, &count);
    // Nothing whole to draw (a block shorter than one frame is never queued).
    if (window == nullptr || count == 0 ||
        count < static_cast<uint32_t>(slot->channels * slot->bitsPerSample / 8))
        return;
    for (int i = 0; i < 2; ++i) {
        HDC dc = GetDC(strips[i]);
        RECT rect;
        GetClientRect(strips[i], &rect);
        blankScopeStrip(dc, &rect);
        drawScopeStrip(dc, &rect, window, 0, count, slot->channels, static_cast<uint16_t>(i),
                       slot->bitsPerSample);
        ReleaseDC(strips[i], dc);
    }
    *scopeDrawn = 1;
}

void stripPaintRequest(const DRAWITEMSTRUCT *item, int deviceRuns, int *scopeDrawn) {
    if (deviceRuns != 0)
        return;
    blankScopeStrip(item->hDC, &item->rcItem);
    *scopeDrawn = 0;
}

void openScope(HWND dialog, HWND strips[2]) {
    strips[0] = GetDlgItem(dialog, IDC_STRIP0);
    strips[1] = GetDlgItem(dialog, IDC_STRIP1);
    SetTimer(dialog, ScopeTimer, ScopePeriod, nullptr);
}

int scopeMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, int deviceRuns,
                 int *scopeDrawn, void (*tick)(HWND dialog), INT_PTR *result) {
    switch (message) {
    case WM_TIMER:
        if (wParam != ScopeTimer) {
            *result = FALSE;
            return 1;
        }
        tick(dialog);
        *result = TRUE;
        return 1;
    case WM_DRAWITEM:
        // NOLINTNEXTLINE(performance-no-int-to-ptr): lParam carries the record's address
        stripPaintRequest(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam), deviceRuns, scopeDrawn);
        *result = TRUE;
        return 1;
    case WM_DESTROY:
        KillTimer(dialog, ScopeTimer);
        *result = TRUE;
        return 1;
    default:
        return 0;
    }
}

void followPlaybackStep(HWND dialog, int step, void (*ended)(HWND dialog),
                        void (*stop)(HWND dialog)) {
    switch (step) {
    case PlaybackEnded:
        ended(dialog);
        break;
    case PlaybackReadFailed:
        stop(dialog);
        showInfoBox(TEXT_READ_FAILED, CAPTION_REFILL_FAILED);
        break;
    case PlaybackLost:
        stop(dialog);
        showInfoBox(TEXT_SERVER_LOST, CAPTION_SERVER_LOST);
        break;
    default:
        break;
    }
}

void setButtons(HWND dialog, const ButtonState *buttons, int count) {
    for (int i = 0; i < count; ++i)
        EnableWindow(GetDlgItem(dialog, buttons[i].id), buttons[i].enabled);
}
