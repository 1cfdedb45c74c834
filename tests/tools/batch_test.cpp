// zuvi-batch, run as a user runs it: round trips, operations in order, each
// failure's text and exit code with OUT left alone, and wrong usage.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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
using testwav::patternBytes;
using testwav::pcmWave;
using testwav::ProgramRun;
using testwav::readFile;
using testwav::writeFile;

// Each test gets its own scratch folder holding IN, OUT and a tmp subfolder. The helpers write an
// input, run the program as a separate process and hand back its exit code and output; the tests
// then judge the files on disk.
class BatchTest : public ::testing::Test {
  protected:
    // This must succeed before any run: leftInWork() iterates over the folder, and
    // directory_iterator throws when it does not exist. A failed ASSERT in SetUp keeps the test
    // body from running.
    void SetUp() override { ASSERT_EQ(mkdir(work().c_str(), 0700), 0); }

    // The batch's temp files go under this folder, so a test can see that a
    // run leaves nothing behind.
    std::string work() const { return folder.file("tmp"); }

    // An empty tmpdir stands for the fixture's own folder, so a case table can write "" where the
    // temp folder does not matter. The arguments follow the program's path unchanged, including
    // none at all.
    ProgramRun batch(const std::vector<std::string> &args, const std::string &tmpdir = "") {
        std::vector<std::string> command(1, batchProgram());
        command.insert(command.end(), args.begin(), args.end());
        return testwav::runProgram(command, {"TMPDIR=" + (tmpdir.empty() ? work() : tmpdir)});
    }
    static const std::string &batchProgram() {
        static const std::string path = ZUVI_BATCH;
        return path;
    }
    // The names come in no fixed order, so callers only ask whether the list is empty.
    std::vector<std::string> leftInWork() const {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(work()))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // A second call with the same name overwrites the first file. A test that needs several inputs
    // at once has to name each one, as the failure test does.
    std::string in(const Bytes &bytes, const std::string &name = "in.wav") {
        std::string path = folder.file(name);
        writeFile(path, bytes);
        return path;
    }

    testwav::ScratchFolder folder;
};

TEST_F(BatchTest, WithoutOperationsTheFileComesBackByteForByte) {
    // The sizes cover a few odd bytes, whole 16-bit frames (4000 / 4 = 1000), no samples, and
    // 8-bit stereo with half a frame left over (128001 = 2 * 64000 + 1). That last byte has to
    // survive too.
    const Bytes files[] = {
        pcmWave(1, 11025, 8, patternBytes(7, 1)),
        pcmWave(2, 44100, 16, patternBytes(4000, 2)),
        pcmWave(1, 22050, 8, {}),
        pcmWave(2, 8000, 8, patternBytes(128001, 3)),
    };
    // Every round writes to the same out.wav, so from the second on OUT already exists. The empty
    // sound follows a longer one, and old bytes left past the new end would fail the comparison.
    for (const Bytes &file : files) {
        SCOPED_TRACE(file.size());
        std::string out = folder.file("out.wav");
        ProgramRun run = batch({in(file), out});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(out), file);
        EXPECT_TRUE(leftInWork().empty());
    }
}

TEST_F(BatchTest, TheSavedFileIsInThePlainLayoutWhateverTheInputsWas) {
    // 301 bytes of 8-bit stereo are 150 frames and one byte, and that odd byte must be in the
    // saved file as well.
    Bytes samples = patternBytes(301, 4);
    testwav::WaveLayout layout;
    // Extra chunks stand before, between and after the two that matter. The one just ahead of the
    // data has an odd size, so a reader that miscounts where it ends would miss the data chunk.
    layout.chunks = {testwav::otherChunk("LIST", 30), testwav::formatChunk(2, 22050, 8, 16),
                     testwav::otherChunk("junk", 3), testwav::dataChunk(samples),
                     testwav::otherChunk("id3 ", 12)};
    std::string out = folder.file("out.wav");
    ProgramRun run = batch({in(testwav::buildWave(layout)), out});
    EXPECT_EQ(run.exitCode, 0);
    // The whole file is compared, so the format and samples must be kept and the three other
    // chunks must be gone.
    EXPECT_EQ(readFile(out), pcmWave(2, 22050, 8, samples));
}

// A mono sound reversed is its bytes in the opposite order; that makes the
// order in which operations and undo apply visible in the file.
TEST_F(BatchTest, OperationsAndUndoApplyInOrderAsTheMenuCommandsDo) {
    Bytes samples = patternBytes(5001, 5);
    Bytes reversed(samples.rbegin(), samples.rend());
    struct Case {
        std::vector<std::string> operations;
        const Bytes *result;
    };
    // Undo steps back once, and the next undo steps forward again: reverse, undo, undo, undo goes
    // reversed, original, reversed, original. An undo with nothing before it changes nothing and
    // is no error, so undo, reverse still ends reversed.
    const Case cases[] = {
        {{"reverse"}, &reversed},
        {{"reverse", "reverse"}, &samples},
        {{"reverse", "undo"}, &samples},
        {{"reverse", "undo", "undo"}, &reversed},
        {{"reverse", "undo", "undo", "undo"}, &samples},
        {{"undo"}, &samples},
        {{"undo", "reverse"}, &reversed},
    };
    std::string input = in(pcmWave(1, 11025, 8, samples));
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.operations));
        std::string out = folder.file("out.wav");
        // IN and OUT come first and the operations after them, in the order in which they are to
        // apply.
        std::vector<std::string> args = {input, out};
        args.insert(args.end(), c.operations.begin(), c.operations.end());
        ProgramRun run = batch(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readFile(out), pcmWave(1, 11025, 8, *c.result));
    }
}

// Every operation by its batch name gives what the same menu command gives
// in the program: loaded, applied, saved.
TEST_F(BatchTest, EachOperationNameRunsThatOperation) {
    Bytes samples = patternBytes(2 * 2 * 3000, 6);
    std::string input = in(pcmWave(2, 22050, 16, samples));
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        // A new store for each operation keeps one round's sound and undo state out of the next.
        // It also holds expected.wav, so the comparison has to happen within the same round.
        testwav::ScratchFolder store;
        ASSERT_EQ(startStore(store.path()), 0);
        // The load takes its file name from this global buffer, not from a parameter, so it has to
        // be filled before loadPickedSound().
        std::snprintf(pickedName, sizeof pickedName, "%s", input.c_str());
        ASSERT_EQ(loadPickedSound(), LoadDone);
        ASSERT_EQ(applyOperationCommand(op.menuId), 1);
        std::string expected = store.file("expected.wav");
        // The save also gets its target through a global. Setting it after the load sends the
        // result to expected.wav and leaves the input as it was for the batch run below.
        std::snprintf(currentFileName, sizeof currentFileName, "%s", expected.c_str());
        ASSERT_EQ(exportWave(), 0);
        stopStore();

        std::string out = folder.file("out.wav");
        ProgramRun run = batch({input, out, op.batchName});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(readFile(out), readFile(expected));
    }
}

TEST_F(BatchTest, AnOperationOnAnEmptySoundDoesNothing) {
    std::string out = folder.file("out.wav");
    // Three commands in a row show that neither an operation nor an undo treats a sound without
    // frames as a failure.
    ProgramRun run = batch({in(pcmWave(2, 44100, 16, {})), out, "echo", "reverse", "undo"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(out), pcmWave(2, 44100, 16, {}));
    // Without samples only the headers remain: 12 bytes for RIFF and WAVE, 26 for the format chunk
    // with its header, and 8 for the data chunk's header.
    EXPECT_EQ(readFile(out).size(), 46u);
}

TEST_F(BatchTest, EachFailureSaysWhichAndLeavesOutAsItWas) {
    std::string good = in(pcmWave(1, 11025, 8, patternBytes(1000, 7)), "good.wav");
    std::string notWave = in(Bytes{'h', 'e', 'l', 'l', 'o', '\n'}, "text.wav");
    // 24-bit samples load, and only an operation refuses them. The case therefore gets past the
    // load and fails at the volume step.
    std::string deep = in(testwav::buildWave({"RIFF",
                                              "WAVE",
                                              {testwav::formatChunk(1, 48000, 24),
                                               testwav::dataChunk(patternBytes(3000, 8))},
                                              {}}),
                          "24bit.wav");
    std::string out = folder.file("out.wav");
    // The format and length differ from those of every input here, so even a partial write to OUT
    // would show.
    Bytes previous = pcmWave(2, 8000, 8, patternBytes(500, 9));
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string tmpdir;
        const char *text;
    };
    // The cases fail at different stages: opening IN, reading it as a wave, running an operation,
    // saving, and creating the temp files. For the directory case out.wav is not the target and
    // simply has to stay untouched.
    const Case cases[] = {
        {"IN missing", {folder.file("missing.wav"), out}, "", "Fail to open file"},
        {"IN not a .WAV file", {notWave, out}, "", "fail to load file"},
        {"an operation cannot write 24-bit samples", {deep, out, "volume"}, "", "File write fail"},
        {"OUT a directory", {good, folder.file("a-folder")}, "", "fail to save file"},
        {"no room for the temp files",
         {good, out},
         folder.file("no-such-folder"),
         "Can't Open temp file 0"},
    };
    // The table above only holds the path, so the directory can be made here, before the first
    // run. The folder no-such-folder must never be created, or the last case would succeed.
    ASSERT_EQ(mkdir(folder.file("a-folder").c_str(), 0755), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // OUT is written afresh for every case, so damage done by one cannot be blamed on the
        // next.
        writeFile(out, previous);
        ProgramRun run = batch(c.args, c.tmpdir);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.text), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(out), previous);
        EXPECT_TRUE(leftInWork().empty());
    }
}

TEST_F(BatchTest, AWriteFailureOnADeviceIsAFailedSave) {
    // On Linux /dev/full opens normally but every write to it fails as on a full disk. The error
    // thus comes from writing, not from opening OUT.
    ProgramRun run = batch({in(pcmWave(1, 11025, 8, patternBytes(100, 10))), "/dev/full"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("fail to save file"), std::string::npos) << run.err;
}

TEST_F(BatchTest, AFullDiskAtOutLeavesThePreviousFileWhole) {
    // The new file needs over 100000 bytes and the 64 KiB folder holds 65536, while the previous
    // file of about 20000 fits. The save must therefore run out of room.
    std::string input = in(pcmWave(1, 11025, 8, patternBytes(100000, 11)));
    std::string outFolder = folder.file("small");
    ASSERT_EQ(mkdir(outFolder.c_str(), 0755), 0);
    Bytes previous = pcmWave(1, 11025, 8, patternBytes(20000, 12));
    // The child does the mounting and the run, then returns its findings as one string for the
    // parent to check. The previous file is written after the mount, because a mount hides
    // whatever the folder held before.
    testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
        std::string why = testwav::mountTinyTmpfs(outFolder, 64);
        if (!why.empty())
            return "skip: " + why;
        std::string out = outFolder + "/out.wav";
        writeFile(out, previous);
        ProgramRun run = batch({input, out});
        // Listing the folder would reveal a partial or temporary file left beside OUT.
        std::string names;
        for (const auto &entry : std::filesystem::directory_iterator(outFolder))
            names += entry.path().filename().string() + " ";
        return "exit " + std::to_string(run.exitCode) + ", " +
               (run.err.find("fail to save file") != std::string::npos ? "said so" : run.err) +
               ", " + (readFile(out) == previous ? "whole" : "changed") + ", entries " + names;
    });
    ASSERT_TRUE(child.exitedNormally);
    // A mount that is not permitted is no failure of the program. The child can only report it as
    // text, and the skip has to be issued here in the test's own body.
    if (child.text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << child.text;
    EXPECT_EQ(child.text, "exit 1, said so, whole, entries out.wav ");
    EXPECT_TRUE(leftInWork().empty());
}

// OUT stays the same file: with two names it is written in place, both
// names then holding the result; owned by another user with an access
// control list, it keeps owner, group and list. Both in one pass and
// through the temp slots.
TEST_F(BatchTest, OutKeepsItsNamesOwnerAndAccessControlList) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file another owner";
    if (!testwav::onPath("setfacl"))
        GTEST_SKIP() << "setfacl is not installed (package acl)";
    Bytes samples = patternBytes(4001, 14);
    Bytes reversed(samples.rbegin(), samples.rend());
    std::string input = in(pcmWave(1, 11025, 8, samples));
    // Reverse followed by two undos ends reversed again, so both chains share one expected result
    // although they reach OUT by different routes.
    for (const std::vector<std::string> &operations :
         {std::vector<std::string>{"reverse"},
          std::vector<std::string>{"reverse", "undo", "undo"}}) {
        SCOPED_TRACE(operations.size());
        std::string linked = folder.file("linked.wav");
        std::string alias = folder.file("alias.wav");
        std::string theirs = folder.file("theirs.wav");
        // The names survive from the previous round, and link() fails when its new name already
        // exists.
        for (const std::string &name : {linked, alias, theirs})
            std::filesystem::remove(name);
        writeFile(linked, patternBytes(300, 15));
        ASSERT_EQ(link(linked.c_str(), alias.c_str()), 0);
        writeFile(theirs, patternBytes(300, 16));
        ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        ASSERT_EQ(
            testwav::runProgram({"setfacl", "-m", "u:root:rw,g:nogroup:r,o::-", theirs}).exitCode,
            0);
        // The listing includes owner and group as well as the entries, so comparing its text
        // before and after catches a change in any of them.
        std::string aclBefore = testwav::runProgram({"getfacl", "-p", theirs}).out;
        struct stat before;
        ASSERT_EQ(stat(linked.c_str(), &before), 0);

        // The run writes through alias, while the checks below read linked, the other name of the
        // same file.
        for (const std::string &out : {alias, theirs}) {
            std::vector<std::string> args = {input, out};
            args.insert(args.end(), operations.begin(), operations.end());
            ProgramRun run = batch(args);
            EXPECT_EQ(run.exitCode, 0) << run.err;
        }
        struct stat now;
        ASSERT_EQ(stat(linked.c_str(), &now), 0);
        // The inode alone would not be enough: replacing alias with a new file leaves linked's
        // inode alone but drops its link count to 1 and keeps its old bytes. The count and
        // contents below settle it.
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_nlink, 2u);
        EXPECT_EQ(readFile(linked), pcmWave(1, 11025, 8, reversed));
        ASSERT_EQ(stat(theirs.c_str(), &now), 0);
        EXPECT_EQ(now.st_uid, 65534u);
        EXPECT_EQ(now.st_gid, 65534u);
        EXPECT_EQ(testwav::runProgram({"getfacl", "-p", theirs}).out, aclBefore);
        EXPECT_EQ(readFile(theirs), pcmWave(1, 11025, 8, reversed));
        EXPECT_TRUE(leftInWork().empty());
    }
}

TEST_F(BatchTest, WrongUsageWritesNothingAndExitsWith2) {
    std::string good = in(pcmWave(1, 11025, 8, patternBytes(100, 13)));
    std::string out = folder.file("never.wav");
    // With 600 letters the name passes the 512-byte limit whatever the folder's path is. No such
    // file exists, so exit code 2 instead of 1 shows that the length is checked before IN is
    // opened.
    std::string longName = folder.file(std::string(600, 'n') + ".wav");
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *says;
    };
    // In the case with louder a valid operation comes first, so the whole chain must be checked
    // before any of it runs. Batch names are not the menu texts: &Reverse is refused.
    const Case cases[] = {
        {"no arguments", {}, "usage: zuvi-batch IN.wav OUT.wav"},
        {"no OUT", {good}, "usage: zuvi-batch IN.wav OUT.wav"},
        {"an unknown operation", {good, out, "reverse", "louder"}, "unknown operation: louder"},
        {"an operation's menu text", {good, out, "&Reverse"}, "unknown operation"},
        {"IN too long", {longName, out}, "file name of 512 bytes or more"},
        {"OUT too long", {good, longName}, "file name of 512 bytes or more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = batch(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(out));
        EXPECT_TRUE(leftInWork().empty());
    }
}

TEST_F(BatchTest, HelpNamesEveryOperationAndEveryFailure) {
    ProgramRun run = batch({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    // The loop follows the operation table, so an operation added there must also appear in the
    // help text.
    for (const Operation &op : operationTable)
        EXPECT_NE(run.out.find(op.batchName), std::string::npos) << op.batchName;
    // Undo is listed by hand because it is a command of its own and not looked up in the operation
    // table.
    const char *texts[] = {"undo",
                           "Can't Open temp file 0",
                           "Fail to open file",
                           "fail to load file",
                           "File write fail",
                           "fail to save file",
                           "Exit status"};
    for (const char *text : texts)
        EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

} // namespace
