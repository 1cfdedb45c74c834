// The waveform view's cache. A column's extremes come from the slot's
// summary of extremes where it has one: whole runs from the summary, and the
// frames at the column's edges, where they fall inside a run, from the file.
// Without a summary they come from every frame of the column, read in blocks;
// that read then makes the summary, so the next size needs no read of it.
// Either way the columns are what one readSample per frame would give.
#include "display/waveview.h"

#include <algorithm>

#include "store/samples.h"
#include "store/slots.h"
#include "store/summary.h"

namespace {

constexpr size_t InitialColumns = 1024;
// The block of frames read at once. Kept small and in static storage so a
// rebuild costs no allocation and showing a long sound needs no more memory
// than showing a short one; it is the view's own, because the transfer
// buffer may be carrying a device's blocks while the window repaints.
constexpr uint32_t BlockBytes = 64 * 1024;
unsigned char block[BlockBytes];
// Frames at column edges: a fine run of the summary fits, and a coarse run,
// which the edges take when the fine level is missing, is read in pieces.
constexpr uint32_t EdgeBytes = 4096;
unsigned char edge[EdgeBytes];

struct Extremes {
    int32_t largest;
    int32_t smallest;
};

void mergeInto(Extremes &column, RunExtremes run) {
    column.largest = std::max<int32_t>(column.largest, run.largest);
    column.smallest = std::min<int32_t>(column.smallest, run.smallest);
}

// The y of one sample value. The product is taken in 64 bits so that no
// window height can overflow it; for every real height it equals the 32-bit
// product.
int32_t rowOf(int32_t centre, int32_t value, int32_t height, int64_t scale) {
    return centre + static_cast<int32_t>(static_cast<int64_t>(value) * height / scale);
}

void growCache(size_t columns) {
    if (columnCache.maxY.size() < columns) {
        columnCache.maxY.resize(columns, 0);
        columnCache.minY.resize(columns, 0);
    }
}

// count frames of frameSize bytes, looking at the sample `at` bytes into
// each frame.
template <uint16_t Bits>
void scanFrames(const unsigned char *frames, uint32_t count, uint32_t frameSize, uint32_t at,
                Extremes &column) {
    int32_t largest = column.largest;
    int32_t smallest = column.smallest;
    const unsigned char *sample = frames + at;
    for (uint32_t i = 0; i < count; ++i, sample += frameSize) {
        int32_t value = fromStored<Bits>(sample);
        largest = std::max(largest, value);
        smallest = std::min(smallest, value);
    }
    column.largest = largest;
    column.smallest = smallest;
}

void scanBlock(const unsigned char *frames, uint32_t count, uint32_t frameSize, uint16_t channel,
               uint16_t bits, Extremes &column) {
    switch (bits) {
    case 8:
        scanFrames<8>(frames, count, frameSize, channel, column);
        break;
    case 16:
        scanFrames<16>(frames, count, frameSize, channel * 2u, column);
        break;
    default:
        // readSample yields 0 for every sample of another depth.
        if (count > 0) {
            column.largest = std::max(column.largest, 0);
            column.smallest = std::min(column.smallest, 0);
        }
        break;
    }
}

// The extremes of `columns` columns of framesPerColumn frames each, the
// frames following one another from frame first.
struct ColumnWalk {
    HMMIO file;
    uint32_t dataOffset;
    uint32_t frameSize;
    uint16_t channel;
    uint16_t bits;
    int32_t centre;
    int32_t height;
    int64_t scale;
};

void setColumn(const ColumnWalk &walk, uint32_t x, const Extremes &column) {
    columnCache.maxY[x] = rowOf(walk.centre, column.largest, walk.height, walk.scale);
    columnCache.minY[x] = rowOf(walk.centre, column.smallest, walk.height, walk.scale);
}

// 0, or -1 when the file gave fewer bytes (the rest of the block is silence).
int readBlock(const ColumnWalk &walk, uint64_t first, uint32_t count) {
    lastBuildBytesRead += static_cast<uint64_t>(count) * walk.frameSize;
    return readFrames(walk.file, walk.dataOffset, static_cast<uint32_t>(first), count,
                      walk.frameSize, storedSilence(walk.bits), block);
}

// The end of a walk that made the slot's summary (fill; -1 for none): frames
// the file could not give make none.
int endFill(int fill, int result) {
    if (result != 0)
        discardSummary(fill);
    else
        endSummary(fill);
    return result;
}

// A frame wider than the block: it is read whole in pieces, as every shown
// frame is read, and the one sample the view shows is read by itself, to the
// block's start. 0, or -1 when some of it could not be read.
int scanWideFrame(const ColumnWalk &walk, uint64_t frame, Extremes &column) {
    int result = 0;
    const unsigned char fill = storedSilence(walk.bits);
    const int64_t start = walk.dataOffset + static_cast<int64_t>(frame) * walk.frameSize;
    for (uint32_t done = 0; done < walk.frameSize;) {
        uint32_t piece = std::min(BlockBytes, walk.frameSize - done);
        if (readBytes(walk.file, start + done, piece, fill, block) != 0)
            result = -1;
        done += piece;
    }
    lastBuildBytesRead += walk.frameSize;
    uint32_t sampleBytes = walk.bits == 8 || walk.bits == 16 ? walk.bits / 8u : 0;
    if (sampleBytes != 0 &&
        readBytes(walk.file, start + walk.channel * sampleBytes, sampleBytes, fill, block) != 0)
        result = -1;
    scanBlock(block, 1, walk.frameSize, 0, walk.bits, column);
    return result;
}

// walkColumns for frames wider than the block, each read by itself.
int walkWideFrames(const ColumnWalk &walk, uint32_t first, uint32_t framesPerColumn,
                   uint32_t columns, int fill, uint32_t frames) {
    int result = 0;
    uint64_t frame = first;
    for (uint32_t x = 0; x < columns; ++x) {
        Extremes column{-32768, 32767};
        for (uint32_t i = 0; i < framesPerColumn; ++i, ++frame) {
            result |= scanWideFrame(walk, frame, column);
            summariseFrames(fill, static_cast<uint32_t>(frame), 1, block);
        }
        setColumn(walk, x, column);
    }
    if (fill < 0)
        return result;
    for (; frame < frames; ++frame) {
        Extremes unshown{-32768, 32767};
        result |= scanWideFrame(walk, frame, unshown);
        summariseFrames(fill, static_cast<uint32_t>(frame), 1, block);
    }
    return endFill(fill, result);
}

// Every frame of the columns, in blocks. With a slot to fill (else -1), the
// blocks also make that slot's summary, and the frames after the columns,
// which no column shows, are read for it too; frames the file could not
// give make no summary. 0, or -1 when some frames could not be read (their
// columns are built all the same, from the fill the read left).
int walkColumns(const ColumnWalk &walk, uint32_t first, uint32_t framesPerColumn, uint32_t columns,
                int fill, uint32_t frames) {
    if (walk.frameSize > BlockBytes)
        return walkWideFrames(walk, first, framesPerColumn, columns, fill, frames);
    int result = 0;
    const uint32_t blockFrames = BlockBytes / walk.frameSize;
    uint64_t next = first; // the next frame to read
    const uint64_t end = first + static_cast<uint64_t>(framesPerColumn) * columns;
    uint32_t held = 0;  // frames in the block
    uint32_t taken = 0; // of those, frames already looked at
    for (uint32_t x = 0; x < columns; ++x) {
        Extremes column{-32768, 32767};
        uint32_t left = framesPerColumn;
        while (left > 0) {
            if (taken == held) {
                held = static_cast<uint32_t>(std::min<uint64_t>(blockFrames, end - next));
                if (readBlock(walk, next, held) != 0)
                    result = -1;
                summariseFrames(fill, static_cast<uint32_t>(next), held, block);
                next += held;
                taken = 0;
            }
            uint32_t now = std::min(left, held - taken);
            scanBlock(block + static_cast<size_t>(taken) * walk.frameSize, now, walk.frameSize,
                      walk.channel, walk.bits, column);
            taken += now;
            left -= now;
        }
        setColumn(walk, x, column);
    }
    if (fill < 0)
        return result;
    for (; next < frames; next += held) {
        held = static_cast<uint32_t>(std::min<uint64_t>(blockFrames, frames - next));
        if (readBlock(walk, next, held) != 0)
            result = -1;
        summariseFrames(fill, static_cast<uint32_t>(next), held, block);
    }
    return endFill(fill, result);
}

// length bytes of the sound from its byte at into the edge buffer, read from
// the file straight, past the file layer's pages: edges lie far apart, and a
// page brought in for each would cost a page's copy for a kilobyte. 0, or -1
// when the file gave fewer bytes (the rest is silence).
int readThrough(const ColumnWalk &walk, uint64_t at, uint32_t length) {
    LONG got = -1;
    if (mmioSeek(walk.file, walk.dataOffset + static_cast<int64_t>(at), SEEK_SET) != -1)
        got = mmioReadThrough(walk.file, reinterpret_cast<char *>(edge), static_cast<LONG>(length));
    uint32_t kept = got > 0 ? static_cast<uint32_t>(got) : 0;
    std::fill(edge + kept, edge + length, storedSilence(walk.bits));
    lastBuildBytesRead += length;
    return kept == length ? 0 : -1;
}

// The extremes of frames [first, end), a piece of the edge buffer at a time,
// or, of frames wider than it, the shown sample of each by itself: 0, or -1
// as readThrough.
int scanThrough(const ColumnWalk &walk, uint64_t first, uint64_t end, Extremes &extremes) {
    int result = 0;
    if (walk.frameSize > EdgeBytes) {
        const uint32_t sampleBytes = walk.bits / 8u;
        for (uint64_t frame = first; frame < end; ++frame) {
            result |=
                readThrough(walk, frame * walk.frameSize + walk.channel * sampleBytes, sampleBytes);
            scanBlock(edge, 1, sampleBytes, 0, walk.bits, extremes);
        }
        return result;
    }
    const uint32_t pieceFrames = EdgeBytes / walk.frameSize;
    for (uint64_t at = first; at < end;) {
        auto count = static_cast<uint32_t>(std::min<uint64_t>(pieceFrames, end - at));
        if (readThrough(walk, at * walk.frameSize, count * walk.frameSize) != 0)
            result = -1;
        scanBlock(edge, count, walk.frameSize, walk.channel, walk.bits, extremes);
        at += count;
    }
    return result;
}

// A run cut by a column edge at frame cut: frames [first, cut) go to the
// column before it, [cut, end) to the one after, from a single read when the
// run fits the edge buffer. 0, or -1 as readThrough.
int scanCutRun(const ColumnWalk &walk, uint64_t first, uint64_t cut, uint64_t end, Extremes &before,
               Extremes &after) {
    if ((end - first) * walk.frameSize > EdgeBytes)
        return scanThrough(walk, first, cut, before) | scanThrough(walk, cut, end, after);
    int result = readThrough(walk, first * walk.frameSize,
                             static_cast<uint32_t>(end - first) * walk.frameSize);
    auto split = static_cast<uint32_t>(cut - first);
    scanBlock(edge, split, walk.frameSize, walk.channel, walk.bits, before);
    scanBlock(edge + static_cast<size_t>(split) * walk.frameSize, static_cast<uint32_t>(end - cut),
              walk.frameSize, walk.channel, walk.bits, after);
    return result;
}

// The columns from the slot's summary, whose runs are runFrames frames, at
// most half a column: a column is the part of a run its left edge cuts off,
// the whole runs after it, and the part of a run its right edge cuts off.
// 0, or -1 as walkColumns.
int summaryColumns(const ColumnWalk &walk, int slot, uint32_t runFrames, uint32_t framesPerColumn,
                   uint32_t columns) {
    int result = 0;
    Extremes after{-32768, 32767}; // the part of a cut run after column x's left edge
    for (uint32_t x = 0; x < columns; ++x) {
        uint64_t start = static_cast<uint64_t>(x) * framesPerColumn;
        uint64_t stop = start + framesPerColumn;
        Extremes column = after;
        uint64_t firstRun = (start + runFrames - 1) / runFrames;
        uint64_t endRun = stop / runFrames;
        RunExtremes runs = NoExtremes;
        if (summaryExtremes(slot, static_cast<uint32_t>(firstRun), static_cast<uint32_t>(endRun),
                            &runs) == 0)
            mergeInto(column, runs);
        else
            result |= scanThrough(walk, firstRun * runFrames, endRun * runFrames, column);
        after = Extremes{-32768, 32767};
        uint64_t cut = endRun * runFrames;
        // The last column's right edge: what lies after it is not shown.
        uint64_t end = x + 1 < columns ? cut + runFrames : stop;
        if (cut < stop)
            result |= scanCutRun(walk, cut, stop, end, column, after);
        setColumn(walk, x, column);
    }
    return result;
}

// Fewer frames than columns: each column shows the frame under it, so a
// short sound still spans the window. 0, or -1 as walkColumns.
int spreadFrames(const ColumnWalk &walk, uint32_t first, uint32_t frames, uint32_t columns) {
    int result = 0;
    for (uint32_t x = 0; x < columns; ++x) {
        uint64_t frame = first + static_cast<uint64_t>(x) * frames / columns;
        // One frame's extremes are its sample, as readSample gives it.
        Extremes column{-32768, 32767};
        if (walk.frameSize > BlockBytes) {
            result |= scanWideFrame(walk, frame, column);
        } else {
            result |= readBlock(walk, frame, 1);
            scanBlock(block, 1, walk.frameSize, walk.channel, walk.bits, column);
        }
        setColumn(walk, x, column);
    }
    return result;
}

// Whether the file reaches to the end of frame end - 1.
bool holdsFrames(const ColumnWalk &walk, uint64_t frames) {
    LONGLONG size = mmioSeek(walk.file, 0, SEEK_END);
    return size != -1 && size >= walk.dataOffset + static_cast<int64_t>(frames) * walk.frameSize;
}

// The slot whose whole sound the build is asked for (its file, from its
// first frame, all its bytes, in its layout, channel 0), whose summary may
// stand in for the frames; -1 for any other build.
int wholeSoundOf(HMMIO file, uint32_t dataOffset, uint32_t firstFrame, uint32_t byteCount,
                 uint16_t channels, uint16_t channel, uint16_t bits) {
    for (int slot = 0; slot < 2; ++slot) {
        const SoundSlot &s = slotStore.slots[slot];
        if (s.file == file && dataOffset == TempDataOffset && firstFrame == 0 &&
            byteCount == s.dataLength && channels == s.channels && bits == s.bitsPerSample &&
            channel == 0)
            return slot;
    }
    return -1;
}

// What the cache was built for: the request, and the summary whose sound
// its columns show (0 when none vouches for them).
struct BuiltFor {
    HMMIO file;
    RECT rect;
    uint32_t dataOffset;
    uint32_t firstFrame;
    uint32_t byteCount;
    uint16_t channels;
    uint16_t channel;
    uint16_t bits;
    uint64_t summary;
};

bool sameBuild(const BuiltFor &a, const BuiltFor &b) {
    return a.summary != 0 && a.summary == b.summary && a.file == b.file &&
           a.rect.left == b.rect.left && a.rect.top == b.rect.top && a.rect.right == b.rect.right &&
           a.rect.bottom == b.rect.bottom && a.dataOffset == b.dataOffset &&
           a.firstFrame == b.firstFrame && a.byteCount == b.byteCount && a.channels == b.channels &&
           a.channel == b.channel && a.bits == b.bits;
}

// The columns built before the present ones, kept while the summary they
// came from lasts: Undo flips back to the sound they show, and a window
// resized back to the size they were built for needs them again.
ColumnCache earlierCache = {std::vector<int32_t>(InitialColumns, 0),
                            std::vector<int32_t>(InitialColumns, 0)};
BuiltFor earlierBuild;
BuiltFor presentBuild;

// Sets the present columns aside and gives their place to the earlier ones,
// which a new build then overwrites unless they are what it asks for.
void swapWithEarlier() {
    std::swap(columnCache.maxY, earlierCache.maxY);
    std::swap(columnCache.minY, earlierCache.minY);
    std::swap(presentBuild, earlierBuild);
}

int buildColumns(const ColumnWalk &walk, int slot, uint32_t firstFrame, uint32_t frames,
                 uint32_t columns) {
    uint32_t framesPerColumn = frames / columns;
    if (walk.bits != 8 && walk.bits != 16 && holdsFrames(walk, firstFrame + uint64_t{frames})) {
        // readSample gives 0 for every sample of such a depth: nothing to read.
        for (uint32_t x = 0; x < columns; ++x)
            setColumn(walk, x, Extremes{0, 0});
        return 0;
    }
    if (framesPerColumn == 0)
        return spreadFrames(walk, firstFrame, frames, columns);
    uint32_t runFrames = slot < 0 ? 0 : summaryRunFrames(slot);
    // Columns narrower than two runs are mostly edges: reading them whole
    // costs no more. A file that holds less than the sound is read whole, so
    // that every frame it lacks is found.
    if (runFrames != 0 && framesPerColumn >= uint64_t{2} * runFrames && holdsFrames(walk, frames))
        return summaryColumns(walk, slot, runFrames, framesPerColumn, columns);
    int fill = runFrames == 0 ? slot : -1;
    const SoundSlot *sound = fill < 0 ? nullptr : &slotStore.slots[fill];
    if (sound != nullptr)
        beginSummary(fill, sound->channels, sound->bitsPerSample, sound->dataLength);
    return walkColumns(walk, firstFrame, framesPerColumn, columns, fill, frames);
}

} // namespace

ColumnCache columnCache = {std::vector<int32_t>(InitialColumns, 0),
                           std::vector<int32_t>(InitialColumns, 0)};
int viewValid = 0;
uint64_t lastBuildBytesRead = 0;

uint32_t viewFrameSize(uint16_t channels, uint16_t bits) {
    return static_cast<uint32_t>(bits) * channels / 8;
}

int buildColumnCache(HMMIO file, RECT rect, uint32_t dataOffset, uint32_t firstFrame,
                     uint32_t byteCount, uint16_t channels, uint16_t channel, uint16_t bits) {
    lastBuildBytesRead = 0;
    int32_t width = rect.right - rect.left;
    if (width <= 0)
        return 0;
    int32_t height = rect.bottom - rect.top;
    uint32_t frameSize = viewFrameSize(channels, bits);
    if (frameSize == 0)
        return 0;
    uint32_t frames = byteCount / frameSize;
    if (frames == 0)
        return 0;
    int slot = wholeSoundOf(file, dataOffset, firstFrame, byteCount, channels, channel, bits);
    BuiltFor request{file,       rect,      dataOffset,
                     firstFrame, byteCount, channels,
                     channel,    bits,      slot < 0 ? 0 : summaryIdentity(slot)};
    // Columns built before for this very request, from the same summary,
    // are still right: the present ones, or the earlier ones.
    if (sameBuild(presentBuild, request))
        return 0;
    swapWithEarlier();
    if (sameBuild(presentBuild, request))
        return 0;
    presentBuild = request;
    presentBuild.summary = 0;
    uint32_t columns = static_cast<uint32_t>(width);
    growCache(columns);
    // Only 8-bit sound has its own scale; 16-bit and every depth the view
    // cannot read (whose samples read as 0) use the 16-bit one.
    ColumnWalk walk{file,      dataOffset,
                    frameSize, channel,
                    bits,      rect.top + height / 2,
                    height,    bits == 8 ? int64_t{256} : int64_t{65536}};
    int result = buildColumns(walk, slot, firstFrame, frames, columns);
    // Columns the slot's summary vouches for, now that the build made it if
    // it had to.
    if (result == 0 && slot >= 0)
        presentBuild.summary = summaryIdentity(slot);
    return result;
}

void drawColumnCache(HDC dc, int firstColumn, int endColumn) {
    int columns = static_cast<int>(columnCache.maxY.size());
    endColumn = std::min(endColumn, columns);
    if (firstColumn < 0 || firstColumn >= columns)
        return;
    MoveToEx(dc, firstColumn, columnCache.maxY[firstColumn], nullptr);
    for (int x = firstColumn; x < endColumn; ++x) {
        LineTo(dc, x, columnCache.maxY[x]);
        LineTo(dc, x, columnCache.minY[x]);
    }
}
