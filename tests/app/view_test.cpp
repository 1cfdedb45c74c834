// The waveform in the real main window: the pixels its surface holds after
// the program painted, for the sounds the view must get right, and when it
// rebuilds and when it draws from its cache.
#include "app/mainwindow.h"
#include "display/waveview.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "tests/app/program_fixture.h"

namespace {

using testwav::Bytes;

Bytes repeated(size_t count, uint8_t value) {
    return Bytes(count, value);
}

class View : public ProgramTest {
  protected:
    // Opens the sound, sizes the client area, then hands the painted pixels
    // to look.
    void show(const Bytes &samples, uint16_t channels, uint16_t bits, int w, int h,
              const std::function<void(const Pixels &)> &look) {
        writeWave("sound.wav", channels, 11025, bits, samples);
        answerFileDialogs({pick(file("sound.wav"))});
        Pixels seen;
        EXPECT_EQ(
            run({resize(w, h), command(CMD_OPEN), [&seen] { seen = mainPixels(); }, closeBox()}),
            0);
        ASSERT_EQ(seen.width, w);
        ASSERT_EQ(seen.height, h);
        look(seen);
    }
};

// The line primitive leaves out the end point of the last line, so the
// trace's last column holds one pixel less than the others.
TEST_F(View, SilenceLiesOnTheCentreRow) {
    struct Case {
        int w, h;
        uint16_t bits;
    };
    for (const Case &c : {Case{200, 100, 8}, Case{301, 151, 16}}) {
        SCOPED_TRACE(c.w);
        nextCase();
        show(repeated(static_cast<size_t>(c.w) * 5 * c.bits / 8, c.bits == 8 ? 128 : 0), 1, c.bits,
             c.w, c.h, [&](const Pixels &p) {
                 for (int x = 0; x + 1 < c.w; ++x)
                     ASSERT_EQ(p.blackRows(x), std::vector<int>{c.h / 2}) << x;
                 EXPECT_EQ(p.blackCount(), c.w - 1);
             });
    }
}

TEST_F(View, APositiveHalfWaveIsDrawnBelowTheCentreAndANegativeOneAbove) {
    Bytes frames;
    for (int f = 0; f < 800; ++f)
        frames.push_back(static_cast<uint8_t>(f < 400 ? 128 + 96 : 128 - 96));
    show(frames, 1, 8, 200, 256, [](const Pixels &p) {
        for (int x = 1; x < 99; ++x)
            EXPECT_EQ(p.blackRows(x), std::vector<int>{128 + 96}) << x;
        for (int x = 101; x < 199; ++x)
            EXPECT_EQ(p.blackRows(x), std::vector<int>{128 - 96}) << x;
    });
}

TEST_F(View, KTimesWFramesShowTheLastFrameAndOneMoreFrameIsNotShown) {
    // Silence with one loud frame at the end: with k x W frames it is the
    // last column's; with k x W + 1 it is left over and the trace stays flat.
    const int w = 100, h = 100, k = 3;
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        nextCase();
        Bytes frames = repeated(k * w + extra, 128);
        frames.back() = 255;
        show(frames, 1, 8, w, h, [&](const Pixels &p) {
            bool lowered = false;
            for (int y = h / 2 + 1; y < h; ++y)
                lowered = lowered || p.black(w - 1, y) || p.black(w - 2, y);
            EXPECT_EQ(lowered, extra == 0);
            for (int x = 0; x < w - 2; ++x)
                ASSERT_EQ(p.blackRows(x), std::vector<int>{h / 2}) << x;
        });
    }
}

TEST_F(View, AWindowWiderThanTheOldCacheIsDrawnToItsRightEdge) {
    const int w = 1500;
    Bytes frames;
    for (int f = 0; f < 2 * w; ++f)
        frames.push_back(static_cast<uint8_t>(f < w ? 128 - 64 : 128 + 64));
    show(frames, 1, 8, w, 128, [&](const Pixels &p) {
        EXPECT_EQ(p.blackRows(10), std::vector<int>{64 - 32});
        EXPECT_EQ(p.blackRows(w - 2), std::vector<int>{64 + 32});
        EXPECT_EQ(p.blackRows(1300), std::vector<int>{64 + 32});
    });
}

TEST_F(View, AShortSoundIsSpreadOverTheWholeWidth) {
    // 4 frames over 200 columns: column x shows frame x * 4 / 200.
    const Bytes frames{128 - 100, 128 + 100, 128 - 50, 128 + 50};
    const int rowOfFrame[4] = {128 - 100, 128 + 100, 128 - 50, 128 + 50};
    show(frames, 1, 8, 200, 256, [&](const Pixels &p) {
        for (int x : {1, 30, 48, 51, 70, 98, 101, 130, 148, 151, 190, 198}) {
            std::vector<int> rows = p.blackRows(x);
            ASSERT_FALSE(rows.empty()) << x;
            EXPECT_EQ(rows.front(), rowOfFrame[x * 4 / 200]) << x;
            EXPECT_EQ(rows.size(), 1u) << x;
        }
    });
}

TEST_F(View, SoundsWithoutAWholeFrameShowNothingAsAnEmptyOneDoes) {
    // A sound shown first, so a view that draws stale columns would show it.
    struct Case {
        const char *what;
        uint16_t channels, bits;
        Bytes samples;
    };
    const Case cases[] = {
        {"4-bit: frames of 0 bytes", 1, 4, repeated(500, 0x0f)},
        {"an empty sound", 1, 8, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        nextCase();
        writeWave("loud.wav", 1, 11025, 8, repeated(1000, 255));
        writeWave("odd.wav", c.channels, 11025, c.bits, c.samples);
        answerFileDialogs({pick(file("loud.wav")), pick(file("odd.wav"))});
        int before = 0, after = -1;
        run({resize(200, 100), command(CMD_OPEN), [&] { before = mainPixels().blackCount(); },
             command(CMD_OPEN), [&] { after = mainPixels().blackCount(); }, closeBox()});
        EXPECT_GT(before, 150);
        EXPECT_EQ(after, 0);
    }
}

TEST_F(View, AResizeRebuildsForTheNewSize) {
    writeWave("sound.wav", 1, 11025, 8, repeated(2000, 128));
    answerFileDialogs({pick(file("sound.wav"))});
    Pixels small, large;
    run({resize(200, 100), command(CMD_OPEN), [&] { small = mainPixels(); }, resize(300, 160),
         [&] { large = mainPixels(); }, closeBox()});
    ASSERT_EQ(small.width, 200);
    EXPECT_EQ(small.blackRows(150), std::vector<int>{50});
    ASSERT_EQ(large.width, 300);
    ASSERT_EQ(large.height, 160);
    EXPECT_EQ(large.blackRows(150), std::vector<int>{80});
    EXPECT_EQ(large.blackRows(297), std::vector<int>{80});
    EXPECT_EQ(large.blackCount(), 299);
}

TEST_F(View, ARepaintWithAValidCacheReadsNothing) {
    // The sound's fields are changed behind the view's back: a repaint that
    // read the file again would draw the bytes as 16-bit and move the trace.
    Bytes frames;
    for (int f = 0; f < 1000; ++f)
        frames.push_back(static_cast<uint8_t>(f % 2 ? 128 + 90 : 128 - 90));
    writeWave("sound.wav", 1, 11025, 8, frames);
    answerFileDialogs({pick(file("sound.wav"))});
    Pixels first, repainted, rebuilt;
    run({resize(200, 256), command(CMD_OPEN),
         [&] {
             first = mainPixels();
             slotStore.slots[currentSlot()].bitsPerSample = 16;
             InvalidateRect(mainWindow, nullptr, TRUE);
         },
         [&] { repainted = mainPixels(); }, resize(200, 257), resize(200, 256),
         [&] {
             rebuilt = mainPixels();
             slotStore.slots[currentSlot()].bitsPerSample = 8;
         },
         closeBox()});
    EXPECT_EQ(viewValid, 1);
    ASSERT_GT(first.blackCount(), 0);
    EXPECT_EQ(repainted.at, first.at);
    EXPECT_NE(rebuilt.at, first.at);
}

// A current sound whose file holds less than the slot says (as when the
// disk no longer gives what was written): the view draws nothing it did not
// read, says so once for that sound and not at each rebuild, and an
// operation that needs the missing frames fails instead of taking silence.
TEST_F(View, ASoundItsFileDoesNotGiveWholeIsNotDrawnAndSaidOnce) {
    Bytes frames;
    for (int f = 0; f < 2000; ++f)
        frames.push_back(static_cast<uint8_t>(f % 2 ? 128 + 90 : 128 - 90));
    writeWave("sound.wav", 1, 11025, 8, frames);
    answerFileDialogs({pick(file("sound.wav")), pick(file("sound.wav"))});
    Pixels readable, unreadable, resized, reopened;
    size_t boxesAfterResize = 0;
    uint32_t generationAfterReverse = 0;
    run({resize(200, 256), command(CMD_OPEN),
         [&] {
             readable = mainPixels();
             // Four times what the file holds.
             slotStore.slots[currentSlot()].dataLength = 4 * 2000;
             viewValid = 0;
             InvalidateRect(mainWindow, nullptr, TRUE);
         },
         [&] { unreadable = mainPixels(); }, resize(300, 256),
         [&] {
             resized = mainPixels();
             boxesAfterResize = boxes().size();
         },
         command(CMD_REVERSE), [&] { generationAfterReverse = slotStore.generation; },
         command(CMD_OPEN), [&] { reopened = mainPixels(); }, closeBox()});
    EXPECT_GT(readable.blackCount(), 0);
    EXPECT_EQ(unreadable.blackCount(), 0);
    EXPECT_EQ(resized.blackCount(), 0);
    EXPECT_EQ(boxesAfterResize, 1u);
    EXPECT_EQ(generationAfterReverse, 1u) << "nothing committed";
    EXPECT_EQ(boxes(), (std::vector<BoxSeen>{notice("fail to read file", "&_&"),
                                             notice("File write fail", "^_*")}));
    EXPECT_GT(reopened.blackCount(), 0);
}

TEST_F(View, TheFirstPaintAndAnEmptySoundAreWhiteAndLeaveTheCacheAlone) {
    Pixels seen;
    int validAfterPaint = -1;
    run({resize(120, 80),
         [&] {
             seen = mainPixels();
             validAfterPaint = viewValid;
         },
         closeBox()});
    ASSERT_EQ(seen.width, 120);
    EXPECT_EQ(seen.blackCount(), 0);
    for (uint32_t p : seen.at)
        ASSERT_EQ(p, 0xFFFFFFFFu);
    EXPECT_EQ(validAfterPaint, 0);
}

} // namespace
