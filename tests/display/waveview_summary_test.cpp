// The column cache from the slots' summaries of extremes, against the
// per-frame definition: the summaries the writers make (the import, the
// eight operations, the view's own read of a sound that has none), over many
// layouts, lengths and widths; summaries that no longer describe their slot;
// and a fine level that cannot be kept.
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/waveview.h"
#include "ops/ops.h"
#include "ops/soundcommands.h"
#include "store/slots.h"
#include "store/summary.h"
#include "store/wavefile.h"
#include "tests/support/scratch.h"
#include "tests/support/storesession.h"
#include "tests/support/viewcheck.h"

namespace {

using testwav::Bytes;

// Tall enough that every sample value has a row of its own, so that a
// column off by one sample shows.
constexpr int32_t Height = 65536;

RECT windowOf(int32_t width) {
    return RECT{0, 0, width, Height};
}

const std::vector<int32_t> Widths = {1, 2, 3, 7, 100, 150, 333, 700, 1000, 1500};

Bytes spikySound(uint16_t channels, uint16_t bits, uint32_t frames, uint32_t seed) {
    return edgeSpikedSound(channels, bits, frames, seed, Widths);
}

uint32_t frameSizeOf(int slot) {
    const SoundSlot &s = slotStore.slots[slot];
    return s.bitsPerSample * s.channels / 8u;
}

// What a build from the summary may read: at each column's right edge one
// run, and nothing else.
uint64_t edgeBytes(int slot, int32_t width) {
    return static_cast<uint64_t>(width) * summaryRunFrames(slot) * frameSizeOf(slot);
}

class SummaryTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        startSummaries();
    }

    // Opens a .WAV file of these bytes as the Open command does.
    void open(const Bytes &file) {
        std::string name = folder.file("sound.wav");
        testwav::writeFile(name, file);
        std::snprintf(pickedName, sizeof pickedName, "%s", name.c_str());
        ASSERT_EQ(loadPickedSound(), LoadDone);
    }
    void openSound(uint16_t channels, uint16_t bits, const Bytes &samples) {
        open(testwav::pcmWave(channels, 11025, bits, samples));
    }

    // Every width against the per-frame definition. Where columns are two
    // runs wide or more and the slot has a summary, the build must have come
    // from it: only the edges read.
    void expectColumns(int slot, const std::vector<int32_t> &widths, const std::string &what) {
        uint32_t frameSize = frameSizeOf(slot);
        uint32_t frames = frameSize == 0 ? 0 : slotStore.slots[slot].dataLength / frameSize;
        for (int32_t w : widths) {
            SCOPED_TRACE(what + ", width " + std::to_string(w));
            uint32_t run = summaryRunFrames(slot);
            Columns want = referenceColumns(slot, windowOf(w));
            EXPECT_EQ(buildSlotColumns(slot, windowOf(w)), 0);
            EXPECT_TRUE(cacheHolds(want));
            if (run != 0 && frames / static_cast<uint32_t>(w) >= 2 * run) {
                EXPECT_LE(lastBuildBytesRead, edgeBytes(slot, w));
            }
        }
    }
};

TEST_F(SummaryTest, AnOpenedSoundShowsItsFramesThroughItsSummary) {
    struct Case {
        uint16_t channels, bits;
        uint32_t frames;
    };
    // Frame sizes of 1 to 8 bytes, frames split between the import's pieces,
    // frames a kilobyte or more (a fine run of one frame, and of two), and
    // a sound shorter than the window.
    const Case cases[] = {
        {1, 8, 400003}, {2, 8, 400003},  {1, 16, 400003}, {2, 16, 400003}, {3, 16, 200001},
        {3, 8, 300007}, {4, 16, 150001}, {700, 8, 3001},  {600, 16, 2501}, {2, 16, 700},
    };
    // Each width of vectors the scan can take them in on this processor:
    // the other channels' samples are at full scale, so a lane of the wrong
    // channel shows.
    const unsigned widest = summaryVectorBytes;
    for (unsigned bytes = 16; bytes <= widest; bytes *= 2) {
        summaryVectorBytes = bytes;
        for (const Case &c : cases) {
            std::string what = std::to_string(c.channels) + "x" + std::to_string(c.bits) + ", " +
                               std::to_string(c.frames) + " frames, vectors of " +
                               std::to_string(bytes) + " bytes";
            openSound(c.channels, c.bits, spikySound(c.channels, c.bits, c.frames, c.frames));
            ASSERT_NE(summaryRunFrames(currentSlot()), 0u) << what;
            expectColumns(currentSlot(), Widths, what);
        }
    }
    summaryVectorBytes = widest;
}

TEST_F(SummaryTest, ADataChunkCutShortShowsTheFramesTheFileHolds) {
    // The chunk claims more than the file has, and the file ends inside a
    // frame.
    struct Case {
        uint16_t channels, bits;
        uint32_t bytes;
    };
    for (const Case &c : {Case{2, 16, 1200003}, Case{3, 8, 700001}}) {
        Bytes samples = spikySound(c.channels, c.bits, c.bytes / (c.channels * c.bits / 8) + 1, 3);
        samples.resize(c.bytes);
        testwav::WaveLayout layout;
        layout.chunks = {testwav::formatChunk(c.channels, 11025, c.bits),
                         testwav::Chunk{"data", samples, c.bytes + 5000, false}};
        open(testwav::buildWave(layout));
        ASSERT_EQ(slotStore.slots[currentSlot()].dataLength, c.bytes);
        expectColumns(currentSlot(), Widths, std::to_string(c.bytes) + " bytes");
    }
}

TEST_F(SummaryTest, SoundsTheViewShowsWithoutReadingGetNoSummary) {
    // Frames of no whole byte show nothing; depths other than 8 and 16 bits
    // read as silence, a flat line, without a byte read.
    struct Case {
        uint16_t channels, bits;
        bool shown;
    };
    for (const Case &c : {Case{1, 4, false}, Case{1, 24, true}, Case{2, 12, true}}) {
        SCOPED_TRACE(c.bits);
        openSound(c.channels, c.bits, testwav::patternBytes(90000, c.bits));
        EXPECT_EQ(summaryRunFrames(currentSlot()), 0u);
        std::fill(columnCache.maxY.begin(), columnCache.maxY.end(), -7);
        buildSlotColumns(currentSlot(), windowOf(300));
        EXPECT_EQ(lastBuildBytesRead, 0u);
        if (c.shown) {
            EXPECT_TRUE(cacheHolds(referenceColumns(currentSlot(), windowOf(300))));
        } else {
            EXPECT_EQ(columnCache.maxY[0], -7);
        }
    }
}

TEST_F(SummaryTest, EveryOperationLeavesTheSummaryOfItsResultAndUndoFlipsBetweenThem) {
    struct Case {
        uint16_t channels, bits;
        uint32_t frames;
    };
    const std::vector<int32_t> widths = {3, 333, 1000};
    for (const Operation &op : operationTable) {
        for (const Case &c : {Case{2, 16, 300007}, Case{1, 8, 300007}, Case{3, 16, 100003}}) {
            std::string what = std::string(op.batchName) + ", " + std::to_string(c.channels) + "x" +
                               std::to_string(c.bits);
            openSound(c.channels, c.bits, spikySound(c.channels, c.bits, c.frames, 11));
            int before = currentSlot();
            ASSERT_EQ(op.apply(0, nullptr), 0) << what;
            ASSERT_NE(summaryRunFrames(currentSlot()), 0u) << what;
            expectColumns(currentSlot(), widths, what);
            ASSERT_EQ(undoLastChange(), 1);
            ASSERT_EQ(currentSlot(), before);
            ASSERT_NE(summaryRunFrames(currentSlot()), 0u) << what;
            expectColumns(currentSlot(), widths, what + ", undone");
            ASSERT_EQ(undoLastChange(), 1);
            expectColumns(currentSlot(), widths, what + ", redone");
        }
    }
}

TEST_F(SummaryTest, UndoAndASizeBuiltBeforeNeedNoRead) {
    const RECT rect = windowOf(333);
    const RECT wider = windowOf(700);
    openSound(2, 16, spikySound(2, 16, 300007, 23));
    const int first = currentSlot();
    EXPECT_EQ(buildSlotColumns(first, rect), 0);
    EXPECT_GT(lastBuildBytesRead, 0u);
    ASSERT_EQ(applyReverse(0), 0);
    EXPECT_EQ(buildSlotColumns(currentSlot(), rect), 0);
    EXPECT_GT(lastBuildBytesRead, 0u);
    const Columns sound[2] = {referenceColumns(0, rect), referenceColumns(1, rect)};
    // Undo and back again: both sounds' columns were built at this size.
    for (int flip = 0; flip < 3; ++flip) {
        SCOPED_TRACE(flip);
        ASSERT_EQ(undoLastChange(), 1);
        EXPECT_EQ(buildSlotColumns(currentSlot(), rect), 0);
        EXPECT_EQ(lastBuildBytesRead, 0u);
        EXPECT_TRUE(cacheHolds(sound[currentSlot()]));
    }
    // Another size is read at its edges; the size before comes back as built.
    const RECT lower{0, 0, 333, 600};
    for (RECT other : {wider, lower}) {
        EXPECT_EQ(buildSlotColumns(currentSlot(), other), 0);
        EXPECT_GT(lastBuildBytesRead, 0u);
        EXPECT_TRUE(cacheHolds(referenceColumns(currentSlot(), other)));
        EXPECT_EQ(buildSlotColumns(currentSlot(), rect), 0);
        EXPECT_EQ(lastBuildBytesRead, 0u);
        EXPECT_TRUE(cacheHolds(sound[currentSlot()]));
    }
    // The other slot's columns at this size are kept; an operation writes
    // that slot anew, and its new sound is built afresh.
    ASSERT_EQ(undoLastChange(), 1);
    EXPECT_EQ(buildSlotColumns(currentSlot(), rect), 0);
    ASSERT_EQ(undoLastChange(), 1);
    EXPECT_EQ(buildSlotColumns(currentSlot(), rect), 0);
    EXPECT_EQ(lastBuildBytesRead, 0u);
    ASSERT_EQ(applyFade(0), 0);
    Columns faded = referenceColumns(currentSlot(), rect);
    EXPECT_EQ(buildSlotColumns(currentSlot(), rect), 0);
    EXPECT_GT(lastBuildBytesRead, 0u);
    EXPECT_TRUE(cacheHolds(faded));
}

TEST_F(SummaryTest, ASoundWithoutASummaryIsReadWholeOnceAndThenNeedsOnlyItsEdges) {
    struct Case {
        uint16_t channels;
        uint32_t frames;
    };
    // Frames of 4 bytes, and frames wider than the block the view reads in.
    for (const Case &c : {Case{2, 300007}, Case{40000, 301}}) {
        SCOPED_TRACE(c.channels);
        Bytes samples = spikySound(c.channels, 16, c.frames, 5);
        putSound(0, c.channels, 11025, 16, samples);
        ASSERT_EQ(summaryRunFrames(0), 0u);
        Columns want = referenceColumns(0, windowOf(7));
        EXPECT_EQ(buildSlotColumns(0, windowOf(7)), 0);
        EXPECT_TRUE(cacheHolds(want));
        // Every frame, the ones after the last column's too.
        EXPECT_EQ(lastBuildBytesRead, samples.size());
        ASSERT_NE(summaryRunFrames(0), 0u);
        expectColumns(0, {1, 3, 100, 150}, "after the first build");
    }
}

TEST_F(SummaryTest, ASummaryOfOtherFieldsIsNotUsed) {
    // A Record that relabels the other slot and then cannot open the device
    // leaves the old bytes under another layout; a slot's length can change
    // under the same layout. The view reads the sound as it now stands.
    struct Case {
        const char *what;
        uint16_t channels, bits;
        uint32_t dataLength;
    };
    const Case cases[] = {
        {"another channel count", 1, 16, 1200028},
        {"another depth", 2, 8, 1200028},
        {"a shorter length", 2, 16, 1000000},
        {"a length that ends inside the last frame", 2, 16, 1200027},
        {"a trailing byte more, the same frames", 2, 16, 1200029},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        openSound(2, 16, spikySound(2, 16, 300007, 9));
        SoundSlot &s = slotStore.slots[currentSlot()];
        s.channels = c.channels;
        s.bitsPerSample = c.bits;
        s.dataLength = c.dataLength;
        bool sameFrames = c.dataLength / 4 == 300007 && c.channels == 2 && c.bits == 16;
        EXPECT_EQ(summaryRunFrames(currentSlot()) != 0, sameFrames);
        expectColumns(currentSlot(), {7, 333}, c.what);
    }
}

TEST_F(SummaryTest, BytesCutAnywhereMakeTheSameSummary) {
    // A writer that hands its bytes over in pieces of any size, splitting
    // frames and even a 16-bit sample between two pieces.
    const uint32_t pieces[] = {1, 2, 3, 5, 7, 4093, 64000, 1, 31999};
    for (uint16_t channels : {uint16_t{3}, uint16_t{2}}) {
        SCOPED_TRACE(channels);
        Bytes samples = spikySound(channels, 16, 250001, channels);
        putSound(0, channels, 11025, 16, samples);
        beginSummary(0, channels, 16, 0);
        size_t at = 0;
        for (size_t k = 0; at < samples.size(); ++k) {
            auto n = static_cast<uint32_t>(std::min<size_t>(pieces[k % 9], samples.size() - at));
            summariseBytes(0, at, samples.data() + at, n);
            at += n;
        }
        endSummary(0);
        ASSERT_NE(summaryRunFrames(0), 0u);
        expectColumns(0, Widths, "pieces");
    }
}

TEST_F(SummaryTest, FramesInAnyOrderMakeTheSameSummary) {
    // Pieces of unlike sizes, splitting runs, handed over in an order that
    // jumps back and forth over more of the scratch file than stays in
    // memory, so that pages written out are read back to take the rest.
    const uint32_t frames = 1500001;
    Bytes samples = spikySound(2, 16, frames, 17);
    putSound(0, 2, 11025, 16, samples);
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    const uint32_t sizes[] = {1, 255, 257, 4096, 65536, 3, 70000};
    for (uint32_t at = 0, k = 0; at < frames; ++k) {
        uint32_t n = std::min(sizes[k % 7], frames - at);
        pieces.emplace_back(at, n);
        at += n;
    }
    std::mt19937 shuffle(5);
    std::shuffle(pieces.begin(), pieces.end(), shuffle);
    // Without one of its pieces a summary describes nothing.
    for (size_t left : {size_t{1}, size_t{0}}) {
        beginSummary(0, 2, 16, samples.size());
        for (size_t k = left; k < pieces.size(); ++k) {
            auto [first, count] = pieces[k];
            summariseFrames(0, first, count, samples.data() + static_cast<size_t>(first) * 4);
        }
        endSummary(0);
        EXPECT_EQ(summaryRunFrames(0) == 0, left == 1);
    }
    expectColumns(0, Widths, "scattered pieces");
}

TEST_F(SummaryTest, WithoutTheScratchFileTheCoarseRunsAloneServe) {
    // Something that is not a regular file where the scratch file would go.
    stopSummaries();
    ASSERT_EQ(mkdir(folder.file("zuvix.tmp").c_str(), 0700), 0);
    startSummaries();
    openSound(2, 16, spikySound(2, 16, 1500001, 13));
    // A coarse run: a hundred and twenty-eight fine runs of 256 frames.
    EXPECT_EQ(summaryRunFrames(currentSlot()), CoarseRuns * 256);
    expectColumns(currentSlot(), {1, 2, 3, 7, 20}, "coarse runs only");
    // Frames wider than what the view reads an edge into: a coarse run of
    // 128 frames of 6000 bytes.
    openSound(3000, 16, spikySound(3000, 16, 2001, 14));
    EXPECT_EQ(summaryRunFrames(currentSlot()), CoarseRuns);
    expectColumns(currentSlot(), {1, 2, 3, 7}, "coarse runs of wide frames");
}

TEST_F(SummaryTest, AScratchFileThatCannotBeWrittenLeavesTheCoarseRuns) {
    // Each slot's fine runs have their own 16 MiB of the scratch file, slot
    // 1's from 16 MiB on: with files held below that, slot 1's cannot be
    // written and slot 0's can.
    testwav::ChildReport report = testwav::runInChild([this]() -> std::string {
        std::string why = testwav::limitFileSize(16u << 20);
        if (!why.empty())
            return "skip: " + why;
        std::ostringstream out;
        openSound(2, 16, spikySound(2, 16, 1500001, 21));
        out << "opened into slot " << currentSlot() << " runs " << summaryRunFrames(currentSlot());
        for (int32_t w : {3, 20, 333}) {
            buildSlotColumns(currentSlot(), windowOf(w));
            if (!cacheHolds(referenceColumns(currentSlot(), windowOf(w))))
                out << " width " << w << " differs";
        }
        if (applyVolumeExtension(0) != 0)
            return "the operation failed";
        out << "; operated into slot " << currentSlot() << " runs "
            << summaryRunFrames(currentSlot());
        for (int32_t w : {3, 20, 333}) {
            buildSlotColumns(currentSlot(), windowOf(w));
            if (!cacheHolds(referenceColumns(currentSlot(), windowOf(w))))
                out << " width " << w << " differs";
        }
        return out.str();
    });
    ASSERT_TRUE(report.exitedNormally);
    if (report.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << report.text;
    EXPECT_EQ(report.text, "opened into slot 1 runs " + std::to_string(CoarseRuns * 256) +
                               "; operated into slot 0 runs 256");
}

} // namespace
