// The operations that map each sample by itself: Volume Extension, Binary
// Operation, Contrast Enhancement, Delete Small Energy. Frames ascending, each
// result in place, every other channel copied (mapEachFrame). The walks see
// depths of 8 and 16 bits only; the frame fails every other depth.
#include "ops/frame.h"
#include "ops/ops.h"

OPERATION(applyVolumeExtension) {
    // The same for every depth; an 8-bit result over 127 is clamped by the write.
    return mapEachFrame(channel, ends, [](const auto &, uint32_t, int32_t s) {
        return static_cast<int16_t>(clampSample((s * 125) / 100, -32768, 32767));
    });
}

OPERATION(applyBinaryOperation) {
    return mapEachFrame(channel, ends, [](const auto &run, uint32_t, int32_t s) {
        int32_t level = run.bitsPerSample == 8 ? 125 : 32765;
        // The sign by arithmetic, not by branches: the sign of real sound
        // changes too often for a branch to be predicted.
        return static_cast<int16_t>(((s > 0) - (s < 0)) * level);
    });
}

OPERATION(applyContrastEnhancement) {
    return mapEachFrame(channel, ends, [](const auto &run, uint32_t, int32_t s) {
        int32_t threshold = run.bitsPerSample == 8 ? 50 : 13106;
        int32_t limit = run.bitsPerSample == 8 ? 125 : 32765;
        // Only samples beyond the threshold grow; the limit is applied to the
        // grown value at full width, before it becomes a sample again. The
        // grown value is always computed so that the choice is a select.
        int32_t grown = (s * 14) / 10;
        int32_t v = (s < -threshold || s > threshold) ? grown : s;
        return static_cast<int16_t>(clampSample(v, -limit, limit));
    });
}

OPERATION(applyDeleteSmallEnergy) {
    return mapEachFrame(channel, ends, [](const auto &run, uint32_t, int32_t s) {
        int32_t bound = run.bitsPerSample == 8 ? 20 : 5240;
        return static_cast<int16_t>(-bound < s && s < bound ? 0 : s);
    });
}
