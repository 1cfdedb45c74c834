// Where the Open and Save As dialogs start: Open in the current file's
// folder, else in the last folder used in this run, else in the working
// folder; Save As shows the current name, or starts in the last folder used
// when there is none. Nothing is kept between runs.
#include <sys/stat.h>

#include "resources/ids.h"
#include "store/wavefile.h"
#include "tests/app/program_fixture.h"

namespace {

class DialogStart : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        for (const char *sub : {"in", "out", "other"})
            ASSERT_EQ(mkdir(file(sub).c_str(), 0700), 0);
        writeWave("in/take.wav", 1, 11025, 8, testwav::patternBytes(2000, 7));
        writeWave("other/take.wav", 1, 11025, 8, testwav::patternBytes(500, 3));
        testwav::writeFile(file("other/bad.wav"), testwav::patternBytes(300, 5));
    }
};

TEST_F(DialogStart, OpenStartsWhereTheUserLastWasAndSaveAsShowsTheName) {
    struct Want {
        bool save;
        std::string initialFolder; // relative to the working folder; "" for none
        std::string initialName;
    };
    struct Case {
        const char *what;
        std::vector<FileAnswer> files;
        std::vector<int> commands;
        std::vector<Want> dialogs;
    };
    const std::string in = "in", out = "out";
    const Case cases[] = {
        {"the first Open: the working folder", {cancelDialog()}, {CMD_OPEN}, {{false, "", ""}}},
        {"the current file's folder",
         {pick("in/take.wav"), cancelDialog()},
         {CMD_OPEN, CMD_OPEN},
         {{false, "", ""}, {false, in, ""}}},
        {"after New, the last folder used",
         {pick("in/take.wav"), cancelDialog()},
         {CMD_OPEN, CMD_NEW, CMD_OPEN},
         {{false, "", ""}, {false, in, ""}}},
        {"a Save As elsewhere is the last folder used",
         {pick("in/take.wav"), pick("out/saved.wav"), cancelDialog()},
         {CMD_OPEN, CMD_SAVE_AS, CMD_CLOSE, CMD_OPEN},
         {{false, "", ""}, {true, "", "in/take.wav"}, {false, out, ""}}},
        {"a failed load elsewhere: still the current file's folder",
         {pick("in/take.wav"), pick("other/bad.wav"), cancelDialog()},
         {CMD_OPEN, CMD_OPEN, CMD_OPEN},
         {{false, "", ""}, {false, in, ""}, {false, in, ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        answerFileDialogs(c.files);
        std::vector<std::function<void()>> steps;
        for (int id : c.commands)
            steps.push_back(command(id));
        steps.push_back(closeBox());
        ASSERT_EQ(run(steps), 0);
        const auto seen = fileDialogs();
        ASSERT_EQ(seen.size(), c.dialogs.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(seen[i].save, c.dialogs[i].save);
            EXPECT_EQ(relative(seen[i].initialFolder), c.dialogs[i].initialFolder);
            EXPECT_EQ(relative(seen[i].initialName), c.dialogs[i].initialName);
        }
    }
}

// The last folder belongs to one run: the next start begins in the working
// folder again.
TEST_F(DialogStart, TheNextRunStartsInTheWorkingFolder) {
    answerFileDialogs({pick("in/take.wav")});
    ASSERT_EQ(run({command(CMD_OPEN), command(CMD_NEW), closeBox()}), 0);
    answerFileDialogs({cancelDialog()});
    ASSERT_EQ(run({command(CMD_OPEN), closeBox()}), 0);
    const auto seen = fileDialogs();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().initialFolder, "");
}

} // namespace
