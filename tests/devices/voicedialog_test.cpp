// The Voice dialog on the virtual devices: recordings kept to the byte
// through every way a recording can end, the buttons at every moment, the
// boxes, and what OK and Cancel leave in the store.
#include <sys/resource.h>

#include "app/mainwindow.h"
#include "devices/playback.h"
#include "display/waveview.h"
#include "resources/ids.h"
#include "store/summary.h"
#include "tests/devices/device_dialog_fixture.h"
#include "tests/devices/strips.h"
#include "tests/support/scratch.h"
#include "tests/support/viewcheck.h"

namespace devicetest {
namespace {

namespace user = zuvi::user::testing;
namespace wave = zuvi::wave::testing;

const std::vector<int> voiceIds = {IDC_RECORD, IDC_PLAY, IDC_STOP, IDC_FORMAT, IDOK, IDCANCEL};
const char *const openedEmpty = "Record:on Play:off Stop:off Format:on OK:on Cancel:on";
const char *const openedWithData = "Record:on Play:on Stop:off Format:on OK:on Cancel:on";
const char *const recordingButtons = "Record:off Play:off Stop:on Format:on OK:off Cancel:off";
const char *const playingButtons = "Record:off Play:off Stop:on Format:off OK:off Cancel:off";
const char *const idleButtons = "Record:on Play:on Stop:off Format:on OK:on Cancel:on";

Bytes slice(const Bytes &from, size_t at, size_t count) {
    return Bytes(from.begin() + static_cast<std::ptrdiff_t>(at),
                 from.begin() + static_cast<std::ptrdiff_t>(at + count));
}

void supply(const Bytes &bytes) {
    wave::supplyCapture(std::span<const BYTE>(bytes.data(), bytes.size()));
}

class VoiceDialog : public DeviceDialogTest {
  protected:
    void SetUp() override {
        DeviceDialogTest::SetUp();
        modified = 0;
    }
    // As "&Record..." runs it: the window takes a recording OK kept.
    void run(std::vector<Step> steps) {
        runModal(
            [] {
                recordSound(nullptr);
                return INT_PTR{0};
            },
            std::move(steps));
    }
    // The recording as the other slot holds it.
    Bytes recorded() {
        const SoundSlot &s = slotStore.slots[otherSlot()];
        return slotData(otherSlot(), s.dataLength);
    }
    void stop(HWND d) { click(d, IDC_STOP); }
};

TEST_F(VoiceDialog, ButtonsFollowTheDialogFromOpeningThroughRecordingAndPlaying) {
    run({
        [](HWND d) {
            EXPECT_EQ(buttons(d, voiceIds), openedEmpty);
            click(d, IDC_RECORD);
            EXPECT_EQ(buttons(d, voiceIds), recordingButtons);
            click(d, IDC_STOP);
            // Play comes on after a Stop even with nothing to play, and
            // then says so.
            EXPECT_EQ(buttons(d, voiceIds), idleButtons);
            click(d, IDC_PLAY);
            EXPECT_EQ(buttons(d, voiceIds), idleButtons);
            click(d, IDOK);
        },
    });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "No data");
    EXPECT_EQ(boxes()[0].caption, "^_^");
    putSound(currentSlot(), 1, 11025, 8, testwav::patternBytes(40000, 1));
    run({
        [](HWND d) {
            EXPECT_EQ(buttons(d, voiceIds), openedWithData);
            click(d, IDC_PLAY);
            EXPECT_EQ(buttons(d, voiceIds), playingButtons);
            advance(32000);
        },
        [](HWND d) {
            EXPECT_EQ(buttons(d, voiceIds), playingButtons);
            advance(8000);
        },
        [](HWND d) {
            EXPECT_EQ(buttons(d, voiceIds), idleButtons);
            click(d, IDOK);
        },
    });
    played();
}

struct EarlyStopCase {
    const char *what;
    uint32_t bytes; // recorded before Stop, all in block 0
    bool taken;
};

TEST_F(VoiceDialog, StopBeforeTheFirstBlockFillsKeepsWhatItHolds) {
    const EarlyStopCase cases[] = {
        {"part of a block", 5000, true},
        {"nothing at all", 0, false},
    };
    for (const EarlyStopCase &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes current = testwav::patternBytes(3000, 2);
        putSound(currentSlot(), 1, 11025, 8, current);
        Bytes voice = testwav::patternBytes(c.bytes, 3);
        uint32_t generation = slotStore.generation;
        run({
            [&](HWND d) {
                click(d, IDC_RECORD);
                supply(voice);
                advance(c.bytes);
            },
            [&](HWND d) {
                stop(d);
                EXPECT_EQ(voiceDialog.recordingTaken, c.taken ? 1 : 0);
                EXPECT_EQ(recorded(), voice);
                // Play plays the recording once one is taken, else the
                // current sound.
                click(d, IDC_PLAY);
                advance(5000);
            },
            [&](HWND d) {
                EXPECT_EQ(played(), c.taken ? voice : current);
                click(d, IDOK);
            },
        });
        EXPECT_EQ(slotStore.generation, generation + (c.taken ? 1 : 0));
        EXPECT_EQ(modified, c.taken ? 1 : 0);
        // That the window then draws the recording is the menu tests' to see.
        if (c.taken) {
            EXPECT_EQ(slotData(currentSlot(), c.bytes), voice);
            EXPECT_EQ(slotData(otherSlot(), 3000), current);
        }
        modified = 0;
    }
}

TEST_F(VoiceDialog, StopWhileAFullBlocksNoticeIsQueuedKeepsThatBlockAndTheTail) {
    Bytes voice = testwav::patternBytes(40000, 4);
    run({
        [](HWND d) { click(d, IDC_RECORD); },
        [&](HWND d) {
            supply(voice);
            advance(40000);
            // Block 0's notice is posted and not yet handled.
            stop(d);
            EXPECT_EQ(recorded(), voice);
        },
        [&](HWND d) {
            // The queued notices change nothing.
            EXPECT_EQ(recorded(), voice);
            click(d, IDOK);
        },
    });
    EXPECT_EQ(slotData(currentSlot(), 40000), voice);
}

TEST_F(VoiceDialog, ARecordingOfManyBlocksIsKeptWholeAndInOrder) {
    Bytes voice = testwav::patternBytes(250000, 5);
    supply(voice);
    std::vector<Step> steps;
    steps.push_back([](HWND d) { click(d, IDC_RECORD); });
    for (uint32_t done = 0; done < 240000; done += 30000)
        steps.push_back([](HWND) { advance(30000); });
    steps.push_back([&](HWND d) {
        advance(10000);
        stop(d);
        EXPECT_EQ(recorded(), voice);
        click(d, IDOK);
    });
    run(std::move(steps));
}

// The recording makes its slot's summary as its blocks come back: the kept
// recording shows through it, exactly as its frames give it, with only the
// column edges read.
TEST_F(VoiceDialog, AKeptRecordingShowsThroughTheSummaryItsBlocksMade) {
    const std::vector<int32_t> widths = {3, 50, 200, 333};
    startSummaries();
    for (RecordFormat format : {RecordFormat{2, 11025, 16}, RecordFormat{1, 11025, 8}}) {
        SCOPED_TRACE(format.bits);
        formatChosen = 1;
        PendingFormat = format;
        uint32_t frameSize = format.channels * format.bits / 8u;
        const uint32_t frames = 150001;
        Bytes voice = edgeSpikedSound(format.channels, format.bits, frames, 4, widths);
        supply(voice);
        // Less than the two blocks' worth at a time, as a device delivers.
        const uint32_t step = 30000 / frameSize;
        std::vector<Step> steps;
        steps.push_back([](HWND d) { click(d, IDC_RECORD); });
        for (uint32_t done = 0; done + step < frames; done += step)
            steps.push_back([step](HWND) { advance(step); });
        steps.push_back([&](HWND d) {
            advance(frames % step);
            stop(d);
            click(d, IDOK);
        });
        run(std::move(steps));
        int slot = currentSlot();
        ASSERT_EQ(slotStore.slots[slot].dataLength, frames * frameSize);
        uint32_t runFrames = summaryRunFrames(slot);
        ASSERT_NE(runFrames, 0u);
        for (int32_t w : widths) {
            RECT rect{0, 0, w, 65536};
            Columns want = referenceColumns(slot, rect);
            EXPECT_EQ(buildSlotColumns(slot, rect), 0) << w;
            EXPECT_TRUE(cacheHolds(want)) << w;
            // Columns of two runs or more come from the summary and the edges.
            if (frames / static_cast<uint32_t>(w) >= 2 * runFrames) {
                EXPECT_LE(lastBuildBytesRead, uint64_t{runFrames} * w * frameSize) << w;
            }
        }
    }
}

TEST_F(VoiceDialog, OfTwoRecordingsInOneOpeningOnlyTheSecondIsKept) {
    Bytes first = testwav::patternBytes(50000, 6);
    Bytes second = testwav::patternBytes(10000, 7);
    run({
        [&](HWND d) {
            click(d, IDC_RECORD);
            supply(first);
            advance(50000);
        },
        [&](HWND d) {
            stop(d);
            EXPECT_EQ(recorded(), first);
            click(d, IDC_RECORD);
            EXPECT_EQ(slotStore.slots[otherSlot()].dataLength, 0u);
            supply(second);
            advance(10000);
        },
        [&](HWND d) {
            stop(d);
            click(d, IDOK);
        },
    });
    EXPECT_EQ(slotStore.slots[currentSlot()].dataLength, 10000u);
    EXPECT_EQ(slotData(currentSlot(), 10000), second);
}

TEST_F(VoiceDialog, NoticesOfTheStoppedDeviceDoNotCountForTheNextRecording) {
    // A recording cut short by its size keeps its last block out of the
    // device, so its stop hands back one block: a single stale notice is
    // still queued when the user, with the box up, starts the next one.
    Bytes first = testwav::patternBytes(64000, 8);
    Bytes second = testwav::patternBytes(80000, 9);
    HWND dialog = nullptr;
    onBox = [&](const MessageBoxRecord &) {
        supply(second);
        click(dialog, IDC_RECORD);
    };
    run({
        [&](HWND d) {
            dialog = d;
            click(d, IDC_RECORD);
            voiceDialog.recordLimit = 40000;
            supply(first);
            advance(32000);
        },
        [&](HWND) { advance(32000); },
        [&](HWND) {
            ASSERT_EQ(voiceDialog.recording, 1) << "the next recording did not start";
            EXPECT_EQ(voiceDialog.ringIndex, 0u);
            advance(32000);
        },
        [&](HWND) {
            // One block of the new device came back, and only that one counts.
            EXPECT_EQ(voiceDialog.ringIndex, 1u);
            advance(32000);
        },
        [&](HWND) { advance(16000); },
        [&](HWND d) {
            stop(d);
            EXPECT_EQ(recorded(), second);
            click(d, IDOK);
        },
    });
    ASSERT_EQ(boxes().size(), 1u);
}

TEST_F(VoiceDialog, ARecordingGoesOnWhileWaveFormatSetupIsOpen) {
    Bytes voice = testwav::patternBytes(70000, 25);
    run({
        [&](HWND d) {
            click(d, IDC_RECORD);
            supply(voice);
            click(d, IDC_FORMAT); // the nested dialog runs the next steps
        },
        [&](HWND d) {
            ASSERT_NE(GetDlgItem(d, IDC_RATE), nullptr);
            advance(32000);
        },
        [&](HWND) { advance(32000); },
        [&](HWND d) {
            // Both blocks came back to the Voice dialog and went to the file.
            EXPECT_EQ(slotStore.slots[otherSlot()].dataLength, 64000u);
            click(d, IDCANCEL);
        },
        [&](HWND d) {
            EXPECT_NE(GetDlgItem(d, IDC_RECORD), nullptr);
            advance(6000);
            stop(d);
            EXPECT_EQ(recorded(), voice);
            click(d, IDOK);
        },
    });
}

TEST_F(VoiceDialog, ADeviceThatNeverHandsBackItsBlockIsResetAndItsBytesKept) {
    wave::VirtualBehaviour behaviour;
    behaviour.holdBlocks = true;
    wave::configureVirtual(behaviour);
    Bytes voice = testwav::patternBytes(40000, 10);
    run({
        [&](HWND d) {
            click(d, IDC_RECORD);
            supply(voice);
            advance(40000);
        },
        [&](HWND d) {
            stop(d);
            EXPECT_EQ(voiceDialog.recording, 0);
            EXPECT_EQ(recorded(), voice);
            EXPECT_EQ(buttons(d, voiceIds), idleButtons);
            click(d, IDOK);
        },
    });
    EXPECT_EQ(slotData(currentSlot(), 40000), voice);
}

TEST_F(VoiceDialog, OkWithoutARecordingCommitsNothingAndCancelWhileRecordingIsIgnored) {
    Bytes current = testwav::patternBytes(3000, 11);
    putSound(currentSlot(), 1, 11025, 8, current);
    slotStore.undoAvailable = 1;
    uint32_t generation = slotStore.generation;
    run({[](HWND d) { click(d, IDOK); }});
    EXPECT_EQ(slotStore.generation, generation);
    EXPECT_EQ(slotStore.undoAvailable, 1);
    EXPECT_EQ(modified, 0);

    Bytes voice = testwav::patternBytes(6000, 12);
    run({
        [&](HWND d) {
            click(d, IDC_RECORD);
            supply(voice);
            advance(6000);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        [&](HWND d) {
            EXPECT_EQ(innermostDialog(), d);
            EXPECT_EQ(voiceDialog.recording, 1);
            stop(d);
            click(d, IDCANCEL);
        },
    });
    // The abandoned recording stays in the other slot; the sound Undo would
    // bring back is gone, so Undo is withdrawn.
    EXPECT_EQ(slotStore.generation, generation);
    EXPECT_EQ(slotData(currentSlot(), 3000), current);
    EXPECT_EQ(recorded(), voice);
    EXPECT_EQ(slotStore.undoAvailable, 0);
}

TEST_F(VoiceDialog, UndoSurvivesOnlyWhenTheOtherSlotIsUntouchedOrARecordingIsKept) {
    struct Case {
        const char *what;
        bool record;
        int closeWith;
        int undoAfter;
    };
    const Case cases[] = {
        {"nothing recorded, OK", false, IDOK, 1},
        {"nothing recorded, Cancel", false, IDCANCEL, 1},
        {"recorded, Cancel", true, IDCANCEL, 0},
        {"recorded and kept", true, IDOK, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        putSound(currentSlot(), 1, 11025, 8, testwav::patternBytes(3000, 13));
        slotStore.undoAvailable = 1;
        Bytes voice = testwav::patternBytes(4000, 14);
        run({[&](HWND d) {
            if (c.record) {
                click(d, IDC_RECORD);
                supply(voice);
                advance(4000);
                stop(d);
            }
            click(d, c.closeWith);
        }});
        EXPECT_EQ(slotStore.undoAvailable, c.undoAfter);
    }
}

TEST_F(VoiceDialog, AFailedRecordThatRelabelledTheSlotTakesNoEarlierRecording) {
    Bytes current = testwav::patternBytes(3000, 15);
    putSound(currentSlot(), 1, 11025, 8, current);
    uint32_t generation = slotStore.generation;
    Bytes voice = testwav::patternBytes(5000, 16);
    run({
        [&](HWND d) {
            click(d, IDC_RECORD);
            supply(voice);
            advance(5000);
            stop(d);
            EXPECT_EQ(voiceDialog.recordingTaken, 1);
            // A format is chosen, and the device will refuse to open.
            formatChosen = 1;
            PendingFormat = {2, 22050, 16};
            wave::VirtualBehaviour behaviour;
            behaviour.failOpen = true;
            wave::configureVirtual(behaviour);
            click(d, IDC_RECORD);
            EXPECT_EQ(buttons(d, voiceIds), idleButtons);
            // Play plays the current sound again, not the old bytes under
            // the new format.
            click(d, IDC_PLAY);
        },
        [&](HWND d) { click(d, IDOK); },
    });
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "Can't record");
    EXPECT_EQ(boxes()[0].caption, "...");
    EXPECT_EQ(boxes()[1].text, "Can't play"); // the current sound, on a refusing device
    EXPECT_EQ(slotStore.generation, generation);
    EXPECT_EQ(playSlot & 1, currentSlot());
    const SoundSlot &other = slotStore.slots[otherSlot()];
    EXPECT_EQ(other.channels, 2);
    EXPECT_EQ(other.sampleRate, 22050u);
    EXPECT_EQ(other.bitsPerSample, 16);
    EXPECT_EQ(slotStore.undoAvailable, 0);
}

TEST_F(VoiceDialog, ARecordingInTheChosenFormatAndTheSoundLastPlayedBecomesThePendingFormat) {
    // A current sound of 16-bit stereo at 22050 Hz, a format chosen before.
    putSound(currentSlot(), 2, 22050, 16, testwav::patternBytes(8000, 17));
    formatChosen = 1;
    PendingFormat = {1, 44100, 8};
    Bytes voice = testwav::patternBytes(8000, 18);
    run({
        [&](HWND d) {
            click(d, IDC_PLAY);
            EXPECT_EQ(PendingFormat.channels, 2);
            EXPECT_EQ(PendingFormat.rate, 22050u);
            EXPECT_EQ(PendingFormat.bits, 16);
            stop(d);
            click(d, IDC_RECORD);
            supply(voice);
            advance(2000); // frames of 4 bytes
        },
        [&](HWND d) {
            stop(d);
            const SoundSlot &other = slotStore.slots[otherSlot()];
            EXPECT_EQ(other.channels, 2);
            EXPECT_EQ(other.sampleRate, 22050u);
            EXPECT_EQ(other.bitsPerSample, 16);
            EXPECT_EQ(recorded(), voice);
            click(d, IDOK);
        },
    });
    played();
}

TEST_F(VoiceDialog, ACurrentSoundTheDevicesCannotTakeLeavesThePendingFormatAlone) {
    // 24-bit, which neither device takes, with a format chosen.
    putSound(currentSlot(), 1, 11025, 24, testwav::patternBytes(9000, 19));
    formatChosen = 1;
    PendingFormat = {2, 22050, 16};
    Bytes voice = testwav::patternBytes(4000, 20);
    bool formatDialogOpened = false;
    run({
        [&](HWND d) {
            click(d, IDC_PLAY);
            EXPECT_EQ(PendingFormat.channels, 2);
            EXPECT_EQ(PendingFormat.bits, 16);
            click(d, IDC_RECORD);
            EXPECT_EQ(voiceDialog.recording, 1);
            supply(voice);
            advance(1000);
        },
        [&](HWND d) {
            stop(d);
            EXPECT_EQ(recorded(), voice);
            click(d, IDC_FORMAT); // runs the nested dialog until the next step closes it
        },
        [&](HWND d) {
            formatDialogOpened = GetDlgItem(d, IDC_RATE) != nullptr;
            click(d, IDCANCEL);
        },
        [&](HWND d) {
            EXPECT_NE(GetDlgItem(d, IDC_RECORD), nullptr);
            click(d, IDOK);
        },
    });
    EXPECT_TRUE(formatDialogOpened);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Can't play");
}

TEST_F(VoiceDialog, ARecordingStopsAtTheLargestWavAndKeepsWhatFits) {
    Bytes voice = testwav::patternBytes(100000, 21);
    std::string buttonsAtBox;
    HWND dialog = nullptr;
    onBox = [&](const MessageBoxRecord &) { buttonsAtBox = buttons(dialog, voiceIds); };
    run({
        [&](HWND d) {
            dialog = d;
            click(d, IDC_RECORD);
            EXPECT_EQ(voiceDialog.recordLimit, largestRecording(1));
            // As if 4 GiB had been recorded: room for 50000 bytes only.
            voiceDialog.recordLimit = 50000;
            supply(voice);
            advance(32000);
        },
        [&](HWND) { advance(32000); },
        [&](HWND d) {
            EXPECT_EQ(voiceDialog.recording, 0);
            EXPECT_EQ(recorded(), slice(voice, 0, 50000));
            EXPECT_EQ(voiceDialog.recordingTaken, 1);
            click(d, IDOK);
        },
    });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].caption, "^_^");
    EXPECT_EQ(buttonsAtBox, idleButtons);
    EXPECT_EQ(slotStore.slots[currentSlot()].dataLength, 50000u);
}

TEST(LargestRecording, IsWhatTheTempHeaderAndAnExportCanStateInWholeFrames) {
    struct Case {
        uint16_t blockAlign;
        uint32_t limit;
    };
    for (const Case &c : {Case{1, 4294967255u}, Case{2, 4294967254u}, Case{4, 4294967252u}}) {
        EXPECT_EQ(largestRecording(c.blockAlign), c.limit) << c.blockAlign;
        // 40 more bytes of header must still fit the RIFF size field.
        EXPECT_LE(static_cast<uint64_t>(c.limit) + 40, 0xffffffffu);
    }
}

TEST_F(VoiceDialog, ARecordingKeepsItsPlaceWhenTheFileIsUsedElsewhereBetweenBlocks) {
    Bytes voice = testwav::patternBytes(100000, 22);
    HMMIO file = slotStore.slots[otherSlot()].file;
    auto wander = [file] {
        char scratch[64];
        mmioSeek(file, 48 + 1234, SEEK_SET);
        mmioRead(file, scratch, sizeof scratch);
    };
    run({
        [&](HWND d) {
            click(d, IDC_RECORD);
            supply(voice);
            advance(32000);
        },
        [&](HWND) {
            wander();
            advance(32000);
        },
        [&](HWND) {
            wander();
            advance(36000);
        },
        [&](HWND d) {
            wander();
            stop(d);
            EXPECT_EQ(recorded(), voice);
            click(d, IDOK);
        },
    });
}

// The process may write files up to a size; a write past it fails (EFBIG)
// as on a full disk. Lifted again when the test ends.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(unsigned long bytes) { why_ = testwav::limitFileSize(bytes); }
    ~FileSizeLimit() { testwav::liftFileSizeLimit(); }
    const std::string &why() const { return why_; }

  private:
    std::string why_;
};

TEST_F(VoiceDialog, AFullFileDropsTheRecordingReleasesTheDeviceAndShowsOneBox) {
    // A recording's bytes go through to the file as they come: the full file
    // is met at a block's write or at a tick's, and Stop's final write of
    // the same bytes then fails too.
    struct Case {
        const char *what;
        int blocks;       // whole blocks, each handed back in turn
        uint32_t partial; // then this much of the next, written by a tick
    };
    const Case cases[] = {
        {"at a block's write", 10, 0},
        {"at a tick's write", 4, 25000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes voice = testwav::patternBytes(static_cast<size_t>(c.blocks) * 32000 + 7000, 23);
        int recordingAtBox = -1;
        onBox = [&](const MessageBoxRecord &) { recordingAtBox = voiceDialog.recording; };
        user::clearMessageBoxes();
        uint32_t generation = slotStore.generation;
        {
            FileSizeLimit limit(48 + 150000);
            if (!limit.why().empty())
                GTEST_SKIP() << limit.why();
            std::vector<Step> steps;
            steps.push_back([&](HWND d) {
                click(d, IDC_RECORD);
                supply(voice);
            });
            for (int i = 0; i < c.blocks; ++i) {
                steps.push_back([](HWND) {
                    if (voiceDialog.recording != 0)
                        advance(32000);
                });
            }
            if (c.partial > 0) {
                steps.push_back([&c](HWND d) {
                    advance(c.partial);
                    SendMessageA(d, WM_TIMER, ScopeTimer, 0);
                });
            }
            steps.push_back([&](HWND d) {
                if (voiceDialog.recording != 0)
                    stop(d);
                EXPECT_EQ(voiceDialog.recording, 0);
                EXPECT_EQ(voiceDialog.device, nullptr);
                EXPECT_EQ(slotStore.slots[otherSlot()].dataLength, 0u);
                EXPECT_EQ(voiceDialog.recordingTaken, 0);
                EXPECT_EQ(buttons(d, voiceIds), idleButtons);
                click(d, IDOK);
            });
            run(std::move(steps));
        }
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "fail to write file");
        EXPECT_EQ(boxes()[0].caption, "^_^");
        EXPECT_EQ(recordingAtBox, 0);
        EXPECT_EQ(slotStore.generation, generation);
    }
}

TEST_F(VoiceDialog, AnInputThatDoesNotOpenSaysCantRecordAndKeepsTheCopiedFormat) {
    wave::VirtualBehaviour behaviour;
    behaviour.failOpen = true;
    wave::configureVirtual(behaviour);
    formatChosen = 1;
    PendingFormat = {2, 44100, 16};
    run({[](HWND d) {
        click(d, IDC_RECORD);
        EXPECT_EQ(voiceDialog.recording, 0);
        EXPECT_EQ(buttons(d, voiceIds), openedEmpty);
        click(d, IDOK);
    }});
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Can't record");
    EXPECT_EQ(boxes()[0].owner, nullptr);
    const SoundSlot &other = slotStore.slots[otherSlot()];
    EXPECT_EQ(other.channels, 2);
    EXPECT_EQ(other.sampleRate, 44100u);
    EXPECT_EQ(other.bitsPerSample, 16);
}

// What another process finds in a slot's temp file: the length and the
// RIFF size mark its header gives, and the bytes after it.
struct OnDisk {
    uint32_t mark = 0;
    uint32_t length = 0;
    Bytes data;
};
OnDisk onDisk(const std::string &path) {
    Bytes file = testwav::readFile(path);
    OnDisk d;
    if (file.size() < 48)
        return d;
    d.mark = testwav::little32(file, 4);
    d.length = testwav::little32(file, 44);
    d.data.assign(file.begin() + 48, file.end());
    return d;
}

TEST_F(VoiceDialog, ARecordingReachesTheFileAsItComesUnderAHeaderThatCountsIt) {
    // At a low rate a block holds seconds: each tick writes what the device
    // has put into the block so far, the block's notice the rest. The file
    // as another process reads it (as the next start would after a crash)
    // has every byte recorded up to the last tick or notice, and a header
    // that counts them and says a recording grows there.
    Bytes voice = testwav::patternBytes(90000, 25);
    // Bytes recorded before each tick: part of block 0, the rest of block 0
    // with part of block 1 (block 0's notice comes first), a tick with
    // nothing new, block 1 and most of block 2.
    const uint32_t fedBeforeTick[] = {700, 33000, 33000, 89000};
    std::vector<Step> steps{[&](HWND d) {
        click(d, IDC_RECORD);
        supply(voice);
        OnDisk started = onDisk(tempFile(otherSlot()));
        EXPECT_EQ(started.mark, HeaderRecording);
        EXPECT_EQ(started.length, 0u);
    }};
    uint32_t fed = 0;
    for (uint32_t upTo : fedBeforeTick) {
        steps.push_back([upTo, fed](HWND) { advance(upTo - fed); });
        steps.push_back([this, &voice, upTo](HWND d) {
            SCOPED_TRACE("after " + std::to_string(upTo) + " bytes");
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            OnDisk now = onDisk(tempFile(otherSlot()));
            EXPECT_EQ(now.mark, HeaderRecording);
            EXPECT_EQ(now.length, upTo);
            ASSERT_GE(now.data.size(), upTo);
            EXPECT_TRUE(std::equal(voice.begin(), voice.begin() + upTo, now.data.begin()));
        });
        fed = upTo;
    }
    steps.push_back([this, &voice](HWND d) {
        stop(d);
        // Stop's header: the whole recording, no longer growing.
        OnDisk stopped = onDisk(tempFile(otherSlot()));
        EXPECT_EQ(stopped.mark, HeaderUnsaved);
        EXPECT_EQ(stopped.length, 89000u);
        click(d, IDCANCEL);
    });
    run(std::move(steps));
    EXPECT_TRUE(boxes().empty());
    EXPECT_EQ(recorded(), slice(voice, 0, 89000));
}

TEST_F(VoiceDialog, ALostServerStopsTheRecordingKeepsItAndSaysSoOnce) {
    // The server goes while a block is part filled: the device hands back
    // that block with what it holds and the other empty. The dialog finds
    // out from the block it cannot queue again, or from its tick's position.
    struct Case {
        const char *what;
        uint32_t before; // bytes recorded before the server goes
        bool byTick;     // the tick comes before the notices
    };
    const Case cases[] = {
        {"inside the first block, seen at the notice", 20000, false},
        {"inside the second block, seen at the notice", 45000, false},
        {"inside the second block, seen by the tick", 45000, true},
    };
    Bytes voice = testwav::patternBytes(100000, 26);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wave::configureVirtual({});
        user::clearMessageBoxes();
        int recordingAtBox = -1;
        onBox = [&](const MessageBoxRecord &) { recordingAtBox = voiceDialog.recording; };
        std::vector<Step> steps{
            [&](HWND d) {
                click(d, IDC_RECORD);
                supply(voice);
            },
            [&](HWND) { advance(std::min<uint32_t>(c.before, 32000)); },
            [&](HWND d) {
                if (c.before > 32000)
                    advance(c.before - 32000);
                wave::loseVirtualDevices();
                if (c.byTick)
                    SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            },
            [&](HWND d) {
                EXPECT_EQ(voiceDialog.recording, 0);
                EXPECT_EQ(voiceDialog.device, nullptr);
                EXPECT_EQ(voiceDialog.recordingTaken, 1);
                EXPECT_EQ(buttons(d, voiceIds), idleButtons);
                // Against a server that answers again, Record works at once,
                // and goes on with the bytes the input has.
                click(d, IDC_RECORD);
                advance(1000);
            },
            [&](HWND d) {
                EXPECT_EQ(voiceDialog.recording, 1);
                stop(d);
                EXPECT_EQ(recorded(), slice(voice, c.before, 1000));
                click(d, IDCANCEL);
            },
        };
        // What the first recording kept, read before the second overwrites it.
        steps.insert(steps.begin() + 3, [&](HWND) {
            EXPECT_EQ(recorded(), slice(voice, 0, c.before));
            OnDisk kept = onDisk(tempFile(otherSlot()));
            EXPECT_EQ(kept.length, c.before);
        });
        run(std::move(steps));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "Sound server lost");
        EXPECT_EQ(boxes()[0].caption, "x_x");
        EXPECT_EQ(recordingAtBox, 0);
    }
}

TEST_F(VoiceDialog, ALostServerEndsTheMonitorPlaybackWithOneBox) {
    putSound(currentSlot(), 1, 11025, 8, testwav::patternBytes(100000, 28));
    run({
        [](HWND d) {
            click(d, IDC_PLAY);
            advance(1000);
            zuvi::wave::testing::loseVirtualDevices();
        },
        [](HWND d) {
            EXPECT_EQ(voiceDialog.monitor.playing, 0);
            EXPECT_EQ(voiceDialog.monitor.device, nullptr);
            EXPECT_EQ(buttons(d, voiceIds), idleButtons);
            click(d, IDOK);
        },
    });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Sound server lost");
    EXPECT_EQ(boxes()[0].caption, "x_x");
}

TEST_F(VoiceDialog, TheScopeFollowsTheInputWhileRecording) {
    Bytes voice = testwav::patternBytes(20000, 24);
    run({
        [&](HWND d) {
            click(d, IDC_RECORD);
            supply(voice);
            advance(5000);
        },
        [&](HWND d) {
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            EXPECT_EQ(voiceDialog.scopeDrawn, 1);
            stop(d);
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            EXPECT_EQ(voiceDialog.scopeDrawn, 0);
            click(d, IDOK);
        },
    });
}

// While recording, each tick draws the thousand bytes just recorded: the
// block before the one being filled keeps its bytes until that one is full,
// so the window reaches back into it, also from the first block into the
// second across the end of the buffer.
TEST_F(VoiceDialog, EachTickDrawsTheBytesJustRecorded) {
    Bytes voice = testwav::patternBytes(70000, 25);
    std::vector<Step> steps;
    steps.push_back([&](HWND d) {
        click(d, IDC_RECORD);
        supply(voice);
    });
    uint32_t at = 0;
    for (uint32_t position : {999u, 1000u, 31000u, 32500u, 40000u, 64500u, 66000u}) {
        steps.push_back([position, at](HWND) { advance(position - at); });
        steps.push_back([position, &voice](HWND d) {
            SCOPED_TRACE(::testing::Message() << "position " << position);
            user::SurfaceCopy before[2] = {stripNow(d, IDC_STRIP0), stripNow(d, IDC_STRIP1)};
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            for (int i = 0; i < 2; ++i) {
                user::SurfaceCopy now = stripNow(d, i == 0 ? IDC_STRIP0 : IDC_STRIP1);
                ASSERT_GT(now.width, 0);
                if (position < 1000) {
                    EXPECT_TRUE(samePixels(now, before[i]));
                    continue;
                }
                std::vector<char> recorded =
                    windowAndFollowing(voice.data() + position - 1000, 1000, position % 64000);
                EXPECT_TRUE(samePixels(now, expectedStrip(now.width, now.height, recorded.data(),
                                                          1000, 1, static_cast<uint16_t>(i), 8)))
                    << "strip " << i;
            }
        });
        at = position;
    }
    steps.push_back([this](HWND d) {
        stop(d);
        click(d, IDCANCEL);
    });
    run(std::move(steps));
}

} // namespace
} // namespace devicetest
