// Scope strips: the column-extremes trace of the waveform view, but on bytes
// in memory, every group drawn, and the samples spread out when there are
// fewer frames than columns.
#include "display/scope.h"

int16_t readBufferSample(const char *bytes, uint32_t frame, uint16_t channels, uint16_t channel,
                         uint16_t bits) {
    // Unsigned 32-bit on purpose: a channel past the frame's last lands in
    // the next frame, which is how the lower strip of a mono sound reads.
    uint32_t offset = ((static_cast<uint32_t>(channels) * frame + channel) * bits) / 8;
    if (bits == 8)
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) - 128);
    if (bits == 16) {
        uint8_t low = static_cast<uint8_t>(bytes[offset]);
        uint8_t high = static_cast<uint8_t>(bytes[offset + 1]);
        return static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
    return 0;
}

// Where a sample lies on a strip of height h centred on c: positive samples
// below the centre, the full range over the height, truncated toward zero.
static int sampleRow(int c, int32_t sample, int32_t h, int32_t scale) {
    return c + (sample * h) / scale;
}

void drawScopeStrip(HDC dc, const RECT *rect, const char *bytes, uint32_t firstFrame,
                    uint32_t byteCount, uint16_t channels, uint16_t channel, uint16_t bits) {
    int32_t width = rect->right - rect->left;
    if (width <= 0)
        return;
    int32_t height = rect->bottom - rect->top;
    uint32_t frameBytes = static_cast<uint32_t>(bits) * channels / 8;
    if ((bits != 8 && bits != 16) || (channels != 1 && channels != 2))
        return;
    uint32_t frames = byteCount / frameBytes;
    if (frames == 0)
        return;

    int16_t first = readBufferSample(bytes, firstFrame, channels, channel, bits);
    uint32_t framesPerColumn = frames / static_cast<uint32_t>(width);
    int32_t step = 1;
    if (framesPerColumn == 0) {
        // Fewer frames than columns: one frame per column, spread evenly.
        framesPerColumn = 1;
        step = static_cast<int32_t>(static_cast<uint32_t>(width) / frames);
    }
    int c = rect->top + height / 2;
    int32_t scale = 1 << bits;

    MoveToEx(dc, rect->left, sampleRow(c, first, height, scale), nullptr);
    int x = rect->left;
    uint32_t frame = firstFrame;
    uint32_t end = firstFrame + frames;
    while (frame < end) {
        int32_t largest = -32768;
        int32_t smallest = 32767;
        for (uint32_t i = 0; i < framesPerColumn && frame < end; ++i, ++frame) {
            int32_t s = readBufferSample(bytes, frame, channels, channel, bits);
            if (s > largest)
                largest = s;
            if (s < smallest)
                smallest = s;
        }
        LineTo(dc, x, sampleRow(c, largest, height, scale));
        LineTo(dc, x, sampleRow(c, smallest, height, scale));
        // Groups past the last column pile up on the right edge.
        x += step;
        if (x > rect->right)
            x = rect->right;
    }
}

void blankScopeStrip(HDC dc, const RECT *rect) {
    FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    int c = rect->top + (rect->bottom - rect->top) / 2;
    MoveToEx(dc, rect->left, c, nullptr);
    LineTo(dc, rect->right, c);
}
