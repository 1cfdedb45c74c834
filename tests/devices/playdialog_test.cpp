// The Play dialog and the block-streamed playback under it, on the virtual
// output device: which bytes the device is handed block by block, the
// buttons at every moment, the boxes, and the scope strips fed from the
// device's position.
#include <QKeyEvent>
#include <QTest>

#include "devices/playback.h"
#include "platform/user/testing.h"
#include "resources/ids.h"
#include "tests/devices/device_dialog_fixture.h"
#include "tests/devices/strips.h"

namespace devicetest {
namespace {

namespace user = zuvi::user::testing;

const std::vector<int> playIds = {IDC_PLAY, IDC_STOP, IDC_PAUSE, IDC_RESTART, IDOK};
const char *const openedWithData = "Play:on Stop:off Pause:off Restart:off OK:on";
const char *const openedEmpty = "Play:off Stop:off Pause:off Restart:off OK:on";
const char *const playingButtons = "Play:off Stop:on Pause:on Restart:off OK:off";
const char *const pausedButtons = "Play:off Stop:off Pause:off Restart:on OK:off";
const char *const idleButtons = "Play:on Stop:off Pause:off Restart:off OK:on";

Bytes slice(const Bytes &from, size_t at, size_t count) {
    return Bytes(from.begin() + static_cast<std::ptrdiff_t>(at),
                 from.begin() + static_cast<std::ptrdiff_t>(at + count));
}

class PlayDialog : public DeviceDialogTest {
  protected:
    void run(std::vector<Step> steps) { runDialog(DIALOG_PLAY, playDialogProc, std::move(steps)); }
};

struct SequenceCase {
    uint32_t bytes;
    uint16_t bits;
    std::vector<uint32_t> blocks; // bytes the device plays, block after block
};

TEST_F(PlayDialog, TheDeviceIsHandedTheSoundBlockByBlockAndTheLastNoticeEndsIt) {
    const SequenceCase cases[] = {
        {20000, 8, {20000}},                      // block 0 alone
        {40000, 8, {32000, 8000}},                // both, no refill
        {64000, 8, {32000, 32000}},               // both full, no refill
        {100000, 8, {32000, 32000, 32000, 4000}}, // refills of block 0, then block 1
        {20001, 16, {20000}},                     // the part of a frame at the end is not played
    };
    for (const SequenceCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bytes << " bytes of " << c.bits << " bits");
        Bytes sound = testwav::patternBytes(c.bytes, c.bytes);
        putSound(currentSlot(), 1, 11025, c.bits, sound);
        uint32_t frameBytes = c.bits / 8;
        std::vector<Step> steps;
        steps.push_back([](HWND d) {
            EXPECT_EQ(buttons(d, playIds), openedWithData);
            click(d, IDC_PLAY);
            EXPECT_EQ(buttons(d, playIds), playingButtons);
            EXPECT_TRUE(played().empty()); // queued, nothing heard before the clock runs
        });
        size_t at = 0;
        for (uint32_t block : c.blocks) {
            steps.push_back([&sound, block, at, frameBytes](HWND d) {
                // Until the last block's notice the playback goes on.
                EXPECT_EQ(buttons(d, playIds), playingButtons);
                advance(block / frameBytes);
                EXPECT_EQ(played(), slice(sound, at, block));
            });
            at += block;
        }
        steps.push_back([](HWND d) {
            EXPECT_EQ(playDialog.playback.playing, 0);
            EXPECT_EQ(buttons(d, playIds), idleButtons);
            advance(50000);
            EXPECT_TRUE(played().empty());
            click(d, IDOK);
        });
        run(std::move(steps));
    }
}

TEST_F(PlayDialog, ALostServerEndsThePlaybackOnceWithABoxAndPlayWorksAgain) {
    // The server goes after a few bytes: the device hands both blocks back
    // unplayed. The dialog finds out from the refill it cannot queue, from
    // the device when the blocks back were the last, or from the tick while
    // paused; and it must not take blocks handed back unplayed for the end.
    struct Case {
        const char *what;
        uint32_t bytes; // of the sound
        bool paused;
        bool byTick;
    };
    const Case cases[] = {
        {"with more to read", 100000, false, false},
        {"with the last blocks queued", 40000, false, false},
        {"while paused, seen by the tick", 40000, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        zuvi::wave::testing::configureVirtual({});
        user::clearMessageBoxes();
        Bytes sound = testwav::patternBytes(c.bytes, 27);
        putSound(currentSlot(), 1, 11025, 8, sound);
        int playingAtBox = -1;
        onBox = [&](const MessageBoxRecord &) { playingAtBox = playDialog.playback.playing; };
        Bytes heard;
        std::vector<Step> steps{
            [&](HWND d) {
                click(d, IDC_PLAY);
                advance(1000);
                if (c.paused)
                    click(d, IDC_PAUSE);
                zuvi::wave::testing::loseVirtualDevices();
                if (c.byTick)
                    SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            },
            [&](HWND d) {
                EXPECT_EQ(playDialog.playback.playing, 0);
                EXPECT_EQ(playDialog.playback.device, nullptr);
                EXPECT_EQ(buttons(d, playIds), idleButtons);
                EXPECT_EQ(played(), slice(sound, 0, 1000));
                click(d, IDC_PLAY);
            },
        };
        // A block a step, each refilled once its notice is in.
        for (uint32_t at = 0; at < c.bytes; at += 32000)
            steps.push_back([&heard](HWND) {
                advance(32000);
                Bytes more = played();
                heard.insert(heard.end(), more.begin(), more.end());
            });
        steps.push_back([&](HWND d) {
            EXPECT_EQ(buttons(d, playIds), idleButtons);
            click(d, IDOK);
        });
        run(std::move(steps));
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "Sound server lost");
        EXPECT_EQ(boxes()[0].caption, "x_x");
        EXPECT_EQ(playingAtBox, 0);
        // The whole sound, played again from its start.
        EXPECT_EQ(heard, sound);
    }
}

TEST_F(PlayDialog, PauseHoldsTheOutputAndRestartGoesOnWhereItHalted) {
    Bytes sound = testwav::patternBytes(100000, 5);
    putSound(currentSlot(), 1, 11025, 8, sound);
    run({
        [](HWND d) {
            click(d, IDC_PLAY);
            advance(10000);
        },
        [&](HWND d) {
            EXPECT_EQ(played(), slice(sound, 0, 10000));
            click(d, IDC_PAUSE);
            EXPECT_EQ(buttons(d, playIds), pausedButtons);
            advance(30000);
            EXPECT_TRUE(played().empty());
        },
        [](HWND d) {
            // Esc and the close box do nothing while a playback is held.
            QTest::keyClick(user::controlWidget(d, IDC_RESTART)->window(), Qt::Key_Escape);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        },
        [](HWND d) {
            EXPECT_EQ(innermostDialog(), d);
            EXPECT_EQ(playDialog.playback.playing, 1);
            click(d, IDC_RESTART);
            EXPECT_EQ(buttons(d, playIds), playingButtons);
            advance(22000);
        },
        [&](HWND) {
            EXPECT_EQ(played(), slice(sound, 10000, 22000));
            advance(32000);
        },
        [&](HWND) { advance(32000); },
        [&](HWND) { advance(4000); },
        [&](HWND d) {
            EXPECT_EQ(played(), slice(sound, 32000, 68000));
            EXPECT_EQ(buttons(d, playIds), idleButtons);
            // Play again starts from the beginning.
            click(d, IDC_PLAY);
            advance(1000);
            EXPECT_EQ(played(), slice(sound, 0, 1000));
            click(d, IDC_STOP);
            EXPECT_EQ(buttons(d, playIds), idleButtons);
            click(d, IDOK);
        },
    });
}

TEST_F(PlayDialog, BlocksHandedBackByAStopDoNotCountForTheNextPlayback) {
    Bytes sound = testwav::patternBytes(100000, 6);
    putSound(currentSlot(), 1, 11025, 8, sound);
    run({
        [](HWND d) {
            click(d, IDC_PLAY);
            advance(10000);
        },
        [](HWND d) {
            played();
            // The reset's notices for both blocks are still queued when the
            // next playback opens its device.
            click(d, IDC_STOP);
            click(d, IDC_PLAY);
        },
        [](HWND) { advance(32000); },
        [](HWND) { advance(32000); },
        [](HWND) { advance(32000); },
        [&](HWND d) {
            EXPECT_EQ(buttons(d, playIds), playingButtons);
            advance(4000);
        },
        [&](HWND d) {
            EXPECT_EQ(played(), sound);
            EXPECT_EQ(buttons(d, playIds), idleButtons);
            click(d, IDOK);
        },
    });
}

TEST_F(PlayDialog, AnEmptySoundLeavesOnlyOkAndAPlayAfterStopSaysNoData) {
    run({
        [](HWND d) {
            EXPECT_EQ(buttons(d, playIds), openedEmpty);
            // Stop is harmless in any state, and it turns Play on.
            SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_STOP, BN_CLICKED), 0);
            EXPECT_EQ(buttons(d, playIds), idleButtons);
            click(d, IDC_PLAY);
            EXPECT_EQ(playDialog.playback.playing, 0);
            click(d, IDOK);
        },
    });
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "No data");
    EXPECT_EQ(boxes()[0].caption, "^_^");
    EXPECT_EQ(boxes()[0].owner, nullptr);
    EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONINFORMATION));
}

struct FailureCase {
    const char *what;
    uint32_t stored;     // bytes really in the temp file
    uint32_t dataLength; // what the slot claims
    bool failOpen;
    uint32_t playFirst; // frames played before the failure shows
    const char *text;
    const char *caption;
    const char *buttonsAfter;
};

TEST_F(PlayDialog, AFailedStartOrRefillShowsItsBoxOnceTheDeviceIsReleased) {
    const FailureCase cases[] = {
        {"the device does not open", 40000, 40000, true, 0, "Can't play", "...", idleButtons},
        {"a first read fails", 20000, 50000, false, 0, "fail to read file", "&_&", idleButtons},
        {"a refill fails", 70000, 100000, false, 32000, "fail to read file", "^_&", idleButtons},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.what);
        zuvi::wave::testing::VirtualBehaviour behaviour;
        behaviour.failOpen = c.failOpen;
        zuvi::wave::testing::configureVirtual(behaviour);
        putSound(currentSlot(), 1, 11025, 8, testwav::patternBytes(c.stored, 3));
        slotStore.slots[currentSlot()].dataLength = c.dataLength;
        user::clearMessageBoxes();
        std::string buttonsAtBox;
        int playingAtBox = -1;
        HWND dialog = nullptr;
        onBox = [&](const MessageBoxRecord &) {
            buttonsAtBox = buttons(dialog, playIds);
            playingAtBox = playDialog.playback.playing;
        };
        run({
            [&](HWND d) {
                dialog = d;
                click(d, IDC_PLAY);
                if (c.playFirst > 0)
                    advance(c.playFirst);
            },
            [&](HWND d) {
                EXPECT_EQ(playDialog.playback.playing, 0);
                EXPECT_EQ(buttons(d, playIds), c.buttonsAfter);
                click(d, IDOK);
            },
        });
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, c.text);
        EXPECT_EQ(boxes()[0].caption, c.caption);
        EXPECT_EQ(boxes()[0].owner, nullptr);
        // The device was released and the buttons settled before the box.
        EXPECT_EQ(playingAtBox, 0);
        EXPECT_EQ(buttonsAtBox, c.buttonsAfter);
        played();
    }
}

// Each tick draws what is heard: the thousand bytes before the position,
// taken from the block that plays them. While less than that of the block
// playing has been heard, the block's first thousand bytes: the block
// before it was refilled with what comes after once it had played.
TEST_F(PlayDialog, EachTickDrawsTheBytesHeardFromTheBlockPlaying) {
    struct Case {
        uint32_t position;
        int64_t start; // the sound's byte the window starts at; -1: nothing drawn
        uint32_t count;
    };
    // Blocks: 0 (0-31999), 1 (32000-63999), 0 (64000-95999), 1 (96000-99999).
    const Case cases[] = {{999, -1, 0},         {1000, 0, 1000},      {20000, 19000, 1000},
                          {32999, 32000, 1000}, {33000, 32000, 1000}, {40000, 39000, 1000},
                          {63999, 62999, 1000}, {64000, 64000, 1000}, {64500, 64000, 1000},
                          {70000, 69000, 1000}, {96500, 96000, 1000}, {99999, 98999, 1000}};
    Bytes sound = testwav::patternBytes(100000, 8);
    putSound(currentSlot(), 1, 11025, 8, sound);
    std::vector<Step> steps;
    steps.push_back([](HWND d) { click(d, IDC_PLAY); });
    uint32_t at = 0;
    for (const Case &c : cases) {
        steps.push_back([c, at](HWND) { advance(c.position - at); });
        steps.push_back([c, &sound](HWND d) {
            SCOPED_TRACE(::testing::Message() << "position " << c.position);
            user::SurfaceCopy before[2] = {stripNow(d, IDC_STRIP0), stripNow(d, IDC_STRIP1)};
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            for (int i = 0; i < 2; ++i) {
                user::SurfaceCopy now = stripNow(d, i == 0 ? IDC_STRIP0 : IDC_STRIP1);
                ASSERT_GT(now.width, 0);
                if (c.start < 0) {
                    EXPECT_TRUE(samePixels(now, before[i]));
                    continue;
                }
                // A mono sound's lower strip is drawn too, as channel 1, and
                // so shows each frame's following sample.
                std::vector<char> heard = windowAndFollowing(
                    sound.data() + c.start, c.count,
                    static_cast<uint32_t>(c.start + c.count) % TransferBufferSize);
                EXPECT_TRUE(samePixels(now, expectedStrip(now.width, now.height, heard.data(),
                                                          c.count, 1, static_cast<uint16_t>(i), 8)))
                    << "strip " << i;
                EXPECT_EQ(playDialog.scopeDrawn, 1);
            }
        });
        at = c.position;
    }
    steps.push_back([](HWND d) {
        click(d, IDC_STOP);
        click(d, IDOK);
    });
    run(std::move(steps));
}

TEST_F(PlayDialog, OnceIdleAPaintedStripIsBlankedAndTheNextTickLeavesTheStripsAlone) {
    putSound(currentSlot(), 2, 11025, 16, testwav::patternBytes(64000, 9));
    run({
        [](HWND d) {
            click(d, IDC_PLAY);
            advance(2000);
        },
        [](HWND d) {
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            click(d, IDC_STOP);
            user::SurfaceCopy traced = stripNow(d, IDC_STRIP1);
            ASSERT_FALSE(samePixels(traced, blankStrip(traced.width, traced.height)));
            // The paint request of strip 0 while idle.
            HWND strip = GetDlgItem(d, IDC_STRIP0);
            DRAWITEMSTRUCT item = {};
            item.CtlType = ODT_BUTTON;
            item.CtlID = IDC_STRIP0;
            item.itemAction = ODA_DRAWENTIRE;
            item.hwndItem = strip;
            item.hDC = GetDC(strip);
            GetClientRect(strip, &item.rcItem);
            SendMessageA(d, WM_DRAWITEM, IDC_STRIP0, reinterpret_cast<LPARAM>(&item));
            ReleaseDC(strip, item.hDC);
            EXPECT_EQ(playDialog.scopeDrawn, 0);
            user::SurfaceCopy blanked = stripNow(d, IDC_STRIP0);
            EXPECT_TRUE(samePixels(blanked, blankStrip(blanked.width, blanked.height)));
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            EXPECT_TRUE(samePixels(stripNow(d, IDC_STRIP1), traced));
            click(d, IDOK);
        },
    });
}

TEST_F(PlayDialog, StripsAreBlankedOnTheFirstTickAfterThePlaybackEnds) {
    putSound(currentSlot(), 1, 11025, 8, testwav::patternBytes(40000, 10));
    run({
        [](HWND d) {
            click(d, IDC_PLAY);
            advance(5000);
        },
        [](HWND d) {
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            EXPECT_EQ(playDialog.scopeDrawn, 1);
            advance(35000);
        },
        [](HWND d) {
            EXPECT_EQ(buttons(d, playIds), idleButtons);
            SendMessageA(d, WM_TIMER, ScopeTimer, 0);
            EXPECT_EQ(playDialog.scopeDrawn, 0);
            for (int id : {IDC_STRIP0, IDC_STRIP1}) {
                user::SurfaceCopy now = stripNow(d, id);
                EXPECT_TRUE(samePixels(now, blankStrip(now.width, now.height))) << id;
            }
            click(d, IDOK);
        },
    });
}

TEST_F(PlayDialog, APlaybackKeepsItsPlaceWhenTheFileIsReadElsewhereBetweenBlocks) {
    Bytes sound = testwav::patternBytes(100000, 11);
    putSound(currentSlot(), 1, 11025, 8, sound);
    HMMIO file = slotStore.slots[currentSlot()].file;
    auto wander = [file] {
        // As a waveform rebuild does: the same file, read from elsewhere.
        char scratch[100];
        mmioSeek(file, 48 + 7, SEEK_SET);
        mmioRead(file, scratch, sizeof scratch);
    };
    run({
        [&](HWND d) {
            click(d, IDC_PLAY);
            wander();
            advance(32000);
        },
        [&](HWND) {
            wander();
            advance(32000);
        },
        [&](HWND) {
            wander();
            advance(32000);
        },
        [&](HWND) { advance(4000); },
        [&](HWND d) {
            EXPECT_EQ(played(), sound);
            click(d, IDOK);
        },
    });
}

} // namespace
} // namespace devicetest
