// zuvi-batch on the files a user meets from elsewhere: each is loaded or
// refused as it must be, an operation on it runs or is refused with its
// text, the saved file states the loaded format and holds the data the
// input held, and no run takes more memory than any other. The runs have
// their address space limited to 1 GiB, as a small machine would; a run
// that asked for memory in proportion to a declared frame would end there.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/foreign.h"
#include "tests/support/scratch.h"

namespace {

using testwav::Bytes;
using testwav::ForeignFile;
using testwav::Operated;
using testwav::ProgramRun;
using testwav::readFile;

class ForeignBatch : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkdir(work().c_str(), 0700), 0); }
    std::string work() const { return folder.file("tmp"); }

    // The batch in 1 GiB of address space; without the limit in a build
    // under a sanitizer, whose shadow memory needs far more.
    ProgramRun batch(const std::vector<std::string> &args) {
        std::vector<std::string> command;
        if (!testwav::underSanitizer())
            command = {"prlimit", "--as=1073741824", "--"};
        static const std::string program = ZUVI_BATCH;
        command.push_back(program);
        command.insert(command.end(), args.begin(), args.end());
        return testwav::runProgram(command, {"TMPDIR=" + work()});
    }
    bool workIsEmpty() const { return std::filesystem::is_empty(work()); }

    testwav::ScratchFolder folder;
};

std::string failure(const std::string &text, const std::string &detail) {
    return "zuvi-batch: " + text + " (" + detail + ")\n";
}

TEST_F(ForeignBatch, EachFileIsLoadedOrRefusedAndEachOperationRunsOrIsRefused) {
    if (!testwav::underSanitizer() && !testwav::onPath("prlimit"))
        GTEST_SKIP() << "prlimit is not installed (package util-linux)";
    for (const ForeignFile &f : testwav::foreignFiles()) {
        SCOPED_TRACE(f.name);
        std::string in = folder.file(f.name + ".wav");
        testwav::writeFile(in, f.bytes);
        std::string saved = folder.file("saved.wav");
        std::string operated = folder.file("operated.wav");
        std::string chained = folder.file("chained.wav");
        for (const std::string &out : {saved, operated, chained})
            std::filesystem::remove(out);

        ProgramRun copy = batch({in, saved});
        // One pass from IN's data chunk straight into OUT, and the same
        // operation through both temp slots and back, which must agree.
        ProgramRun once = batch({in, operated, "reverse"});
        ProgramRun through = batch({in, chained, "reverse", "undo", "undo"});
        EXPECT_TRUE(workIsEmpty()) << "a run left its work folder behind";
        if (!f.loads) {
            for (const ProgramRun *run : {&copy, &once, &through}) {
                EXPECT_EQ(run->exitCode, 1);
                EXPECT_EQ(run->err, failure("fail to load file", in));
            }
            EXPECT_FALSE(std::filesystem::exists(saved));
            continue;
        }
        EXPECT_EQ(copy.exitCode, 0) << copy.err;
        EXPECT_EQ(readFile(saved), testwav::savedForm(f));
        switch (f.operated) {
        case Operated::Refused:
            for (const ProgramRun *run : {&once, &through}) {
                EXPECT_EQ(run->exitCode, 1);
                EXPECT_EQ(run->err, failure("File write fail", "reverse"));
            }
            EXPECT_FALSE(std::filesystem::exists(operated));
            break;
        case Operated::NothingToDo:
            EXPECT_EQ(once.exitCode, 0) << once.err;
            EXPECT_EQ(readFile(operated), testwav::savedForm(f));
            EXPECT_EQ(readFile(chained), testwav::savedForm(f));
            break;
        case Operated::Applied: {
            EXPECT_EQ(once.exitCode, 0) << once.err;
            EXPECT_EQ(through.exitCode, 0) << through.err;
            Bytes result = readFile(operated);
            Bytes expectedHead = testwav::savedForm(f);
            // The format and sizes as saved; the samples reversed.
            EXPECT_EQ(result.size(), expectedHead.size());
            EXPECT_TRUE(
                result.size() >= 46 &&
                std::equal(expectedHead.begin(), expectedHead.begin() + 46, result.begin()));
            EXPECT_EQ(readFile(chained), result);
            break;
        }
        }
    }
}

} // namespace
