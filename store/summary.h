// Each slot's summary of extremes: the largest and smallest sample of
// channel 0, the channel the view draws, over runs of frames. With it the
// view finds a column's extremes without reading the column: only the few
// frames where a column's edge falls inside a run come from the sound.
//
// The summary is made by whoever writes the slot's frames, from the frames
// as they are written, so it costs no pass over the sound of its own. Two
// levels: fine runs of about a kilobyte of sound (a frame at least), kept in
// a scratch file of our own beside the temp files, and coarse runs of
// CoarseRuns fine runs, kept in memory (four bytes for every 128 KiB of
// sound). Without the scratch file the coarse level alone is kept, and the
// view reads more at each edge.
//
// A writer of a slot's frames:
//   beginSummary     before it writes the first frame;
//   summariseFrames  or summariseBytes with the frames it writes, in any
//                    order, each frame once;
//   endSummary       once every frame is written and kept, and the slot's
//                    fields say what it now holds.
// Whoever changes a slot's frames any other way calls discardSummary. A
// summary that was begun and not ended, or that missed a frame, describes
// nothing, and the view reads the sound instead.
#pragma once

#include <cstdint>

// The extremes of channel 0 over some frames, as sample values (8-bit
// samples less 128).
struct RunExtremes {
    int16_t largest;
    int16_t smallest;
};

// The extremes of no frame at all: anything merged into them replaces them.
constexpr RunExtremes NoExtremes = {-32768, 32767};

// Fine runs to one coarse run.
constexpr uint32_t CoarseRuns = 128;

// The width in bytes of the vectors the summaries' scan takes frames in:
// 16, 32 or 64. startSummaries sets the widest the processor has; a narrower
// one gives the same summaries.
extern unsigned summaryVectorBytes;

// Starts keeping summaries, with the fine level in a scratch file in the
// folder of slot 0's temp file (emptied, or made); without it only the coarse
// level is kept. Called once the temp files are open and locked, so that the
// scratch file is this program's alone.
void startSummaries();
// Forgets both summaries and takes the scratch file away.
void stopSummaries();

// A write of the slot's frames in the given layout begins; expectedBytes,
// the sound's length as far as the writer knows it (0 for a recording), only
// sets memory aside. Layouts the view shows without reading (no whole byte a
// frame, depths other than 8 and 16 bits) get no summary.
void beginSummary(int slot, uint16_t channels, uint16_t bitsPerSample, uint64_t expectedBytes);
// count frames as stored, frame first onward. Here, in beginSummary,
// endSummary and discardSummary, a slot of -1 stands for none: nothing is
// done.
void summariseFrames(int slot, uint32_t first, uint32_t count, const unsigned char *frames);
// length bytes of the slot's sample data from byte offset onward, as a copy
// writes them: each piece right after the one before, frames cut anywhere.
// A frame counts once its last byte has come.
void summariseBytes(int slot, uint64_t offset, const unsigned char *bytes, uint32_t length);
// The write is over and the slot's fields describe what it wrote: from now
// on the summary describes the slot's sound, if it took every frame of it.
void endSummary(int slot);
// The slot's frames changed without a summary, or the slot was emptied.
void discardSummary(int slot);

// Frames of one run of the slot's summary, the unit summaryExtremes counts
// in: a power of two, or 0 when the summary does not describe the slot's
// sound as its fields now stand (another layout or length, not finished).
uint32_t summaryRunFrames(int slot);
// A number that names the slot's present summary, and no other summary
// before or after it; 0 when summaryRunFrames gives 0. Columns made from
// frames the summary describes may be kept under it.
uint64_t summaryIdentity(int slot);
// The extremes of the whole runs [firstRun, endRun), which must lie inside
// the slot's frames, merged into *extremes: 0, or -1 when the scratch file
// could not be read (the caller reads the frames instead).
int summaryExtremes(int slot, uint32_t firstRun, uint32_t endRun, RunExtremes *extremes);

inline void mergeExtremes(RunExtremes *into, RunExtremes from) {
    if (from.largest > into->largest)
        into->largest = from.largest;
    if (from.smallest < into->smallest)
        into->smallest = from.smallest;
}
