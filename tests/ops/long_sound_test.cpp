// Sounds longer than the frames one block of a walk holds, and longer than
// the file layer's pages: every operation against a frame-by-frame model of
// its arithmetic, at lengths just around the places where a walk changes
// from one block to the next and where Echo's delay reaches back across such
// a place.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ops/frame.h"
#include "ops/ops.h"
#include "tests/ops/sound_fixture.h"

namespace {

int32_t clamp(int32_t v, int32_t low, int32_t high) {
    return std::min(std::max(v, low), high);
}

// What the writer stores for a value: 8-bit samples are held to -128..127.
int16_t stored(uint16_t bits, int32_t v) {
    return static_cast<int16_t>(bits == 8 ? clamp(v, -128, 127) : v);
}

using Model = std::function<std::vector<int16_t>(uint16_t bits, const std::vector<int16_t> &x)>;

// Each sample by itself.
Model eachSample(std::function<int32_t(uint16_t bits, int32_t s, size_t frame, size_t n)> f) {
    return [f](uint16_t bits, const std::vector<int16_t> &x) {
        std::vector<int16_t> y(x.size());
        for (size_t k = 0; k < x.size(); ++k)
            y[k] = stored(bits, f(bits, x[k], k, x.size()));
        return y;
    };
}

std::vector<int16_t> highPassModel(uint16_t bits, const std::vector<int16_t> &x) {
    std::vector<int16_t> y(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
        int32_t next = k + 1 < x.size() ? x[k + 1] : 0;
        y[k] = stored(bits, clamp(next - (9 * x[k]) / 10, -32768, 32767));
    }
    return y;
}

std::vector<int16_t> reverseModel(uint16_t, const std::vector<int16_t> &x) {
    return std::vector<int16_t>(x.rbegin(), x.rend());
}

std::vector<int16_t> echoModel(uint16_t bits, const std::vector<int16_t> &x) {
    std::vector<int16_t> y(x.size());
    for (size_t j = 0; j < x.size(); ++j) {
        int32_t d = j >= 1000 ? x[j - 1000] : 0;
        int32_t v = (d * 4) / 10 + (x[j] * 8) / 10;
        y[j] = stored(bits, bits == 16 ? clamp(v, -32765, 32765) : v);
    }
    return y;
}

struct Modelled {
    OperationFunction op;
    const char *name;
    Model model;
};

const std::vector<Modelled> &modelled() {
    static const std::vector<Modelled> table = {
        {applyHighPassFilter, "high-pass", highPassModel},
        {applyVolumeExtension, "volume", eachSample([](uint16_t, int32_t s, size_t, size_t) {
             return clamp((s * 125) / 100, -32768, 32767);
         })},
        {applyBinaryOperation, "binary", eachSample([](uint16_t bits, int32_t s, size_t, size_t) {
             return ((s > 0) - (s < 0)) * (bits == 8 ? 125 : 32765);
         })},
        {applyContrastEnhancement, "contrast",
         eachSample([](uint16_t bits, int32_t s, size_t, size_t) {
             int32_t threshold = bits == 8 ? 50 : 13106;
             int32_t limit = bits == 8 ? 125 : 32765;
             return clamp(s < -threshold || s > threshold ? (s * 14) / 10 : s, -limit, limit);
         })},
        {applyDeleteSmallEnergy, "delete-small-energy",
         eachSample([](uint16_t bits, int32_t s, size_t, size_t) {
             int32_t bound = bits == 8 ? 20 : 5240;
             return -bound < s && s < bound ? 0 : s;
         })},
        {applyReverse, "reverse", reverseModel},
        {applyEcho, "echo", echoModel},
        {applyFade, "fade", eachSample([](uint16_t bits, int32_t s, size_t frame, size_t n) {
             int32_t limit = bits == 8 ? 125 : 32765;
             int64_t faded = s - (static_cast<int64_t>(s) * static_cast<int64_t>(frame)) /
                                     static_cast<int64_t>(n);
             return clamp(static_cast<int32_t>(faded), -limit, limit);
         })},
    };
    return table;
}

struct Shape {
    uint16_t bits;
    Layout layout;
};

// Mono and stereo at both depths, and three 8-bit channels, whose 3-byte
// frames do not divide a page.
constexpr Shape Shapes[] = {
    {8, {1, 0, "8-bit mono"}},
    {8, {2, 1, "8-bit stereo, channel 1"}},
    {16, {1, 0, "16-bit mono"}},
    {16, {2, 0, "16-bit stereo, channel 0"}},
    {8, {3, 1, "8-bit, three channels, channel 1"}},
};

using LongSoundTest = SoundTest;

TEST_F(LongSoundTest, EveryOperationMatchesItsModelAcrossStretchesAndPages) {
    for (const Modelled &m : modelled()) {
        for (const Shape &shape : Shapes) {
            // 1001 and 1002: Echo's head and its first frame of the pass;
            // then lengths around one, two and three blocks of the walk, and
            // Echo's delay reaching back across a block's start.
            uint32_t block = BlockBytes / (shape.bits / 8 * shape.layout.channels);
            const uint32_t lengths[] = {1,     1001,      1002,          block - 1,
                                        block, block + 1, 2 * block + 1, 3 * block + 999};
            for (uint32_t frames : lengths) {
                SCOPED_TRACE(std::string(m.name) + ", " + shape.layout.name + ", " +
                             std::to_string(frames) + " frames");
                std::vector<int16_t> in = spreadSamples(frames, shape.bits, frames);
                std::vector<int16_t> out = applyInLayout(m.op, shape.bits, shape.layout, in);
                std::vector<int16_t> expected = m.model(shape.bits, in);
                ASSERT_EQ(out.size(), expected.size());
                auto mismatch = std::mismatch(out.begin(), out.end(), expected.begin());
                EXPECT_TRUE(mismatch.first == out.end())
                    << "first difference at frame " << (mismatch.first - out.begin()) << ": "
                    << *mismatch.first << " instead of " << *mismatch.second;
            }
        }
    }
}

} // namespace
