// The main window's waveform: the extremes of every pixel column, kept in a
// cache so that only a new sound or a new window size reads the temp file.
#pragma once

#include <cstdint>
#include <vector>

#include "gdi.h"
#include "mmio.h"

// Entry x holds the client y of column x's largest (maxY) and smallest (minY)
// sample. Larger samples lie lower on screen, so maxY[x] >= minY[x]. The
// entries grow to the widest client area built for and are never fewer than
// one, so drawing always has a first column to start from.
struct ColumnCache {
    std::vector<int32_t> maxY;
    std::vector<int32_t> minY;
};

extern ColumnCache columnCache;
// The cache matches the current sound and the present client size. Whoever
// makes another sound current or resizes the window clears it; the paint
// that rebuilds sets it.
extern int viewValid;
// Bytes of sound the last buildColumnCache read from its file.
extern uint64_t lastBuildBytesRead;

// Bytes of one frame: 0 when bits x channels is under 8, and then the sound
// has no frames to show.
uint32_t viewFrameSize(uint16_t channels, uint16_t bits);

// Fills the cache for rect from byteCount bytes of frames starting at frame
// firstFrame of the data at dataOffset in file, showing channel number
// channel. A zero-width rect or a sound without a whole frame builds
// nothing. A build of a slot's whole sound takes what it can from the slot's
// summary of extremes, and makes that summary when it has to read every
// frame; the columns are the same either way. 0, or -1 when some of the
// frames could not be read from the file: the cache then holds silence in
// their place, which is no part of the sound, and is not to be drawn.
int buildColumnCache(HMMIO file, RECT rect, uint32_t dataOffset, uint32_t firstFrame,
                     uint32_t byteCount, uint16_t channels, uint16_t channel, uint16_t bits);
// Draws columns firstColumn up to endColumn (excluded) as one polyline with
// the pen the context holds. Columns past the cache are not drawn.
void drawColumnCache(HDC dc, int firstColumn, int endColumn);
