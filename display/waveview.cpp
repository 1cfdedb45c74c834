// The waveform view's cache. A column's extremes come from a run of frames
// read in blocks: the same samples, in the same order, that one readSample
// per frame would give, at a small fraction of the calls.
#include "waveview.h"

#include <algorithm>

#include "samples.h"

namespace {

constexpr size_t InitialColumns = 1024;
// The block of frames read at once. Kept small and in static storage so a
// rebuild costs no allocation and showing a long sound needs no more memory
// than showing a short one; it is the view's own, because the transfer
// buffer may be carrying a device's blocks while the window repaints.
constexpr uint32_t BlockBytes = 64 * 1024;
unsigned char block[BlockBytes];

struct Extremes {
    int32_t largest;
    int32_t smallest;
};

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

// A frame wider than the block: it is read whole in pieces, as every shown
// frame is read, and the one sample the view shows is read by itself. 0, or
// -1 when some of it could not be read.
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
    uint32_t sampleBytes = walk.bits == 8 || walk.bits == 16 ? walk.bits / 8u : 0;
    if (sampleBytes != 0 &&
        readBytes(walk.file, start + walk.channel * sampleBytes, sampleBytes, fill, block) != 0)
        result = -1;
    scanBlock(block, 1, walk.frameSize, 0, walk.bits, column);
    return result;
}

int walkWideFrames(const ColumnWalk &walk, uint32_t first, uint32_t framesPerColumn,
                   uint32_t columns) {
    int result = 0;
    uint64_t frame = first;
    for (uint32_t x = 0; x < columns; ++x) {
        Extremes column{-32768, 32767};
        for (uint32_t i = 0; i < framesPerColumn; ++i, ++frame) {
            if (scanWideFrame(walk, frame, column) != 0)
                result = -1;
        }
        columnCache.maxY[x] = rowOf(walk.centre, column.largest, walk.height, walk.scale);
        columnCache.minY[x] = rowOf(walk.centre, column.smallest, walk.height, walk.scale);
    }
    return result;
}

// 0, or -1 when some frames could not be read (their columns are built all
// the same, from the fill the read left).
int walkColumns(const ColumnWalk &walk, uint32_t first, uint32_t framesPerColumn,
                uint32_t columns) {
    if (walk.frameSize > BlockBytes)
        return walkWideFrames(walk, first, framesPerColumn, columns);
    int result = 0;
    const uint32_t blockFrames = BlockBytes / walk.frameSize;
    const unsigned char fill = storedSilence(walk.bits);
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
                if (readFrames(walk.file, walk.dataOffset, static_cast<uint32_t>(next), held,
                               walk.frameSize, fill, block) != 0)
                    result = -1;
                next += held;
                taken = 0;
            }
            uint32_t now = std::min(left, held - taken);
            scanBlock(block + static_cast<size_t>(taken) * walk.frameSize, now, walk.frameSize,
                      walk.channel, walk.bits, column);
            taken += now;
            left -= now;
        }
        columnCache.maxY[x] = rowOf(walk.centre, column.largest, walk.height, walk.scale);
        columnCache.minY[x] = rowOf(walk.centre, column.smallest, walk.height, walk.scale);
    }
    return result;
}

// Fewer frames than columns: each column shows the frame under it, so a
// short sound still spans the window. 0, or -1 as walkColumns.
int spreadFrames(const ColumnWalk &walk, uint32_t first, uint32_t frames, uint32_t columns) {
    int result = 0;
    const unsigned char fill = storedSilence(walk.bits);
    for (uint32_t x = 0; x < columns; ++x) {
        uint64_t frame = first + static_cast<uint64_t>(x) * frames / columns;
        // One frame's extremes are its sample, as readSample gives it.
        Extremes column{-32768, 32767};
        if (walk.frameSize > BlockBytes) {
            if (scanWideFrame(walk, frame, column) != 0)
                result = -1;
        } else {
            if (readFrames(walk.file, walk.dataOffset, static_cast<uint32_t>(frame), 1,
                           walk.frameSize, fill, block) != 0)
                result = -1;
            scanBlock(block, 1, walk.frameSize, walk.channel, walk.bits, column);
        }
        columnCache.maxY[x] = rowOf(walk.centre, column.largest, walk.height, walk.scale);
        columnCache.minY[x] = columnCache.maxY[x];
    }
    return result;
}

} // namespace

ColumnCache columnCache = {std::vector<int32_t>(InitialColumns, 0),
                           std::vector<int32_t>(InitialColumns, 0)};
int viewValid = 0;

uint32_t viewFrameSize(uint16_t channels, uint16_t bits) {
    return static_cast<uint32_t>(bits) * channels / 8;
}

int buildColumnCache(HMMIO file, RECT rect, uint32_t dataOffset, uint32_t firstFrame,
                     uint32_t byteCount, uint16_t channels, uint16_t channel, uint16_t bits) {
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
    uint32_t columns = static_cast<uint32_t>(width);
    growCache(columns);
    // Only 8-bit sound has its own scale; 16-bit and every depth the view
    // cannot read (whose samples read as 0) use the 16-bit one.
    ColumnWalk walk{file,      dataOffset,
                    frameSize, channel,
                    bits,      rect.top + height / 2,
                    height,    bits == 8 ? int64_t{256} : int64_t{65536}};
    uint32_t framesPerColumn = frames / columns;
    if (framesPerColumn == 0)
        return spreadFrames(walk, firstFrame, frames, columns);
    return walkColumns(walk, firstFrame, framesPerColumn, columns);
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
