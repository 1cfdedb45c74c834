// Start-up and shutdown of the whole program: the boxes that end a start-up
// early, the temp files it empties, the headers shutdown leaves behind.
#include <sys/stat.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/mainwindow.h"
#include "platform/user/testing.h"
#include "platform/wave/wave_testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "tests/app/program_fixture.h"

namespace {

using testwav::Bytes;

// The fields of a temp file's header that describe its sound.
struct Header {
    // The zeros are what headerOf() gives for a file too short to hold a header; no test expects
    // them, so such a file fails the comparison.
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint16_t bits = 0;
    uint32_t dataLength = 0;
    bool operator==(const Header &) const = default;
};
// Lets a failed EXPECT_EQ print the fields in words instead of raw bytes.
std::ostream &operator<<(std::ostream &out, const Header &h) {
    return out << h.channels << " ch " << h.rate << " Hz " << h.bits << " bit, " << h.dataLength
               << " bytes";
}
Header headerOf(const Bytes &file) {
    Header h;
    if (file.size() < 48)
        return h;
    // Two-byte fields are put together low byte first: bytes 0x10 0x00 give 16. The length of the
    // sound is the last four bytes of the 48-byte header, at offset 44.
    h.channels = static_cast<uint16_t>(file[22] | file[23] << 8);
    h.rate = testwav::little32(file, 24);
    h.bits = static_cast<uint16_t>(file[34] | file[35] << 8);
    h.dataLength = testwav::little32(file, 44);
    return h;
}

// False for a missing path and also for a folder, which matters where a test puts a folder in a
// temp file's place.
bool isFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

using StartUp = ProgramTest;

TEST_F(StartUp, AStartUpThatCannotGoOnShowsOneBoxAndEndsBeforeTheWindowIsShown) {
    struct Case {
        const char *what;
        bool noCapability;
        const char *blockedTempFile; // a folder in its place
        BoxSeen box;
        bool slot0Opened; // the slots are opened in order
    };
    // The capability check comes before the temp files are opened, so the first case leaves no
    // zuvif.tmp. In the last case slot 0's file has been made by the time slot 1 fails.
    const Case cases[] = {
        {"no capability", true, nullptr, notice("No capability to record or play sound", "ERROR"),
         false},
        {"slot 0's temp file", false, "zuvif.tmp", notice("Can't Open temp file 0", "..."), false},
        // The text names slot 0 for either slot.
        {"slot 1's temp file", false, "zuvis.tmp", notice("Can't Open temp file 0", "..."), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        zuvi::wave::testing::VirtualBehaviour behaviour;
        behaviour.noCapability = c.noCapability;
        // Has to come after nextCase(), because SetUp() sets the virtual device back to its
        // defaults.
        zuvi::wave::testing::configureVirtual(behaviour);
        if (c.blockedTempFile != nullptr) {
            // A folder can't be opened for writing, so opening the temp file of that name fails.
            ASSERT_EQ(mkdir(file(c.blockedTempFile).c_str(), 0700), 0);
        }
        // Without steps run() queues nothing to end the program: WinMain has to return by itself,
        // and does so with 0 even though start-up failed.
        EXPECT_EQ(run({}), 0);
        EXPECT_EQ(boxes(), std::vector<BoxSeen>{c.box});
        // The window was created but never shown. It's still there because run() retires an old
        // window when it starts, not when it returns.
        ASSERT_TRUE(IsWindow(mainWindow));
        EXPECT_FALSE(IsWindowVisible(mainWindow));
        EXPECT_EQ(isFile(file("zuvif.tmp")), c.slot0Opened);
    }
}

TEST_F(StartUp, TempFilesOfAnEarlierRunAreEmptied) {
    // Both files are longer than a header, so old bytes left behind would show in the size check
    // below.
    testwav::writeFile(file("zuvif.tmp"), testwav::patternBytes(5000, 1));
    testwav::writeFile(file("zuvis.tmp"), testwav::patternBytes(7000, 2));
    EXPECT_EQ(run({closeBox()}), 0);
    EXPECT_TRUE(boxes().empty());
    for (const char *name : {"zuvif.tmp", "zuvis.tmp"}) {
        Bytes bytes = testwav::readFile(file(name));
        EXPECT_EQ(bytes.size(), 48u) << name;
        // The outer parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        EXPECT_EQ(headerOf(bytes), (Header{1, 11025, 8, 0})) << name;
    }
}

TEST_F(StartUp, ShutdownLeavesHeadersDescribingEachSlotsLastSound) {
    // 1000 frames of 16-bit stereo at 22050 Hz.
    Bytes samples = testwav::patternBytes(4000, 3);
    const Header loaded{2, 22050, 16, 4000};
    const Header empty{1, 11025, 8, 0};
    struct Case {
        const char *what;
        std::vector<int> commands;
        std::vector<int> answers; // to the save prompt
        bool fromTitleBar;
        Header slot0, slot1;
    };
    // Reverse keeps format and length, so both slots end with the same header although their
    // sounds differ.
    const Case cases[] = {
        // Open makes slot 1 current; Reverse writes slot 0.
        {"Open, Reverse, Exit answered No", {CMD_OPEN, CMD_REVERSE}, {IDNO}, false, loaded, loaded},
        {"Open, Reverse, the close box answered No",
         {CMD_OPEN, CMD_REVERSE},
         {IDNO},
         true,
         loaded,
         loaded},
        // New makes slot 0 current and empty; its file is not touched.
        {"Open, New, Exit", {CMD_OPEN, CMD_NEW}, {}, false, empty, loaded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        writeWave("take.wav", 2, 22050, 16, samples);
        answerFileDialogs({pick(file("take.wav"))});
        answerBoxes(c.answers);
        std::vector<std::function<void()>> steps;
        for (int id : c.commands)
            steps.push_back(command(id));
        steps.push_back(c.fromTitleBar ? closeBox() : exitProgram());
        EXPECT_EQ(run(steps), 0);
        std::vector<BoxSeen> expected;
        // A listed answer also means that a prompt is expected; a case without answers must show
        // no box at all.
        if (!c.answers.empty())
            expected.push_back(savePrompt());
        EXPECT_EQ(boxes(), expected);
        Bytes slot0 = testwav::readFile(file("zuvif.tmp"));
        Bytes slot1 = testwav::readFile(file("zuvis.tmp"));
        EXPECT_EQ(headerOf(slot0), c.slot0);
        EXPECT_EQ(headerOf(slot1), c.slot1);
        // The sound itself stays in the file behind its header.
        ASSERT_EQ(slot1.size(), 48u + samples.size());
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), slot1.begin() + 48));
        // Nothing can reach the program once its loop has ended.
        EXPECT_FALSE(IsWindowVisible(mainWindow));
        // The window outlives the loop, so shutdown has to leave it both hidden and disabled.
        EXPECT_FALSE(IsWindowEnabled(mainWindow));
    }
}

TEST_F(StartUp, ASignalEndsTheProgramThroughItsShutdownWithNothingAsked) {
    // 2000 frames of 16-bit mono at 22050 Hz, opened and reversed.
    Bytes samples = testwav::patternBytes(4000, 3);
    Bytes reversed;
    // Copies whole two-byte samples from the back, keeping the byte order inside each: a0 a1 b0 b1
    // becomes b0 b1 a0 a1. The size must be even, or at would step past zero and wrap around.
    for (size_t at = samples.size(); at > 0; at -= 2)
        reversed.insert(reversed.end(), samples.begin() + static_cast<std::ptrdiff_t>(at - 2),
                        samples.begin() + static_cast<std::ptrdiff_t>(at));
    const Header loaded{1, 22050, 16, 4000};
    struct Case {
        const char *what;
        bool promptUp; // Exit's save prompt is up, a real box, when the signal comes
    };
    const Case cases[] = {{"while the window waits", false}, {"with the save prompt up", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        writeWave("take.wav", 1, 22050, 16, samples);
        // Taken before the run, to show afterwards that ending by signal didn't save the reversed
        // sound over the user's file.
        const Bytes take = testwav::readFile(file("take.wav"));
        answerFileDialogs({pick(file("take.wav"))});
        std::vector<std::function<void()>> steps{command(CMD_OPEN), command(CMD_REVERSE)};
        if (c.promptUp) {
            // With the fixture's hook in place the prompt would be answered IDCANCEL at once.
            // Without a hook it stays up and runs its own loop, in which the next step raises the
            // signal.
            steps.push_back([] { zuvi::user::testing::setMessageBoxHook({}); });
            steps.push_back(exitProgram());
        }
        // Runs in the box's own loop when it is up.
        steps.push_back(endSession());
        EXPECT_EQ(run(steps), 0);
        std::vector<BoxSeen> expected;
        if (c.promptUp)
            expected.push_back(savePrompt());
        // The prompt counts as shown though nobody answered it; the signal itself must add no box.
        EXPECT_EQ(boxes(), expected);
        EXPECT_EQ(testwav::readFile(file("take.wav")), take);
        Bytes slot0 = testwav::readFile(file("zuvif.tmp"));
        Bytes slot1 = testwav::readFile(file("zuvis.tmp"));
        EXPECT_EQ(headerOf(slot0), loaded);
        EXPECT_EQ(headerOf(slot1), loaded);
        // Slot 0 holds the result of Reverse and slot 1 the sound as opened. Both are compared up
        // to the end of the file, so extra bytes would show as well.
        EXPECT_EQ(Bytes(slot0.begin() + 48, slot0.end()), reversed);
        EXPECT_EQ(Bytes(slot1.begin() + 48, slot1.end()), samples);
    }
}

TEST_F(StartUp, TheMainWindowIsTitledZuviwinWithItsIconAndTheMenuInItsOrder) {
    // Popup texts, then item texts in order; "-" for a separator.
    const std::vector<std::vector<std::string>> menu = {
        {"&File", "&New", "-", "&Open", "&Close", "-", "&Save", "Save &As", "-", "E&xit"},
        {"&Voice", "&Record...", "&Play..."},
        {"&Operation", "&Undo", "&High Pass Filter", "&Volume Extension 25%", "&Binary Operation",
         "&Contrast Enchancement", "&Delete Small Energy", "&Reverse", "&Echo", "&Fade"},
    };
    std::vector<std::vector<std::string>> seen;
    std::string title;
    bool hasIcon = false, visible = false;
    // The widgets are read in a step, while the program runs, as shutdown hides the window before
    // run() returns. A failed assertion in the step leaves only the step, and closeBox() still
    // ends the program.
    run({[&] {
             QWidget *frame = zuvi::user::testing::frameOf(mainWindow);
             ASSERT_NE(frame, nullptr);
             visible = IsWindowVisible(mainWindow);
             title = frame->windowTitle().toStdString();
             hasIcon = !frame->windowIcon().isNull();
             QMenuBar *bar = frame->findChild<QMenuBar *>();
             ASSERT_NE(bar, nullptr);
             for (QAction *popup : bar->actions()) {
                 std::vector<std::string> texts{popup->text().toStdString()};
                 // Each entry of the bar must open a popup; a plain item there would have no menu
                 // to list.
                 ASSERT_NE(popup->menu(), nullptr);
                 for (QAction *item : popup->menu()->actions())
                     texts.push_back(item->isSeparator() ? "-" : item->text().toStdString());
                 seen.push_back(texts);
             }
         },
         closeBox()});
    EXPECT_TRUE(visible);
    EXPECT_EQ(title, "zuviwin");
    EXPECT_TRUE(hasIcon);
    EXPECT_EQ(seen, menu);
}

} // namespace
