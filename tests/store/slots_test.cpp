// The slot store: formats, the temp files' headers at start-up and shutdown,
// the exclusive hold on the temp files, the shared buffers, and every way the
// current slot changes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "mmio.h"
#include "wave.h"
#include "tests/support/storesession.h"

namespace {

using testwav::readFile;
using testwav::writeFile;

// A temp file's header as another program reads it: RIFF "WAVE", a format
// chunk holding the 18-byte record and two zero bytes, and "data". The RIFF
// size is the true one after a clean end, a mark while the program runs; a
// recording's format chunk size says how much the file held before it.
Bytes expectedTempHeader(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t length,
                         std::optional<uint32_t> mark = std::nullopt,
                         std::optional<uint32_t> fmtSize = std::nullopt) {
    testwav::Chunk format = testwav::formatChunk(channels, rate, bits);
    format.body.push_back(0);
    format.body.push_back(0);
    format.declaredSize = fmtSize;
    testwav::WaveLayout layout;
    layout.chunks = {format, {"data", {}, length, true}};
    layout.riffSize = mark.value_or(40 + length);
    return testwav::buildWave(layout);
}

Bytes running(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t length) {
    return expectedTempHeader(channels, rate, bits, length, HeaderUnsaved);
}

Bytes headerThroughHandle(int slot) {
    Bytes header(TempDataOffset);
    HMMIO file = slotStore.slots[slot].file;
    EXPECT_EQ(mmioSeek(file, 0, SEEK_SET), 0);
    EXPECT_EQ(mmioRead(file, reinterpret_cast<char *>(header.data()), TempDataOffset),
              static_cast<LONG>(TempDataOffset));
    return header;
}

// A format record's inputs and the two fields worked out from them.
struct FormatCase {
    uint16_t channels, bits;
    uint32_t rate;
    uint16_t blockAlign;
    uint32_t bytesPerSecond;
};

TEST(PcmFormat, IsBuiltFromChannelsBitsAndRate) {
    const FormatCase cases[] = {
        {1, 8, 11025, 1, 11025},   {2, 8, 22050, 2, 44100},   {1, 16, 44100, 2, 88200},
        {2, 16, 44100, 4, 176400}, {1, 24, 48000, 3, 144000}, {1, 4, 8000, 0, 0},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        PcmFormat record;
        std::memset(&record, 0xA5, sizeof record);
        EXPECT_EQ(buildPcmFormat(&record, c.channels, c.bits, c.rate), &record);
        Bytes bytes(reinterpret_cast<const uint8_t *>(&record),
                    reinterpret_cast<const uint8_t *>(&record) + sizeof record);
        Bytes expected = testwav::formatBody(c.channels, c.rate, c.bits);
        EXPECT_EQ(bytes, expected);
        EXPECT_EQ(record.blockAlign, c.blockAlign);
        EXPECT_EQ(record.avgBytesPerSec, c.bytesPerSecond);
    }
}

// A file may declare up to 65535 channels of 65535 bits at any rate: the
// frame and the byte rate are worked out whole, and a value its field cannot
// hold is given as the largest the field can.
TEST(PcmFormat, AFrameOrRateTooLargeForItsFieldGetsTheFieldsLargestValue) {
    const FormatCase cases[] = {
        {65535, 65535, 8000, 65535, 4294967295u}, {32769, 16, 1, 65535, 65538},
        {32767, 16, 8000, 65534, 524272000},      {2, 16, 4294967295u, 4, 4294967295u},
        {2, 16, 1073741823, 4, 4294967292u},      {65535, 8, 65536, 65535, 4294901760u},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels, " << c.bits << " bits, " << c.rate << " Hz");
        PcmFormat record;
        buildPcmFormat(&record, c.channels, c.bits, c.rate);
        EXPECT_EQ(record.formatTag, 1);
        EXPECT_EQ(record.channels, c.channels);
        EXPECT_EQ(record.samplesPerSec, c.rate);
        EXPECT_EQ(record.bitsPerSample, c.bits);
        EXPECT_EQ(record.blockAlign, c.blockAlign);
        EXPECT_EQ(record.avgBytesPerSec, c.bytesPerSecond);
    }
}

TEST(SharedBuffers, AreZeroFilledAndEachBlockHoldsAWaveHeader) {
    // The device layer fills these in as WAVEHDRs, pointers and all.
    EXPECT_EQ(HeaderBlockSize, sizeof(WAVEHDR));
    if (sizeof(void *) == 8) {
        EXPECT_EQ(HeaderBlockSize, 48u);
    }
    ASSERT_EQ(allocateSharedBuffers(), 0);
    ASSERT_NE(TransferBuffer, nullptr);
    EXPECT_EQ(TransferBufferSize, 64000u);
    for (uint32_t i = 0; i < TransferBufferSize; ++i)
        ASSERT_EQ(TransferBuffer[i], 0) << "byte " << i;
    for (int b = 0; b < HeaderBlockCount; ++b) {
        ASSERT_NE(HeaderBlock[b], nullptr);
        for (uint32_t i = 0; i < HeaderBlockSize; ++i)
            ASSERT_EQ(HeaderBlock[b][i], 0) << "block " << b << " byte " << i;
        // Each is a block of its own: writing one whole leaves the next alone.
        std::memset(HeaderBlock[b], 0xFF, HeaderBlockSize);
    }
    for (int b = 0; b < HeaderBlockCount; ++b)
        EXPECT_EQ(static_cast<unsigned char>(HeaderBlock[b][0]), 0xFF);
    freeSharedBuffers();
    EXPECT_EQ(TransferBuffer, nullptr);
    EXPECT_EQ(HeaderBlock[0], nullptr);
    EXPECT_EQ(HeaderBlock[HeaderBlockCount - 1], nullptr);
}

TEST(StartUp, BothSlotsAreEmptyDefaultsAndEachFileIsJustAHeader) {
    struct Case {
        const char *name;
        size_t leftOver; // bytes in each temp file before start-up; 0: no file
    };
    const Case cases[] = {{"no files yet", 0},
                          {"files shorter than a header", 10},
                          {"longer files of an earlier run", 100000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testwav::ScratchFolder folder;
        if (c.leftOver > 0) {
            writeFile(folder.file("zuvif.tmp"), testwav::patternBytes(c.leftOver, 1));
            writeFile(folder.file("zuvis.tmp"), testwav::patternBytes(c.leftOver, 2));
        }
        slotStore.generation = 7;
        slotStore.undoAvailable = 1;
        ASSERT_EQ(startStore(folder.path()), 0);
        EXPECT_EQ(slotStore.generation, 0u);
        EXPECT_EQ(currentSlot(), 0);
        EXPECT_EQ(otherSlot(), 1);
        EXPECT_EQ(slotStore.undoAvailable, 0);
        for (int slot = 0; slot < 2; ++slot) {
            const SoundSlot &s = slotStore.slots[slot];
            EXPECT_EQ(s.channels, 1);
            EXPECT_EQ(s.sampleRate, 11025u);
            EXPECT_EQ(s.bitsPerSample, 8);
            EXPECT_EQ(s.dataLength, 0u);
            EXPECT_EQ(s.playOffset, 0u);
            ASSERT_EQ(mmioFlush(s.file, 0), 0u);
        }
        EXPECT_EQ(readFile(folder.file("zuvif.tmp")), running(1, 11025, 8, 0));
        EXPECT_EQ(readFile(folder.file("zuvis.tmp")), running(1, 11025, 8, 0));
        stopStore();
    }
}

TEST(StartUp, NamesTheTempFilesInTheWorkingFolder) {
    resetSlotStore();
    EXPECT_STREQ(slotStore.slots[0].tempName, "zuvif.tmp");
    EXPECT_STREQ(slotStore.slots[1].tempName, "zuvis.tmp");
}

TEST_F(StoreTest, ShutdownHeadersDescribeEachSlotsLastSound) {
    Bytes stereo = testwav::patternBytes(1000, 3);
    Bytes odd = testwav::patternBytes(7, 4);
    putSound(0, 2, 22050, 16, stereo);
    putSound(1, 1, 44100, 8, odd);
    ASSERT_EQ(writeCleanEndHeader(0), 48);
    ASSERT_EQ(writeCleanEndHeader(1), 48);
    EXPECT_EQ(slotStore.slots[0].format.blockAlign, 4);
    stopStore();
    Bytes first = expectedTempHeader(2, 22050, 16, 1000);
    first.insert(first.end(), stereo.begin(), stereo.end());
    Bytes second = expectedTempHeader(1, 44100, 8, 7);
    second.insert(second.end(), odd.begin(), odd.end());
    EXPECT_EQ(readFile(tempFile(0)), first);
    EXPECT_EQ(readFile(tempFile(1)), second);
}

TEST_F(StoreTest, ATempFileLeftBehindIsAWaveFileForOtherTools) {
    if (!testwav::onPath("sox") || !testwav::onPath("soxi"))
        GTEST_SKIP() << "sox is not installed";
    Bytes samples = testwav::patternBytes(1000, 5);
    putSound(0, 2, 22050, 16, samples);
    // Bytes past the data, from a longer earlier sound, must not count.
    HMMIO file = slotStore.slots[0].file;
    ASSERT_EQ(mmioSeek(file, 48 + 1000, SEEK_SET), 1048);
    ASSERT_EQ(mmioWrite(file, "leftover", 8), 8);
    ASSERT_EQ(writeCleanEndHeader(0), 48);
    stopStore();

    std::string link = folder.file("left.wav");
    ASSERT_EQ(symlink(tempFile(0).c_str(), link.c_str()), 0);
    auto info = [&](const char *what) { return testwav::runProgram({"soxi", what, link}).out; };
    EXPECT_EQ(info("-c"), "2\n");
    EXPECT_EQ(info("-r"), "22050\n");
    EXPECT_EQ(info("-b"), "16\n");
    EXPECT_EQ(info("-s"), "250\n");
    std::string raw = folder.file("decoded.raw");
    ASSERT_EQ(testwav::runProgram({"sox", "-t", "wav", tempFile(0), "-t", "raw", raw}).exitCode, 0);
    EXPECT_EQ(readFile(raw), samples);
}

// A second copy of the program started in the same folder must fail at
// start-up, not empty the files that hold the first copy's sound.
TEST_F(StoreTest, ASecondOpenerInTheSameFolderFailsAndTruncatesNothing) {
    Bytes samples = testwav::patternBytes(5000, 6);
    putSound(0, 1, 11025, 8, samples);
    putSound(1, 1, 11025, 8, samples);
    testwav::ChildReport second = testwav::runInChild([] {
        // A copy of the program: its own store, the same folder.
        return std::to_string(openTempFiles());
    });
    ASSERT_TRUE(second.exitedNormally);
    EXPECT_EQ(second.text, "-1");
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        Bytes onDisk = readFile(tempFile(slot));
        ASSERT_EQ(onDisk.size(), 48 + samples.size());
        EXPECT_EQ(Bytes(onDisk.begin() + 48, onDisk.end()), samples);
        EXPECT_EQ(slotData(slot, 5000), samples);
    }
    // The first copy goes on working with its files.
    ASSERT_EQ(mmioSeek(slotStore.slots[0].file, 48, SEEK_SET), 48);
    EXPECT_EQ(mmioWrite(slotStore.slots[0].file, "x", 1), 1);
}

TEST(TempFiles, ASymbolicLinkUnderATempFilesNameIsNotFollowed) {
    struct Case {
        const char *name;
        const char *link;  // the temp file's name that is a link
        bool targetExists; // whether the link points at an existing file
    };
    const Case cases[] = {{"slot 0 links to a file", "zuvif.tmp", true},
                          {"slot 1 links to a file", "zuvis.tmp", true},
                          {"slot 0 links to nothing yet", "zuvif.tmp", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testwav::ScratchFolder folder;
        std::string victim = folder.file("victim.wav");
        Bytes precious = testwav::pcmWave(1, 11025, 8, testwav::patternBytes(3000, 7));
        if (c.targetExists)
            writeFile(victim, precious);
        ASSERT_EQ(symlink(victim.c_str(), folder.file(c.link).c_str()), 0);
        resetSlotStore();
        std::snprintf(slotStore.slots[0].tempName, sizeof slotStore.slots[0].tempName, "%s",
                      folder.file("zuvif.tmp").c_str());
        std::snprintf(slotStore.slots[1].tempName, sizeof slotStore.slots[0].tempName, "%s",
                      folder.file("zuvis.tmp").c_str());
        EXPECT_EQ(openTempFiles(), -1);
        closeTempFiles();
        struct stat status;
        if (c.targetExists) {
            EXPECT_EQ(readFile(victim), precious);
        } else {
            EXPECT_NE(lstat(victim.c_str(), &status), 0) << "the link's target was created";
        }
        ASSERT_EQ(lstat(folder.file(c.link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link was replaced";
    }
}

TEST_F(StoreTest, AnOperationsCommitCarriesTheFormatLengthAndPlayOffsetOver) {
    SoundSlot &current = slotStore.slots[0];
    current.channels = 2;
    current.bitsPerSample = 16;
    current.sampleRate = 44100;
    current.dataLength = 123456;
    current.playOffset = 4;
    SoundSlot &other = slotStore.slots[1];
    other.channels = 1;
    other.bitsPerSample = 8;
    other.sampleRate = 8000;
    other.dataLength = 3;
    other.playOffset = 0;
    Bytes before = headerThroughHandle(0);

    commitOperation();

    EXPECT_EQ(slotStore.generation, 1u);
    EXPECT_EQ(currentSlot(), 1);
    EXPECT_EQ(slotStore.undoAvailable, 1);
    const SoundSlot &result = slotStore.slots[1];
    EXPECT_EQ(result.channels, 2);
    EXPECT_EQ(result.bitsPerSample, 16);
    EXPECT_EQ(result.sampleRate, 44100u);
    EXPECT_EQ(result.dataLength, 123456u);
    EXPECT_EQ(result.playOffset, 4u);
    // The new current slot's header describes its sound in the file at
    // once, so that a crash keeps it; the other slot's is left as it was.
    EXPECT_EQ(result.format.blockAlign, 4);
    EXPECT_EQ(readFile(tempFile(1)), running(2, 44100, 16, 123456));
    EXPECT_EQ(headerThroughHandle(0), before);
    // The sound before the operation is still the other slot's, untouched.
    EXPECT_EQ(slotStore.slots[0].dataLength, 123456u);
    EXPECT_EQ(slotStore.slots[0].channels, 2);
}

// While the program runs, each header on disk says what the next start is to
// make of the slot after a crash, as soon as the call that wrote it returns:
// read here by another reader, the file never closed.
TEST_F(StoreTest, RunningHeadersReachTheFileAndSayWhatEachSlotHolds) {
    auto onDisk = [&](int slot) {
        Bytes file = readFile(tempFile(slot));
        return Bytes(file.begin(), file.begin() + 48);
    };
    auto recording = [](uint32_t length, uint32_t heldBefore) {
        return expectedTempHeader(1, 11025, 8, length, HeaderRecording, heldBefore);
    };
    Bytes opened = testwav::patternBytes(5000, 9);
    putSound(1, 2, 22050, 16, opened);
    const std::string take = folder.file("take.wav"), copy = folder.file("copy.wav");
    testwav::writeFile(take, {});
    testwav::writeFile(copy, {});
    noteSlotInUserFile(1, take.c_str());
    commitNewSound(); // Open: slot 1 holds the user's file
    EXPECT_EQ(onDisk(1), expectedTempHeader(2, 22050, 16, 5000, HeaderInUserFile));
    EXPECT_EQ(onDisk(0), running(1, 11025, 8, 0));

    ASSERT_EQ(beginSlotWrite(0), 48); // an operation starts into slot 0
    EXPECT_EQ(onDisk(0), running(1, 11025, 8, 0));
    commitOperation();
    EXPECT_EQ(onDisk(0), running(2, 22050, 16, 5000));
    EXPECT_EQ(onDisk(1), expectedTempHeader(2, 22050, 16, 5000, HeaderInUserFile));

    noteCurrentSoundSaved(copy.c_str()); // Save As another file
    EXPECT_EQ(onDisk(0), expectedTempHeader(2, 22050, 16, 5000, HeaderInUserFile));
    EXPECT_EQ(onDisk(1), expectedTempHeader(2, 22050, 16, 5000, HeaderInUserFile));
    // Saved over the file slot 1 came from: that sound is in no file now,
    // which its header says once Undo shows it, and says on after Undo
    // goes back.
    noteCurrentSoundSaved(take.c_str());
    EXPECT_EQ(onDisk(0), expectedTempHeader(2, 22050, 16, 5000, HeaderInUserFile));
    EXPECT_EQ(onDisk(1), expectedTempHeader(2, 22050, 16, 5000, HeaderInUserFile));
    ASSERT_EQ(undoLastChange(), 1);
    EXPECT_EQ(onDisk(1), running(2, 22050, 16, 5000));
    ASSERT_EQ(undoLastChange(), 1);
    EXPECT_EQ(onDisk(0), expectedTempHeader(2, 22050, 16, 5000, HeaderInUserFile));
    EXPECT_EQ(onDisk(1), running(2, 22050, 16, 5000));

    // A recording into slot 1, over the 5000 bytes it holds.
    SoundSlot &record = slotStore.slots[1];
    record.channels = 1;
    record.bitsPerSample = 8;
    record.sampleRate = 11025;
    record.dataLength = 0;
    ASSERT_EQ(writeRecordingHeader(1), 48);
    EXPECT_EQ(onDisk(1), recording(0, 5000));
    Bytes block = testwav::patternBytes(7000, 10);
    ASSERT_EQ(seekToData(record.file), 48);
    ASSERT_EQ(mmioWrite(record.file, reinterpret_cast<const char *>(block.data()), 7000), 7000);
    record.dataLength = 7000;
    ASSERT_EQ(writeRecordingHeader(1), 48);
    EXPECT_EQ(onDisk(1), recording(7000, 5000));
    // A second recording in the same slot starts from what the first left.
    record.dataLength = 0;
    ASSERT_EQ(writeRecordingHeader(1), 48);
    EXPECT_EQ(onDisk(1), recording(0, 7000));
    record.dataLength = 3000;
    ASSERT_EQ(writeSlotHeader(1), 48); // Stop: a recording is in no file of the user's
    EXPECT_EQ(onDisk(1), running(1, 11025, 8, 3000));

    commitEmptySound(); // New: slot 1 becomes an empty current sound
    EXPECT_EQ(onDisk(1), running(1, 11025, 8, 0));
    ASSERT_EQ(writeCleanEndHeader(0), 48);
    ASSERT_EQ(mmioFlush(slotStore.slots[0].file, 0), 0u);
    EXPECT_EQ(onDisk(0), expectedTempHeader(2, 22050, 16, 5000));
}

// A clean end's RIFF size is never one of the marks, even for the largest
// lengths, whose true size would carry past the field.
TEST(TempHeader, ACleanEndsSizeIsNeverTakenForAMark) {
    EXPECT_EQ(cleanRiffSize(0), 40u);
    EXPECT_EQ(cleanRiffSize(1000), 1040u);
    EXPECT_EQ(cleanRiffSize(UINT32_MAX - 40), UINT32_MAX);
    EXPECT_EQ(cleanRiffSize(UINT32_MAX - 39), UINT32_MAX);
    EXPECT_EQ(cleanRiffSize(UINT32_MAX), UINT32_MAX);
    for (uint32_t mark : {HeaderUnsaved, HeaderInUserFile, HeaderRecording})
        EXPECT_LT(mark, cleanRiffSize(0));
}

// Loads and operations write the other slot, then commit; Undo flips back
// and forth for as long as it is offered; New withdraws it.
TEST_F(StoreTest, EveryChangeMovesTheCurrentSlotAsTheStoreSays) {
    enum Action { Operation, Undo, Load, Empty };
    struct Step {
        const char *name;
        Action action;
        uint32_t length; // the sound a load or an operation leaves
        int current;     // the current slot afterwards
        int undo;        // undoAvailable afterwards
        uint32_t shown;  // the current slot's data length afterwards
    };
    const Step steps[] = {
        {"load A", Load, 10, 1, 0, 10},
        {"undo with nothing to undo", Undo, 0, 1, 0, 10},
        {"operation on A", Operation, 0, 0, 1, 10},
        {"undo shows A", Undo, 0, 1, 1, 10},
        {"undo shows the result again", Undo, 0, 0, 1, 10},
        {"undo shows A once more", Undo, 0, 1, 1, 10},
        {"load B keeps Undo", Load, 30, 0, 1, 30},
        {"undo returns to before the load", Undo, 0, 1, 1, 10},
        {"new withdraws Undo", Empty, 0, 0, 0, 0},
        {"undo after new does nothing", Undo, 0, 0, 0, 0},
        {"load C", Load, 5, 1, 0, 5},
        {"undo after a load alone does nothing", Undo, 0, 1, 0, 5},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        uint32_t before = slotStore.generation;
        int flipped = -1;
        switch (step.action) {
        case Load:
            putSound(otherSlot(), 1, 11025, 8, testwav::patternBytes(step.length, step.length));
            commitNewSound();
            break;
        case Operation:
            commitOperation();
            break;
        case Undo:
            flipped = undoLastChange();
            break;
        case Empty:
            commitEmptySound();
            break;
        }
        EXPECT_EQ(currentSlot(), step.current);
        EXPECT_EQ(otherSlot(), step.current ^ 1);
        EXPECT_EQ(slotStore.undoAvailable, step.undo);
        EXPECT_EQ(slotStore.slots[currentSlot()].dataLength, step.shown);
        if (flipped >= 0) {
            EXPECT_EQ(slotStore.generation - before, static_cast<uint32_t>(flipped));
        }
    }
}

TEST_F(StoreTest, NewMakesAnEmptyDefaultSoundCurrentWithoutTouchingItsFile) {
    Bytes old = testwav::patternBytes(400, 8);
    putSound(1, 2, 44100, 16, old);
    slotStore.slots[1].playOffset = 12;
    slotStore.undoAvailable = 1;
    commitEmptySound();
    const SoundSlot &fresh = slotStore.slots[currentSlot()];
    EXPECT_EQ(currentSlot(), 1);
    EXPECT_EQ(fresh.channels, 1);
    EXPECT_EQ(fresh.sampleRate, 11025u);
    EXPECT_EQ(fresh.bitsPerSample, 8);
    EXPECT_EQ(fresh.dataLength, 0u);
    EXPECT_EQ(fresh.playOffset, 0u);
    EXPECT_EQ(slotStore.undoAvailable, 0);
    EXPECT_EQ(slotData(1, 400), old);
}

TEST_F(StoreTest, TheGenerationWrapsAndStillAlternatesTheSlots) {
    slotStore.generation = UINT32_MAX - 1;
    slotStore.slots[0].dataLength = 100;
    EXPECT_EQ(currentSlot(), 0);
    commitOperation();
    EXPECT_EQ(slotStore.generation, UINT32_MAX);
    EXPECT_EQ(currentSlot(), 1);
    EXPECT_EQ(otherSlot(), 0);
    EXPECT_EQ(undoLastChange(), 1);
    EXPECT_EQ(slotStore.generation, 0u);
    EXPECT_EQ(currentSlot(), 0);
    EXPECT_EQ(undoLastChange(), 1);
    EXPECT_EQ(currentSlot(), 1);
}

} // namespace
