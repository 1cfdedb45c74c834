// The start after a run that was killed: the program keeps the unsaved
// sound the temp files held as a .wav file beside them, says so in one box
// before its window comes up, and starts on fresh temp files; after a clean
// end it keeps nothing and says nothing.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "app/mainwindow.h"
#include "platform/user/testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "store/wavefile.h"
#include "tests/app/program_fixture.h"
#include "tests/support/storesession.h"

namespace {

using testwav::Bytes;

// Makes the folder a killed run leaves behind, then starts the program on it through run().
// killAfter() fills the temp files by way of the store alone, without WinMain; kept() and
// fullPath() turn what start-up then left in the folder into names that can be compared with those
// in the box.
class Recovery : public ProgramTest {
  protected:
    // Resolves symbolic links, because the result is compared as text with the names the box
    // shows. A name that can't be resolved comes back as file() gives it.
    std::string fullPath(const std::string &name) const {
        char full[PATH_MAX];
        return realpath(file(name).c_str(), full) != nullptr ? full : file(name);
    }
    // Keeps the order of entries(). The first test sorts only the box's names before comparing, so
    // it relies on that order being the sorted one.
    std::vector<std::string> kept() const {
        std::vector<std::string> names;
        for (const std::string &name : folder->entries()) {
            if (name.rfind("zuviwin-recovered-", 0) == 0)
                names.push_back(name);
        }
        return names;
    }
    // A killed run in the working folder: the take opened, then each result
    // in turn made current as an operation makes it.
    void killAfter(const std::vector<Bytes> &results) {
        std::vector<StoreStep> steps{[this] { return openIntoStore(file("take.wav")); }};
        for (const Bytes &result : results)
            steps.push_back([result] { return operateInStore(result); });
        // An empty string means every step succeeded. A failure here leaves only this helper; the
        // calling test goes on.
        ASSERT_EQ(killedAfter(folder->path(), steps), "");
    }
    // 44100 bytes of 16-bit stereo are 11025 frames, half a second at 22050 Hz.
    Bytes samples = testwav::patternBytes(44100, 3);
};

TEST_F(Recovery, TheUnsavedSoundOfAKilledRunIsKeptAndNamedBeforeTheWindowComesUp) {
    writeWave("take.wav", 2, 22050, 16, samples);
    Bytes first = testwav::patternBytes(44100, 4);
    Bytes second = testwav::patternBytes(44100, 5);
    struct Case {
        const char *what;
        std::vector<Bytes> results;
        std::vector<Bytes> keptSounds; // in slot order
    };
    // The take is opened into slot 1 and the first operation writes slot 0, so after one operation
    // slot 1 still holds the take, which has its own file and isn't kept. A second operation
    // replaces it in slot 1, leaving two unsaved results.
    const Case cases[] = {
        {"one operation: its result", {first}, {first}},
        {"two operations: both results, slot 0's first", {first, second}, {first, second}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        writeWave("take.wav", 2, 22050, 16, samples);
        killAfter(c.results);
        // Starts as true so that a box that never came up fails the check too.
        bool visibleAtBox = true;
        // Has to follow nextCase(), whose SetUp() installs the fixture's own hook. This one takes
        // its place, so answerBoxes() has no effect here.
        zuvi::user::testing::setMessageBoxHook([&](const zuvi::user::testing::MessageBoxRecord &) {
            visibleAtBox = IsWindowVisible(mainWindow);
            return IDOK;
        });
        std::vector<Bytes> opened;
        std::vector<std::string> named; // the box's lines after its first
        std::vector<std::function<void()>> steps{[&] {
            ASSERT_FALSE(boxes().empty());
            std::string text = boxes()[0].text;
            // Each turn takes the text between one line break and the next. For "L\na\nb", at is 1
            // and end 3, giving "a"; then at is 3 and end is npos, giving the rest, "b", and
            // ending the loop.
            for (size_t at = text.find('\n'); at != std::string::npos;) {
                size_t end = text.find('\n', at + 1);
                named.push_back(text.substr(at + 1, end == std::string::npos ? end : end - at - 1));
                at = end;
            }
            std::vector<FileAnswer> answers;
            for (const std::string &name : named)
                answers.push_back(pick(name));
            // The names are known only once the box was shown, so the answers are set from inside
            // the run. Each Open below uses up one, in the box's order.
            answerFileDialogs(answers);
        }};
        // Each kept file opens as the sound it holds.
        for (size_t i = 0; i < c.keptSounds.size(); ++i) {
            steps.push_back(command(CMD_OPEN));
            steps.push_back([&] {
                const SoundSlot &s = slotStore.slots[currentSlot()];
                Bytes sound(s.dataLength);
                // The sound starts behind the 48-byte header.
                mmioSeek(s.file, 48, SEEK_SET);
                mmioRead(s.file, reinterpret_cast<char *>(sound.data()),
                         static_cast<LONG>(s.dataLength));
                // The results were handed over as bare bytes, so the format expected is that of
                // the take they came from.
                EXPECT_EQ(s.channels, 2);
                EXPECT_EQ(s.sampleRate, 22050u);
                EXPECT_EQ(s.bitsPerSample, 16);
                opened.push_back(sound);
            });
        }
        steps.push_back(exitProgram());
        EXPECT_EQ(run(steps), 0);
        EXPECT_FALSE(visibleAtBox);
        std::vector<std::string> names = kept();
        ASSERT_EQ(names.size(), c.keptSounds.size());
        // Built before named is sorted below, since the box lists the names in slot order.
        std::string text = "Unsaved sound of the last run kept in:";
        for (const std::string &name : named)
            text += "\n" + name;
        // Checked again because the assertion inside the step ends only that step.
        ASSERT_FALSE(boxes().empty());
        EXPECT_EQ(boxes()[0], notice(text, "^_^"));
        EXPECT_EQ(boxes().size(), 1u);
        std::vector<std::string> full;
        for (const std::string &name : names)
            full.push_back(fullPath(name));
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, full);
        // In the box, slot 0's first.
        EXPECT_EQ(opened, c.keptSounds);

        // That run ended cleanly: the next keeps nothing and says nothing.
        zuvi::user::testing::clearMessageBoxes();
        EXPECT_EQ(run({exitProgram()}), 0);
        EXPECT_TRUE(boxes().empty());
        EXPECT_EQ(kept(), names);
    }
}

TEST_F(Recovery, AfterACleanEndOrASavedSoundNothingIsKeptOrSaid) {
    writeWave("take.wav", 2, 22050, 16, samples);
    struct Case {
        const char *what;
        std::vector<std::function<void()>> steps;
        std::vector<int> answers;
    };
    // The first case gives the sound up, the second saves it. With no answer listed, a save prompt
    // in the second would get IDCANCEL.
    const Case cases[] = {
        {"Reverse, Exit answered No",
         {command(CMD_OPEN), command(CMD_REVERSE), exitProgram()},
         {IDNO}},
        {"Reverse, Save, Exit",
         {command(CMD_OPEN), command(CMD_REVERSE), command(CMD_SAVE), exitProgram()},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        writeWave("take.wav", 2, 22050, 16, samples);
        answerFileDialogs({pick(file("take.wav"))});
        answerBoxes(c.answers);
        EXPECT_EQ(run(c.steps), 0);
        zuvi::user::testing::clearMessageBoxes();
        // Runs in the same folder without nextCase(), so it starts on the temp files the first run
        // left.
        EXPECT_EQ(run({exitProgram()}), 0);
        EXPECT_TRUE(boxes().empty());
        EXPECT_TRUE(kept().empty());
    }
    // Saved, then killed: the sound is in the user's file.
    nextCase();
    writeWave("take.wav", 2, 22050, 16, samples);
    ASSERT_EQ(
        killedAfter(folder->path(), {[this] { return openIntoStore(file("take.wav")); },
                                     [] { return operateInStore(testwav::patternBytes(44100, 6)); },
                                     [this] {
                                         // exportWave() takes no name, so the step sets
                                         // currentFileName first, to the take itself.
                                         std::snprintf(currentFileName, sizeof currentFileName,
                                                       "%s", file("take.wav").c_str());
                                         return exportWave() == 0 ? "" : "the save failed";
                                     }}),
        "");
    EXPECT_EQ(run({exitProgram()}), 0);
    EXPECT_TRUE(boxes().empty());
    EXPECT_TRUE(kept().empty());
}

} // namespace
