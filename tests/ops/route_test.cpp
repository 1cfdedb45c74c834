// Operations whose input or output is a file of its own rather than a temp
// slot: the same bytes as through the slots, wherever each end's samples
// begin; the store commits as for any run; and each way such a run can end
// badly says which end it was.
#include <string>
#include <vector>

#include "mmio.h"
#include "ops/ops.h"
#include "tests/ops/sound_fixture.h"
#include "tests/support/testwav.h"

namespace {

using testwav::Bytes;

class RouteTest : public SoundTest {
  protected:
    // A file holding lead filler bytes, then bytes.
    std::string fileWith(const std::string &name, uint32_t lead,
                         const std::vector<uint8_t> &bytes) {
        Bytes content(lead, 0xEE);
        content.insert(content.end(), bytes.begin(), bytes.end());
        std::string path = folder.file(name);
        testwav::writeFile(path, content);
        return path;
    }
    // A stereo 16-bit sound with two bytes of a last frame, current.
    void putTestSound() {
        putSamples(16, {spreadSamples(3000, 16, 41), spreadSamples(3000, 16, 42)}, 2);
    }
    static constexpr uint32_t Length = 4 * 3000 + 2;
};

TEST_F(RouteTest, EitherEndOutsideTheSlotsGivesTheBytesOfTheSlots) {
    struct Ends {
        bool input, output;
        const char *what;
    };
    const Ends ends[] = {
        {true, true, "file to file"},
        {true, false, "file to the other slot"},
        {false, true, "current slot to a file"},
    };
    for (const Operation &op : operationTable) {
        for (const Ends &e : ends) {
            SCOPED_TRACE(std::string(op.batchName) + ", " + e.what);
            putTestSound();
            std::vector<uint8_t> input = slotBytes(currentSlot(), 0, Length);
            scribbleOtherSlot(Length);
            ASSERT_EQ(op.apply(0, nullptr), 0);
            std::vector<uint8_t> expected = slotBytes(currentSlot(), 0, Length);

            putTestSound();
            scribbleOtherSlot(Length + 8);
            slotStore.undoAvailable = 0;
            StoreState before = takeStoreState();
            int in = currentSlot();
            HMMIO inFile = mmioOpenA(fileWith("in.raw", 13, input).c_str(), nullptr, MMIO_READ);
            std::string outPath = folder.file("out.raw");
            HMMIO outFile = mmioOpenA(outPath.c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
            ASSERT_NE(inFile, nullptr);
            ASSERT_NE(outFile, nullptr);
            FrameEnd from = e.input ? FrameEnd{inFile, 13} : FrameEnd{};
            FrameEnd to = e.output ? FrameEnd{outFile, 7} : FrameEnd{};
            EXPECT_EQ(applyOperationBetween(&op, from, to), RunDone);
            ASSERT_EQ(mmioClose(outFile, 0), 0u);
            mmioClose(inFile, 0);

            EXPECT_EQ(slotStore.generation, before.generation + 1);
            EXPECT_EQ(slotStore.undoAvailable, 1);
            const SoundSlot &result = slotStore.slots[currentSlot()];
            EXPECT_EQ(result.dataLength, Length);
            EXPECT_EQ(result.channels, 2);
            EXPECT_EQ(result.playOffset, before.slots[in].playOffset);
            Bytes written = testwav::readFile(outPath);
            if (e.output) {
                ASSERT_EQ(written.size(), 7 + Length);
                EXPECT_EQ(std::vector<uint8_t>(written.begin() + 7, written.end()), expected);
                // The other slot's file was not the output.
                EXPECT_EQ(slotBytes(currentSlot(), 0, Length + 8),
                          std::vector<uint8_t>(Length + 8, 0x5A));
            } else {
                EXPECT_TRUE(written.empty());
                EXPECT_EQ(slotBytes(currentSlot(), 0, Length), expected);
            }
            // The input slot keeps the sound before, for Undo.
            EXPECT_EQ(slotBytes(in, 0, Length), input);
        }
    }
}

TEST_F(RouteTest, ARunThatEndsBadlySaysWhichEnd) {
    struct Case {
        const char *what;
        uint32_t inputHeld; // bytes of the sound the input file holds
        uint16_t bits;      // the sound's depth as the store has it
        bool outputWritable;
        int fault;
        int undoAfter; // from Undo offered
    };
    const Case cases[] = {
        {"the input file ends before the sound", Length - 1001, 16, true, RunReadFailed, 0},
        {"the input file lacks the last byte", Length - 1, 16, true, RunReadFailed, 0},
        {"the output cannot be written", Length, 16, false, RunWriteFailed, 0},
        {"a depth no sample can be written in", Length, 24, true, RunRefused, 1},
    };
    for (const Operation &op : operationTable) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(op.batchName) + ", " + c.what);
            putTestSound();
            std::vector<uint8_t> input = slotBytes(currentSlot(), 0, c.inputHeld);
            putSoundFields(2, c.bits, Length);
            slotStore.undoAvailable = 1;
            StoreState before = takeStoreState();
            std::string outPath = folder.file("out.raw");
            testwav::writeFile(outPath, Bytes(20, 0x33));
            HMMIO inFile = mmioOpenA(fileWith("in.raw", 5, input).c_str(), nullptr, MMIO_READ);
            HMMIO outFile =
                mmioOpenA(outPath.c_str(), nullptr, c.outputWritable ? MMIO_READWRITE : MMIO_READ);
            ASSERT_NE(inFile, nullptr);
            ASSERT_NE(outFile, nullptr);
            EXPECT_EQ(applyOperationBetween(&op, FrameEnd{inFile, 5}, FrameEnd{outFile, 0}),
                      c.fault);
            mmioClose(outFile, 0);
            mmioClose(inFile, 0);
            expectFailedWithoutChange(before, c.undoAfter);
            if (c.fault == RunRefused) {
                EXPECT_EQ(testwav::readFile(outPath), Bytes(20, 0x33));
            }
        }
    }
}

} // namespace
