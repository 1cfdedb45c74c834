// Every menu command through the real menu and message loop: its
// precondition, its boxes (text, caption, icon, owner) and the state it
// leaves; the save prompt's answers; Undo sequences; the file dialogs'
// record.
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>

#include "app/mainwindow.h"
#include "ops/table.h"
#include "platform/user/testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "store/wavefile.h"
#include "tests/app/program_fixture.h"

namespace {

using testwav::Bytes;
namespace seam = zuvi::user::testing;

// What the commands keep: the store's counter and flag, the shell's flag,
// the name Save writes to, the current sound's length.
struct State {
    // Counts the sounds made current since the program started. In the cases below a successful
    // Open, an operation, New and an Undo that flips add one each; Save and a refused command add
    // nothing.
    uint32_t generation;
    int undo;
    int modified;
    // Held relative to the working folder, so the tables can say "in/take.wav" although the folder
    // changes from case to case.
    std::string fileName;
    // In bytes, not frames: other.wav is 16-bit stereo, so its 800 bytes are 200 frames.
    uint32_t length;
    // Compares the fields one by one, so a single EXPECT_EQ checks them together. A field added
    // here must also be filled in stateIn() and in the rows that build a State.
    bool operator==(const State &) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to print both states when a
// comparison fails; it has to stay in the namespace of State.
std::ostream &operator<<(std::ostream &out, const State &s) {
    return out << "generation " << s.generation << ", undo " << s.undo << ", modified "
               << s.modified << ", name \"" << s.fileName << "\", length " << s.length;
}
// Reads the program's globals directly, so it tells the state at the moment of the call. The runs
// call it from a step inside the message loop, between two commands.
State stateIn(const ProgramTest &test) {
    return State{slotStore.generation, slotStore.undoAvailable, modified,
                 test.relative(currentFileName), slotStore.slots[currentSlot()].dataLength};
}

// 2000 frames of 8-bit mono, and the same frames reversed.
Bytes takeSamples() {
    // Used both to write take.wav and to build the expected bytes, so the same arguments must give
    // the same bytes on each call.
    return testwav::patternBytes(2000, 7);
}
Bytes reversedSamples() {
    // Reversing bytes equals reversing frames only because a frame of 8-bit mono is one byte. With
    // wider frames this would also swap the bytes within a sample.
    Bytes b = takeSamples();
    std::reverse(b.begin(), b.end());
    return b;
}
// The complete expected file, header included. Channels, rate and depth must match what SetUp()
// gives take.wav, or the byte comparisons fail on the header.
Bytes waveOf(const Bytes &samples) {
    return testwav::pcmWave(1, 11025, 8, samples);
}

class Commands : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The folder must exist before the files below are written into it. A failed ASSERT leaves
        // SetUp() at once, before any of them is tried.
        ASSERT_EQ(mkdir(file("in").c_str(), 0700), 0);
        writeWave("in/take.wav", 1, 11025, 8, takeSamples());
        writeWave("in/other.wav", 2, 22050, 16, testwav::patternBytes(800, 9));
        // A valid header with no samples: it loads and has a name, which sets it apart from the
        // nameless empty sound the program starts with.
        writeWave("in/empty.wav", 1, 22050, 16, {});
        // 24-bit samples: Open accepts the file, but an operation on it is refused with "File
        // write fail".
        writeWave("in/deep.wav", 1, 11025, 24, testwav::patternBytes(300, 4));
        // Raw pattern bytes with no wave header around them, so Open finds the file and then
        // refuses its content.
        testwav::writeFile("in/bad.wav", testwav::patternBytes(300, 5));
    }
    // Worked out on each call because nextCase() changes the working folder; a path kept from an
    // earlier case would point to the wrong place.
    std::string take() const { return file("in/take.wav"); }

    // Runs the commands, records the state at the end, then ends the
    // session (no question).
    State runCommands(const std::vector<std::function<void()>> &commands) {
        State seen{};
        // A copy, so the two closing steps can be added without touching the caller's list.
        std::vector<std::function<void()>> steps = commands;
        // Recorded as a step of its own, after the last command and while the program still runs.
        // Capturing the local by reference is sound because run() comes back before this method
        // returns.
        steps.push_back([this, &seen] { seen = stateIn(*this); });
        steps.push_back(endSession());
        EXPECT_EQ(run(steps), 0);
        return seen;
    }
};

// Builds a step for later and runs nothing now. The command is carried out when the message loop
// reaches the step.
std::function<void()> cmd(int id) {
    return ProgramTest::command(id);
}

// Each row is one complete run of the program. The answers are queued first, the commands then use
// them up in order, and the final state and the boxes are compared with the row.
TEST_F(Commands, EachCommandChecksItsPreconditionShowsItsBoxesAndLeavesItsState) {
    struct Case {
        const char *what;
        std::vector<FileAnswer> files;
        // For boxes that ask a question. Notices need no entry: the row that opens bad.wav lists
        // IDNO alone, yet expects the prompt and a notice.
        std::vector<int> answers;
        std::vector<int> commands;
        // In the order shown. An empty list means that no box may appear at all.
        std::vector<BoxSeen> boxes;
        State after;
    };
    // Names relative to the working folder, which is new for every case.
    const std::string take = "in/take.wav";
    const std::string other = "in/other.wav";
    // The first number of each state can be counted from the commands. Open, Reverse and three
    // Undos give 1 + 1 + 3 = 5; Open and eight operations give 9; Open, Reverse, Save, New and a
    // refused Undo give 3. A failed Open adds nothing but still withdraws Undo, hence {2, 0, 1},
    // while a successful one leaves the Undo flag as it was, hence {3, 1, 0}.
    const Case cases[] = {
        {"an operation on the empty sound does nothing and says nothing",
         {},
         {},
         {CMD_ECHO, CMD_FADE},
         {},
         {0, 0, 0, "", 0}},
        {"Undo with nothing to undo", {}, {}, {CMD_UNDO}, {}, {0, 0, 0, "", 0}},
        {"Open loads, names the file and clears modified",
         {pick(take)},
         {},
         {CMD_OPEN},
         {},
         {1, 0, 0, take, 2000}},
        {"Open cancelled changes nothing", {cancelDialog()}, {}, {CMD_OPEN}, {}, {0, 0, 0, "", 0}},
        {"Open of a file that cannot be opened",
         {pick("in/none.wav")},
         {},
         {CMD_OPEN},
         {notice("Fail to open file", "*-*")},
         {0, 0, 0, "", 0}},
        {"Open of a file that is not a .WAV keeps the sound, its name and modified; Undo goes",
         {pick(take), pick("in/bad.wav")},
         {IDNO},
         {CMD_OPEN, CMD_REVERSE, CMD_OPEN},
         {savePrompt(), notice("fail to load file", "*_*")},
         {2, 0, 1, take, 2000}},
        {"Open after an operation leaves Undo offered",
         {pick(take), pick(other)},
         {IDNO},
         {CMD_OPEN, CMD_REVERSE, CMD_OPEN},
         {savePrompt()},
         {3, 1, 0, other, 800}},
        {"an operation offers Undo and sets modified",
         {pick(take)},
         {},
         {CMD_OPEN, CMD_ECHO},
         {},
         {2, 1, 1, take, 2000}},
        {"every operation on a sound",
         {pick(take)},
         {},
         {CMD_OPEN, CMD_HIGH_PASS, CMD_VOLUME, CMD_BINARY, CMD_CONTRAST, CMD_DELETE_SMALL,
          CMD_REVERSE, CMD_ECHO, CMD_FADE},
         {},
         {9, 1, 1, take, 2000}},
        {"an operation that cannot write says so and commits nothing",
         {pick("in/deep.wav")},
         {},
         {CMD_OPEN, CMD_ECHO},
         {notice("File write fail", "^_*")},
         {1, 0, 0, "in/deep.wav", 300}},
        {"New with nothing modified asks nothing and withdraws Undo",
         {pick(take)},
         {},
         {CMD_OPEN, CMD_REVERSE, CMD_SAVE, CMD_NEW},
         {},
         {3, 0, 0, "", 0}},
        {"Close is New", {pick(take)}, {}, {CMD_OPEN, CMD_CLOSE}, {}, {2, 0, 0, "", 0}},
        {"Save without a name on the empty sound: No data",
         {},
         {},
         {CMD_SAVE},
         {notice("No data", "^_&")},
         {0, 0, 0, "", 0}},
        {"Save As on the empty sound: No data",
         {},
         {},
         {CMD_SAVE_AS},
         {notice("No data", "^_&")},
         {0, 0, 0, "", 0}},
        {"Save As cancelled keeps modified",
         {pick(take), cancelDialog()},
         {},
         {CMD_OPEN, CMD_REVERSE, CMD_SAVE_AS},
         {},
         {2, 1, 1, take, 2000}},
        {"Save As a name that cannot be created keeps modified and the chosen name",
         {pick(take), pick("gone/out.wav")},
         {},
         {CMD_OPEN, CMD_REVERSE, CMD_SAVE_AS},
         {notice("fail to save file", "*_*")},
         {2, 1, 1, "gone/out.wav", 2000}},
        {"Save with a name and an empty sound writes it",
         {pick("in/empty.wav")},
         {},
         {CMD_OPEN, CMD_SAVE},
         {},
         {1, 0, 0, "in/empty.wav", 0}},
        {"Undo twice flips back; modified stays",
         {pick(take)},
         {},
         {CMD_OPEN, CMD_REVERSE, CMD_UNDO, CMD_UNDO, CMD_UNDO},
         {},
         {5, 1, 1, take, 2000}},
        {"Undo after a save shows a sound in no file: modified again",
         {pick(take)},
         {},
         {CMD_OPEN, CMD_REVERSE, CMD_SAVE, CMD_UNDO},
         {},
         {3, 1, 1, take, 2000}},
        {"Undo with nothing to flip to leaves modified as the save left it",
         {pick(take)},
         {},
         {CMD_OPEN, CMD_REVERSE, CMD_SAVE, CMD_NEW, CMD_UNDO},
         {},
         {3, 0, 0, "", 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Must come before the answers are queued and the program is run: the expected states
        // count from zero, and the names refer to this case's own folder.
        nextCase();
        answerFileDialogs(c.files);
        answerBoxes(c.answers);
        std::vector<std::function<void()>> steps;
        for (int id : c.commands)
            steps.push_back(cmd(id));
        // The run has to come before the look at boxes(), which tells what was shown during it.
        EXPECT_EQ(runCommands(steps), c.after);
        EXPECT_EQ(boxes(), c.boxes);
    }
}

TEST_F(Commands, SavesWriteTheSoundShownByteForByte) {
    struct Case {
        const char *what;
        std::vector<int> commands;
        Bytes samples; // of the saved file
    };
    // Each Undo swaps the two latest sounds, so one Undo after the Reverse saves the original
    // samples and two save the reversed ones. The last row makes no change, so its New and second
    // Open raise no prompt.
    const Case cases[] = {
        {"the reversed sound", {CMD_OPEN, CMD_REVERSE, CMD_SAVE_AS}, reversedSamples()},
        {"Undo shows the sound before",
         {CMD_OPEN, CMD_REVERSE, CMD_UNDO, CMD_SAVE_AS},
         takeSamples()},
        {"Undo again shows the operation's result",
         {CMD_OPEN, CMD_REVERSE, CMD_UNDO, CMD_UNDO, CMD_SAVE_AS},
         reversedSamples()},
        {"Save without a name is Save As", {CMD_OPEN, CMD_NEW, CMD_OPEN, CMD_SAVE}, takeSamples()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        // Taken after nextCase(), since the path lies in the folder of this case.
        const std::string out = file("out.wav");
        // Open picks take.wav, Save As picks out.wav.
        std::vector<FileAnswer> files;
        std::vector<std::function<void()>> steps;
        // Builds the steps and the dialog answers side by side so that their order agrees. For
        // Open, New, Open, Save the answers become take.wav, take.wav, out.wav.
        for (int id : c.commands) {
            if (id == CMD_OPEN)
                files.push_back(pick(take()));
            // Save needs an answer here too: with the name emptied just before it, it brings up
            // the Save As dialog.
            if (id == CMD_SAVE_AS || id == CMD_SAVE)
                files.push_back(pick(out));
            if (id == CMD_SAVE)
                // A name to save to comes only from Open or Save As: forget
                // it, as a recording into a new sound would leave it.
                steps.push_back([] { currentFileName[0] = '\0'; });
            steps.push_back(cmd(id));
        }
        answerFileDialogs(files);
        // The returned state is not needed; what counts is the file on disk.
        runCommands(steps);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(testwav::readFile(out), waveOf(c.samples));
    }
}

TEST_F(Commands, EveryRowOfTheOperationTableIsAMenuItemThatRunsItsOperation) {
    // Goes through the table itself, so a new row is tested without a change here. It must then
    // keep the length of an 8-bit mono sound, as the expected 2000 demands.
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        nextCase();
        // Written straight into the working folder, so the expected name below has no "in/" before
        // it.
        writeWave("take.wav", 1, 11025, 8, takeSamples());
        answerFileDialogs({pick(file("take.wav"))});
        State after = runCommands({cmd(CMD_OPEN), cmd(op.menuId)});
        EXPECT_TRUE(boxes().empty());
        // One step for the Open and one for the operation make 2. The outer parentheses are needed
        // because the macro would otherwise split its arguments at the commas inside the braces.
        EXPECT_EQ(after, (State{2, 1, 1, "take.wav", 2000}));
    }
}

// Whether the command went on is read from the counter, taken just before and after it: New, Close
// and Open each add one when they go through and nothing when the prompt stops them.
TEST_F(Commands, TheSavePromptAsksBeforeAChangeIsLostAndGoesOnOnlyWhenItShould) {
    // Every case starts from take.wav opened and reversed: modified, named.
    enum Then { Stops, GoesOn };
    struct Case {
        const char *what;
        int command;
        std::vector<int> answers;
        std::vector<FileAnswer> files;          // after the Open of take.wav
        std::function<void(Commands &)> before; // staging, after the Reverse
        std::vector<BoxSeen> boxesAfterPrompt;
        Then then;
        // Going on does not by itself clear the flag: after No, Close leaves it at 1, while Open
        // sets it to 0 by loading a file.
        int modifiedAfter;
        Bytes takeAfter; // what take.wav holds at the end
    };
    // Emptying the name makes Yes lead to the Save As dialog instead of writing to take.wav
    // directly.
    auto forgetName = [](Commands &) { currentFileName[0] = '\0'; };
    // With its folder gone, in/take.wav cannot be created again, so the save fails even for root,
    // whom file permissions would not stop. The row then expects empty bytes when it reads the
    // file.
    auto removeTheFolder = [](Commands &t) {
        ASSERT_EQ(std::system(("rm -rf '" + t.file("in") + "'").c_str()), 0);
    };
    const Case cases[] = {
        {"New, Cancel", CMD_NEW, {IDCANCEL}, {}, nullptr, {}, Stops, 1, waveOf(takeSamples())},
        {"Close, No", CMD_CLOSE, {IDNO}, {}, nullptr, {}, GoesOn, 1, waveOf(takeSamples())},
        {"Open, No",
         CMD_OPEN,
         {IDNO},
         {pick("in/other.wav")},
         nullptr,
         {},
         GoesOn,
         0,
         waveOf(takeSamples())},
        {"New, Yes with a name saves first",
         CMD_NEW,
         {IDYES},
         {},
         nullptr,
         {},
         GoesOn,
         0,
         waveOf(reversedSamples())},
        {"Open, Yes, the save fails: stop, the sound stays",
         CMD_OPEN,
         {IDYES},
         {},
         removeTheFolder,
         {notice("fail to save file", "*_*")},
         Stops,
         1,
         {}},
        {"New, Yes without a name, Save As cancelled: stop, the sound stays",
         CMD_NEW,
         {IDYES},
         {cancelDialog()},
         forgetName,
         {},
         Stops,
         1,
         waveOf(takeSamples())},
        {"New, Yes without a name, Save As a name: saved, goes on",
         CMD_NEW,
         {IDYES},
         {pick("in/take.wav")},
         forgetName,
         {},
         GoesOn,
         0,
         waveOf(reversedSamples())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        // The first dialog belongs to the Open that sets the stage; the row's own answers must
        // follow it.
        std::vector<FileAnswer> files{pick(take())};
        files.insert(files.end(), c.files.begin(), c.files.end());
        answerFileDialogs(files);
        answerBoxes(c.answers);
        State before{};
        std::vector<std::function<void()>> steps{cmd(CMD_OPEN), cmd(CMD_REVERSE)};
        // A row with nullptr gives an empty std::function, and calling that would throw, so the
        // step is added only when there is something to do.
        if (c.before)
            steps.push_back([this, &c] { c.before(*this); });
        // Placed after the staging and directly before the command under test, so the difference
        // in the counter comes from that command alone.
        steps.push_back([this, &before] { before = stateIn(*this); });
        steps.push_back(cmd(c.command));
        State after = runCommands(steps);
        // Each row expects the prompt first, because the Reverse has set modified; notices can
        // only follow from the answer to it.
        std::vector<BoxSeen> expected{savePrompt()};
        expected.insert(expected.end(), c.boxesAfterPrompt.begin(), c.boxesAfterPrompt.end());
        EXPECT_EQ(boxes(), expected);
        EXPECT_EQ(after.modified, c.modifiedAfter);
        if (c.then == Stops)
            EXPECT_EQ(after.generation, before.generation);
        else
            EXPECT_EQ(after.generation, before.generation + 1);
        EXPECT_EQ(testwav::readFile(take()), c.takeAfter);
    }
}

// No on the first New discards the sound but leaves modified set, so the second New asks again.
// Yes then tries to save an empty, nameless sound, which gives the notice without a dialog. Unlike
// a cancelled Save As, that does not hold New back.
TEST_F(Commands, YesAfterNewAnsweredNoMeetsNoDataAndGoesOn) {
    answerFileDialogs({pick(take())});
    answerBoxes({IDNO, IDYES});
    State after = runCommands({cmd(CMD_OPEN), cmd(CMD_REVERSE), cmd(CMD_NEW), cmd(CMD_NEW)});
    EXPECT_EQ(boxes(),
              (std::vector<BoxSeen>{savePrompt(), savePrompt(), notice("No data", "^_&")}));
    // The second New went on: two empty sounds made current after the Reverse.
    EXPECT_EQ(after, (State{4, 0, 1, "", 0}));
}

TEST_F(Commands, ExitAndTheCloseBoxAskWhenModifiedAndEndOnlyWhenTheAnswerLetsThem) {
    enum Way { ByExit, ByCloseBox };
    struct Case {
        const char *what;
        std::vector<int> answers;
        std::vector<FileAnswer> files; // after the Open of take.wav
        bool forgetName;               // Yes then goes to Save As
        std::vector<BoxSeen> boxesAfterPrompt;
        bool ends;
        Bytes takeAfter;
        std::string nameAfter; // when it keeps running
    };
    // The rows that keep running show two kinds of leftover name: a cancelled Save As leaves it
    // empty, while one that fails to create the file leaves the name that was chosen.
    const Case cases[] = {
        {"No", {IDNO}, {}, false, {}, true, waveOf(takeSamples()), ""},
        {"Cancel", {IDCANCEL}, {}, false, {}, false, waveOf(takeSamples()), "in/take.wav"},
        {"Yes with a name saves", {IDYES}, {}, false, {}, true, waveOf(reversedSamples()), ""},
        {"Yes, Save As cancelled",
         {IDYES},
         {cancelDialog()},
         true,
         {},
         false,
         waveOf(takeSamples()),
         ""},
        {"Yes, Save As a name that cannot be created",
         {IDYES},
         {pick("gone/out.wav")},
         true,
         {notice("fail to save file", "*_*")},
         false,
         waveOf(takeSamples()),
         "gone/out.wav"},
    };
    // Both ways of leaving go through the same rows, so they must ask the same question and treat
    // its answers alike.
    for (Way way : {ByExit, ByCloseBox}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way == ByExit ? "Exit: " : "close box: ") + c.what);
            nextCase();
            std::vector<FileAnswer> files{pick(take())};
            files.insert(files.end(), c.files.begin(), c.files.end());
            answerFileDialogs(files);
            answerBoxes(c.answers);
            // Starts false, so it reads as ended whether the last step is never reached or finds
            // the window gone.
            bool running = false;
            State after{};
            std::vector<std::function<void()>> steps{cmd(CMD_OPEN), cmd(CMD_REVERSE)};
            if (c.forgetName)
                steps.push_back([] { currentFileName[0] = '\0'; });
            steps.push_back(way == ByExit ? exitProgram() : closeBox());
            // Tells which way it went and, if the program is still up, ends it. Without that, the
            // rows in which the prompt stops the exit would have nothing left to finish the run.
            steps.push_back([&] {
                running = IsWindowVisible(mainWindow);
                after = stateIn(*this);
                if (running)
                    endSession()();
            });
            EXPECT_EQ(run(steps), 0);
            EXPECT_EQ(running, !c.ends);
            std::vector<BoxSeen> expected{savePrompt()};
            expected.insert(expected.end(), c.boxesAfterPrompt.begin(), c.boxesAfterPrompt.end());
            EXPECT_EQ(boxes(), expected);
            EXPECT_EQ(testwav::readFile(take()), c.takeAfter);
            // The recorded state has a meaning only here. The counter is still 2, from Open and
            // Reverse, since neither the refused exit nor the failed save makes a new sound
            // current.
            if (running) { // kept running with the sound, still unsaved
                EXPECT_EQ(after, (State{2, 1, 1, c.nameAfter, 2000}));
            }
        }
        // Not modified: no question.
        nextCase();
        // No step that ends the session follows, so the run returns only because the exit went
        // through by itself.
        EXPECT_EQ(run({way == ByExit ? exitProgram() : closeBox()}), 0);
        EXPECT_TRUE(boxes().empty());
    }
}

TEST_F(Commands, AnUnknownCommandGoesToTheDefaultHandling) {
    // Expects the program's starting state, so the number must not be one that a menu item uses.
    State after = runCommands({[] { PostMessageA(mainWindow, WM_COMMAND, 12345, 0); }});
    EXPECT_EQ(after, (State{0, 0, 0, "", 0}));
    EXPECT_TRUE(boxes().empty());
}

TEST_F(Commands, TheFileDialogsGetTheRecordTheyExpect) {
    // The Save As is cancelled: its record is still kept for the checks, and nothing is written.
    answerFileDialogs({pick(take()), cancelDialog()});
    runCommands({cmd(CMD_OPEN), cmd(CMD_REVERSE), cmd(CMD_SAVE_AS)});
    auto dialogs = fileDialogs();
    // An ASSERT, because the loop below reads both entries by index.
    ASSERT_EQ(dialogs.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> filters{{"Wave Files (*.WAV)", "*.wav"},
                                                                   {"All Files (*.*)", "*.*"}};
    struct Want {
        bool save;
        DWORD flags;
        std::string initialName;
    };
    // Open asks for a file that exists, and Save As asks before it replaces one. Save As also
    // starts with the current name, which is the path picked for the Open.
    const Want wants[] = {{false, OFN_FILEMUSTEXIST, ""}, {true, OFN_OVERWRITEPROMPT, take()}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(dialogs[i].save, wants[i].save);
        EXPECT_EQ(dialogs[i].owner, mainWindow);
        EXPECT_EQ(dialogs[i].flags, wants[i].flags);
        EXPECT_EQ(dialogs[i].initialName, wants[i].initialName);
        EXPECT_EQ(dialogs[i].filters, filters);
        EXPECT_EQ(dialogs[i].filterIndex, 0u);
        // The size of the name buffer, terminating null included, so a path of up to 259
        // characters fits.
        EXPECT_EQ(dialogs[i].maxFile, 260u);
        EXPECT_EQ(dialogs[i].defaultExtension, "wav");
    }
}

TEST_F(Commands, WhileABoxIsUpItsOwnerTakesNoCommands) {
    // The prompt shown for real this time: the steps run inside its loop.
    answerFileDialogs({pick(take())});
    // Starts true so that the check at the end fails if the step that reads it never runs.
    bool ownerEnabled = true;
    uint32_t generationUnderBox = 0, generationBefore = 0;
    State after = runCommands({
        cmd(CMD_OPEN),
        cmd(CMD_REVERSE),
        [&generationBefore] {
            // Read before the prompt goes up; after Open and Reverse it is 2.
            generationBefore = slotStore.generation;
            // With the hook taken away, the prompt is no longer answered automatically and stays
            // up. New is posted rather than sent, so this step returns first and the following
            // ones can run while the prompt waits.
            zuvi::user::testing::setMessageBoxHook({});
            PostMessageA(mainWindow, WM_COMMAND, CMD_NEW, 0);
        },
        [&] {
            ownerEnabled = IsWindowEnabled(mainWindow);
            // A click on the menu while the prompt is up.
            seam::triggerMenuItem(mainWindow, CMD_REVERSE);
        },
        [&] {
            // Read in a step after the click, not in the same one, so a Reverse that got through
            // would have had its chance to raise the counter to 3.
            generationUnderBox = slotStore.generation;
            auto modals = zuvi::user::testing::openModals();
            // Guards the back() calls below, which are undefined on an empty list.
            ASSERT_FALSE(modals.empty());
            EXPECT_EQ(modals.back().caption, "?_?");
            for (QAbstractButton *button :
                 modals.back().widget->findChildren<QAbstractButton *>()) {
                // Qt marks a button's shortcut letter with '&', so "&Cancel" has to match as well.
                // text() returns a copy, and the label itself stays unchanged.
                if (button->text().remove('&') == "Cancel")
                    button->click();
            }
        },
    });
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(generationUnderBox, generationBefore);
    // Cancel: New did nothing either.
    EXPECT_EQ(after.generation, generationBefore);
    // The prompt is the only box in the whole run: neither the blocked click nor the end of the
    // session brought up another.
    EXPECT_EQ(boxes().size(), 1u);
}

} // namespace
