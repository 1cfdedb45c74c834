// The scope strips drawn into a real drawing surface and read back: where
// each sample lands, how frames group into columns, how few frames spread
// out, and what blanking leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "display/scope.h"
#include "platform/gdi/surface.h"

namespace {

using zuvi::gdi::Surface;

constexpr uint32_t White = 0xFFFFFFFF;
constexpr uint32_t Black = 0xFF000000;
constexpr uint32_t Untouched = 0xFF336699;

// A strip rectangle inside a larger surface, so that what is drawn at
// x = right, or outside the strip, can be seen.
struct Strip {
    Surface surface;
    HDC dc;
    RECT rect;
    Strip(int width, int height) : rect{10, 5, 10 + width, 5 + height} {
        surface.resize(width + 20, height + 10, Untouched);
        dc = zuvi::gdi::createDC(surface, RECT{0, 0, width + 20, height + 10});
    }
    ~Strip() { zuvi::gdi::deleteDC(dc); }
    Strip(const Strip &) = delete;
    Strip &operator=(const Strip &) = delete;
    int centre() const { return rect.top + (rect.bottom - rect.top) / 2; }

    // The x of the one white pixel in the lowest (or highest) row that has
    // white in it: where a lone spike below (above) the centre is drawn.
    std::optional<int> spikeColumn(bool below) const {
        int h = surface.height();
        for (int i = 0; i < h; ++i) {
            int y = below ? h - 1 - i : i;
            std::vector<int> xs;
            for (int x = 0; x < surface.width(); ++x) {
                if (surface.pixel(x, y) == White)
                    xs.push_back(x);
            }
            if (xs.size() == 1)
                return xs[0];
            if (!xs.empty())
                return std::nullopt;
        }
        return std::nullopt;
    }
    std::optional<int> lowestWhiteRow() const {
        for (int y = surface.height() - 1; y >= 0; --y) {
            for (int x = 0; x < surface.width(); ++x) {
                if (surface.pixel(x, y) == White)
                    return y;
            }
        }
        return std::nullopt;
    }
    std::optional<int> highestWhiteRow() const {
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                if (surface.pixel(x, y) == White)
                    return y;
            }
        }
        return std::nullopt;
    }
};

// A window of silence, one frame longer than asked (the lower strip of a
// mono sound reads one frame past the window).
std::vector<char> silence(uint32_t frames, uint16_t channels, uint16_t bits) {
    std::vector<char> bytes((frames + 1) * channels * bits / 8, 0);
    if (bits == 8)
        std::fill(bytes.begin(), bytes.end(), static_cast<char>(128));
    return bytes;
}

void putSample(std::vector<char> &bytes, uint32_t frame, uint16_t channels, uint16_t channel,
               uint16_t bits, int value) {
    size_t at = (static_cast<size_t>(frame) * channels + channel) * bits / 8;
    if (bits == 8) {
        bytes[at] = static_cast<char>(value + 128);
    } else {
        bytes[at] = static_cast<char>(value & 0xff);
        bytes[at + 1] = static_cast<char>((value >> 8) & 0xff);
    }
}

TEST(ReadBufferSample, ReadsEachDepthAtTheByteOffsetOfItsFrameAndChannel) {
    const std::vector<char> bytes = {static_cast<char>(0x00), static_cast<char>(0x80),
                                     static_cast<char>(0xff), static_cast<char>(0x7f),
                                     static_cast<char>(0x01), static_cast<char>(0x80),
                                     static_cast<char>(0xfe), static_cast<char>(0xff),
                                     static_cast<char>(0x34), static_cast<char>(0x12)};
    // Each entry is the byte (or little-endian pair) at
    // ((channels * frame + channel) * bits) / 8.
    struct Exact {
        uint32_t frame;
        uint16_t channels, channel, bits;
        int16_t expected;
    };
    const Exact exact[] = {
        {0, 1, 0, 8, -128},    // 0x00
        {1, 1, 0, 8, 0},       // 0x80
        {2, 1, 0, 8, 127},     // 0xff
        {3, 1, 0, 8, -1},      // 0x7f
        {1, 2, 1, 8, -1},      // byte 3
        {1, 1, 1, 8, 127},     // mono, channel 1: byte 2, the next frame
        {0, 1, 0, 16, -32768}, // 00 80
        {1, 1, 0, 16, 0x7fff}, // ff 7f
        {2, 1, 0, 16, -32767}, // 01 80
        {3, 1, 0, 16, -2},     // fe ff
        {1, 2, 1, 16, -2},     // frame 1 channel 1: bytes 6..7
        {4, 1, 0, 16, 0x1234}, // bytes 8..9
        {0, 1, 0, 24, 0},      // other depths read nothing
        {0, 1, 0, 12, 0},
    };
    for (const Exact &c : exact) {
        SCOPED_TRACE(::testing::Message() << "frame " << c.frame << " channels " << c.channels
                                          << " channel " << c.channel << " bits " << c.bits);
        EXPECT_EQ(readBufferSample(bytes.data(), c.frame, c.channels, c.channel, c.bits),
                  c.expected);
    }
}

// One frame louder than silence, everything else silent: the deepest
// white pixel of the strip is drawn at that frame's column.
struct SpikeCase {
    const char *what;
    int width;
    uint16_t channels, bits;
    uint32_t frames;  // in the 1000-byte window
    uint16_t channel; // the strip's channel number
    uint32_t spikeAt; // frame whose sample of spikeChannel is loud
    uint16_t spikeChannel;
    int column; // expected x, from the strip's left; width = at right
    // The spike is the trace's last point: the line into it stops one row
    // short, since a line never draws its end point.
    bool endsTrace = false;
};

TEST(DrawScopeStrip, EachFrameLandsInTheColumnItsGroupOrStepGivesIt) {
    const SpikeCase cases[] = {
        // 142 px, 1000 mono frames: groups of 7, 143 of them, the last (6
        // frames) on the right edge.
        {"mono, first group", 142, 1, 8, 1000, 0, 6, 0, 0},
        {"mono, second group", 142, 1, 8, 1000, 0, 7, 0, 1},
        {"mono, last full column", 142, 1, 8, 1000, 0, 993, 0, 141},
        {"mono, the short last group", 142, 1, 8, 1000, 0, 994, 0, 142},
        {"mono, last frame", 142, 1, 8, 1000, 0, 999, 0, 142},
        // 250 stereo frames on 142 px: one frame a column, then the rest at right.
        {"stereo on 142, column 141", 142, 2, 16, 250, 0, 141, 0, 141},
        {"stereo on 142, first at right", 142, 2, 16, 250, 0, 142, 0, 142},
        {"stereo on 142, last at right", 142, 2, 16, 250, 1, 249, 1, 142, true},
        // Fewer frames than columns: spread by width / frames.
        {"stereo on 500, every 2 px", 500, 2, 16, 250, 0, 100, 0, 200},
        {"stereo on 500, last", 500, 2, 16, 250, 0, 249, 0, 498, true},
        {"stereo on 300, step 1", 300, 2, 16, 250, 0, 249, 0, 249, true},
        // A mono sound's lower strip reads the next frame: the trace one frame
        // earlier, and its last sample from just past the window.
        {"mono channel 1, one frame earlier", 142, 1, 8, 1000, 1, 701, 0, 100},
        {"mono channel 1, from past the window", 142, 1, 8, 1000, 1, 1000, 0, 142},
        // The upper strip of a stereo sound ignores the second channel.
        {"stereo channel 0 ignores channel 1", 500, 2, 16, 250, 0, 30, 0, 60},
    };
    for (const SpikeCase &c : cases) {
        SCOPED_TRACE(c.what);
        Strip strip(c.width, 20);
        blankScopeStrip(strip.dc, &strip.rect);
        std::vector<char> bytes = silence(c.frames, c.channels, c.bits);
        int loud = c.bits == 8 ? 127 : 32767;
        putSample(bytes, c.spikeAt, c.channels, c.spikeChannel, c.bits, loud);
        // A quieter mark on the other channel must not be the one found.
        if (c.channels == 2)
            putSample(bytes, (c.spikeAt + 37) % c.frames, c.channels,
                      static_cast<uint16_t>(c.spikeChannel ^ 1), c.bits, loud / 2);
        drawScopeStrip(strip.dc, &strip.rect, bytes.data(), 0, 1000, c.channels, c.channel, c.bits);
        EXPECT_EQ(strip.spikeColumn(true), strip.rect.left + c.column);
        // 127 * 20 / 256 and 32767 * 20 / 65536 both truncate to 9.
        EXPECT_EQ(strip.lowestWhiteRow(), strip.centre() + 9 - (c.endsTrace ? 1 : 0));
    }
}

TEST(DrawScopeStrip, StartsFromTheFirstFrameAskedFor) {
    Strip strip(500, 20);
    blankScopeStrip(strip.dc, &strip.rect);
    std::vector<char> bytes = silence(300, 2, 16);
    putSample(bytes, 60, 2, 0, 16, 32767);
    // From frame 50 on: the loud frame is the eleventh, drawn at 2 * 10.
    drawScopeStrip(strip.dc, &strip.rect, bytes.data(), 50, 1000, 2, 0, 16);
    EXPECT_EQ(strip.spikeColumn(true), strip.rect.left + 20);
}

TEST(DrawScopeStrip, NegativeSamplesRiseAboveTheCentreTruncatedTowardZero) {
    struct Case {
        uint16_t bits;
        int sample;
        int height;
        int rise; // rows above the centre
    };
    const Case cases[] = {
        {16, -32768, 13, 6}, // -6.5 truncates to -6, not -7
        {8, -128, 13, 6},
        {16, -32768, 20, 10},
        {8, -100, 20, 7}, // -7.8 -> -7
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bits << " bits, sample " << c.sample);
        Strip strip(500, c.height);
        blankScopeStrip(strip.dc, &strip.rect);
        std::vector<char> bytes = silence(250, 2, c.bits);
        putSample(bytes, 40, 2, 0, c.bits, c.sample);
        drawScopeStrip(strip.dc, &strip.rect, bytes.data(), 0, 1000 * c.bits / 16, 2, 0, c.bits);
        EXPECT_EQ(strip.highestWhiteRow(), strip.centre() - c.rise);
        EXPECT_EQ(strip.spikeColumn(false), strip.rect.left + 80);
    }
}

TEST(DrawScopeStrip, FewerFramesThanColumnsLeaveTheColumnsAfterTheLastUntouched) {
    // 250 frames over 300 px: one per pixel, columns 250 to 299 keep only
    // the blanking. The last frame's point ends the trace and, as an end
    // point, is not drawn.
    Strip strip(300, 20);
    blankScopeStrip(strip.dc, &strip.rect);
    std::vector<char> bytes(1000 + 4);
    for (uint32_t f = 0; f <= 250; ++f)
        putSample(bytes, f, 2, 0, 16, 32767);
    drawScopeStrip(strip.dc, &strip.rect, bytes.data(), 0, 1000, 2, 0, 16);
    int c = strip.centre();
    for (int x = strip.rect.left; x < strip.rect.right; ++x) {
        bool traced = strip.surface.pixel(x, c + 9) == White;
        EXPECT_EQ(traced, x < strip.rect.left + 249) << "column " << x - strip.rect.left;
        for (int y = strip.rect.top; y < strip.rect.bottom; ++y) {
            if (x >= strip.rect.left + 250) {
                EXPECT_EQ(strip.surface.pixel(x, y), y == c ? White : Black)
                    << "column " << x - strip.rect.left << " row " << y;
            }
        }
    }
}

TEST(DrawScopeStrip, SilenceLiesOnTheCentreLine) {
    for (uint16_t bits : {8, 16}) {
        for (int width : {142, 300, 500}) {
            SCOPED_TRACE(::testing::Message() << bits << " bits, " << width << " px");
            Strip strip(width, 13);
            blankScopeStrip(strip.dc, &strip.rect);
            std::vector<uint32_t> blanked(strip.surface.data(),
                                          strip.surface.data() +
                                              strip.surface.width() * strip.surface.height());
            std::vector<char> bytes = silence(1000, 1, bits);
            drawScopeStrip(strip.dc, &strip.rect, bytes.data(), 0, 1000, 1, 0, bits);
            std::vector<uint32_t> drawn(strip.surface.data(),
                                        strip.surface.data() +
                                            strip.surface.width() * strip.surface.height());
            EXPECT_EQ(drawn, blanked);
        }
    }
}

TEST(DrawScopeStrip, AStripOfZeroWidthIsLeftUntouched) {
    Strip strip(0, 20);
    std::vector<char> bytes = silence(1000, 1, 8);
    bytes[3] = 0;
    drawScopeStrip(strip.dc, &strip.rect, bytes.data(), 0, 1000, 1, 0, 8);
    for (int y = 0; y < strip.surface.height(); ++y) {
        for (int x = 0; x < strip.surface.width(); ++x)
            ASSERT_EQ(strip.surface.pixel(x, y), Untouched) << x << "," << y;
    }
}

TEST(BlankScopeStrip, FillsBlackDrawsTheCentreLineAndLeavesTheWhitePenSelected) {
    for (int height : {13, 14, 15}) {
        SCOPED_TRACE(::testing::Message() << "height " << height);
        Strip strip(142, height);
        blankScopeStrip(strip.dc, &strip.rect);
        int c = strip.rect.top + height / 2;
        for (int y = 0; y < strip.surface.height(); ++y) {
            for (int x = 0; x < strip.surface.width(); ++x) {
                bool inside = x >= strip.rect.left && x < strip.rect.right && y >= strip.rect.top &&
                              y < strip.rect.bottom;
                uint32_t expected = !inside ? Untouched : (y == c ? White : Black);
                ASSERT_EQ(strip.surface.pixel(x, y), expected) << x << "," << y;
            }
        }
        // The pen a following trace draws with.
        MoveToEx(strip.dc, 0, 0, nullptr);
        LineTo(strip.dc, 5, 0);
        EXPECT_EQ(strip.surface.pixel(2, 0), White);
    }
}

} // namespace
