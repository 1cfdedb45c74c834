// .WAV import and export: the files a load accepts and refuses, what lands
// in the other slot, the exact bytes a save writes, and what a failed save
// leaves behind (the previous file, whole).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "mmio.h"
#include "store/wavefile.h"
#include "tests/support/storesession.h"

namespace {

using testwav::Chunk;
using testwav::dataChunk;
using testwav::formatChunk;
using testwav::otherChunk;
using testwav::patternBytes;
using testwav::readFile;
using testwav::WaveLayout;
using testwav::writeFile;

// Wraps chunks in a RIFF file whose first id and form name can be replaced, so a case can have
// sound contents and still be refused for its outer header alone, as with "AVI " or "RIFX".
Bytes wave(std::vector<Chunk> chunks, const char *form = "WAVE", const char *riff = "RIFF") {
    WaveLayout layout;
    layout.riffId = riff;
    layout.form = form;
    layout.chunks = std::move(chunks);
    return testwav::buildWave(layout);
}

// The chunk header claims declared bytes while held bytes follow. With 1000 and 300 the import is
// expected to succeed with a length of 300, so what was really read counts, not the header's
// claim.
Chunk truncatedData(uint32_t declared, uint32_t held) {
    // The file ends inside the data: no pad byte, nothing after it.
    return Chunk{"data", patternBytes(held, 21), declared, false};
}

// The names in a folder, sorted.
std::vector<std::string> namesIn(const std::string &path) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no particular order, so without the sort a comparison
    // with a fixed list could fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

// Drives the import and export through the globals they take their names from: pickedName for
// openWaveFile, currentFileName for exportWave, importHandle for the open input. The tests here
// keep slot 0 as the current sound and slot 1 as the one a load fills, except where a commit is
// made on purpose.
class WaveFileTest : public StoreTest {
  protected:
    // Opens and imports the file holding bytes as Open does, closing the
    // import handle whatever the outcome; the import's result.
    int load(const Bytes &bytes) {
        // The input lies in the same folder as the store's temp files, and a later load overwrites
        // it. The tests that compare the whole folder listing therefore set their sound with
        // putSound instead of load, or in.wav would show up there.
        std::string path = folder.file("in.wav");
        writeFile(path, bytes);
        std::snprintf(pickedName, sizeof pickedName, "%s", path.c_str());
        // EXPECT rather than ASSERT, because GoogleTest's fatal checks can stand only in functions
        // returning void. A failed open is recorded and the import still runs.
        EXPECT_EQ(openWaveFile(), 0);
        int result = importWave();
        // Done after a refused import too: callers run load in loops, and the handle must be
        // closed and cleared before the next turn opens another file.
        EXPECT_EQ(mmioClose(importHandle, 0), 0u);
        importHandle = nullptr;
        return result;
    }
    // Returns 0 for a written file and 1 for a failed save. The name goes through currentFileName
    // since exportWave takes no argument; snprintf cuts a path longer than that buffer instead of
    // overrunning it.
    int save(const std::string &path) {
        std::snprintf(currentFileName, sizeof currentFileName, "%s", path.c_str());
        return exportWave();
    }
    // A sound in the current slot and a different one in the other slot, so
    // that a load or a save that takes the wrong slot shows.
    void putBothSlots() {
        // The two slots differ in channels, rate, depth, length and pattern. The refusal tests
        // spell out slot 1's values (1 channel, 8000, 8 bits, 500 bytes, offset 9) as literals, so
        // changing a number here means changing them there.
        putSound(0, 2, 22050, 16, patternBytes(600, 31));
        putSound(1, 1, 8000, 8, patternBytes(500, 32));
        // A non-zero offset, so that a load which resets it is noticed.
        slotStore.slots[1].playOffset = 9;
    }
};

// One input file and the outcome of loading it. Result 0 means loaded and 1 means refused; for a
// refused file the format fields and data are placeholders that the test doesn't compare.
struct ImportCase {
    const char *name;
    Bytes file;
    int result;
    uint16_t channels;
    uint32_t sampleRate;
    uint16_t bits;
    Bytes data; // what the other slot holds afterwards
};

// The accepted files vary chunk order, chunk sizes and sample depth; the refused ones lack a
// usable format chunk ahead of the data, lack the data, or aren't little-endian RIFF files of form
// WAVE.
std::vector<ImportCase> importCases() {
    // Seven bytes force a pad byte after the data, since RIFF chunks start on even offsets. The
    // pad must not be counted as sound, so the expected length stays 7. In the stereo case that
    // uses it, 7 bytes are three and a half frames and are still kept whole.
    Bytes odd = patternBytes(7, 11);
    Bytes stereo = patternBytes(1000, 12);
    // Same length and seed as truncatedData(1000, 300) produces, so this is exactly the part of
    // the sound that the shortened file holds.
    Bytes cut = patternBytes(300, 21);
    return {
        {"8-bit mono of odd length", testwav::pcmWave(1, 11025, 8, odd), 0, 1, 11025, 8, odd},
        {"16-bit stereo", testwav::pcmWave(2, 44100, 16, stereo), 0, 2, 44100, 16, stereo},
        {"a chunk after the pad byte",
         wave({formatChunk(1, 11025, 8), dataChunk(odd), otherChunk("LIST", 4)}), 0, 1, 11025, 8,
         odd},
        {"a 16-byte format chunk", wave({formatChunk(2, 22050, 8, 16), dataChunk(stereo)}), 0, 2,
         22050, 8, stereo},
        {"the 40-byte extensible format",
         wave({Chunk{"fmt ", testwav::extensibleFormatBody(2, 48000, 16), {}, true},
               dataChunk(stereo)}),
         0, 2, 48000, 16, stereo},
        {"a list before the format",
         wave({otherChunk("LIST", 26), formatChunk(1, 8000, 16), dataChunk(stereo)}), 0, 1, 8000,
         16, stereo},
        {"a list between format and data",
         wave({formatChunk(1, 8000, 16), otherChunk("LIST", 26), dataChunk(stereo)}), 0, 1, 8000,
         16, stereo},
        {"odd-sized unknown chunks",
         wave({otherChunk("junk", 3), formatChunk(2, 11025, 8), otherChunk("abcd", 5),
               otherChunk("fact", 1), dataChunk(odd)}),
         0, 2, 11025, 8, odd},
        {"24-bit samples in the extensible layout",
         wave({Chunk{"fmt ", testwav::extensibleFormatBody(1, 96000, 24), {}, true},
               dataChunk(patternBytes(9, 13))}),
         0, 1, 96000, 24, patternBytes(9, 13)},
        {"24-bit samples", wave({formatChunk(1, 48000, 24), dataChunk(patternBytes(9, 13))}), 0, 1,
         48000, 24, patternBytes(9, 13)},
        {"data cut short by the end of the file",
         wave({formatChunk(1, 11025, 8), truncatedData(1000, 300)}), 0, 1, 11025, 8, cut},
        {"an empty data chunk",
         wave({formatChunk(2, 44100, 16), dataChunk({})}),
         0,
         2,
         44100,
         16,
         {}},
        {"data before the format",
         wave({dataChunk(stereo), formatChunk(1, 11025, 8)}),
         1,
         0,
         0,
         0,
         {}},
        {"no data chunk", wave({formatChunk(1, 11025, 8)}), 1, 0, 0, 0, {}},
        {"no format chunk", wave({dataChunk(stereo)}), 1, 0, 0, 0, {}},
        {"a format chunk shorter than 16 bytes",
         wave({formatChunk(1, 11025, 8, 14), dataChunk(odd)}),
         1,
         0,
         0,
         0,
         {}},
        {"a format chunk cut by the end of the file",
         wave({Chunk{"fmt ", Bytes(10, 1), 18, false}}),
         1,
         0,
         0,
         0,
         {}},
        {"a RIFF file of another form",
         wave({formatChunk(1, 11025, 8), dataChunk(odd)}, "AVI "),
         1,
         0,
         0,
         0,
         {}},
        {"a big-endian RIFX file",
         wave({formatChunk(1, 11025, 8), dataChunk(odd)}, "WAVE", "RIFX"),
         1,
         0,
         0,
         0,
         {}},
        {"a text file",
         Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd', '\n'},
         1,
         0,
         0,
         0,
         {}},
        {"an empty file", {}, 1, 0, 0, 0, {}},
    };
}

TEST_F(WaveFileTest, ImportTakesWhatALoadableFileHoldsAndRefusesTheRest) {
    for (const ImportCase &c : importCases()) {
        SCOPED_TRACE(c.name);
        // Set afresh on each turn, because the load before may have replaced the sound in slot 1.
        putBothSlots();
        slotStore.generation = 0;
        Bytes current = slotData(0, 600);
        // Taken before the load, to show later that a file with no samples leaves the bytes on
        // disk as they were.
        Bytes otherFile = readFile(tempFile(1));

        EXPECT_EQ(load(c.file), c.result);

        // A load writes only the other slot and leaves the commit to Open.
        EXPECT_EQ(slotStore.generation, 0u);
        EXPECT_EQ(slotStore.slots[0].dataLength, 600u);
        EXPECT_EQ(slotStore.slots[0].channels, 2);
        EXPECT_EQ(slotData(0, 600), current);
        const SoundSlot &other = slotStore.slots[1];
        // Checked ahead of the early exit below, so it holds for loaded and refused files alike:
        // importing leaves the play offset at 9.
        EXPECT_EQ(other.playOffset, 9u);
        if (c.result != 0)
            continue;
        EXPECT_EQ(other.channels, c.channels);
        EXPECT_EQ(other.sampleRate, c.sampleRate);
        EXPECT_EQ(other.bitsPerSample, c.bits);
        EXPECT_EQ(other.dataLength, c.data.size());
        EXPECT_EQ(slotData(1, static_cast<uint32_t>(c.data.size())), c.data);
        // With an empty data chunk the slot gets its new format and a length of 0, while the temp
        // file keeps its old contents. The length, not the file size, tells how much sound there
        // is.
        if (c.data.empty()) {
            EXPECT_EQ(readFile(tempFile(1)), otherFile) << "an empty load touched the file";
        }
    }
}

// The extensible layout with another sub-format than PCM: the first four
// bytes of the identifier name the coding.
Chunk extensibleFormat(uint32_t coding, uint32_t size = 40) {
    Bytes body = testwav::extensibleFormatBody(2, 48000, 32);
    // The sub-format identifier begins at byte 24 of the extensible body and is little-endian, so
    // coding 3 becomes 03 00. Two bytes are enough for the codes used here.
    body[24] = static_cast<uint8_t>(coding);
    body[25] = static_cast<uint8_t>(coding >> 8);
    // Cutting comes after the patching, since bytes 24 and 25 would lie outside a body of 16 or 24
    // bytes.
    body.resize(size);
    return Chunk{"fmt ", body, {}, true};
}

// Samples in any other coding than PCM would pass for PCM noise and be saved
// back labelled as PCM: such a file is refused before the other slot is
// touched, its fields and its file both.
TEST_F(WaveFileTest, AFileWhoseSamplesAreNotPcmIsRefusedBeforeTheOtherSlotIsTouched) {
    struct Case {
        const char *what;
        Chunk format;
    };
    Bytes samples = patternBytes(400, 15);
    // The tag decides, whatever the chunk's size: floating point is refused in 18 bytes and in 16.
    // For the extensible layout the sub-format decides. The last two cases ask for coding 1, which
    // is PCM, but their chunks end before the identifier, so nothing in the file proves it and
    // they must be refused.
    const Case cases[] = {
        {"IMA ADPCM", formatChunk(1, 8000, 4, 20, 0x11)},
        {"Microsoft ADPCM", formatChunk(1, 8000, 4, 50, 0x02)},
        {"mu-law", formatChunk(1, 8000, 8, 18, 0x07)},
        {"A-law", formatChunk(2, 8000, 8, 18, 0x06)},
        {"32-bit floating point", formatChunk(1, 44100, 32, 18, 0x03)},
        {"a 16-byte chunk of floating point", formatChunk(1, 44100, 32, 16, 0x03)},
        {"format tag 0", formatChunk(1, 11025, 8, 18, 0x00)},
        {"extensible, floating point", extensibleFormat(3)},
        {"extensible, mu-law", extensibleFormat(7)},
        {"extensible, cut before its sub-format", extensibleFormat(1, 24)},
        {"extensible in a chunk of 16 bytes", extensibleFormat(1, 16)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putBothSlots();
        slotStore.generation = 0;
        Bytes otherFile = readFile(tempFile(1));
        EXPECT_EQ(load(wave({c.format, dataChunk(samples)})), 1);
        // These are the values putBothSlots gave slot 1. Any of them changing would mean the
        // format was stored before it had been judged.
        const SoundSlot &other = slotStore.slots[1];
        EXPECT_EQ(other.channels, 1);
        EXPECT_EQ(other.sampleRate, 8000u);
        EXPECT_EQ(other.bitsPerSample, 8);
        EXPECT_EQ(other.dataLength, 500u);
        EXPECT_EQ(other.playOffset, 9u);
        EXPECT_EQ(readFile(tempFile(1)), otherFile);
        EXPECT_EQ(slotStore.slots[0].dataLength, 600u);
    }
}

// Files as another program writes them: sox labels what it codes, and writes
// PCM deeper than 16 bits or in more than two channels in the extensible
// layout.
TEST_F(WaveFileTest, FilesSoxWritesLoadWhenTheyHoldPcmAndAreRefusedOtherwise) {
    if (!testwav::onPath("sox"))
        GTEST_SKIP() << "sox is not installed";
    // The sox options for the output file, then the expected outcome. Channels and bits are
    // compared only for result 0.
    struct Case {
        std::vector<std::string> coding;
        int result;
        uint16_t channels, bits;
    };
    const Case cases[] = {
        {{"-e", "u-law", "-b", "8"}, 1, 0, 0},
        {{"-e", "a-law", "-b", "8"}, 1, 0, 0},
        {{"-e", "ima-adpcm", "-b", "4"}, 1, 0, 0},
        {{"-e", "ms-adpcm", "-b", "4"}, 1, 0, 0},
        {{"-e", "gsm-full-rate"}, 1, 0, 0},
        {{"-e", "floating-point", "-b", "32"}, 1, 0, 0},
        {{"-e", "floating-point", "-b", "64", "-c", "3"}, 1, 0, 0},
        {{"-e", "unsigned", "-b", "8"}, 0, 1, 8},
        {{"-e", "signed", "-b", "16", "-c", "2"}, 0, 2, 16},
        {{"-e", "signed", "-b", "24"}, 0, 1, 24},
        {{"-e", "signed", "-b", "32"}, 0, 1, 32},
        {{"-e", "signed", "-b", "16", "-c", "3"}, 0, 3, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.coding));
        std::string made = folder.file("sox.wav");
        // With -n sox reads no input and the synth effect makes the sound. The coding options come
        // after "-c 1", so a case's own "-c 2" or "-c 3" takes its place. At 8000 Hz, 0.05 seconds
        // give 400 samples per channel, or 2400 bytes for three channels of 16 bits.
        std::vector<std::string> command = {"sox", "-n", "-r", "8000", "-c", "1"};
        command.insert(command.end(), c.coding.begin(), c.coding.end());
        command.insert(command.end(), {made, "synth", "0.05", "sine", "440"});
        ASSERT_EQ(testwav::runProgram(command).exitCode, 0);
        putBothSlots();
        Bytes otherFile = readFile(tempFile(1));
        ASSERT_EQ(load(readFile(made)), c.result);
        const SoundSlot &other = slotStore.slots[1];
        // A refused file leaves slot 1 as putBothSlots made it, both its fields and its temp file.
        if (c.result != 0) {
            EXPECT_EQ(other.channels, 1);
            EXPECT_EQ(other.dataLength, 500u);
            EXPECT_EQ(readFile(tempFile(1)), otherFile);
            continue;
        }
        EXPECT_EQ(other.channels, c.channels);
        EXPECT_EQ(other.sampleRate, 8000u);
        EXPECT_EQ(other.bitsPerSample, c.bits);
        // The raw samples, as sox gives them without any header.
        std::string raw = folder.file("sox.raw");
        // Converted from the finished .wav rather than synthesised again, so both sides come from
        // the same samples.
        ASSERT_EQ(testwav::runProgram({"sox", made, "-t", "raw", raw}).exitCode, 0);
        Bytes samples = readFile(raw);
        EXPECT_EQ(other.dataLength, samples.size());
        EXPECT_EQ(slotData(1, other.dataLength), samples);
    }
}

TEST_F(WaveFileTest, LongSoundsAreCopiedInPiecesOfTheTransferBuffer) {
    // Lengths around the 64000-byte piece: one byte short, exact, one byte over, two full pieces,
    // two and a byte, and 300000, which is four pieces and a rest of 44000. A loop that drops the
    // rest or repeats a piece fails at one of them.
    const uint32_t lengths[] = {63999, 64000, 64001, 2 * 64000, 2 * 64000 + 1, 300000};
    for (uint32_t length : lengths) {
        SCOPED_TRACE(length);
        // The length also serves as the seed, so bytes left in the slot from the turn before
        // wouldn't pass for the new sound.
        Bytes samples = patternBytes(length, length);
        ASSERT_EQ(load(testwav::pcmWave(1, 11025, 8, samples)), 0);
        EXPECT_EQ(slotStore.slots[1].dataLength, length);
        EXPECT_EQ(slotData(1, length), samples);
    }
}

// A sound that fits the file layer's buffer but not the disk must fail to
// load now, not vanish later while an operation reads it back.
TEST_F(WaveFileTest, ALoadIntoAFullDiskFails) {
    Bytes samples = patternBytes(20000, 14);
    std::string input = folder.file("in.wav");
    writeFile(input, testwav::pcmWave(1, 11025, 8, samples));
    std::string small = folder.file("small");
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    // Run in a child process so that the store started on the small file system doesn't disturb
    // the state of the parent's store. GTEST_SKIP can't be used in a lambda that returns a string,
    // so a reason to skip travels back as text beginning with "skip: ".
    testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
        std::string why = testwav::mountTinyTmpfs(small, 64);
        if (!why.empty())
            return "skip: " + why;
        if (startStore(small) != 0)
            return "no store";
        // Leaves less room than the sound needs.
        writeFile(small + "/filler", Bytes(56 * 1024, 0));
        std::snprintf(pickedName, sizeof pickedName, "%s", input.c_str());
        // Opening has to succeed first. The separate texts keep a failed setup from passing for
        // the expected failure of the import.
        if (openWaveFile() != 0)
            return "not opened";
        return "import " + std::to_string(importWave());
    });
    ASSERT_TRUE(child.exitedNormally);
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    EXPECT_EQ(child.text, "import 1");
}

TEST_F(WaveFileTest, AFileThatCannotBeOpenedIsReported) {
    std::snprintf(pickedName, sizeof pickedName, "%s", folder.file("missing.wav").c_str());
    EXPECT_EQ(openWaveFile(), 1);
    std::snprintf(pickedName, sizeof pickedName, "%s", folder.path().c_str());
    // A folder may be turned down when it is opened or when it is read; either is accepted, as
    // long as it isn't loaded.
    EXPECT_EQ(openWaveFile() == 0 ? importWave() : 1, 1);
    if (importHandle != nullptr)
        mmioClose(importHandle, 0);
    importHandle = nullptr;
}

// Slot 0's own temp file serves as the input, so its header must describe the sound completely.
// The odd length of 801 shows that padding isn't taken for sound.
TEST_F(WaveFileTest, ATempFileLeftBehindLoadsBackAsItsSound) {
    Bytes samples = patternBytes(801, 41);
    putSound(0, 2, 22050, 8, samples);
    ASSERT_EQ(writeCleanEndHeader(0), 48);
    // readFile goes to the disk and not through the mmio handle, so bytes still in the handle's
    // buffer would be missing without this flush.
    ASSERT_EQ(mmioFlush(slotStore.slots[0].file, 0), 0u);
    ASSERT_EQ(load(readFile(tempFile(0))), 0);
    EXPECT_EQ(slotStore.slots[1].channels, 2);
    EXPECT_EQ(slotStore.slots[1].sampleRate, 22050u);
    EXPECT_EQ(slotStore.slots[1].dataLength, 801u);
    EXPECT_EQ(slotData(1, 801), samples);
}

// The lengths cover no data, a single byte, odd sizes, and sizes at and just beyond whole
// 64000-byte pieces.
TEST_F(WaveFileTest, ExportWritesTheCurrentSoundInThePlainLayout) {
    struct Case {
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t length;
    };
    const Case cases[] = {
        {1, 11025, 8, 0},    {1, 11025, 8, 1},    {1, 22050, 8, 7},      {2, 44100, 16, 4000},
        {1, 8000, 8, 64000}, {1, 8000, 8, 64001}, {2, 11025, 8, 128000}, {1, 44100, 16, 200001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.channels << " channels, " << c.bits << " bits, " << c.length << " bytes");
        Bytes samples = patternBytes(c.length, c.length + 1);
        // The other slot gets a sound ten bytes longer with another pattern, so a save from the
        // wrong slot can't match, not even when the current sound is empty.
        putSound(1, 1, 8000, 8, patternBytes(c.length + 10, 5));
        putSound(0, c.channels, c.rate, c.bits, samples);
        uint32_t generation = slotStore.generation;
        std::string out = folder.file("out.wav");
        ASSERT_EQ(save(out), 0);
        Bytes written = readFile(out);
        EXPECT_EQ(written, testwav::pcmWave(c.channels, c.rate, c.bits, samples));
        // The 46 bytes are 12 for the RIFF header, 8 + 18 for the format chunk and 8 for the data
        // header. An odd length adds a pad byte: 7 bytes of sound make a file of 46 + 7 + 1 = 54.
        EXPECT_EQ(written.size(), 46 + c.length + c.length % 2);
        // Saving is no edit: it leaves both the generation and the length of the sound alone.
        EXPECT_EQ(slotStore.generation, generation);
        EXPECT_EQ(slotStore.slots[0].dataLength, c.length);
    }
}

TEST_F(WaveFileTest, ARoundTripGivesBackTheSameBytes) {
    // All are in the layout the export itself writes. A file with extra chunks or another format
    // size could load just as well but wouldn't come back byte for byte.
    const Bytes files[] = {
        testwav::pcmWave(1, 11025, 8, patternBytes(7, 51)),
        testwav::pcmWave(2, 44100, 16, patternBytes(40000, 52)),
        testwav::pcmWave(1, 22050, 8, {}),
        testwav::pcmWave(2, 8000, 8, patternBytes(128001, 53)),
    };
    for (const Bytes &file : files) {
        SCOPED_TRACE(file.size());
        ASSERT_EQ(load(file), 0);
        // A load fills the other slot while a save writes the current one, so without the commit
        // the save would write the sound from before the load.
        commitNewSound();
        std::string out = folder.file("again.wav");
        ASSERT_EQ(save(out), 0);
        EXPECT_EQ(readFile(out), file);
        // Saving again, with the file layer's buffers in another state, gives
        // the same file.
        ASSERT_EQ(save(out), 0);
        EXPECT_EQ(readFile(out), file);
    }
}

TEST_F(WaveFileTest, SavingOverAFileKeepsItsPermissionsAndLeavesNoScratchFile) {
    std::string out = folder.file("kept.wav");
    // Far longer than the new file of 46 + 333 + 1 = 380 bytes, so any old tail left behind would
    // show.
    writeFile(out, patternBytes(90000, 61));
    // An unusual mode that a newly created file wouldn't get from a common umask, so it must have
    // been carried over from the old file.
    ASSERT_EQ(chmod(out.c_str(), 0604), 0);
    Bytes samples = patternBytes(333, 62);
    putSound(0, 1, 11025, 8, samples);
    ASSERT_EQ(save(out), 0);
    EXPECT_EQ(readFile(out), testwav::pcmWave(1, 11025, 8, samples));
    struct stat status;
    ASSERT_EQ(stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
    // Beside the saved file only the store's two temp files remain.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"kept.wav", "zuvif.tmp", "zuvis.tmp"}));
}

TEST_F(WaveFileTest, ANewFileGetsTheUsualPermissions) {
    const mode_t masks[] = {022, 077, 002};
    putSound(0, 1, 11025, 8, patternBytes(10, 63));
    for (mode_t mask : masks) {
        SCOPED_TRACE(mask);
        // A new name for each mask, because saving over an existing file would keep that file's
        // mode. The number is decimal: mask 022 gives "new-18.wav".
        std::string out = folder.file("new-" + std::to_string(mask) + ".wav");
        mode_t previous = umask(mask);
        int result = save(out);
        // The umask belongs to the whole process, so it is put back before the ASSERT, which could
        // leave the test early.
        umask(previous);
        ASSERT_EQ(result, 0);
        struct stat status;
        ASSERT_EQ(stat(out.c_str(), &status), 0);
        // Mask 022 gives 0644, 077 gives 0600 and 002 gives 0664, as for a file made by a plain
        // open with mode 0666.
        EXPECT_EQ(status.st_mode & 07777, 0666u & ~mask);
    }
}

// Replacing by rename needs only the folder to be writable; a file that its
// owner made read-only must still not be replaced.
TEST_F(WaveFileTest, AFileThatCannotBeWrittenIsNotReplaced) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    putSound(0, 1, 11025, 8, patternBytes(100, 73));
    // The other user must be able to create and rename files here; otherwise the folder, and not
    // the file's mode, could be what stops the save.
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    Bytes old = patternBytes(300, 74);
    std::string readOnly = folder.file("read-only.wav");
    std::string writable = folder.file("writable.wav");
    writeFile(readOnly, old);
    writeFile(writable, old);
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(chmod(writable.c_str(), 0666), 0);
    testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
        // The group is changed first, since after setuid the process no longer has the right to
        // change it. The change can't be undone, so it happens in a child and the parent stays
        // root for the checks.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return "skip: cannot become another user";
        // C++ doesn't fix which of the two saves runs first. They write different files and save
        // sets its name on each call, so the text is the same either way.
        return "read-only " + std::to_string(save(readOnly)) + ", writable " +
               std::to_string(save(writable));
    });
    ASSERT_TRUE(child.exitedNormally);
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    EXPECT_EQ(child.text, "read-only 1, writable 0");
    EXPECT_EQ(readFile(readOnly), old);
    EXPECT_EQ(readFile(writable), testwav::pcmWave(1, 11025, 8, patternBytes(100, 73)));
}

// A folder the user may not write into has no room for a scratch file: a
// file there that the user may write is written in place, one that does not
// exist yet cannot be made. A name that cannot be looked up at all (a folder
// on the way that cannot be searched, a file where a folder should be) is
// refused and nothing is written. Run as another user, since root passes
// every permission check.
TEST_F(WaveFileTest, SavingWhereNoScratchFileCanBeMade) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    // More than one 64000-byte piece and of odd length, so the write in place has to get through
    // several pieces and the pad byte.
    Bytes samples = patternBytes(70001, 75);
    putSound(0, 1, 22050, 8, samples);
    ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
    Bytes old = patternBytes(300, 76);
    std::string locked = folder.file("locked");
    std::string unsearchable = folder.file("unsearchable");
    std::string plain = folder.file("plain.wav");
    for (const std::string &dir : {locked, unsearchable})
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    std::string inLocked = locked + "/writable.wav";
    std::string hidden = unsearchable + "/writable.wav";
    for (const std::string &file : {inLocked, hidden, plain}) {
        // The files are writable for everyone, so where a save fails, the folder on the way is the
        // cause.
        writeFile(file, old);
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
    }
    // Mode 0555 still lets names be looked up but forbids creating any. Mode 0666 on the next
    // folder lacks the search bit, so nothing inside can be reached by name.
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
    ASSERT_EQ(chmod(unsearchable.c_str(), 0666), 0);
    struct Case {
        const char *what;
        std::string path;
        int result;
    };
    const Case cases[] = {
        {"a writable file in a read-only folder", inLocked, 0},
        {"a new file in a read-only folder", locked + "/new.wav", 1},
        {"a folder on the way that cannot be searched", hidden, 1},
        {"a file where a folder should be", plain + "/inside.wav", 1},
    };
    testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            return "skip: cannot become another user";
        std::string results;
        // One digit for each case in table order, so the expected text is "0111".
        for (const Case &c : cases)
            results += std::to_string(save(c.path));
        return results;
    });
    ASSERT_TRUE(child.exitedNormally);
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    std::string expected;
    for (const Case &c : cases)
        expected += std::to_string(c.result);
    EXPECT_EQ(child.text, expected) << "results in the order of the cases";
    EXPECT_EQ(readFile(inLocked), testwav::pcmWave(1, 22050, 8, samples));
    struct stat status;
    ASSERT_EQ(stat(inLocked.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0666u);
    ASSERT_EQ(chmod(unsearchable.c_str(), 0755), 0);
    EXPECT_EQ(readFile(hidden), old);
    EXPECT_EQ(readFile(plain), old);
    // Neither new.wav nor a scratch file may have appeared in either folder.
    EXPECT_EQ(namesIn(locked), (std::vector<std::string>{"writable.wav"}));
    EXPECT_EQ(namesIn(unsearchable), (std::vector<std::string>{"writable.wav"}));
}

TEST_F(WaveFileTest, SavingThroughASymbolicLinkReplacesTheFileItPointsTo) {
    ASSERT_EQ(mkdir(folder.file("real").c_str(), 0755), 0);
    std::string real = folder.file("real/sound.wav");
    std::string link = folder.file("link.wav");
    writeFile(real, patternBytes(100, 71));
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    // The target is relative to the link's own folder, not to the working directory, so a save
    // that resolves it otherwise would miss the file.
    ASSERT_EQ(symlink("real/sound.wav", link.c_str()), 0);
    Bytes samples = patternBytes(55, 72);
    putSound(0, 2, 8000, 8, samples);
    ASSERT_EQ(save(link), 0);
    struct stat status;
    // lstat looks at the link itself: a rename onto the link's name would have turned it into an
    // ordinary file.
    ASSERT_EQ(lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(readFile(real), testwav::pcmWave(2, 8000, 8, samples));
    ASSERT_EQ(stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST_F(WaveFileTest, ADeviceIsWrittenInPlace) {
    putSound(0, 1, 11025, 8, patternBytes(70000, 81));
    EXPECT_EQ(save("/dev/null"), 0);
    struct stat status;
    ASSERT_EQ(stat("/dev/null", &status), 0);
    // Replacing by rename would have left a regular file under this name, which root has the right
    // to do.
    EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(WaveFileTest, APipeIsWrittenInPlace) {
    std::string pipePath = folder.file("pipe");
    ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
    Bytes samples = patternBytes(100001, 82);
    putSound(0, 1, 22050, 8, samples);
    Bytes received;
    // Opening a pipe blocks until the other end is opened too, so the reading has to go on in a
    // second thread while save runs. A pipe can't seek either, so the header must go out with its
    // final sizes.
    std::thread reader([&] {
        int fd = open(pipePath.c_str(), O_RDONLY);
        uint8_t piece[8192];
        ssize_t got;
        while ((got = read(fd, piece, sizeof piece)) > 0)
            received.insert(received.end(), piece, piece + got);
        close(fd);
    });
    int result = save(pipePath);
    // Lets the reader go if the save never opened the pipe.
    int unblock = open(pipePath.c_str(), O_WRONLY | O_NONBLOCK);
    // Without a reader the non-blocking open fails, which is harmless. If it succeeds, closing it
    // lets a waiting reader see the end of the pipe.
    if (unblock >= 0)
        close(unblock);
    // The reader fills received without a lock, so it may be compared only after the join. The
    // result is checked later as well, so that no check can leave the test with the thread still
    // running.
    reader.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(received, testwav::pcmWave(1, 22050, 8, samples));
}

TEST_F(WaveFileTest, AFileThatCannotBeCreatedIsReported) {
    putSound(0, 1, 11025, 8, patternBytes(10, 83));
    // A missing parent folder, a folder in place of a file, and an empty name all give 1, and the
    // listing below shows that nothing was created on the way.
    EXPECT_EQ(save(folder.file("no-such-folder/out.wav")), 1);
    EXPECT_EQ(save(folder.path()), 1);
    EXPECT_EQ(save(""), 1);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"zuvif.tmp", "zuvis.tmp"}));
}

TEST_F(WaveFileTest, AWriteFailureOnADeviceIsReported) {
    putSound(0, 1, 11025, 8, patternBytes(10, 84));
    // This Linux device can be opened but answers writes with "no space left", so the failure has
    // to be picked up from the writing itself.
    EXPECT_EQ(save("/dev/full"), 1);
}

TEST_F(WaveFileTest, ATempFileShorterThanItsSoundIsAFailedSave) {
    std::string out = folder.file("old.wav");
    Bytes old = testwav::pcmWave(1, 11025, 8, patternBytes(2000, 85));
    writeFile(out, old);
    putSound(0, 1, 11025, 8, patternBytes(1000, 86));
    // The slot now claims 5000 bytes where 1000 were stored, so the export runs out of input
    // part-way. The old file must survive that as well.
    slotStore.slots[0].dataLength = 5000;
    EXPECT_EQ(save(out), 1);
    EXPECT_EQ(readFile(out), old);
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"old.wav", "zuvif.tmp", "zuvis.tmp"}));
}

// A save that runs out of room part-way must leave the previous file as it
// was and take its scratch file away again.
TEST_F(WaveFileTest, ASaveThatRunsOutOfRoomLeavesThePreviousFileWhole) {
    // The two hooks run on either side of writing the old file. A mount has to come before it, or
    // it would hide the file; the size limit is set once the file is there. Each returns an empty
    // string, or the reason to skip the case.
    struct Breakage {
        const char *name;
        std::string (*beforeOldFile)(const std::string &outFolder);
        std::string (*afterOldFile)();
    };
    const Breakage cases[] = {
        {"a full file system", [](const std::string &f) { return testwav::mountTinyTmpfs(f, 64); },
         []() { return std::string(); }},
        {"a file-size limit", [](const std::string &) { return std::string(); },
         []() { return testwav::limitFileSize(50000); }},
    };
    putSound(0, 1, 11025, 8, patternBytes(100000, 87));
    for (const Breakage &c : cases) {
        SCOPED_TRACE(c.name);
        // The distance from the start of the array is the case's index, giving out-0 and out-1.
        // This works because the loop takes c by reference; a copy would have an unrelated
        // address.
        std::string outFolder = folder.file(std::string("out-") + std::to_string(&c - cases));
        ASSERT_EQ(mkdir(outFolder.c_str(), 0755), 0);
        // The old file takes 20046 bytes and so stays under the limit of 50000, while the new one
        // would need 100046 and can't be finished.
        Bytes old = testwav::pcmWave(1, 11025, 8, patternBytes(20000, 88));
        testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
            std::string why = c.beforeOldFile(outFolder);
            if (!why.empty())
                return "skip: " + why;
            std::string out = outFolder + "/old.wav";
            writeFile(out, old);
            why = c.afterOldFile();
            if (!why.empty())
                return "skip: " + why;
            int result = save(out);
            std::string names;
            for (const auto &entry : std::filesystem::directory_iterator(outFolder))
                names += entry.path().filename().string() + " ";
            // The child reports everything in one line. One entry is expected, so the order of the
            // listing doesn't matter, and a scratch file left behind would add a name to it.
            return "result " + std::to_string(result) + ", old file " +
                   (readFile(out) == old ? "whole" : "changed") + ", entries " + names;
        });
        ASSERT_TRUE(child.exitedNormally);
        if (child.text.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << child.text;
        EXPECT_EQ(child.text, "result 1, old file whole, entries old.wav ");
    }
}

} // namespace
