// The program on a working folder that runs out of room: a real tmpfs, a
// little too small for what an operation writes. Every operation that cannot
// get its whole result into the file says so and commits nothing; the sound
// the user had is still there to save, byte for byte.
#include <sys/stat.h>
#include <unistd.h>

#include "resources/ids.h"
#include "store/slots.h"
#include "tests/app/program_fixture.h"

namespace {

using testwav::Bytes;

// What a file of that many bytes takes of a tmpfs, in KiB.
unsigned pagesKib(size_t bytes) {
    return static_cast<unsigned>((bytes + 4095) / 4096 * 4);
}

using FullDisk = ProgramTest;

TEST_F(FullDisk, AnOperationThatCannotWriteItsWholeResultSaysSoAndTheSoundIsKept) {
    struct Case {
        const char *what;
        size_t soundBytes;
        // Room left once the sound is loaded, against what one operation's
        // output takes.
        int roomKib;
        std::vector<int> operations;
    };
    const size_t twoMiB = 2 * 1024 * 1024;
    const int shortOfOne = static_cast<int>(pagesKib(48 + twoMiB)) - 256;
    const Case cases[] = {
        {"Volume, Volume, 256 KiB short", twoMiB, shortOfOne, {CMD_VOLUME, CMD_VOLUME}},
        {"Echo, 1.3 MB free for 1.8 MB", 1800000, 1270, {CMD_ECHO}},
        {"Fade, 1.3 MB free for 1.8 MB", 1800000, 1270, {CMD_FADE}},
        {"High Pass, 1.3 MB free for 1.8 MB", 1800000, 1270, {CMD_HIGH_PASS}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        Bytes samples = testwav::patternBytes(c.soundBytes, 11);
        writeWave("take.wav", 2, 44100, 16, samples);
        Bytes original = testwav::readFile(file("take.wav"));
        std::string work = file("work");
        ASSERT_EQ(mkdir(work.c_str(), 0700), 0);
        // The loaded sound in slot 1, slot 0's header, and the room left.
        testwav::TinyDisk disk(work, pagesKib(48 + c.soundBytes) + 4 + c.roomKib);
        if (!disk.why().empty())
            GTEST_SKIP() << disk.why();
        ASSERT_EQ(chdir(work.c_str()), 0);

        answerFileDialogs({pick(file("take.wav")), pick(file("saved.wav"))});
        std::vector<std::function<void()>> steps{command(CMD_OPEN)};
        for (int id : c.operations)
            steps.push_back(command(id));
        // Undo was withdrawn: the other slot holds part of a result.
        steps.push_back(command(CMD_UNDO));
        int undoAfter = -1;
        uint32_t generationAfter = 0;
        steps.push_back([&] {
            undoAfter = slotStore.undoAvailable;
            generationAfter = slotStore.generation;
        });
        steps.push_back(command(CMD_SAVE_AS));
        steps.push_back(exitProgram());
        EXPECT_EQ(run(steps), 0);

        std::vector<BoxSeen> expected(c.operations.size(), notice("File write fail", "^_*"));
        // The part of a result that never got into the other slot's file is
        // still in the file layer's buffer, and the close at the end meets
        // the full disk with it once more.
        expected.push_back(notice("fail to close file", "^_^"));
        EXPECT_EQ(boxes(), expected);
        EXPECT_EQ(undoAfter, 0);
        EXPECT_EQ(generationAfter, 1u) << "only the Open committed";
        EXPECT_EQ(testwav::readFile(file("saved.wav")), original);
    }
}

} // namespace
