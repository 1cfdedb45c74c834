// The operations through zuvi-batch, run as a user runs it: each one undone
// and redone on a stereo sound, values from the operations' tables surviving
// the load and the save with the second channel intact, and a run that
// runs out of room in the middle of an operation.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ops/ops.h"
#include "tests/support/scratch.h"
#include "tests/support/testwav.h"

namespace {

using testwav::Bytes;
using testwav::patternBytes;
using testwav::pcmWave;
using testwav::ProgramRun;
using testwav::readFile;
using testwav::writeFile;

// The bytes of a 16-bit stereo sound, channel 0 first in every frame.
Bytes stereo16(const std::vector<int16_t> &left, const std::vector<int16_t> &right) {
    Bytes bytes;
    for (size_t f = 0; f < left.size(); ++f) {
        for (int16_t v : {left[f], right[f]})
            testwav::putLittle16(bytes, static_cast<uint16_t>(v));
    }
    return bytes;
}

std::vector<int16_t> channelOf(const Bytes &samples, int channel) {
    std::vector<int16_t> values;
    for (size_t at = 2 * channel; at + 1 < samples.size(); at += 4)
        values.push_back(static_cast<int16_t>(samples[at] | (samples[at + 1] << 8)));
    return values;
}

// The body of a file's "data" chunk; empty when there is none.
Bytes dataOf(const Bytes &wave) {
    for (size_t at = 12; at + 8 <= wave.size();) {
        uint32_t size = testwav::little32(wave, at + 4);
        if (std::string(wave.begin() + at, wave.begin() + at + 4) == "data") {
            size_t end = std::min(wave.size(), at + 8 + size);
            return Bytes(wave.begin() + at + 8, wave.begin() + end);
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

class OpsBatchTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkdir(work().c_str(), 0700), 0); }

    std::string work() const { return folder.file("tmp"); }

    ProgramRun batch(const std::vector<std::string> &args) {
        std::vector<std::string> command{ZUVI_BATCH};
        command.insert(command.end(), args.begin(), args.end());
        return testwav::runProgram(command, {"TMPDIR=" + work()});
    }
    // OUT of IN and the operations, or empty when the run failed.
    Bytes resultOf(const std::string &in, const std::vector<std::string> &operations) {
        std::string out = folder.file("out.wav");
        std::filesystem::remove(out);
        std::vector<std::string> args{in, out};
        args.insert(args.end(), operations.begin(), operations.end());
        ProgramRun run = batch(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return readFile(out);
    }
    std::string in(const Bytes &bytes) {
        std::string path = folder.file("in.wav");
        writeFile(path, bytes);
        return path;
    }

    testwav::ScratchFolder folder;
};

TEST_F(OpsBatchTest, EveryOperationUndoneAndRedone) {
    // Three bytes past the last whole frame: they travel with the sound.
    Bytes samples = patternBytes(4 * 2500 + 3, 21);
    Bytes input = pcmWave(2, 44100, 16, samples);
    std::string path = in(input);
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        Bytes done = resultOf(path, {op.batchName});
        Bytes data = dataOf(done);
        ASSERT_EQ(data.size(), samples.size());
        EXPECT_NE(channelOf(data, 0), channelOf(samples, 0));
        EXPECT_EQ(channelOf(data, 1), channelOf(samples, 1));
        EXPECT_EQ(Bytes(data.end() - 3, data.end()), Bytes(samples.end() - 3, samples.end()));
        EXPECT_EQ(resultOf(path, {op.batchName, "undo"}), input);
        EXPECT_EQ(resultOf(path, {op.batchName, "undo", "undo"}), done);
    }
}

// A value of an operation's table, run as the first channel's sample of a
// one-frame-per-row sound.
struct Row {
    const char *operation;
    int16_t in;
    int16_t out;
};

TEST_F(OpsBatchTest, TableValuesSurviveLoadAndSave) {
    const Row rows[] = {
        {"volume", -26214, -32767},
        {"volume", 4, 5},
        {"volume", 26215, 32767},
        {"binary", -1, -32765},
        {"binary", 0, 0},
        {"binary", 32767, 32765},
        {"contrast", -13107, -18349},
        {"contrast", 13106, 13106},
        {"contrast", 32767, 32765},
        {"delete-small-energy", -5239, 0},
        {"delete-small-energy", 5240, 5240},
    };
    for (const char *operation : {"volume", "binary", "contrast", "delete-small-energy"}) {
        SCOPED_TRACE(operation);
        std::vector<int16_t> left, expected;
        for (const Row &row : rows) {
            if (std::string(row.operation) == operation) {
                left.push_back(row.in);
                expected.push_back(row.out);
            }
        }
        std::vector<int16_t> right(left.size());
        for (size_t i = 0; i < right.size(); ++i)
            right[i] = static_cast<int16_t>(-32768 + 9973 * static_cast<int>(i));
        Bytes data =
            dataOf(resultOf(in(pcmWave(2, 22050, 16, stereo16(left, right))), {operation}));
        EXPECT_EQ(channelOf(data, 0), expected);
        EXPECT_EQ(channelOf(data, 1), right);
    }
}

TEST_F(OpsBatchTest, TimeOperationsKeepTheirPlacesThroughTheFile) {
    // Fade of ten 8-bit frames of 127, mono.
    Bytes fade = dataOf(resultOf(in(pcmWave(1, 11025, 8, Bytes(10, 127 + 128))), {"fade"}));
    Bytes faded;
    for (int v : {125, 115, 102, 89, 77, 64, 51, 39, 26, 13})
        faded.push_back(static_cast<uint8_t>(v + 128));
    EXPECT_EQ(fade, faded);

    // Echo of 1002 frames: frame 1001 echoes frame 1, frame 1000 frame 0.
    std::vector<int16_t> left(1002, 0), right(1002, 0);
    left[0] = 10000;
    left[1] = 20000;
    left[1001] = 10000;
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = static_cast<int16_t>(i * 31);
    std::vector<int16_t> echoed(1002, 0);
    echoed[0] = 8000;
    echoed[1] = 16000;
    echoed[1000] = 4000;
    echoed[1001] = 8000 + 8000;
    Bytes echo = dataOf(resultOf(in(pcmWave(2, 44100, 16, stereo16(left, right))), {"echo"}));
    EXPECT_EQ(channelOf(echo, 0), echoed);
    EXPECT_EQ(channelOf(echo, 1), right);

    // Reverse then High Pass: the filter runs over the reversed sound.
    std::vector<int16_t> ramp = {0, 1000, 2000, 3000};
    Bytes both =
        dataOf(resultOf(in(pcmWave(2, 44100, 16, stereo16(ramp, ramp))), {"reverse", "high-pass"}));
    // Reversed: 3000, 2000, 1000, 0; filtered: 2000 - 2700, 1000 - 1800, 0 - 900, 0 - 0.
    EXPECT_EQ(channelOf(both, 0), (std::vector<int16_t>{-700, -800, -900, 0}));
    EXPECT_EQ(channelOf(both, 1), ramp);
}

// The temp files' folder holds the 4 MB sound once and 1.5 MB more. A chain
// that goes through two temp slots runs out of room in its second
// operation; a chain with undo keeps the sound in the slots from the start
// and runs out in its first. One operation alone goes from IN to OUT
// without the slots and needs no room there at all. With the folder 256 KiB
// short of the sound, the first of two operations writes all but its last
// pages into its slot, and only their write-back meets the full disk.
TEST_F(OpsBatchTest, RunningOutOfRoomInTheTempSlotsSaysFileWriteFail) {
    Bytes samples = patternBytes(4 * 1000 * 1000, 22);
    std::string input = in(pcmWave(2, 44100, 16, samples));
    std::string out = folder.file("out.wav");
    Bytes previous = pcmWave(1, 8000, 8, patternBytes(300, 23));
    struct Case {
        std::vector<std::string> operations;
        unsigned folderKib;
        const char *verdict;
    };
    // The sound in a temp file takes 3908 KiB of the folder.
    const unsigned shortOfOne = 3908 - 256;
    const Case cases[] = {
        {{"volume", "reverse", "echo"}, 5632, "exit 1, File write fail, temp files gone"},
        {{"echo", "fade", "high-pass"}, 5632, "exit 1, File write fail, temp files gone"},
        {{"reverse", "undo"}, 5632, "exit 1, File write fail, temp files gone"},
        {{"echo"}, 5632, "exit 0, temp files gone"},
        {{"volume", "volume"}, shortOfOne, "exit 1, File write fail, temp files gone"},
        {{"echo", "fade"}, shortOfOne, "exit 1, File write fail, temp files gone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.operations));
        writeFile(out, previous);
        testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
            std::string why = testwav::mountTinyTmpfs(work(), c.folderKib);
            if (!why.empty())
                return "skip: " + why;
            std::vector<std::string> args{input, out};
            args.insert(args.end(), c.operations.begin(), c.operations.end());
            ProgramRun run = batch(args);
            bool said = run.err.find("File write fail") != std::string::npos;
            bool empty = std::filesystem::is_empty(work());
            return "exit " + std::to_string(run.exitCode) +
                   (said              ? ", File write fail"
                    : run.err.empty() ? ""
                                      : ", " + run.err) +
                   (empty ? ", temp files gone" : ", temp files left");
        });
        ASSERT_TRUE(child.exitedNormally);
        if (child.text.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << child.text;
        EXPECT_EQ(child.text, c.verdict);
        if (std::string(c.verdict).rfind("exit 0", 0) == 0)
            EXPECT_EQ(dataOf(readFile(out)).size(), samples.size());
        else
            EXPECT_EQ(readFile(out), previous);
    }
}

} // namespace
