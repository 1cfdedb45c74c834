// The store's half of the menu commands: Open's load and commit, an operation
// by its command id, Undo, New and Close, and the operation table that maps
// command ids and batch names to the operations.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "ops/ops.h"
#include "ops/soundcommands.h"
#include "resources/ids.h"
#include "store/samples.h"
#include "store/wavefile.h"
#include "tests/ops/sound_fixture.h"
#include "tests/support/testwav.h"

namespace {

using testwav::Bytes;

// Runs the store's commands against a two-slot store and checks what they return and what they
// leave behind. A test puts a sound into the current slot, sets slotStore.undoAvailable by hand
// and notes slotStore.generation before it runs the command. A commit or an Undo that flips raises
// the generation by one, so an unchanged generation shows that nothing became current. pickedName
// and currentFileName are state the commands share with the tests rather than take as arguments,
// so the fixture clears them before a test and fills them through pick and name.
class CommandsTest : public SoundTest {
  protected:
    void SetUp() override {
        SoundTest::SetUp();
        pickedName[0] = '\0';
        currentFileName[0] = '\0';
    }
    // loadPickedSound takes no argument and finds its path here. A path longer than the buffer
    // would be cut short but still terminated.
    void pick(const std::string &path) {
        std::snprintf(pickedName, sizeof pickedName, "%s", path.c_str());
    }
    void name(const std::string &path) {
        std::snprintf(currentFileName, sizeof currentFileName, "%s", path.c_str());
    }
};

TEST(OperationTable, MenuOrderIdsTextsAndBatchNames) {
    struct Row {
        int id;
        const char *text;
        const char *batchName;
        int (*apply)(uint16_t, RunEnds *);
    };
    // The menu's own texts, "Enchancement" spelled as the menu has always
    // spelled it.
    const Row rows[] = {
        {40010, "&High Pass Filter", "high-pass", applyHighPassFilter},
        {40011, "&Volume Extension 25%", "volume", applyVolumeExtension},
        {40012, "&Binary Operation", "binary", applyBinaryOperation},
        {40013, "&Contrast Enchancement", "contrast", applyContrastEnhancement},
        {40014, "&Delete Small Energy", "delete-small-energy", applyDeleteSmallEnergy},
        {40015, "&Reverse", "reverse", applyReverse},
        {40016, "&Echo", "echo", applyEcho},
        {40017, "&Fade", "fade", applyFade},
    };
    // Walked from the table, so that an operation added there without its
    // row here fails, as does a row here the table lost.
    size_t i = 0;
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName == nullptr ? "(no name)" : op.batchName);
        // Must stop the test, not just note a failure: the next line would read past the end of
        // rows.
        ASSERT_LT(i, std::size(rows)) << "an operation in the table has no row here";
        const Row &row = rows[i++];
        EXPECT_EQ(op.menuId, row.id);
        EXPECT_STREQ(op.menuText, row.text);
        EXPECT_STREQ(op.batchName, row.batchName);
        EXPECT_EQ(op.apply, row.apply);
        // Compares addresses, so the lookups have to return the table's own entry; op is a
        // reference for the same reason.
        EXPECT_EQ(operationByCommand(row.id), &op);
        EXPECT_EQ(operationByBatchName(row.batchName), &op);
    }
    EXPECT_EQ(i, std::size(rows)) << "a row here is missing from the table";
    // The last row is 40017, so this is 40018, the first id past the operations' range.
    int afterLast = std::end(rows)[-1].id + 1;
    for (int id : {CMD_UNDO, CMD_NEW, CMD_OPEN, CMD_SAVE, CMD_RECORD, 0, afterLast})
        EXPECT_EQ(operationByCommand(id), nullptr) << id;
    // Batch names match whole and by case: neither the menu text nor a prefix such as "rev" finds
    // Reverse.
    for (const char *name : {"undo", "Reverse", "&Reverse", "rev", ""})
        EXPECT_EQ(operationByBatchName(name), nullptr) << name;
}

TEST_F(CommandsTest, OpenLoadsCommitsAndNamesTheFileLeavingUndoAsItWas) {
    // 3001 bytes in 2-byte frames make 1500 whole frames and one byte over; the load must keep
    // that odd byte and count it in dataLength.
    Bytes samples = testwav::patternBytes(3001, 3);
    std::string path = folder.file("in.wav");
    testwav::writeFile(path, testwav::pcmWave(2, 22050, 8, samples));
    // The first pass makes the other slot current, so the second loads into the slot the first
    // began with, and both are covered as targets.
    for (int undo : {0, 1}) {
        SCOPED_TRACE("Undo " + std::to_string(undo));
        slotStore.undoAvailable = undo;
        uint32_t generation = slotStore.generation;
        // Taken before the load, because the commit swaps which slot otherSlot() means.
        int target = otherSlot();
        pick(path);
        name(folder.file("old.wav"));
        ASSERT_EQ(loadPickedSound(), LoadDone);
        EXPECT_EQ(slotStore.generation, generation + 1);
        EXPECT_EQ(currentSlot(), target);
        EXPECT_EQ(slotStore.undoAvailable, undo);
        EXPECT_STREQ(currentFileName, path.c_str());
        EXPECT_EQ(importHandle, nullptr);
        const SoundSlot &slot = slotStore.slots[currentSlot()];
        EXPECT_EQ(slot.channels, 2);
        EXPECT_EQ(slot.sampleRate, 22050u);
        EXPECT_EQ(slot.bitsPerSample, 8);
        EXPECT_EQ(slot.dataLength, samples.size());
        EXPECT_EQ(Bytes(slotBytes(currentSlot(), 0, 3001)), samples);
    }
}

TEST_F(CommandsTest, AFailedOpenKeepsTheSoundAndTheNameAndSaysWhy) {
    std::string notWave = folder.file("text.wav");
    testwav::writeFile(notWave, Bytes{'n', 'o', 'p', 'e'});
    struct Case {
        const char *what;
        std::string path;
        int result;
        // Both failures keep the current sound, but they differ on Undo: a file that cannot be
        // opened leaves it offered, while one that opens and proves not to be a wave withdraws it.
        int undoAfter; // from Undo offered
    };
    const Case cases[] = {
        {"a file that cannot be opened", folder.file("missing.wav"), LoadCannotOpen, 1},
        {"a file that is not a .WAV file", notWave, LoadFailed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putSamples(16, {spreadSamples(100, 16, 1)});
        // Set again for each case, since a failed load may have withdrawn it and the expected
        // values count from 1.
        slotStore.undoAvailable = 1;
        StoreState before = takeStoreState();
        Channels sound = currentSound();
        std::string old = folder.file("old.wav");
        name(old);
        pick(c.path);
        EXPECT_EQ(loadPickedSound(), c.result);
        EXPECT_EQ(slotStore.generation, before.generation);
        EXPECT_EQ(slotStore.undoAvailable, c.undoAfter);
        EXPECT_EQ(currentSound(), sound);
        EXPECT_STREQ(currentFileName, old.c_str());
        EXPECT_EQ(importHandle, nullptr);
    }
}

TEST_F(CommandsTest, AnOperationCommandAppliesItsOperationToChannelZero) {
    std::vector<int16_t> left = spreadSamples(700, 16, 11);
    std::vector<int16_t> right = spreadSamples(700, 16, 12);
    for (const Operation &op : operationTable) {
        SCOPED_TRACE(op.batchName);
        // The operation itself, straight, as the expected result.
        putSamples(16, {left, right});
        // 700 frames of two 16-bit channels are 2800 bytes. Overwriting them keeps bytes left from
        // an earlier run from passing for this run's output.
        scribbleOtherSlot(2800);
        ASSERT_EQ(op.apply(0, nullptr), 0);
        Channels expected = currentSound();

        putSamples(16, {left, right});
        scribbleOtherSlot(2800);
        // The direct run above left Undo offered; cleared here, the 1 expected below can come only
        // from the command.
        slotStore.undoAvailable = 0;
        uint32_t generation = slotStore.generation;
        // The command's results differ from the operation's own: 1 for a commit, 0 for nothing to
        // do and -1 for a refusal, where apply returns 0 on success.
        EXPECT_EQ(applyOperationCommand(op.menuId), 1);
        EXPECT_EQ(slotStore.generation, generation + 1);
        EXPECT_EQ(slotStore.undoAvailable, 1);
        EXPECT_EQ(currentSound(), expected);
        EXPECT_EQ(undoCommand(), 1);
        EXPECT_EQ(currentSound(), (Channels{left, right}));
    }
}

TEST_F(CommandsTest, CommandsThatHaveNothingToDoChangeNothing) {
    struct Case {
        const char *what;
        int id;
        uint32_t dataLength;
    };
    const Case cases[] = {
        {"Echo on an empty sound", CMD_ECHO, 0},
        {"Reverse on an empty sound", CMD_REVERSE, 0},
        {"Undo's id is no operation's", CMD_UNDO, 400},
        {"New's id is no operation's", CMD_NEW, 400},
        {"an unknown id", 12345, 400},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putSamples(8, {std::vector<int16_t>(400, 50)});
        // Changes what the slot declares, not its bytes: with length 0 the 400 samples are still
        // in the file, yet the sound counts as empty.
        putSoundFields(1, 8, c.dataLength);
        scribbleOtherSlot(400);
        slotStore.undoAvailable = 1;
        StoreState before = takeStoreState();
        EXPECT_EQ(applyOperationCommand(c.id), 0);
        expectFailedWithoutChange(before, 1);
        // 0x5A is what scribbleOtherSlot left, so finding it in all 400 bytes shows that the
        // command wrote nothing there.
        EXPECT_EQ(slotBytes(otherSlot(), 0, 400), std::vector<uint8_t>(400, 0x5A));
    }
}

TEST_F(CommandsTest, AnOperationRefusedBeforeWritingKeepsUndo) {
    putSamples(8, {std::vector<int16_t>(60, 50)});
    // 60 bytes are 20 whole 3-byte frames. There must be at least one, because a 24-bit sound
    // shorter than a frame is copied and committed instead of refused.
    putSoundFields(1, 24, 60);
    scribbleOtherSlot(60);
    slotStore.undoAvailable = 1;
    StoreState before = takeStoreState();
    EXPECT_EQ(applyOperationCommand(CMD_VOLUME), -1);
    expectFailedWithoutChange(before, 1);
    // Undo is not just still flagged but still works, and its flip is the one step in generation
    // checked next.
    EXPECT_EQ(undoCommand(), 1);
    EXPECT_EQ(slotStore.generation, before.generation + 1);
}

TEST_F(CommandsTest, UndoFlipsOnlyWhenOffered) {
    putSamples(8, {std::vector<int16_t>(10, 5)});
    slotStore.undoAvailable = 0;
    uint32_t generation = slotStore.generation;
    EXPECT_EQ(undoCommand(), 0);
    EXPECT_EQ(slotStore.generation, generation);
    slotStore.undoAvailable = 1;
    EXPECT_EQ(undoCommand(), 1);
    // The second call flips back to the first sound: Undo stays offered after a flip, so it also
    // serves as redo.
    EXPECT_EQ(undoCommand(), 1);
    EXPECT_EQ(slotStore.generation, generation + 2);
    EXPECT_EQ(slotStore.undoAvailable, 1);
}

TEST_F(CommandsTest, NewAndCloseForgetTheNamesAndMakeAnEmptySoundCurrent) {
    putSamples(16, {spreadSamples(100, 16, 3), spreadSamples(100, 16, 4)});
    std::vector<uint8_t> bytes = slotBytes(currentSlot(), 0, 400);
    // Noted before the command, which makes the other slot current.
    int old = currentSlot();
    slotStore.undoAvailable = 1;
    pick(folder.file("picked.wav"));
    name(folder.file("named.wav"));
    uint32_t generation = slotStore.generation;
    emptySoundCommand();
    EXPECT_STREQ(pickedName, "");
    EXPECT_STREQ(currentFileName, "");
    EXPECT_EQ(slotStore.generation, generation + 1);
    EXPECT_EQ(slotStore.undoAvailable, 0);
    const SoundSlot &slot = slotStore.slots[currentSlot()];
    EXPECT_EQ(slot.channels, 1);
    EXPECT_EQ(slot.sampleRate, 11025u);
    EXPECT_EQ(slot.bitsPerSample, 8);
    EXPECT_EQ(slot.dataLength, 0u);
    EXPECT_EQ(slot.playOffset, 0u);
    // The sound before is in the other slot, untouched, but out of Undo's reach.
    EXPECT_EQ(otherSlot(), old);
    EXPECT_EQ(slotBytes(old, 0, 400), bytes);
    EXPECT_EQ(undoCommand(), 0);
    // The new sound has no data, so Fade has nothing to do and returns 0, not -1.
    EXPECT_EQ(applyOperationCommand(CMD_FADE), 0);
}

} // namespace
