// Sounds in the layouts a file may declare beyond the usual ones: frames
// wider than a block (16 bits in tens of thousands of channels) and a frame
// of half a gigabyte. Every operation walks them in the room it always has,
// and one that cannot have that room is refused before it writes.
#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ops/ops.h"
#include "store/samples.h"
#include "tests/ops/sound_fixture.h"

namespace {

using LayoutTest = SoundTest;

// Puts frames, as stored, into the current slot.
void putFrames(uint16_t channels, uint16_t bitsPerSample, const std::vector<uint8_t> &bytes) {
    HMMIO file = slotStore.slots[currentSlot()].file;
    ASSERT_EQ(
        writeFrames(file, TempDataOffset, 0, static_cast<uint32_t>(bytes.size()), 1, bytes.data()),
        0);
    putSoundFields(channels, bitsPerSample, static_cast<uint32_t>(bytes.size()));
}

std::vector<uint8_t> currentBytes() {
    const SoundSlot &slot = slotStore.slots[currentSlot()];
    std::vector<uint8_t> bytes(slot.dataLength);
    EXPECT_EQ(readBytes(slot.file, TempDataOffset, slot.dataLength, 0, bytes.data()), 0);
    return bytes;
}

// Bytes that differ from their neighbours, as the channels passed through.
std::vector<uint8_t> patterned(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t state = seed * 2654435761u + 7;
    for (uint8_t &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

// "NAME outcome; " for every operation in table order, as the children
// below report their runs.
std::string forEveryOperation(const std::string &outcome) {
    std::string text;
    for (const Operation &op : operationTable)
        text += std::string(op.batchName) + " " + outcome + "; ";
    return text;
}

// The result an operation gives for a channel does not depend on the
// channels beside it: a wide frame's processed channel comes out as the same
// samples would in a mono sound, and every other byte as it went in.
TEST_F(LayoutTest, FramesWiderThanABlockComeOutAsTheirProcessedChannelAloneWould) {
    struct Case {
        uint16_t channels;
        uint32_t frames;
        const char *only; // one operation, for a case that needs many frames
    };
    const Case cases[] = {
        {32767, 5, nullptr}, {32768, 5, nullptr},   {32769, 5, nullptr},
        {65535, 4, nullptr}, {32769, 1003, "echo"},
    };
    for (const Case &c : cases) {
        for (const Operation &op : operationTable) {
            if (c.only != nullptr && std::string(c.only) != op.batchName)
                continue;
            for (uint16_t processed : {uint16_t{0}, static_cast<uint16_t>(c.channels - 1)}) {
                SCOPED_TRACE(std::string(op.batchName) + ", " + std::to_string(c.channels) +
                             " channels, channel " + std::to_string(processed));
                std::vector<int16_t> samples = spreadSamples(c.frames, 16, c.channels);
                putSamples(16, {samples});
                scribbleOtherSlot(2 * c.frames);
                ASSERT_EQ(op.apply(0, nullptr), 0);
                std::vector<int16_t> alone = currentSound()[0];

                const uint32_t frameSize = 2u * c.channels;
                std::vector<uint8_t> input = patterned(size_t{frameSize} * c.frames, c.frames);
                for (uint32_t f = 0; f < c.frames; ++f)
                    std::memcpy(&input[size_t{f} * frameSize + 2u * processed], &samples[f], 2);
                putFrames(c.channels, 16, input);
                scribbleOtherSlot(64);
                ASSERT_EQ(op.apply(processed, nullptr), 0);
                std::vector<uint8_t> output = currentBytes();
                ASSERT_EQ(output.size(), input.size());
                for (uint32_t f = 0; f < c.frames; ++f) {
                    size_t at = size_t{f} * frameSize + 2u * processed;
                    int16_t got;
                    std::memcpy(&got, &output[at], 2);
                    EXPECT_EQ(got, alone[f]) << "frame " << f;
                    std::memcpy(&output[at], &input[at], 2);
                }
                EXPECT_TRUE(output == input) << "a channel passed through came out changed";
            }
        }
    }
}

// A 4044-byte file may declare 65535 channels of 65535 bits: frames of half
// a gigabyte, none of them whole, so the run copies its bytes and commits. It
// and the widest frames an operation walks run with the address space
// limited to little more than the process has, as on a machine without the
// memory: no operation asks for room in proportion to the frame.
TEST_F(LayoutTest, EveryLayoutRunsInTheRoomOfAnyOther) {
    testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
        if (openStoreFiles(folder.file("limited-f.tmp"), folder.file("limited-s.tmp")) != 0)
            return "no store";
        std::vector<uint8_t> odd = patterned(4000, 3);
        std::vector<uint8_t> wide = patterned(size_t{2} * 65535 * 3 + 5, 4);
        std::string why = testwav::limitAddressSpace(256ull << 20);
        if (!why.empty())
            return "skip: " + why;
        std::string results;
        for (const Operation &op : operationTable) {
            putFrames(65535, 65535, odd);
            int oddResult = op.apply(0, nullptr);
            bool oddKept = currentBytes() == odd && slotStore.undoAvailable == 1;
            putFrames(65535, 16, wide);
            int wideResult = op.apply(65534, nullptr);
            results += std::string(op.batchName) + " " + std::to_string(oddResult) +
                       (oddKept ? " copied " : " changed ") + std::to_string(wideResult) + "; ";
        }
        return results;
    });
    ASSERT_TRUE(child.exitedNormally) << child.text;
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    EXPECT_EQ(child.text, forEveryOperation("0 copied 0"));
}

// With no room left at all the operation is refused as one that cannot
// write: it says so (-1), writes nothing and leaves the store, Undo included,
// as it was.
TEST_F(LayoutTest, AnOperationWithoutRoomForItsBlocksIsRefusedBeforeItWrites) {
    testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
        if (openStoreFiles(folder.file("full-f.tmp"), folder.file("full-s.tmp")) != 0)
            return "no store";
        std::vector<uint8_t> wide = patterned(size_t{2} * 65535 * 3, 5);
        // Large blocks come from new mappings, so that the limit meets them.
        mallopt(M_MMAP_THRESHOLD, 64 << 10);
        std::string results;
        for (const Operation &op : operationTable) {
            putFrames(65535, 16, wide);
            scribbleOtherSlot(64);
            slotStore.undoAvailable = 1;
            StoreState before = takeStoreState();
            std::string why = testwav::limitAddressSpace(64 << 10);
            if (!why.empty())
                return "skip: " + why;
            // The stage holds only if a block of the size the run needs
            // cannot be had now.
            void *probe = std::malloc(2 * 65535 * 2);
            if (probe != nullptr) {
                std::free(probe);
                testwav::liftAddressSpaceLimit();
                // Free room left in the heap by the tests run before in this
                // process; run alone, as ctest runs it, the heap has none.
                return "skip: the heap has room for a block without a new mapping";
            }
            int result = op.apply(0, nullptr);
            testwav::liftAddressSpaceLimit();
            StoreState after = takeStoreState();
            bool unchanged = after.generation == before.generation && after.undoAvailable == 1 &&
                             slotBytes(otherSlot(), 0, 64) == std::vector<uint8_t>(64, 0x5A);
            results += std::string(op.batchName) + " " + std::to_string(result) +
                       (unchanged ? " unchanged; " : " changed; ");
        }
        return results;
    });
    ASSERT_TRUE(child.exitedNormally) << child.text;
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    EXPECT_EQ(child.text, forEveryOperation("-1 unchanged"));
}

} // namespace
