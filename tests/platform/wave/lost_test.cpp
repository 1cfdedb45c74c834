// A sound server that goes away under an open device: killed, or stopped
// so that it no longer answers (and, with PipeWire, its graph daemon killed
// or stopped). Each test starts a server of its own, of the kind the suite
// runs against, so the shared one is left alone. The device hands back its
// blocks, then refuses everything but what releases it; a device opened
// once the server is back works.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "platform/wave/wave_testing.h"
#include "tests/platform/wave/driver.h"
#include "tests/platform/wave/server.h"

namespace {

using namespace wavetest;
using namespace std::chrono_literals;

// Runs the same course for a playback and a recording device, once per fault. The fixture gives
// each test a private server and a window. The test queues two blocks, waits until the position
// moves, then signals the server process and collects the returned blocks as window messages.
// After checking what the lost device still accepts, it closes it, brings the server back and
// passes one short block through a second device on the same window. Notices gather in one list
// across both devices, so the short block's notice is the third.
enum class Fault { killTalker, stopTalker, killGraph, stopGraph };

const char *faultName(Fault f) {
    switch (f) {
    case Fault::killTalker:
        return "server killed";
    case Fault::stopTalker:
        return "server stopped";
    case Fault::killGraph:
        return "graph daemon killed";
    case Fault::stopGraph:
        return "graph daemon stopped";
    }
    // Reached only by a value outside the enumeration; with no default case, the compiler can warn
    // when an enumerator is left out above.
    return "";
}

// What a device posted about one block: the message tells playback from recording, and the header
// is the address of the WAVEHDR, so tests compare it with &h[i].
struct Notice {
    UINT message;
    LPARAM header;
};

class LostServer : public ::testing::TestWithParam<Fault> {
  protected:
    void SetUp() override {
        // Skipping leaves the folder empty and the server unset; TearDown still runs and has to
        // cope with both.
        if ((GetParam() == Fault::killGraph || GetParam() == Fault::stopGraph) &&
            !heard::serverUnderTest().pipewire) {
            GTEST_SKIP() << "only PipeWire has a graph daemon of its own";
        }
        zuvi::wave::testing::usePulseBackend();
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/zuvi-lost.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        server.emplace(folder + "/server");
        ASSERT_TRUE(server->start()) << "the private server did not start";
    }
    void TearDown() override {
        // The log lies in the folder deleted below, so it is copied to the test output first, and
        // only when the test failed.
        if (HasFailure() && !folder.empty()) {
            std::ifstream log(folder + "/server.log"); // what the script said
            std::cout << log.rdbuf();
        }
        // Drop the server before removing the folder it was given to work in.
        server.reset();
        if (!folder.empty()) {
            std::filesystem::remove_all(folder);
        }
        MSG m;
        // A null window matches all windows of this thread, so no leftover message reaches the
        // next test.
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    // Dispatches what the devices posted; true once `count` notices are in.
    bool waitForNotices(std::size_t count, std::chrono::milliseconds limit) {
        // Polls the queue until the deadline. Messages are read straight off it, and those that
        // are not block notices are dropped.
        auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            MSG m;
            while (PeekMessageA(&m, window.hwnd(), 0, 0, PM_REMOVE)) {
                if (m.message == MM_WOM_DONE || m.message == MM_WIM_DATA) {
                    notices.push_back({m.message, m.lParam});
                }
            }
            // The count is a total since the test began, not the number of new arrivals: after two
            // notices, waiting for 3 means waiting for one more.
            if (notices.size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Neither signal can be caught or ignored. A killed process has its sockets closed by the
    // kernel, so the other end can see a hang-up; a stopped one keeps them open and merely falls
    // silent.
    void inflict(Fault f) {
        switch (f) {
        case Fault::killTalker:
            ::kill(server->talker(), SIGKILL);
            break;
        case Fault::stopTalker:
            ::kill(server->talker(), SIGSTOP);
            break;
        case Fault::killGraph:
            ::kill(server->graph(), SIGKILL);
            break;
        case Fault::stopGraph:
            ::kill(server->graph(), SIGSTOP);
            break;
        }
    }

    // The server back as it was: a stopped one goes on, a killed one is
    // started again in its place.
    void recover(Fault f) {
        if (f == Fault::stopTalker) {
            ::kill(server->talker(), SIGCONT);
        } else if (f == Fault::stopGraph) {
            ::kill(server->graph(), SIGCONT);
        } else {
            ASSERT_TRUE(server->start()) << "the server did not start again";
        }
    }

    // Stays empty until mkdtemp has succeeded, which is how TearDown knows whether there is
    // anything to remove.
    std::string folder;
    // Optional because it can be built only once the folder exists.
    std::optional<PrivateServer> server;
    NoticeWindow window{nullptr};
    // In order of arrival and never cleared within a test, so indexes 0 and 1 belong to the lost
    // device and 2 to its successor.
    std::vector<Notice> notices;
};

// Two classes, so that playback and recording can be instantiated with different lists of faults.
class LostOutput : public LostServer {};
class LostInput : public LostServer {};

// 8-bit mono at 11025 Hz, as a new recording is: a block lasts 2.9 s, so
// both are still queued when a silent server is given up on.
const WAVEFORMATEX slow = pcmFormat(1, 11025, 8);

TEST_P(LostOutput, ItHandsBackItsBlocksAndANewOneWorksOnceTheServerIsBack) {
    const Fault fault = GetParam();
    std::vector<BYTE> sound = knownSound(64000, 3);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &slow, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                          CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    WAVEHDR h[3]{};
    for (int i = 0; i < 3; ++i) {
        // The third block shares the first one's bytes (offsets 0, 32000, 0); it is there only to
        // be refused.
        h[i].lpData = reinterpret_cast<LPSTR>(sound.data() + (i % 2) * 32000);
        h[i].dwBufferLength = 32000;
        waveOutPrepareHeader(out, &h[i], sizeof h[i]);
    }
    // Paused while writing, so that both blocks are queued before any sound moves.
    waveOutPause(out);
    waveOutWrite(out, &h[0], sizeof h[0]);
    waveOutWrite(out, &h[1], sizeof h[1]);
    waveOutRestart(out);
    // The fault must strike a stream that is really playing, hence the wait for a position above
    // zero.
    DWORD position = positionOnceStarted(out, 5s);
    ASSERT_GT(position, 0u) << "the sound did not start";

    auto faulted = Clock::now();
    inflict(fault);
    ASSERT_TRUE(waitForNotices(2, 10s)) << "the blocks did not come back";
    std::printf("[ measure  ] %s: lost after %.0f ms\n", faultName(fault),
                std::chrono::duration<double, std::milli>(Clock::now() - faulted).count());
    EXPECT_EQ(notices[0].header, reinterpret_cast<LPARAM>(&h[0]));
    EXPECT_EQ(notices[1].header, reinterpret_cast<LPARAM>(&h[1]));
    for (int i = 0; i < 2; ++i) {
        // An exact match: WHDR_INQUEUE must be gone as well, while the header stays prepared until
        // it is unprepared below.
        EXPECT_EQ(loadFlags(h[i]), static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    }

    EXPECT_EQ(bytePosition(out, position), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutWrite(out, &h[2], sizeof h[2]), MMSYSERR_NODRIVER);
    // A refused write leaves the header as it was, neither queued nor done.
    EXPECT_EQ(loadFlags(h[2]), static_cast<DWORD>(WHDR_PREPARED));
    EXPECT_EQ(waveOutPause(out), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutRestart(out), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    for (WAVEHDR &x : h) {
        EXPECT_EQ(waveOutUnprepareHeader(out, &x, sizeof x), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    // Still two in all: neither the refused write, the reset nor the close may have posted
    // another.
    EXPECT_FALSE(waitForNotices(3, 100ms)) << "a refused block came back";

    recover(fault);
    HWAVEOUT again = nullptr;
    ASSERT_EQ(waveOutOpen(&again, WAVE_MAPPER, &slow, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                          CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    WAVEHDR shortBlock{};
    shortBlock.lpData = reinterpret_cast<LPSTR>(sound.data());
    shortBlock.dwBufferLength = 1100; // a tenth of a second
    waveOutPrepareHeader(again, &shortBlock, sizeof shortBlock);
    ASSERT_EQ(waveOutWrite(again, &shortBlock, sizeof shortBlock), MMSYSERR_NOERROR);
    ASSERT_TRUE(waitForNotices(3, 10s)) << "the new device did not play";
    EXPECT_EQ(notices[2].header, reinterpret_cast<LPARAM>(&shortBlock));
    EXPECT_EQ(bytePosition(again, position), MMSYSERR_NOERROR);
    // The new device counts from zero, and at one byte per frame the finished block makes exactly
    // 1100.
    EXPECT_EQ(position, 1100u);
    waveOutUnprepareHeader(again, &shortBlock, sizeof shortBlock);
    EXPECT_EQ(waveOutClose(again), MMSYSERR_NOERROR);
}

TEST_P(LostInput, ItHandsBackWhatItHoldsAndANewOneWorksOnceTheServerIsBack) {
    const Fault fault = GetParam();
    // The default source is the sink's monitor, which sends silence.
    std::vector<BYTE> a(32000, 0x11), b(32000, 0x11), d(32000, 0x11);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &slow, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                         CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    WAVEHDR h[3]{};
    // Each block has its own memory filled with 0x11, which differs from 8-bit silence (0x80), so
    // written and untouched bytes can be told apart.
    BYTE *data[3] = {a.data(), b.data(), d.data()};
    for (int i = 0; i < 3; ++i) {
        h[i].lpData = reinterpret_cast<LPSTR>(data[i]);
        h[i].dwBufferLength = 32000;
        waveInPrepareHeader(in, &h[i], sizeof h[i]);
    }
    waveInAddBuffer(in, &h[0], sizeof h[0]);
    waveInAddBuffer(in, &h[1], sizeof h[1]);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    DWORD position = positionOnceStarted(in, 5s);
    ASSERT_GT(position, 0u) << "nothing was recorded";

    auto faulted = Clock::now();
    inflict(fault);
    ASSERT_TRUE(waitForNotices(2, 10s)) << "the blocks did not come back";
    std::printf("[ measure  ] %s: lost after %.0f ms\n", faultName(fault),
                std::chrono::duration<double, std::milli>(Clock::now() - faulted).count());
    ASSERT_EQ(notices[0].header, reinterpret_cast<LPARAM>(&h[0]));
    EXPECT_EQ(notices[1].header, reinterpret_cast<LPARAM>(&h[1]));
    // What came before the loss, and only that: the monitor's silence.
    EXPECT_GE(h[0].dwBytesRecorded, position);
    // The loss came while the first block was still filling, so it returns only partly filled.
    EXPECT_LT(h[0].dwBytesRecorded, 32000u);
    EXPECT_TRUE(
        std::all_of(a.begin(), a.begin() + h[0].dwBytesRecorded, [](BYTE x) { return x == 0x80; }));
    // The first byte past the count still has its fill: with 5000 recorded, a[4999] is 0x80 and
    // a[5000] is 0x11.
    EXPECT_EQ(a[h[0].dwBytesRecorded], 0x11);
    // The second block had not been reached; it returns empty, yet marked done and with a notice
    // like the first.
    EXPECT_EQ(h[1].dwBytesRecorded, 0u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loadFlags(h[i]), static_cast<DWORD>(WHDR_PREPARED | WHDR_DONE));
    }

    EXPECT_EQ(bytePosition(in, position), MMSYSERR_NODRIVER);
    EXPECT_EQ(waveInAddBuffer(in, &h[2], sizeof h[2]), MMSYSERR_NODRIVER);
    EXPECT_EQ(loadFlags(h[2]), static_cast<DWORD>(WHDR_PREPARED));
    EXPECT_EQ(waveInStart(in), MMSYSERR_NODRIVER);
    // Unlike starting, stopping still succeeds on a lost recording device, as do resetting and
    // closing.
    EXPECT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInReset(in), MMSYSERR_NOERROR);
    for (WAVEHDR &x : h) {
        EXPECT_EQ(waveInUnprepareHeader(in, &x, sizeof x), MMSYSERR_NOERROR);
    }
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
    EXPECT_FALSE(waitForNotices(3, 100ms)) << "a refused block came back";

    recover(fault);
    HWAVEIN again = nullptr;
    ASSERT_EQ(waveInOpen(&again, WAVE_MAPPER, &slow, reinterpret_cast<DWORD_PTR>(window.hwnd()), 0,
                         CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    // The block the lost device refused serves again. It was unprepared above, so its length may
    // change before it is prepared for the new device.
    h[2].dwBufferLength = 1100;
    waveInPrepareHeader(again, &h[2], sizeof h[2]);
    ASSERT_EQ(waveInAddBuffer(again, &h[2], sizeof h[2]), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(again), MMSYSERR_NOERROR);
    ASSERT_TRUE(waitForNotices(3, 10s)) << "the new device did not record";
    EXPECT_EQ(notices[2].header, reinterpret_cast<LPARAM>(&h[2]));
    // A recording block comes back by itself only when full, so the count equals the shortened
    // length.
    EXPECT_EQ(h[2].dwBytesRecorded, 1100u);
    waveInStop(again);
    waveInReset(again);
    waveInUnprepareHeader(again, &h[2], sizeof h[2]);
    EXPECT_EQ(waveInClose(again), MMSYSERR_NOERROR);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fault;
// failures then show words and not raw bytes.
void PrintTo(Fault f, std::ostream *os) {
    *os << faultName(f);
}

// Test names may hold only letters, digits and underscores and must be unique within the suite, so
// the spaced wording of faultName cannot be used here.
std::string faultTestName(const ::testing::TestParamInfo<Fault> &info) {
    switch (info.param) {
    case Fault::killTalker:
        return "ServerKilled";
    case Fault::stopTalker:
        return "ServerStopped";
    case Fault::killGraph:
        return "GraphDaemonKilled";
    case Fault::stopGraph:
        return "GraphDaemonStopped";
    }
    return "";
}

// Both graph daemon cases are listed whatever the server; SetUp skips them where it is not
// PipeWire.
INSTANTIATE_TEST_SUITE_P(Faults, LostOutput,
                         ::testing::Values(Fault::killTalker, Fault::stopTalker, Fault::killGraph,
                                           Fault::stopGraph),
                         faultTestName);
// A stopped graph daemon leaves a recording waiting, as a pipe source with
// no writer does on PulseAudio: not a loss a device can tell.
INSTANTIATE_TEST_SUITE_P(Faults, LostInput,
                         ::testing::Values(Fault::killTalker, Fault::stopTalker, Fault::killGraph),
                         faultTestName);

} // namespace
