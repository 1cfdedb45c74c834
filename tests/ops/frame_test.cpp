// What every operation shares: the commit and Undo, the bytes after the last
// whole frame, channels beyond two, and the sounds no operation can walk.
// Each test runs every row of the operation table.
#include <string>
#include <vector>

#include "ops/ops.h"
#include "store/samples.h"
#include "tests/ops/sound_fixture.h"

namespace {

using FrameTest = SoundTest;

TEST_F(FrameTest, CommitMakesTheResultCurrentAndKeepsTheInputForUndo) {
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        std::vector<int16_t> left = spreadSamples(1500, 16, 5);
        std::vector<int16_t> right = spreadSamples(1500, 16, 6);
        putSamples(16, {left, right}, 1);
        scribbleOtherSlot(6100);
        slotStore.undoAvailable = 0;
        StoreState before = takeStoreState();
        int input = currentSlot();

        ASSERT_EQ(op.apply(0, nullptr), 0);
        EXPECT_EQ(slotStore.generation, before.generation + 1);
        EXPECT_EQ(slotStore.undoAvailable, 1);
        EXPECT_EQ(otherSlot(), input);
        const SoundSlot &result = slotStore.slots[currentSlot()];
        EXPECT_EQ(result.channels, 2);
        EXPECT_EQ(result.bitsPerSample, 16);
        EXPECT_EQ(result.sampleRate, before.slots[input].sampleRate);
        EXPECT_EQ(result.dataLength, 6001u);
        EXPECT_EQ(result.playOffset, before.slots[input].playOffset);
        const SoundSlot &old = slotStore.slots[input];
        EXPECT_EQ(old.dataLength, before.slots[input].dataLength);
        EXPECT_EQ(old.channels, before.slots[input].channels);
        Channels output = currentSound();
        EXPECT_NE(output[0], left);
        EXPECT_EQ(output[1], right);

        // Undo shows the input, Undo again the result.
        ASSERT_EQ(undoLastChange(), 1);
        EXPECT_EQ(currentSound(), (Channels{left, right}));
        ASSERT_EQ(undoLastChange(), 1);
        EXPECT_EQ(currentSound(), output);
    }
}

TEST_F(FrameTest, TrailingPartialFrameIsCopiedFromTheInput) {
    // The commit keeps the input's byte length; the bytes after the last
    // whole frame must be the input's, not what the other slot held before.
    for (const Operation &op : operationTable) {
        for (uint32_t extra : {1u, 3u}) {
            SCOPED_TRACE(std::string(op.batchName) + ", extra bytes " + std::to_string(extra));
            putSamples(16, {spreadSamples(1200, 16, 1), spreadSamples(1200, 16, 2)}, extra);
            std::vector<uint8_t> tail = slotBytes(currentSlot(), 4800, extra);
            scribbleOtherSlot(4800 + extra);
            ASSERT_EQ(op.apply(0, nullptr), 0);
            EXPECT_EQ(slotStore.slots[currentSlot()].dataLength, 4800 + extra);
            EXPECT_EQ(slotBytes(currentSlot(), 4800, extra), tail);
        }
    }
}

TEST_F(FrameTest, LessThanOneFrameCommitsItsBytes) {
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        putSamples(16, {{}, {}}, 3);
        std::vector<uint8_t> bytes = slotBytes(currentSlot(), 0, 3);
        scribbleOtherSlot(3);
        uint32_t generation = slotStore.generation;
        ASSERT_EQ(op.apply(0, nullptr), 0);
        EXPECT_EQ(slotStore.generation, generation + 1);
        EXPECT_EQ(slotStore.undoAvailable, 1);
        EXPECT_EQ(slotStore.slots[currentSlot()].dataLength, 3u);
        EXPECT_EQ(slotBytes(currentSlot(), 0, 3), bytes);
    }
}

TEST_F(FrameTest, ChannelsBeyondTheSecondAreCopied) {
    for (const Operation &op : operationTable) {
        for (uint16_t processed : {0, 1, 2}) {
            SCOPED_TRACE(std::string(op.batchName) + ", channel " + std::to_string(processed));
            Channels input;
            for (uint16_t c = 0; c < 3; ++c)
                input.push_back(spreadSamples(1300, 16, 20 + c));
            putSamples(16, input);
            scribbleOtherSlot(3 * 2 * 1300 + 8);
            ASSERT_EQ(op.apply(processed, nullptr), 0);
            Channels output = currentSound();
            ASSERT_EQ(output.size(), 3u);
            for (uint16_t c = 0; c < 3; ++c) {
                if (c == processed) {
                    EXPECT_NE(output[c], input[c]);
                } else {
                    EXPECT_EQ(output[c], input[c]) << "channel " << c;
                }
            }
        }
    }
}

TEST_F(FrameTest, VolumeOfThreeChannelsScalesOnlyTheProcessedOne) {
    putSamples(8, {{10, 100, -128}, {10, 100, -128}, {10, 100, -128}});
    scribbleOtherSlot(9);
    ASSERT_EQ(applyVolumeExtension(2), 0);
    EXPECT_EQ(currentSound(), (Channels{{10, 100, -128}, {10, 100, -128}, {12, 125, -128}}));
}

// Sounds no operation can walk are refused before anything is written: the
// other slot's file still holds what it held, so Undo, which would show it,
// stays as it was, offered or not.
struct Unwalkable {
    uint16_t channels;
    uint16_t bitsPerSample;
    uint32_t dataLength;
    uint16_t channel;
    const char *what;
};

TEST_F(FrameTest, SoundsWithoutWritableFramesAreRefusedAndKeepUndo) {
    const Unwalkable cases[] = {
        {1, 4, 10, 0, "4-bit mono: a frame of 0 bytes"},
        {2, 3, 10, 0, "3-bit stereo: a frame of 0 bytes"},
        {0, 16, 10, 0, "no channels"},
        {1, 24, 30, 0, "24-bit: no sample can be written"},
        {2, 24, 60, 1, "24-bit stereo, channel 1"},
        {2, 12, 30, 0, "12-bit stereo: no sample can be written"},
        {1, 16, 20, 1, "mono, channel 1: the sound has no such channel"},
    };
    for (const Operation &op : operationTable) {
        for (const Unwalkable &c : cases) {
            for (int undo : {0, 1}) {
                SCOPED_TRACE(std::string(op.batchName) + ", " + c.what + ", Undo " +
                             std::to_string(undo));
                putSamples(8, {std::vector<int16_t>(64, 33)});
                putSoundFields(c.channels, c.bitsPerSample, c.dataLength);
                scribbleOtherSlot(80);
                slotStore.undoAvailable = undo;
                StoreState before = takeStoreState();
                EXPECT_EQ(op.apply(c.channel, nullptr), -1);
                expectFailedWithoutChange(before, undo);
                EXPECT_EQ(slotBytes(otherSlot(), 0, 80), std::vector<uint8_t>(80, 0x5A));
            }
        }
    }
}

// A 24-bit sound shorter than one frame has nothing to write but its bytes,
// which are copied as they are: the run commits like any other.
TEST_F(FrameTest, ADepthThatCannotBeWrittenCommitsWhenThereIsNoWholeFrame) {
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        putSamples(8, {{10, -20}});
        putSoundFields(1, 24, 2);
        std::vector<uint8_t> bytes = slotBytes(currentSlot(), 0, 2);
        scribbleOtherSlot(8);
        slotStore.undoAvailable = 0;
        uint32_t generation = slotStore.generation;
        ASSERT_EQ(op.apply(0, nullptr), 0);
        EXPECT_EQ(slotStore.generation, generation + 1);
        EXPECT_EQ(slotStore.undoAvailable, 1);
        EXPECT_EQ(slotBytes(currentSlot(), 0, 2), bytes);
    }
}

// A temp slot whose file holds less than its length (the disk did not keep
// what was written, or gives it back no more): every operation fails and
// commits nothing, rather than taking the missing frames for silence, and
// the run says a temp slot fell short.
TEST_F(FrameTest, ATempSlotThatGivesLessThanItsSoundFailsTheRun) {
    const uint32_t length = 4 * 70000; // more than one block of frames
    struct Case {
        const char *what;
        uint32_t held; // bytes of the sound its file holds
    };
    const Case cases[] = {
        {"the file ends a block early", length - 70000},
        {"the file lacks the last byte", length - 1},
        {"the file ends inside the first frame", 3},
    };
    for (const Operation &op : operationTable) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(op.batchName) + ", " + c.what);
            // The sound as far as the file holds it; the slot says more.
            putSamples(16, {spreadSamples(c.held / 4, 16, 51), spreadSamples(c.held / 4, 16, 52)},
                       c.held % 4);
            std::vector<uint8_t> held = slotBytes(currentSlot(), 0, c.held);
            putSoundFields(2, 16, length);
            slotStore.undoAvailable = 1;
            StoreState before = takeStoreState();
            EXPECT_EQ(op.apply(0, nullptr), -1);
            expectFailedWithoutChange(before, 0);
            slotStore.undoAvailable = 1;
            EXPECT_EQ(applyOperationBetween(&op, FrameEnd{}, FrameEnd{}), RunSlotReadFailed);
            EXPECT_EQ(slotBytes(currentSlot(), 0, c.held), held);
        }
    }
}

} // namespace
