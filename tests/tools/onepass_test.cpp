// zuvi-batch reads IN's data chunk and writes OUT's directly; the program's
// menu commands go through the temp slots. Both must give the same file, byte
// for byte, for every operation, chains with and without undo, and every
// layout the load accepts. Each case runs three ways: the batch from IN to
// OUT (one pass), the batch with OUT the same file as IN (which has to load
// the sound into the slots first), and the menu commands in-process (load,
// the operations and undos, save).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/ops.h"
#include "ops/soundcommands.h"
#include "store/wavefile.h"
#include "tests/support/scratch.h"
#include "tests/support/storesession.h"
#include "tests/support/testwav.h"

namespace {

using testwav::Bytes;
using testwav::Chunk;
using testwav::patternBytes;
using testwav::ProgramRun;
using testwav::readFile;
using testwav::writeFile;

// Only the chunks are set; everything else in the layout keeps its defaults.
Bytes wave(std::vector<Chunk> chunks) {
    testwav::WaveLayout layout;
    layout.chunks = std::move(chunks);
    return testwav::buildWave(layout);
}

struct Input {
    const char *name;
    Bytes file;
};

std::vector<Input> inputs() {
    using testwav::dataChunk;
    using testwav::formatChunk;
    using testwav::otherChunk;
    using testwav::pcmWave;
    // Most sizes are whole frames plus a remainder: 4 * 3001 + 2 is 3001 stereo frames and half a
    // frame. The cut-short chunk declares 9000 bytes but has 4401, so it must come last. The
    // 24-bit sound is 2 bytes against a 3-byte frame; with no whole frame there is nothing to
    // refuse, and every chain must succeed on it.
    return {
        {"16-bit stereo, two bytes of a last frame", pcmWave(2, 44100, 16, patternBytes(4 * 3001 + 2, 1))},
        {"16-bit mono, odd length", pcmWave(1, 22050, 16, patternBytes(2 * 2500 + 1, 2))},
        {"8-bit mono, odd length", pcmWave(1, 11025, 8, patternBytes(5001, 3))},
        {"8-bit stereo", pcmWave(2, 8000, 8, patternBytes(2 * 1700, 4))},
        {"8-bit, three channels, a partial frame", pcmWave(3, 8000, 8, patternBytes(3 * 1400 + 2, 5))},
        {"16-bit stereo, longer than the file layer's pages",
         pcmWave(2, 44100, 16, patternBytes(4 * 90001, 6))},
        {"less than one frame", pcmWave(2, 44100, 16, patternBytes(3, 7))},
        {"no samples", pcmWave(2, 44100, 16, {})},
        {"chunks around the format and the data",
         wave({otherChunk("LIST", 26), formatChunk(2, 22050, 16, 16), otherChunk("junk", 3),
               dataChunk(patternBytes(4 * 1200 + 3, 8)), otherChunk("id3 ", 12)})},
        {"the 40-byte extensible format",
         wave({Chunk{"fmt ", testwav::extensibleFormatBody(2, 48000, 16), {}, true},
               dataChunk(patternBytes(4 * 1500, 9))})},
        {"a data chunk cut short by the end of the file",
         wave({formatChunk(2, 11025, 16), Chunk{"data", patternBytes(4 * 1100 + 1, 10), 9000, false}})},
        {"24-bit, less than one frame", wave({formatChunk(1, 48000, 24), dataChunk(patternBytes(2, 11))})},
    };
}

std::vector<std::vector<std::string>> chains() {
    // The list starts with one empty chain, which is the plain copy without operations.
    std::vector<std::vector<std::string>> all = {{}};
    for (const Operation &op : operationTable)
        all.push_back({op.batchName});
    // These chains make later operations work on earlier results, and put undo first, in the
    // middle and last. In volume, reverse, undo, fade the undo takes back only the reverse, so the
    // fade runs on the louder sound.
    std::vector<std::vector<std::string>> more = {
        {"reverse", "echo"},
        {"volume", "high-pass", "fade"},
        {"echo", "reverse", "contrast", "binary"},
        {"undo", "fade"},
        {"undo", "undo", "echo", "high-pass"},
        {"reverse", "undo"},
        {"echo", "undo", "undo"},
        {"volume", "reverse", "undo", "fade"},
    };
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

class OnePassTest : public ::testing::Test {
  protected:
    // TMPDIR is the same folder that holds IN and OUT, so the tests' final listing of that folder
    // also catches temp files left behind.
    ProgramRun batch(const std::string &in, const std::string &out,
                     const std::vector<std::string> &operations) {
        std::vector<std::string> command{ZUVI_BATCH, in, out};
        command.insert(command.end(), operations.begin(), operations.end());
        return testwav::runProgram(command, {"TMPDIR=" + folder.path()});
    }
    // The menu commands' way: Open, each command, Save As.
    Bytes throughTheMenu(const std::string &in, const std::vector<std::string> &operations) {
        testwav::ScratchFolder store;
        EXPECT_EQ(startStore(store.path()), 0);
        std::snprintf(pickedName, sizeof pickedName, "%s", in.c_str());
        EXPECT_EQ(loadPickedSound(), LoadDone);
        // Undo has its own command and is handled before the table lookup. Any other name must be
        // in the operation table, since the lookup's result is used at once. A return of 0 is
        // accepted too, as sounds without a whole frame also come through here.
        for (const std::string &name : operations) {
            if (name == "undo")
                undoCommand();
            else
                EXPECT_GE(applyOperationCommand(operationByBatchName(name.c_str())->menuId), 0);
        }
        std::string saved = store.file("saved.wav");
        // The save reads its target from this global, which is set only after the load and the
        // operations, so the input file stays as it was.
        std::snprintf(currentFileName, sizeof currentFileName, "%s", saved.c_str());
        EXPECT_EQ(exportWave(), 0);
        stopStore();
        // The bytes are read into the return value before the local store folder goes out of
        // scope.
        return readFile(saved);
    }

    testwav::ScratchFolder folder;
};

TEST_F(OnePassTest, EveryChainGivesTheSameFileEachWay) {
    std::string in = folder.file("in.wav");
    std::string out = folder.file("out.wav");
    std::string both = folder.file("both.wav");
    for (const Input &input : inputs()) {
        writeFile(in, input.file);
        for (const std::vector<std::string> &chain : chains()) {
            SCOPED_TRACE(std::string(input.name) + ", " + testing::PrintToString(chain));
            // The menu's result is the reference for both batch runs below, so the two ways of
            // running the batch are also compared with each other.
            Bytes expected = throughTheMenu(in, chain);
            // Even a sound without samples is saved with its headers, so an empty result means
            // that nothing was saved and there is nothing to compare against.
            ASSERT_FALSE(expected.empty());

            // Three junk bytes replace the last chain's result; otherwise a run that wrote nothing
            // could pass whenever two chains give the same file.
            writeFile(out, Bytes{1, 2, 3});
            ProgramRun run = batch(in, out, chain);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(readFile(out), expected) << "from IN to OUT";

            // The previous chain overwrote this file with its result, so the input has to be
            // restored before each run.
            writeFile(both, input.file);
            run = batch(both, both, chain);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(readFile(both), expected) << "IN and OUT one file";
        }
    }
    // A fourth name here would be a temp file that one of the runs left behind.
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"both.wav", "in.wav", "out.wav"}));
}

// A sound no operation can write is refused by the first operation of a
// chain before OUT is touched, whichever way the chain runs.
TEST_F(OnePassTest, ARefusedChainLeavesOutAsItWas) {
    std::string in = folder.file("in.wav");
    // 1500 bytes are 500 whole 24-bit frames, so the operations have something to write and must
    // refuse, unlike with the 2-byte sound in inputs().
    writeFile(in, wave({testwav::formatChunk(1, 48000, 24),
                        testwav::dataChunk(patternBytes(3 * 500, 12))}));
    std::string out = folder.file("out.wav");
    // The chains cover a single operation, several in a row, and undo before or after the one that
    // is refused. A leading undo does not fail itself; the fade after it does.
    const std::vector<std::string> refused[] = {
        {"volume"}, {"reverse", "echo"}, {"undo", "fade", "high-pass"}, {"echo", "undo"}};
    for (const std::vector<std::string> &chain : refused) {
        SCOPED_TRACE(testing::PrintToString(chain));
        Bytes previous = patternBytes(100, 13);
        // The old contents are not even a wave file, and they must come through every refused
        // chain byte for byte.
        writeFile(out, previous);
        ProgramRun run = batch(in, out, chain);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find("File write fail"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(out), previous);
    }
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"in.wav", "out.wav"}));
}

} // namespace
