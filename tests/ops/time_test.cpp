// High Pass Filter, Reverse, Echo and Fade: their tables and the frames at
// the ends of a sound, mono and in either channel of a stereo sound.
#include <cstdint>
#include <random>
#include <vector>

#include "ops/frame.h"
#include "ops/ops.h"
#include "tests/ops/sound_fixture.h"

namespace {

using TimeTest = SoundTest;

// (x[k], x[k+1]) -> output frame k
struct PairCase {
    int16_t previous;
    int16_t next;
    int16_t out;
};

void expectHighPassTable(uint16_t bits, const std::vector<PairCase> &cases) {
    // Case i occupies input frames 2i and 2i+1; output frame 2i is its result.
    std::vector<int16_t> in;
    for (const PairCase &c : cases) {
        in.push_back(c.previous);
        in.push_back(c.next);
    }
    for (const Layout &layout : Layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<int16_t> out = applyInLayout(applyHighPassFilter, bits, layout, in);
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(out[2 * i], cases[i].out)
                << "(" << cases[i].previous << ", " << cases[i].next << ")";
        }
    }
}

TEST_F(TimeTest, HighPass8Bit) {
    expectHighPassTable(
        8, {{100, 100, 10}, {10, 0, -9}, {-10, 0, 9}, {-128, 127, 127}, {127, -128, -128}});
}

TEST_F(TimeTest, HighPass16Bit) {
    // The last two rows reach +-62258: saturated, never wrapped to the other sign.
    expectHighPassTable(16, {{1000, 1000, 100},
                             {11, 0, -9},
                             {-11, 0, 9},
                             {0, 20000, 20000},
                             {-32768, 32767, 32767},
                             {32767, -32768, -32768},
                             {-20000, 20000, 32767},
                             {20000, -20000, -32768}});
}

TEST_F(TimeTest, HighPassOfConstantSoundEndsAsIfSilenceFollowed) {
    for (const Layout &layout : Layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<int16_t> out =
            applyInLayout(applyHighPassFilter, 8, layout, std::vector<int16_t>(50, 100));
        std::vector<int16_t> expected(50, 10);
        expected.back() = -90;
        EXPECT_EQ(out, expected);
    }
}

TEST_F(TimeTest, HighPassOfOneFrameGivesTheFilterAgainstSilence) {
    struct Case {
        uint16_t bits;
        int16_t in;
        int16_t out;
    };
    for (const Case &c :
         {Case{8, 100, -90}, Case{8, -128, 115}, Case{16, -32768, 29491}, Case{16, 11, -9}}) {
        for (const Layout &layout : Layouts) {
            SCOPED_TRACE(layout.name);
            EXPECT_EQ(applyInLayout(applyHighPassFilter, c.bits, layout, {c.in}),
                      std::vector<int16_t>{c.out});
        }
    }
}

TEST_F(TimeTest, ReverseMirrorsOnlyTheProcessedChannel) {
    for (uint16_t bits : {8, 16}) {
        for (const Layout &layout : Layouts) {
            SCOPED_TRACE(layout.name);
            std::vector<int16_t> in = spreadSamples(3001, bits, 11);
            std::vector<int16_t> out = applyInLayout(applyReverse, bits, layout, in);
            EXPECT_EQ(out, std::vector<int16_t>(in.rbegin(), in.rend()));
        }
    }
}

TEST_F(TimeTest, ReverseOfOneFrameIsTheInput) {
    for (const Layout &layout : Layouts) {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(applyInLayout(applyReverse, 16, layout, {-1234}), std::vector<int16_t>{-1234});
    }
}

TEST_F(TimeTest, ReverseTwiceGivesTheInputBack) {
    std::vector<int16_t> left = spreadSamples(2000, 16, 1);
    std::vector<int16_t> right = spreadSamples(2000, 16, 2);
    putSamples(16, {left, right});
    scribbleOtherSlot(8000);
    ASSERT_EQ(applyReverse(0), 0);
    // The first result's other slot still holds the input: spoil it, so that
    // only a real second reversal can bring the input back.
    scribbleOtherSlot(8000);
    ASSERT_EQ(applyReverse(0), 0);
    EXPECT_EQ(currentSound(), (Channels{left, right}));
}

// (s, d): s at frame j, d at frame j - 1000 -> output frame j
struct EchoCase {
    int16_t s;
    int16_t d;
    int16_t out;
};

void expectEchoTable(uint16_t bits, const std::vector<EchoCase> &cases) {
    // Case i puts d at frame 1 + i and s at frame 1001 + i.
    std::vector<int16_t> in(1001 + cases.size(), 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        in[1 + i] = cases[i].d;
        in[1001 + i] = cases[i].s;
    }
    for (const Layout &layout : Layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<int16_t> out = applyInLayout(applyEcho, bits, layout, in);
        ASSERT_EQ(out.size(), in.size());
        for (size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(out[1001 + i], cases[i].out)
                << "(" << cases[i].s << ", " << cases[i].d << ")";
        }
    }
}

TEST_F(TimeTest, Echo8Bit) {
    expectEchoTable(8, {{100, 0, 80},
                        {0, 100, 40},
                        {10, 10, 12},
                        {-10, -10, -12},
                        {1, 1, 0},
                        {2, 2, 1},
                        {127, 127, 127},
                        {-128, -128, -128}});
}

TEST_F(TimeTest, Echo16Bit) {
    expectEchoTable(16, {{10000, 0, 8000},
                         {0, 10000, 4000},
                         {10000, 10000, 12000},
                         {1, 1, 0},
                         {32767, 32767, 32765},
                         {-32768, -32768, -32765}});
}

TEST_F(TimeTest, EchoOfOneSampleAtFrameOne) {
    std::vector<int16_t> in(1500, 0);
    in[1] = 100;
    for (const Layout &layout : Layouts) {
        SCOPED_TRACE(layout.name);
        std::vector<int16_t> expected(1500, 0);
        expected[1] = 80;
        expected[1001] = 40;
        EXPECT_EQ(applyInLayout(applyEcho, 8, layout, in), expected);
    }
}

TEST_F(TimeTest, EchoHeadHasTheLevelOfThePassAndFrameZeroItsEcho) {
    // 1002 frames: the pass computes only frame 1001 (from frame 1); frames
    // before 1000 have nothing to echo yet, frame 1000 echoes frame 0.
    std::vector<int16_t> in(1002, 0);
    in[0] = 100;
    in[1] = 50;
    in[2] = -100;
    in[999] = 20;
    in[1000] = 10;
    in[1001] = 10;
    std::vector<int16_t> expected(1002, 0);
    expected[0] = 80;
    expected[1] = 40;
    expected[2] = -80;
    expected[999] = 16;
    expected[1000] = 40 + 8;
    expected[1001] = 20 + 8;
    for (const Layout &layout : Layouts) {
        SCOPED_TRACE(layout.name);
        EXPECT_EQ(applyInLayout(applyEcho, 8, layout, in), expected);
    }
}

TEST_F(TimeTest, EchoHeadKeepsTheSixteenBitLimit) {
    std::vector<int16_t> in(1001, 0);
    in[0] = 32767;
    in[999] = -32768;
    in[1000] = 32767;
    std::vector<int16_t> out = applyInLayout(applyEcho, 16, Layouts[1], in);
    ASSERT_EQ(out.size(), 1001u);
    EXPECT_EQ(out[0], 26213);
    EXPECT_EQ(out[999], -26214);
    EXPECT_EQ(out[1000], 32765);
}

TEST_F(TimeTest, EchoOfShortSoundsIsTheHeadAlone) {
    for (uint32_t frames : {1u, 2u, 1000u, 1001u}) {
        SCOPED_TRACE(frames);
        std::vector<int16_t> in(frames, 50);
        std::vector<int16_t> expected(frames, 40);
        if (frames == 1001)
            expected[1000] = 20 + 40;
        for (const Layout &layout : Layouts) {
            SCOPED_TRACE(layout.name);
            EXPECT_EQ(applyInLayout(applyEcho, 8, layout, in), expected);
        }
    }
}

struct FadeCase {
    uint16_t bits;
    int16_t value; // every sample
    uint32_t frames;
    // (frame, output); an empty frame list means every frame in order.
    std::vector<std::pair<uint32_t, int16_t>> expected;
};

std::vector<std::pair<uint32_t, int16_t>> inOrder(std::vector<int16_t> outputs) {
    std::vector<std::pair<uint32_t, int16_t>> pairs;
    for (size_t i = 0; i < outputs.size(); ++i)
        pairs.emplace_back(static_cast<uint32_t>(i), outputs[i]);
    return pairs;
}

TEST_F(TimeTest, Fade) {
    const FadeCase cases[] = {
        {8, 127, 10, inOrder({125, 115, 102, 89, 77, 64, 51, 39, 26, 13})},
        {8, -128, 10, inOrder({-125, -116, -103, -90, -77, -64, -52, -39, -26, -13})},
        {8, 100, 3, inOrder({100, 67, 34})},
        {8, -100, 3, inOrder({-100, -67, -34})},
        {8, 1, 3, inOrder({1, 1, 1})},
        {16, 32767, 100000, {{0, 32765}, {70000, 9831}, {99999, 1}}},
    };
    for (const FadeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.bits) + "-bit, n = " + std::to_string(c.frames) +
                     ", every sample " + std::to_string(c.value));
        for (const Layout &layout : Layouts) {
            SCOPED_TRACE(layout.name);
            std::vector<int16_t> out =
                applyInLayout(applyFade, c.bits, layout, std::vector<int16_t>(c.frames, c.value));
            ASSERT_EQ(out.size(), c.frames);
            for (const auto &[frame, value] : c.expected)
                EXPECT_EQ(out[frame], value) << "frame " << frame;
        }
    }
}

TEST_F(TimeTest, FadeOfLongSoundFallsSteadilyToOne) {
    // 600000 frames: s * frame passes 2^31 from frame 65539 on.
    std::vector<int16_t> out =
        applyInLayout(applyFade, 16, Layouts[1], std::vector<int16_t>(600000, 32767));
    ASSERT_EQ(out.size(), 600000u);
    EXPECT_EQ(out.front(), 32765);
    EXPECT_EQ(out.back(), 1);
    size_t rises = 0;
    for (size_t i = 1; i < out.size(); ++i)
        rises += out[i] > out[i - 1];
    EXPECT_EQ(rises, 0u);
    EXPECT_EQ(out[300000], 32767 - 16383);
}

// Fade's share of a sample, s * frame / frames truncated toward zero, must
// be the integer quotient for every sound a .WAV file can state, up to
// 2^32 - 1 frames, also where the quotient lies just short of an integer.
TEST(FadeShare, IsTheIntegerQuotientForEveryLength) {
    auto exact = [](int32_t s, uint32_t frame, uint32_t frames) {
        return static_cast<int32_t>(static_cast<int64_t>(s) * frame / frames);
    };
    struct Case {
        int32_t s;
        uint32_t frame;
        uint32_t frames;
    };
    const uint32_t longest = UINT32_MAX;
    const Case cases[] = {
        {32767, longest - 1, longest},  // 32767 - 32767 / n: just short of 32767
        {-32768, longest - 1, longest}, // the same below zero
        {1, longest - 1, longest},      // just short of 1
        {-1, longest - 1, longest},
        {32767, 1, longest},
        {-32768, 2147483648u, longest},
        {-200, 2, 3},
        {100, 2, 3},
        {127, 9, 10},
        {0, 5, 7},
        {32767, 65539, 600000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(truncatedShare(c.s, c.frame, c.frames), exact(c.s, c.frame, c.frames))
            << c.s << " * " << c.frame << " / " << c.frames;
    }
    // Lengths spread over every order of magnitude, and frames chosen so that
    // the product sits one below or one above a multiple of the length.
    std::mt19937_64 random(12);
    int wrong = 0;
    for (int i = 0; i < 300000; ++i) {
        uint32_t frames = static_cast<uint32_t>(random() >> (32 + random() % 32)) | 2;
        int32_t s = static_cast<int32_t>(random() % 65536) - 32768;
        uint32_t frame = static_cast<uint32_t>(random() % frames);
        if (i % 2 == 0 && s != 0) {
            // The frame whose product comes nearest below a multiple.
            int64_t k = static_cast<int64_t>(random() % 32768);
            int64_t target = k * frames - 1;
            int64_t f = target / (s < 0 ? -s : s);
            if (f >= 0 && f < frames)
                frame = static_cast<uint32_t>(f);
        }
        if (truncatedShare(s, frame, frames) != exact(s, frame, frames) && ++wrong <= 5)
            ADD_FAILURE() << s << " * " << frame << " / " << frames;
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace
