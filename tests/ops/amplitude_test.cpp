// Volume Extension, Binary Operation, Contrast Enhancement and Delete Small
// Energy: each table row is one frame of one sound, run mono and in either
// channel of a stereo sound.
#include <vector>

#include "ops/ops.h"
#include "tests/ops/sound_fixture.h"

namespace {

// Feeds four amplitude operations with chosen sample values and compares the results with exact
// ones. A test hands its table to expectTable, which gathers the inputs into one sound, runs the
// operation on it in the fixture's layouts and checks the output in table order. Many rows sit on
// both sides of a value where the result changes: where a fraction is dropped, a limit takes hold
// or a threshold starts.
struct Case {
    // Signed and centred on zero at both depths: 8-bit rows run from -128 to 127.
    int16_t in;
    int16_t out;
};

class AmplitudeTest : public SoundTest {
  protected:
    void expectTable(OperationFunction op, uint16_t bitsPerSample, const std::vector<Case> &cases) {
        std::vector<int16_t> in;
        in.reserve(cases.size());
        for (const Case &c : cases)
            in.push_back(c.in);
        for (const Layout &layout : Layouts) {
            SCOPED_TRACE(layout.name);
            std::vector<int16_t> out = applyInLayout(op, bitsPerSample, layout, in);
            // Must hold before the loop below, which indexes out by table row.
            ASSERT_EQ(out.size(), cases.size());
            for (size_t i = 0; i < cases.size(); ++i)
                EXPECT_EQ(out[i], cases[i].out) << "input " << cases[i].in;
        }
    }
};

TEST_F(AmplitudeTest, VolumeExtension8Bit) {
    // 127 and -128 grow past the depth and are held at its ends by the write.
    expectTable(applyVolumeExtension, 8,
                {{-128, -128},
                 {-103, -128},
                 {-102, -127},
                 {-101, -126},
                 {-1, -1},
                 {3, 3},
                 {4, 5},
                 {100, 125},
                 {101, 126},
                 {102, 127},
                 {127, 127}});
}

TEST_F(AmplitudeTest, VolumeExtension16Bit) {
    // The gain is 5/4 with the fraction dropped towards zero: 26214 gives 32767.5 and so 32767,
    // while 26215 gives 32768.75 and is held at 32767. On the negative side -26215 still reaches
    // -32768 by truncation, and -26216 would be -32770.
    expectTable(applyVolumeExtension, 16,
                {{-32768, -32768},
                 {-26216, -32768},
                 {-26215, -32768},
                 {-26214, -32767},
                 {-1, -1},
                 {3, 3},
                 {4, 5},
                 {26213, 32766},
                 {26214, 32767},
                 {26215, 32767},
                 {32767, 32767}});
}

TEST_F(AmplitudeTest, BinaryOperation8Bit) {
    // Only the sign of the input counts, and zero has none, so it stays zero.
    expectTable(applyBinaryOperation, 8, {{-128, -125}, {-1, -125}, {0, 0}, {1, 125}, {127, 125}});
}

TEST_F(AmplitudeTest, BinaryOperation16Bit) {
    expectTable(applyBinaryOperation, 16,
                {{-32768, -32765}, {-1, -32765}, {0, 0}, {1, 32765}, {32767, 32765}});
}

TEST_F(AmplitudeTest, BinaryOperationOfSilenceIsSilence) {
    for (uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        expectTable(applyBinaryOperation, bits, std::vector<Case>(300, Case{0, 0}));
    }
}

TEST_F(AmplitudeTest, ContrastEnhancement8Bit) {
    // Up to 50 either way a value is unchanged; from 51 it grows by 14/10, so 51 gives 71.4 and so
    // 71. The result is limited to 125: 89 gives 124, but 90 would give 126.
    expectTable(applyContrastEnhancement, 8,
                {{-128, -125},
                 {-90, -125},
                 {-89, -124},
                 {-51, -71},
                 {-50, -50},
                 {0, 0},
                 {50, 50},
                 {51, 71},
                 {89, 124},
                 {90, 125},
                 {127, 125}});
}

TEST_F(AmplitudeTest, ContrastEnhancement16Bit) {
    // 32767 * 14 / 10 does not fit 16 bits: the limit must see the wide value.
    expectTable(applyContrastEnhancement, 16,
                {{-32768, -32765},
                 {-23404, -32765},
                 {-23403, -32764},
                 {-13107, -18349},
                 {-13106, -13106},
                 {13106, 13106},
                 {13107, 18349},
                 {23403, 32764},
                 {23404, 32765},
                 {23406, 32765},
                 {32767, 32765}});
}

TEST_F(AmplitudeTest, DeleteSmallEnergy8Bit) {
    expectTable(applyDeleteSmallEnergy, 8,
                {{-128, -128}, {-20, -20}, {-19, 0}, {19, 0}, {20, 20}, {127, 127}});
}

TEST_F(AmplitudeTest, DeleteSmallEnergy16Bit) {
    // The threshold is 20 * 262 = 5240, and a value exactly on it is kept.
    expectTable(applyDeleteSmallEnergy, 16, {{-5240, -5240}, {-5239, 0}, {5239, 0}, {5240, 5240}});
}

TEST_F(AmplitudeTest, DeleteSmallEnergyTwiceIsOnce) {
    for (uint16_t bits : {8, 16}) {
        SCOPED_TRACE(bits);
        std::vector<int16_t> in = spreadSamples(4000, bits, 3);
        // Values close to the band's edges, where a second pass could differ.
        for (int16_t v = -30; v <= 30; ++v)
            in.push_back(bits == 8 ? v : static_cast<int16_t>(v * 262));
        // A kept value is unchanged and a removed one is zero, so a second pass finds nothing more
        // to remove.
        std::vector<int16_t> once = applyInLayout(applyDeleteSmallEnergy, bits, Layouts[1], in);
        std::vector<int16_t> twice = applyInLayout(applyDeleteSmallEnergy, bits, Layouts[1], once);
        EXPECT_EQ(twice, once);
        // Makes sure the first pass did remove something, as an operation that did nothing would
        // pass the check above.
        EXPECT_NE(once, in);
    }
}

} // namespace
