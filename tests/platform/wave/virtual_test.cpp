// The device API on the virtual device: what a sound server cannot stage
// (a refused format, a failed open, no capability, a block never handed
// back, the order of blocks when a reset races the device's clock), and the
// queue rules every backend shares.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/wave/wave_testing.h"
#include "tests/platform/wave/driver.h"

namespace {

using namespace wavetest;
using namespace std::chrono_literals;
namespace vt = zuvi::wave::testing;

// A queued message as the window got it: wParam carries the device handle, lParam the address of
// the WAVEHDR that came back.
struct Notice {
    UINT message;
    WPARAM device;
    LPARAM header;
};

// Each test starts from the virtual backend with default behaviour; a test that wants other
// behaviour sets it before it opens a device. The device's time moves when advanceVirtual is
// called, counted in sample frames, so the byte counts in the single-threaded tests are exact.
class VirtualDevice : public ::testing::Test {
  protected:
    void SetUp() override {
        vt::useVirtualBackend();
        vt::configureVirtual({});
    }
    // A null window takes the thread's messages for any window, a left-over WM_QUIT included, so
    // that nothing queued by one test reaches the next.
    void TearDown() override {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    // Takes the notices queued for the window, in order.
    std::vector<Notice> notices() {
        // Each call empties the window's queue, so a later count covers just the notices that came
        // since the last call. Other messages are dropped.
        std::vector<Notice> out;
        MSG m;
        while (PeekMessageA(&m, window.hwnd(), 0, 0, PM_REMOVE)) {
            if (m.message == MM_WOM_DONE || m.message == MM_WIM_DATA) {
                out.push_back({m.message, m.wParam, m.lParam});
            }
        }
        return out;
    }
    // Notices go to the fixture's window, where they wait in the queue until notices() takes them.
    // With EXPECT the test goes on after a failed open.
    HWAVEOUT openOut(const WAVEFORMATEX &f = pcmFormat(1, 11025, 8)) {
        HWAVEOUT out = nullptr;
        EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                              CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        return out;
    }
    HWAVEIN openIn(const WAVEFORMATEX &f = pcmFormat(1, 11025, 8)) {
        HWAVEIN in = nullptr;
        EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                             CALLBACK_WINDOW),
                  MMSYSERR_NOERROR);
        return in;
    }
    // The header points into the vector's storage, so the vector must outlive the block's time in
    // the queue and must not be resized meanwhile.
    static WAVEHDR header(std::vector<BYTE> &bytes) {
        WAVEHDR h{};
        h.lpData = reinterpret_cast<LPSTR>(bytes.data());
        h.dwBufferLength = static_cast<DWORD>(bytes.size());
        return h;
    }
    NoticeWindow window{nullptr};
};

struct FormatCase {
    const char *what;
    WAVEFORMATEX format;
    MMRESULT expected;
};

WAVEFORMATEX with(WAVEFORMATEX f, void (*change)(WAVEFORMATEX &)) {
    change(f);
    return f;
}

// The last two break a derived field alone. Two channels of 16 bits make a block of 4 bytes and
// the case says 2; 22050 one-byte frames a second need a byte rate of 22050 and the case says
// 11025.
const FormatCase formatCases[] = {
    {"u8 mono 11025", pcmFormat(1, 11025, 8), MMSYSERR_NOERROR},
    {"s16 stereo 44100", pcmFormat(2, 44100, 16), MMSYSERR_NOERROR},
    {"u8 stereo 8000", pcmFormat(2, 8000, 8), MMSYSERR_NOERROR},
    {"not PCM", with(pcmFormat(1, 11025, 8), [](WAVEFORMATEX &f) { f.wFormatTag = 3; }),
     WAVERR_BADFORMAT},
    {"no channels", pcmFormat(0, 11025, 8), WAVERR_BADFORMAT},
    {"three channels", pcmFormat(3, 11025, 8), WAVERR_BADFORMAT},
    {"24 bits", pcmFormat(1, 11025, 24), WAVERR_BADFORMAT},
    {"12 bits", pcmFormat(1, 11025, 12), WAVERR_BADFORMAT},
    {"rate 0", pcmFormat(1, 0, 8), WAVERR_BADFORMAT},
    {"block align off", with(pcmFormat(2, 11025, 16), [](WAVEFORMATEX &f) { f.nBlockAlign = 2; }),
     WAVERR_BADFORMAT},
    {"byte rate off",
     with(pcmFormat(1, 22050, 8), [](WAVEFORMATEX &f) { f.nAvgBytesPerSec = 11025; }),
     WAVERR_BADFORMAT},
};

// A query takes no handle and opens nothing; the open that follows must give the same answer. An
// accepted device is closed again before the next case, and a refused one must leave the handle
// null.
TEST_F(VirtualDevice, FormatsAreCheckedTheSameByQueryAndByOpen) {
    for (const FormatCase &c : formatCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.expected);
        EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY),
                  c.expected);
        HWAVEOUT out = nullptr;
        EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &c.format, 0, 0, CALLBACK_NULL), c.expected);
        if (c.expected == MMSYSERR_NOERROR) {
            EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        } else {
            EXPECT_EQ(out, nullptr);
        }
    }
}

// The refused entry is channels, rate, bits. The accepted format differs from it in the rate
// alone, so a device that went by channels and bits would fail here.
TEST_F(VirtualDevice, ADeviceThatRefusesOneFormatTakesTheOthers) {
    vt::VirtualBehaviour b;
    b.refused = {{2, 44100, 16}};
    vt::configureVirtual(b);
    WAVEFORMATEX refused = pcmFormat(2, 44100, 16), taken = pcmFormat(2, 22050, 16);
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &refused, 0, 0, WAVE_FORMAT_QUERY),
              WAVERR_BADFORMAT);
    EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &taken, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
    HWAVEIN in = nullptr;
    EXPECT_EQ(waveInOpen(&in, WAVE_MAPPER, &refused, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                         CALLBACK_WINDOW),
              WAVERR_BADFORMAT);
    EXPECT_EQ(in, nullptr);
}

// Each call has one wrong argument, so the code returned can be tied to it: the device id, the
// callback type, the missing format. None of them may set the handle.
TEST_F(VirtualDevice, OpenArgumentsOtherThanTheDefaultDeviceAndAWindowAreRefused) {
    WAVEFORMATEX f = pcmFormat(1, 11025, 8);
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveOutOpen(&out, 5, &f, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, 0x00030000 /* a function */),
              MMSYSERR_INVALFLAG);
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, nullptr, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_EQ(out, nullptr);
}

TEST_F(VirtualDevice, AFailedOpenLeavesNoDevice) {
    vt::VirtualBehaviour b;
    b.failOpen = true;
    vt::configureVirtual(b);
    WAVEFORMATEX f = pcmFormat(1, 11025, 8);
    HWAVEOUT out = nullptr;
    HWAVEIN in = nullptr;
    EXPECT_NE(waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                          CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    EXPECT_NE(waveInOpen(&in, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                         CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(in, nullptr);
    // The format itself is fine: a query still says yes.
    EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
}

TEST_F(VirtualDevice, CapabilitiesAreReportedOrMissing) {
    vt::VirtualBehaviour b;
    b.formats = WAVE_FORMAT_4M08;
    vt::configureVirtual(b);
    WAVEINCAPSA caps{};
    ASSERT_EQ(waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwFormats, static_cast<DWORD>(WAVE_FORMAT_4M08));
    EXPECT_EQ(caps.wChannels, 2);
    EXPECT_GT(std::strlen(caps.szPname), 0u);

    b.noCapability = true;
    vt::configureVirtual(b);
    EXPECT_NE(waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
}

// Follows one header through its life. Prepare sets PREPARED, write clears an old DONE and adds
// INQUEUE, the device swaps INQUEUE for DONE when the block has played, and unprepare takes
// PREPARED away and leaves DONE.
TEST_F(VirtualDevice, HeaderFlagsFollowPrepareQueueAndHandBack) {
    HWAVEOUT out = openOut();
    std::vector<BYTE> bytes(100, 0x90);
    WAVEHDR h = header(bytes);
    EXPECT_EQ(waveOutWrite(out, &h, sizeof h), WAVERR_UNPREPARED);
    EXPECT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(h.dwFlags, static_cast<DWORD>(WHDR_PREPARED));
    h.dwFlags |= WHDR_DONE; // left from an earlier round
    ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(h.dwFlags, static_cast<DWORD>(WHDR_PREPARED | WHDR_INQUEUE));
    // While the block is queued, writing it again, unpreparing it and closing the device are
    // refused with the same code, and none of them may disturb the block: it still plays once
    // below.
    EXPECT_EQ(waveOutWrite(out, &h, sizeof h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);

    vt::advanceVirtual(100);
    EXPECT_EQ(loadFlags(h), static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    std::vector<Notice> got = notices();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(MM_WOM_DONE));
    EXPECT_EQ(got[0].device, reinterpret_cast<WPARAM>(out));
    EXPECT_EQ(got[0].header, reinterpret_cast<LPARAM>(&h));
    EXPECT_EQ(vt::takePlayed(), bytes);

    EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(h.dwFlags, static_cast<DWORD>(WHDR_DONE));
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(VirtualDevice, StaleAndWrongHandlesAreInvalid) {
    HWAVEOUT out = openOut();
    HWAVEIN in = openIn();
    ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    std::vector<BYTE> bytes(10);
    WAVEHDR h = header(bytes);
    MMTIME t{};
    t.wType = TIME_BYTES;
    auto wrongOut = reinterpret_cast<HWAVEOUT>(in); // an input handle used for output
    // The input is still open during this loop, so that its handle is refused for its kind and not
    // for being closed. It is closed after the loop and then tried as a stale input handle.
    for (HWAVEOUT bad : {out, wrongOut, static_cast<HWAVEOUT>(nullptr)}) {
        EXPECT_EQ(waveOutPrepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutUnprepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutWrite(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutPause(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutRestart(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutReset(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutGetPosition(bad, &t, sizeof t), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveOutClose(bad), MMSYSERR_INVALHANDLE);
    }
    ASSERT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    for (HWAVEIN bad : {in, static_cast<HWAVEIN>(nullptr)}) {
        EXPECT_EQ(waveInPrepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInUnprepareHeader(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInAddBuffer(bad, &h, sizeof h), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInStart(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInStop(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInReset(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInGetPosition(bad, &t, sizeof t), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(waveInClose(bad), MMSYSERR_INVALHANDLE);
    }
}

// The format has 4 bytes a frame and 88200 bytes a second, so advancing 11025 frames gives 44100
// bytes, 11025 samples or 500 ms.
TEST_F(VirtualDevice, PositionIsAnsweredInBytesSamplesOrMilliseconds) {
    HWAVEOUT out = openOut(pcmFormat(2, 22050, 16));
    std::vector<BYTE> bytes(88200); // one second
    WAVEHDR h = header(bytes);
    waveOutPrepareHeader(out, &h, sizeof h);
    waveOutWrite(out, &h, sizeof h);
    vt::advanceVirtual(11025); // half a second
    struct Case {
        UINT type;
        UINT answeredAs;
        DWORD value;
    };
    // A time type the device does not support is answered in bytes, with wType changed to say so;
    // a caller must look at wType before it uses the value.
    for (Case c : {Case{TIME_BYTES, TIME_BYTES, 44100}, Case{TIME_SAMPLES, TIME_SAMPLES, 11025},
                   Case{TIME_MS, TIME_MS, 500}, Case{0x0008 /* SMPTE */, TIME_BYTES, 44100}}) {
        MMTIME t{};
        t.wType = c.type;
        ASSERT_EQ(waveOutGetPosition(out, &t, sizeof t), MMSYSERR_NOERROR);
        EXPECT_EQ(t.wType, c.answeredAs);
        EXPECT_EQ(t.u.cb, c.value) << "type " << c.type;
    }
    // Reset hands the half-played block back, which lets the unprepare and the close below
    // succeed, and sets the position to 0.
    waveOutReset(out);
    MMTIME t{};
    t.wType = TIME_BYTES;
    waveOutGetPosition(out, &t, sizeof t);
    EXPECT_EQ(t.u.cb, 0u);
    waveOutUnprepareHeader(out, &h, sizeof h);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// While paused, 1000 frames pass and play nothing. After the restart 350 frames finish the first
// block (300) and take 50 from the second; the next pause holds the position at 350 through
// another 1000. The last restart plays the 150 that are left. One notice is due at each of the two
// block ends.
TEST_F(VirtualDevice, PauseHoldsThePositionAndTheQueuedBlocks) {
    HWAVEOUT out = openOut();
    std::vector<BYTE> a = knownSound(300, 1), b = knownSound(200, 2);
    WAVEHDR ha = header(a), hb = header(b);
    waveOutPrepareHeader(out, &ha, sizeof ha);
    waveOutPrepareHeader(out, &hb, sizeof hb);
    waveOutPause(out); // the program's start: pause, queue both, restart
    waveOutWrite(out, &ha, sizeof ha);
    waveOutWrite(out, &hb, sizeof hb);
    vt::advanceVirtual(1000);
    EXPECT_TRUE(vt::takePlayed().empty());
    EXPECT_TRUE(notices().empty());
    waveOutRestart(out);
    vt::advanceVirtual(350);
    waveOutPause(out);
    vt::advanceVirtual(1000);
    MMTIME t{};
    t.wType = TIME_BYTES;
    waveOutGetPosition(out, &t, sizeof t);
    EXPECT_EQ(t.u.cb, 350u);
    EXPECT_EQ(notices().size(), 1u);
    waveOutRestart(out);
    vt::advanceVirtual(1000);
    std::vector<BYTE> played = vt::takePlayed(), both = a;
    both.insert(both.end(), b.begin(), b.end());
    EXPECT_EQ(played, both);
    EXPECT_EQ(notices().size(), 1u);
    waveOutClose(out);
}

// A reset returns the blocks in the order written, the partly played one first, with DONE set and
// INQUEUE cleared although just 200 of the 1500 bytes were played.
TEST_F(VirtualDevice, ResetHandsBackEveryBlockInOrderOnceEach) {
    HWAVEOUT out = openOut();
    std::vector<std::vector<BYTE>> data{knownSound(500, 3), knownSound(500, 4), knownSound(500, 5)};
    std::vector<WAVEHDR> h;
    h.reserve(data.size());
    for (auto &d : data) {
        h.push_back(header(d));
    }
    for (auto &x : h) {
        waveOutPrepareHeader(out, &x, sizeof x);
        waveOutWrite(out, &x, sizeof x);
    }
    vt::advanceVirtual(200); // part of the first block
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    std::vector<Notice> got = notices();
    ASSERT_EQ(got.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got[i].header, reinterpret_cast<LPARAM>(&h[i]));
        EXPECT_EQ(loadFlags(h[i]), static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    }
    // The 300 bytes left of the first block and the two blocks after it are dropped: they are not
    // played later, and no second notice comes for them.
    vt::advanceVirtual(2000); // nothing is left to play
    EXPECT_EQ(vt::takePlayed().size(), 200u);
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// 1300 bytes fill the first 1000-byte block and put 300 in the second. Stop returns the block
// being filled and keeps the untouched third one queued; reset then returns that one with 0 bytes
// recorded.
TEST_F(VirtualDevice, InputStopAndResetHandBackWhatTheBlocksHold) {
    HWAVEIN in = openIn();
    std::vector<BYTE> a(1000), b(1000), c(1000);
    WAVEHDR ha = header(a), hb = header(b), hc = header(c);
    for (WAVEHDR *x : {&ha, &hb, &hc}) {
        waveInPrepareHeader(in, x, sizeof *x);
        waveInAddBuffer(in, x, sizeof *x);
    }
    std::vector<BYTE> fed = knownSound(1300, 6);
    vt::supplyCapture(fed);
    vt::advanceVirtual(5000); // not started: nothing is recorded
    EXPECT_TRUE(notices().empty());
    waveInStart(in);
    vt::advanceVirtual(5000);
    // The first block is full; the second holds the rest. Stop hands it back.
    waveInStop(in);
    EXPECT_EQ(loadFlags(hb) & WHDR_DONE, static_cast<DWORD>(WHDR_DONE));
    EXPECT_EQ(ha.dwBytesRecorded, 1000u);
    EXPECT_EQ(hb.dwBytesRecorded, 300u);
    EXPECT_TRUE(std::equal(fed.begin(), fed.begin() + 1000, a.begin()));
    EXPECT_TRUE(std::equal(fed.begin() + 1000, fed.end(), b.begin()));
    EXPECT_EQ(loadFlags(hc) & WHDR_INQUEUE,
              static_cast<DWORD>(WHDR_INQUEUE)); // empty, stays queued
    waveInReset(in);
    std::vector<Notice> got = notices();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(MM_WIM_DATA));
    EXPECT_EQ(got[0].header, reinterpret_cast<LPARAM>(&ha));
    EXPECT_EQ(got[1].header, reinterpret_cast<LPARAM>(&hb));
    EXPECT_EQ(got[2].header, reinterpret_cast<LPARAM>(&hc));
    EXPECT_EQ(hc.dwBytesRecorded, 0u);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// holdBlocks makes the device keep a block it would otherwise return. 500 bytes are supplied for a
// block of 100, so the block is not waiting for data.
TEST_F(VirtualDevice, ABlockNeverHandedBackKeepsTheDeviceBusyUntilReset) {
    vt::VirtualBehaviour b;
    b.holdBlocks = true;
    vt::configureVirtual(b);
    HWAVEIN in = openIn();
    std::vector<BYTE> a(100);
    WAVEHDR h = header(a);
    waveInPrepareHeader(in, &h, sizeof h);
    waveInAddBuffer(in, &h, sizeof h);
    vt::supplyCapture(knownSound(500, 7));
    waveInStart(in);
    vt::advanceVirtual(500);
    waveInStop(in);
    // What the program's Stop wait would see: never done.
    auto until = Clock::now() + 100ms;
    while (Clock::now() < until) {
        ASSERT_EQ(loadFlags(h) & WHDR_DONE, 0u);
    }
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(waveInUnprepareHeader(in, &h, sizeof h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveInClose(in), WAVERR_STILLPLAYING);
    // Reset is the way out: it returns the held block with one notice, and the close that was
    // refused before now succeeds.
    ASSERT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_EQ(loadFlags(h) & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
    EXPECT_EQ(notices().size(), 1u);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// After the loss the handle stays valid but the device is dead: position, write, pause and restart
// report MMSYSERR_NODRIVER, while reset, unprepare and close succeed so that a program can clean
// up as usual. The third block is prepared before the loss and written after it, to show that a
// refused write leaves its flags alone.
TEST_F(VirtualDevice, ALostOutputHandsBackItsBlocksAndThenOnlyLetsGo) {
    HWAVEOUT out = openOut();
    std::vector<BYTE> a = knownSound(500, 8), b = knownSound(500, 9), c = knownSound(500, 10);
    WAVEHDR ha = header(a), hb = header(b), hc = header(c);
    for (WAVEHDR *x : {&ha, &hb, &hc}) {
        waveOutPrepareHeader(out, x, sizeof *x);
    }
    waveOutWrite(out, &ha, sizeof ha);
    waveOutWrite(out, &hb, sizeof hb);
    vt::advanceVirtual(200); // into the first block
    ASSERT_EQ(notices().size(), 0u);

    vt::loseVirtualDevices();
    std::vector<Notice> got = notices();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(MM_WOM_DONE));
    EXPECT_EQ(got[0].header, reinterpret_cast<LPARAM>(&ha));
    EXPECT_EQ(got[1].header, reinterpret_cast<LPARAM>(&hb));
    for (WAVEHDR *x : {&ha, &hb}) {
        EXPECT_EQ(loadFlags(*x), static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    }
    DWORD position = 0;
    EXPECT_EQ(bytePosition(out, position), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutWrite(out, &hc, sizeof hc), MMSYSERR_NODRIVER);
    EXPECT_EQ(loadFlags(hc), static_cast<DWORD>(WHDR_PREPARED)); // not queued
    EXPECT_EQ(waveOutPause(out), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutRestart(out), MMSYSERR_NODRIVER);
    vt::advanceVirtual(5000);
    EXPECT_EQ(vt::takePlayed().size(), 200u); // nothing played after the loss
    EXPECT_TRUE(notices().empty());

    EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_TRUE(notices().empty()); // everything was handed back already
    for (WAVEHDR *x : {&ha, &hb, &hc}) {
        EXPECT_EQ(waveOutUnprepareHeader(out, x, sizeof *x), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    // The next device is a new one, as on a server that came back.
    HWAVEOUT again = openOut();
    waveOutPrepareHeader(again, &hc, sizeof hc);
    ASSERT_EQ(waveOutWrite(again, &hc, sizeof hc), MMSYSERR_NOERROR);
    vt::advanceVirtual(500);
    EXPECT_EQ(vt::takePlayed(), c);
    EXPECT_EQ(bytePosition(again, position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 500u);
    ASSERT_EQ(notices().size(), 1u);
    waveOutUnprepareHeader(again, &hc, sizeof hc);
    EXPECT_EQ(waveOutClose(again), MMSYSERR_NOERROR);
}

// 1300 bytes fill the first block and put 300 in the second. Unlike a stop, which keeps an empty
// block queued, the loss returns the empty third one as well, with 0 bytes recorded. The fourth is
// offered after the loss and refused.
TEST_F(VirtualDevice, ALostInputHandsBackTheBytesRecordedSoFar) {
    HWAVEIN in = openIn();
    std::vector<BYTE> a(1000), b(1000), c(1000), d(1000);
    WAVEHDR ha = header(a), hb = header(b), hc = header(c), hd = header(d);
    for (WAVEHDR *x : {&ha, &hb, &hc, &hd}) {
        waveInPrepareHeader(in, x, sizeof *x);
    }
    for (WAVEHDR *x : {&ha, &hb, &hc}) {
        waveInAddBuffer(in, x, sizeof *x);
    }
    std::vector<BYTE> fed = knownSound(1300, 11);
    vt::supplyCapture(fed);
    waveInStart(in);
    vt::advanceVirtual(5000);
    ASSERT_EQ(notices().size(), 1u); // the first block is full

    vt::loseVirtualDevices();
    std::vector<Notice> got = notices();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, static_cast<UINT>(MM_WIM_DATA));
    EXPECT_EQ(got[0].header, reinterpret_cast<LPARAM>(&hb));
    EXPECT_EQ(got[1].header, reinterpret_cast<LPARAM>(&hc));
    EXPECT_EQ(hb.dwBytesRecorded, 300u);
    EXPECT_TRUE(std::equal(fed.begin() + 1000, fed.end(), b.begin()));
    EXPECT_EQ(hc.dwBytesRecorded, 0u);
    for (WAVEHDR *x : {&hb, &hc}) {
        EXPECT_EQ(loadFlags(*x), static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    }
    MMTIME t{};
    t.wType = TIME_BYTES;
    EXPECT_EQ(waveInGetPosition(in, &t, sizeof t), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveInAddBuffer(in, &hd, sizeof hd), MMSYSERR_NODRIVER);
    EXPECT_EQ(loadFlags(hd), static_cast<DWORD>(WHDR_PREPARED));
    // A lost input cannot be started again, but stop and reset succeed with nothing to return, so
    // the usual clean-up works.
    EXPECT_EQ(waveInStart(in), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    EXPECT_TRUE(notices().empty());
    for (WAVEHDR *x : {&ha, &hb, &hc, &hd}) {
        EXPECT_EQ(waveInUnprepareHeader(in, x, sizeof *x), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

// The loss comes from another thread while the program keeps writing:
// each block whose write succeeded comes back once, in order, and a write
// that was refused leaves its block alone.
TEST_F(VirtualDevice, ALossRacingWritesHandsEveryQueuedBlockBackOnce) {
    // Many rounds, so that the loss can fall at different points among the 16 writes, before the
    // first or after the last included.
    for (int round = 0; round < 200; ++round) {
        HWAVEOUT out = openOut();
        std::vector<std::vector<BYTE>> data(16, std::vector<BYTE>(40));
        std::vector<WAVEHDR> h;
        // Each header is prepared as soon as it is added, and its address is its identity in the
        // notices, so the vector must not move its elements.
        h.reserve(data.size());
        for (auto &d : data) {
            h.push_back(header(d));
            waveOutPrepareHeader(out, &h.back(), sizeof(WAVEHDR));
        }
        std::atomic<bool> go{false};
        std::thread server([&] {
            // Spins until the main thread is about to write, which gives the writes and the loss a
            // chance to overlap instead of running one after the other.
            while (!go.load(std::memory_order_acquire)) {
            }
            // 60 frames are at most one and a half of the 40-byte blocks, so the loss can come
            // with one block played, one cut off and more waiting.
            vt::advanceVirtual(60);
            vt::loseVirtualDevices();
        });
        std::vector<LPARAM> written;
        go.store(true, std::memory_order_release);
        for (auto &x : h) {
            MMRESULT r = waveOutWrite(out, &x, sizeof x);
            if (r == MMSYSERR_NOERROR) {
                written.push_back(reinterpret_cast<LPARAM>(&x));
            } else {
                ASSERT_EQ(r, MMSYSERR_NODRIVER);
                EXPECT_EQ(loadFlags(x) & (WHDR_INQUEUE | WHDR_DONE), 0u);
            }
        }
        // After the join the loss has happened and its notices are queued, so the position must
        // fail and the list collected below is final.
        server.join();
        DWORD position = 0;
        ASSERT_EQ(bytePosition(out, position), MMSYSERR_NODRIVER);
        std::vector<LPARAM> returned;
        for (const Notice &n : notices()) {
            returned.push_back(n.header);
        }
        // Comparing the lists checks that no block is missing, doubled or out of order, and that
        // no refused block came back.
        EXPECT_EQ(returned, written) << "round " << round;
        for (auto &x : h) {
            EXPECT_EQ(loadFlags(x) & WHDR_INQUEUE, 0u);
            EXPECT_EQ(waveOutUnprepareHeader(out, &x, sizeof x), MMSYSERR_NOERROR);
        }
        ASSERT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        vt::takePlayed();
    }
}

// The device's clock runs on another thread, as a backend's does, while the
// program writes and resets: every block still comes back once, in the
// order written.
TEST_F(VirtualDevice, ResetRacingTheClockKeepsOrderAndOneNoticePerBlock) {
    HWAVEOUT out = openOut();
    std::vector<std::vector<BYTE>> data(4, std::vector<BYTE>(64));
    std::vector<WAVEHDR> h;
    h.reserve(data.size());
    for (auto &d : data) {
        h.push_back(header(d));
    }
    for (auto &x : h) {
        waveOutPrepareHeader(out, &x, sizeof x);
    }
    std::atomic<bool> stop{false};
    std::thread clock([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            // 7 does not divide 64, so steps run over block ends: nine steps play 63 bytes, and
            // the tenth takes the last one and 6 of the next block.
            vt::advanceVirtual(7);
        }
    });
    std::vector<LPARAM> written, returned;
    // At least 3000 rounds, and on until the clock has played something: on
    // a loaded machine its thread may not run at all during the first ones.
    std::size_t played = 0;
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 3000 || (played == 0 && std::chrono::steady_clock::now() < limit);
         ++round) {
        std::this_thread::yield();
        for (auto &x : h) {
            // A block is written again once INQUEUE is clear, even if its last notice still waits
            // in the window's queue, so one header can appear many times in the list. Just this
            // thread writes, so the list is the true queue order.
            if ((loadFlags(x) & WHDR_INQUEUE) == 0) {
                ASSERT_EQ(waveOutWrite(out, &x, sizeof x), MMSYSERR_NOERROR);
                written.push_back(reinterpret_cast<LPARAM>(&x));
            }
        }
        // Resetting in one round of three leaves the clock the other two to finish blocks by
        // itself, so both ways of returning a block are mixed.
        if (round % 3 == 0) {
            waveOutReset(out);
        }
        MSG m;
        while (PeekMessageA(&m, window.hwnd(), MM_WOM_DONE, MM_WOM_DONE, PM_REMOVE)) {
            returned.push_back(m.lParam);
        }
        played += vt::takePlayed().size();
    }
    // The last reset runs with the clock still going; after it nothing is queued, and after the
    // join the remaining notices can be collected in one pass.
    waveOutReset(out);
    stop.store(true, std::memory_order_relaxed);
    clock.join();
    MSG m;
    while (PeekMessageA(&m, window.hwnd(), MM_WOM_DONE, MM_WOM_DONE, PM_REMOVE)) {
        returned.push_back(m.lParam);
    }
    EXPECT_EQ(returned, written);
    EXPECT_GT(played, 0u); // the clock did play some of the blocks
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

// The program's block-streamed playback over the virtual device, the clock
// run from another thread: block lengths and notices as the sound's length
// asks, and every byte played once, in order.
TEST_F(VirtualDevice, StreamedPlaybackPlaysEveryByteInBlocksOf32000) {
    struct Case {
        std::size_t length;
        std::vector<DWORD> blocks;
    };
    // One length below the block size, one with a remainder, an exact multiple, which must not add
    // an empty third block, and one that takes four blocks.
    for (const Case &c : {Case{20000, {20000}}, Case{40000, {32000, 8000}},
                          Case{64000, {32000, 32000}}, Case{100000, {32000, 32000, 32000, 4000}}}) {
        SCOPED_TRACE(c.length);
        vt::configureVirtual({});
        std::vector<BYTE> sound = knownSound(c.length, static_cast<std::uint32_t>(c.length));
        StreamedPlayback playback(pcmFormat(1, 11025, 8), sound);
        bool ended = false;
        std::size_t notices = 0;
        // The handler refers to playback, ended and the count; the window is declared after them
        // and so is destroyed before them.
        NoticeWindow w([&](UINT message, WPARAM wp, LPARAM lp) {
            if (message != MM_WOM_DONE) {
                return;
            }
            ++notices; // also those that come after the end, which the playback ignores
            // A true result marks the end of the sound; the quit message then ends runLoop.
            if (playback.blockFinished(wp, lp)) {
                ended = true;
                PostQuitMessage(0);
            }
        });
        ASSERT_EQ(playback.start(w.hwnd()), MMSYSERR_NOERROR);
        std::atomic<bool> stop{false};
        std::thread clock([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                // 997 does not divide 32000, so block ends fall inside a step: 33 steps make 32901
                // frames, 901 of them past the first block.
                vt::advanceVirtual(997);
                std::this_thread::sleep_for(100us);
            }
        });
        bool finished = w.runLoop(10s);
        // The clock is stopped before the result is asserted: a failed ASSERT returns from the
        // test, and destroying a thread that is still joinable would end the process.
        stop.store(true, std::memory_order_relaxed);
        clock.join();
        ASSERT_TRUE(finished);
        EXPECT_TRUE(ended);
        EXPECT_EQ(playback.blockLengths, c.blocks);
        MSG m;
        // Notices still queued when the loop quit are dispatched to the handler here, so the count
        // includes them.
        while (PeekMessageA(&m, w.hwnd(), 0, 0, PM_REMOVE)) {
            DispatchMessageA(&m);
        }
        EXPECT_EQ(notices, c.blocks.size()); // one per block written
        EXPECT_EQ(vt::takePlayed(), sound);
    }
}

} // namespace
