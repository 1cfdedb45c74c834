// Real write failures in the middle of an operation: the other slot's file on
// a full file system, or under a file-size limit. Each case runs in a forked
// child, which owns the whole store for its run; GoogleTest's checks inside
// it print there, and its verdict comes back as text.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "mmio.h"
#include "ops/ops.h"
#include "tests/ops/sound_fixture.h"
#include "tests/support/scratch.h"

namespace {

// A sound far larger than the file layer's buffer (1 MiB a handle), so that
// the fault is met while frames are still being written.
constexpr uint32_t LongFrames = 500000;

// In the child, with the store open: applies op to a stereo sound with the
// fault armed by arm() and checks that it failed and changed nothing. Gives
// "" when the checks passed, "skip: ..." when the fault could not be armed.
std::string expectFailureLeavesStore(const Operation &op, uint32_t frames,
                                     const std::function<std::string()> &arm) {
    std::vector<int16_t> left = spreadSamples(frames, 16, 31);
    std::vector<int16_t> right = spreadSamples(frames, 16, 32);
    putSamples(16, {left, right});
    // The input's own buffered bytes go to disk before the fault is armed.
    mmioFlush(slotStore.slots[currentSlot()].file, 0);
    slotStore.undoAvailable = 1;
    StoreState before = takeStoreState();
    std::string why = arm();
    if (!why.empty())
        return "skip: " + why;
    EXPECT_EQ(op.apply(0, nullptr), -1);
    expectFailedWithoutChange(before, 0);
    // Undo must not reach the half-written other slot.
    EXPECT_EQ(undoLastChange(), 0);
    EXPECT_EQ(slotStore.generation, before.generation);
    EXPECT_EQ(currentSound(), (Channels{left, right}));
    return ::testing::Test::HasFailure() ? "checks failed in the child (see above)" : "";
}

void expectChildPassed(const testwav::ChildReport &child) {
    ASSERT_TRUE(child.exitedNormally);
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    EXPECT_EQ(child.text, "");
}

using WriteFaultTest = ::testing::Test;

TEST_F(WriteFaultTest, FileSizeLimitStopsEveryOperation) {
    testwav::ScratchFolder folder;
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        expectChildPassed(testwav::runInChild([&]() -> std::string {
            if (openStoreFiles(folder.file("zuvif.tmp"), folder.file("zuvis.tmp")) != 0)
                return "cannot open the store";
            std::string verdict = expectFailureLeavesStore(
                op, LongFrames, [] { return testwav::limitFileSize(256 * 1024); });
            stopStore();
            return verdict;
        }));
    }
}

TEST_F(WriteFaultTest, FullFileSystemStopsEveryOperation) {
    testwav::ScratchFolder folder;
    std::string full = folder.file("full");
    ASSERT_EQ(mkdir(full.c_str(), 0700), 0);
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        expectChildPassed(testwav::runInChild([&]() -> std::string {
            std::string why = testwav::mountTinyTmpfs(full, 64);
            if (!why.empty())
                return "skip: " + why;
            // The current slot (0) stays on the roomy disk; the other slot's
            // file lies on the full one.
            if (openStoreFiles(folder.file("zuvif.tmp"), full + "/zuvis.tmp") != 0)
                return "cannot open the store";
            std::string verdict = expectFailureLeavesStore(op, LongFrames, [] { return ""; });
            stopStore();
            return verdict;
        }));
    }
}

TEST_F(WriteFaultTest, ReverseFailsWhenOnlyItsFlushMeetsTheFault) {
    // A sound that fits the file layer's buffer: every sample write lands in
    // memory, and the flush is the first call to meet the limit.
    testwav::ScratchFolder folder;
    const Operation *reverse = nullptr;
    for (const Operation &op : operationTable) {
        if (op.apply == applyReverse)
            reverse = &op;
    }
    ASSERT_NE(reverse, nullptr);
    expectChildPassed(testwav::runInChild([&]() -> std::string {
        if (openStoreFiles(folder.file("zuvif.tmp"), folder.file("zuvis.tmp")) != 0)
            return "cannot open the store";
        std::string verdict =
            expectFailureLeavesStore(*reverse, 2000, [] { return testwav::limitFileSize(4096); });
        stopStore();
        return verdict;
    }));
}

} // namespace
