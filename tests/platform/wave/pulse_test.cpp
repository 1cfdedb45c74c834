// The devices on a real sound server (the private one scripts/test starts):
// known sounds played through the program's two-block streaming and found
// again, to the byte, on the sink's monitor; known bytes fed to a pipe
// source and found again in the recording; positions against the clock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "winuser.h"
#include "platform/wave/wave_testing.h"
#include "tests/platform/wave/driver.h"
#include "tests/platform/wave/server.h"

namespace {

using namespace wavetest;
using namespace std::chrono_literals;

// As the program names itself, before its first device (the connection to
// the server is made once, and carries the name from then on).
constexpr const char *appId = "org.zuviwin.Zuviwin";

class SoundServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!haveServer()) {
            GTEST_SKIP() << "no sound server (PULSE_SERVER is not set; scripts/test starts one)";
        }
        setApplicationId(appId);
        zuvi::wave::testing::usePulseBackend();
    }
    void TearDown() override {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

TEST_F(SoundServer, CapabilitiesListEveryStandardFormat) {
    WAVEINCAPSA caps{};
    ASSERT_EQ(waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwFormats, 0xfffu);
    EXPECT_EQ(caps.wChannels, 2);
    EXPECT_GT(std::strlen(caps.szPname), 0u);
}

TEST_F(SoundServer, FormatQueriesAskTheServer) {
    struct Case {
        WAVEFORMATEX format;
        MMRESULT expected;
    };
    for (const Case &c : {Case{pcmFormat(1, 11025, 8), MMSYSERR_NOERROR},
                          Case{pcmFormat(2, 44100, 16), MMSYSERR_NOERROR},
                          Case{pcmFormat(2, 8000, 8), MMSYSERR_NOERROR},
                          Case{pcmFormat(1, 384000, 16), MMSYSERR_NOERROR},
                          Case{pcmFormat(2, 4000000, 8), WAVERR_BADFORMAT},
                          Case{pcmFormat(3, 11025, 8), WAVERR_BADFORMAT}}) {
        SCOPED_TRACE(c.format.nSamplesPerSec);
        EXPECT_EQ(waveInOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY), c.expected);
        EXPECT_EQ(waveOutOpen(nullptr, WAVE_MAPPER, &c.format, 0, 0, WAVE_FORMAT_QUERY),
                  c.expected);
        HWAVEOUT out = nullptr;
        MMRESULT opened = waveOutOpen(&out, WAVE_MAPPER, &c.format, 0, 0, CALLBACK_NULL);
        EXPECT_EQ(opened, c.expected);
        if (opened == MMSYSERR_NOERROR) {
            EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
        }
    }
}

struct PlayCase {
    const char *sink;
    WAVEFORMATEX format;
    std::size_t bytes;
    std::vector<DWORD> blocks;
};

// Each format played to a sink of its own, so the server changes nothing
// on the way unless it resamples everything (PipeWire's default). The last
// frame is heard, the last notice comes once it has been and not before, and
// the sink hears the format's silence after it.
TEST_F(SoundServer, PlayedSoundsReachTheSinkWholeAndTheLastNoticeComesAtTheEnd) {
    const PlayCase cases[] = {
        {"u8sink", pcmFormat(1, 11025, 8), 40000, {32000, 8000}},
        {"u8sink", pcmFormat(1, 11025, 8), 20000, {20000}},
        {"u8sink22050", pcmFormat(1, 22050, 8), 40000, {32000, 8000}},
        {"s16sink", pcmFormat(2, 44100, 16), 100000, {32000, 32000, 32000, 4000}},
        {"s16sink48000", pcmFormat(2, 48000, 16), 100000, {32000, 32000, 32000, 4000}},
    };
    for (const PlayCase &c : cases) {
        SCOPED_TRACE(std::string(c.sink) + " " + std::to_string(c.bytes));
        ASSERT_TRUE(setDefaultDevices(c.sink, std::string(c.sink) + ".monitor"));
        std::vector<BYTE> sound = testSound(c.format, c.bytes, static_cast<std::uint32_t>(c.bytes));
        MonitorCapture monitor(c.sink, c.format);
        ASSERT_TRUE(monitor.started());

        StreamedPlayback playback(c.format, sound);
        NoticeWindow w([&](UINT message, WPARAM wp, LPARAM lp) {
            if (message == MM_WOM_DONE && playback.blockFinished(wp, lp)) {
                PostQuitMessage(0);
            }
        });
        ASSERT_EQ(playback.start(w.hwnd()), MMSYSERR_NOERROR);
        double duration = static_cast<double>(c.bytes) / c.format.nAvgBytesPerSec;
        ASSERT_TRUE(w.runLoop(std::chrono::milliseconds(static_cast<int>(duration * 1000) + 5000)))
            << "the last notice never came";
        std::vector<BYTE> captured = monitor.stopOnceHeard(sound);

        EXPECT_EQ(playback.blockLengths, c.blocks);
        ASSERT_EQ(playback.noticeTimes.size(), c.blocks.size());
        // Blocks come back in the order written: 0, 1, 0, 1, ...
        for (std::size_t i = 0; i < playback.noticeHeaders.size(); ++i) {
            EXPECT_EQ(playback.noticeHeaders[i],
                      reinterpret_cast<LPARAM>(&playback.headers[i % 2]));
        }
        EXPECT_EQ(playback.positionAtEnd, c.bytes);
        heard::Result r = hear(monitor, captured, sound, c.format);
        EXPECT_TRUE(r.whole) << r.why << " (captured " << captured.size() << " bytes)";
        EXPECT_TRUE(r.silentAround) << r.why;
        if (!r.hiccups.empty()) {
            std::printf("[ hiccups  ] %s\n", hiccups(r).c_str());
        }
        // The last notice means the sound has been heard to its end: not
        // before it could have been, and not long after.
        double last = seconds(playback.noticeTimes.back() - playback.started);
        EXPECT_GE(last, duration - 0.02);
        EXPECT_LT(last, duration + 0.5);
    }
}

struct RecordCase {
    const char *source;
    const char *fifo;
    WAVEFORMATEX format;
    std::size_t bytes;
};

// What a recording kept against what was fed: all of it, to the byte where
// the server does not resample. A pipe source of PulseAudio sends only what
// is fed; one of PipeWire sends silence around it.
void expectKept(const std::vector<BYTE> &recorded, const std::vector<BYTE> &fed,
                const WAVEFORMATEX &f) {
    heard::Result r = hear(recorded, fed, f);
    EXPECT_TRUE(r.whole) << r.why << " (recorded " << recorded.size() << " bytes)";
    EXPECT_TRUE(r.silentAround) << r.why;
    if (!r.hiccups.empty()) {
        std::printf("[ hiccups  ] %s\n", hiccups(r).c_str());
    }
    if (!heard::serverUnderTest().clockedSources) {
        EXPECT_EQ(recorded.size(), fed.size());
        EXPECT_TRUE(recorded == fed);
    }
}

TEST_F(SoundServer, RecordingFromAFedSourceKeepsEveryByte) {
    const RecordCase cases[] = {
        {"u8fifo", "u8.fifo", pcmFormat(1, 11025, 8), 70000},
        {"s16fifo", "s16.fifo", pcmFormat(2, 44100, 16), 100000},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.source);
        ASSERT_TRUE(setDefaultDevices("s16sink", c.source));
        std::vector<BYTE> fed =
            testSound(c.format, c.bytes, static_cast<std::uint32_t>(c.bytes) + 1);
        StreamedRecording rec(c.format);
        bool stoppedCleanly = false;
        NoticeWindow w([&](UINT message, WPARAM, LPARAM) {
            if (message == MM_WIM_DATA) {
                rec.blockArrived();
            } else if (message == tickMessage && rec.recording &&
                       hear(rec.soFar(), fed, c.format).whole) {
                // Stop once everything is in and every full block has been
                // taken: a full block whose notice still waits at Stop is
                // the one Stop writes, and the part-filled one after it is
                // then dropped, as the program does.
                stoppedCleanly = rec.stop();
                PostQuitMessage(0);
            }
        });
        w.tickEvery(10ms);
        ASSERT_EQ(rec.open(w.hwnd()), MMSYSERR_NOERROR);
        rec.start();
        // The recorder runs first; then the known bytes go in.
        std::thread feeder([&] {
            EXPECT_TRUE(feedFifo(c.fifo, fed));
            EXPECT_TRUE(feedFifo(c.fifo, feedTail(c.format)));
        });
        bool finished = w.runLoop(20s);
        feeder.join();
        if (rec.recording) {
            rec.stop();
        }
        ASSERT_TRUE(finished) << hear(rec.recorded, fed, c.format).why << ", recorded "
                              << rec.recorded.size();
        EXPECT_TRUE(stoppedCleanly);
        // Full blocks, then the one being filled at Stop with the rest.
        ASSERT_FALSE(rec.blockBytes.empty());
        for (std::size_t i = 0; i + 1 < rec.blockBytes.size(); ++i) {
            EXPECT_EQ(rec.blockBytes[i], 32000u);
        }
        EXPECT_EQ(rec.blockBytes.back(), rec.recorded.size() % 32000);
        expectKept(rec.recorded, fed, c.format);
    }
}

// The program may be late to queue a block: what the server delivered in the
// meantime waits for it.
TEST_F(SoundServer, NothingIsLostWhileNoBlockIsQueued) {
    ASSERT_TRUE(setDefaultDevices("s16sink", "u8fifo"));
    WAVEFORMATEX f = pcmFormat(1, 11025, 8);
    std::vector<BYTE> fed = testSound(f, 50000, 99);
    StreamedRecording rec(f);
    NoticeWindow w(
        rec.stopOnce([&](const std::vector<BYTE> &so) { return hear(so, fed, f).whole; }));
    w.tickEvery(10ms);
    ASSERT_EQ(rec.open(w.hwnd()), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(rec.device), MMSYSERR_NOERROR);
    ASSERT_TRUE(feedFifo("u8.fifo", fed));
    ASSERT_TRUE(feedFifo("u8.fifo", feedTail(f)));
    // The server has taken it all from the pipe (a clocked source at its
    // own pace, after some silence); no block is there to take it.
    ASSERT_TRUE(fifoTaken("u8.fifo", 15s)) << "the server did not read the fed bytes";
    EXPECT_EQ(rec.position(), 0u);
    rec.start(); // queues both blocks (starting again changes nothing)
    ASSERT_TRUE(w.runLoop(10s));
    expectKept(rec.recorded, fed, f);
}

TEST_F(SoundServer, PositionsRiseStandStillWhilePausedAndFollowTheClock) {
    ASSERT_TRUE(setDefaultDevices("s16sink", "s16sink.monitor"));
    WAVEFORMATEX f = pcmFormat(2, 44100, 16);
    const double rate = f.nAvgBytesPerSec;
    std::vector<BYTE> sound = knownSound(352800, 5); // two seconds
    StreamedPlayback playback(f, sound);
    struct Sample {
        double t; // seconds since waveOutRestart returned
        DWORD position;
        bool paused;
    };
    std::vector<Sample> samples;
    bool paused = false;
    double pausedAt = 0, restartedAt = 0;
    NoticeWindow w([&](UINT message, WPARAM wp, LPARAM lp) {
        if (message == MM_WOM_DONE && playback.blockFinished(wp, lp)) {
            PostQuitMessage(0);
        } else if (message == tickMessage && playback.playing) {
            double t = seconds(Clock::now() - playback.started);
            MMTIME mt{};
            mt.wType = TIME_BYTES;
            waveOutGetPosition(playback.device, &mt, sizeof mt);
            samples.push_back({t, mt.u.cb, paused});
            if (!paused && restartedAt == 0 && t > 0.6) {
                waveOutPause(playback.device);
                paused = true;
                pausedAt = seconds(Clock::now() - playback.started);
            } else if (paused && t > pausedAt + 0.4) {
                waveOutRestart(playback.device);
                paused = false;
                restartedAt = seconds(Clock::now() - playback.started);
            }
        }
    });
    w.tickEvery(5ms);
    ASSERT_EQ(playback.start(w.hwnd()), MMSYSERR_NOERROR);
    ASSERT_TRUE(w.runLoop(10s));
    ASSERT_GT(restartedAt, 0);
    ASSERT_GT(samples.size(), 100u);

    // The sound starts to move a little after waveOutRestart (the server's
    // latency), and again after the restart that ends the pause. From each
    // of those moments the position follows the wall clock.
    const double bound = 0.050 * rate;
    double firstMove = -1, resumed = -1;
    DWORD atPause = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample &s = samples[i];
        if (i > 0) {
            EXPECT_GE(s.position, samples[i - 1].position) << "at " << s.t;
        }
        if (s.paused) {
            if (atPause == 0) {
                atPause = s.position;
            }
            EXPECT_EQ(s.position, atPause) << "moved while paused, at " << s.t;
            continue;
        }
        if (firstMove < 0) {
            if (s.position == 0) {
                continue;
            }
            firstMove = i > 0 ? samples[i - 1].t : 0;
            EXPECT_LT(firstMove, 0.1) << "the sound took long to start";
        }
        double truth;
        if (s.t < restartedAt) {
            truth = (s.t - firstMove) * rate;
        } else {
            if (resumed < 0) {
                if (s.position == atPause) {
                    continue;
                }
                resumed = samples[i - 1].t;
                EXPECT_LT(resumed - restartedAt, 0.1) << "the sound took long to resume";
            }
            truth = atPause + (s.t - resumed) * rate;
        }
        if (truth > static_cast<double>(sound.size())) {
            break;
        }
        EXPECT_NEAR(static_cast<double>(s.position), truth, bound) << "at " << s.t << " s";
    }
    EXPECT_GT(atPause, 0u);
    EXPECT_GT(resumed, 0);
}

// What `pactl list WHAT` says of the streams of the program named zuviwin.
std::vector<std::string> streamsOfZuviwin(const char *what) {
    std::string command = std::string("pactl list ") + what;
    FILE *out = ::popen(command.c_str(), "r");
    std::vector<std::string> streams;
    if (out == nullptr) {
        return streams;
    }
    std::string all;
    char line[1024];
    while (std::fgets(line, sizeof line, out) != nullptr) {
        all += line;
    }
    ::pclose(out);
    // One block per stream, each beginning at the start of a line.
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t next = all.find("\n\n", at);
        std::string block =
            all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (block.find("application.name = \"zuviwin\"") != std::string::npos) {
            streams.push_back(block);
        }
        at = next == std::string::npos ? all.size() : next + 2;
    }
    return streams;
}

// Sound mixers show a stream by the program's name and icon and sort it by
// its role: the server must have them while the stream is open.
TEST_F(SoundServer, StreamsCarryTheProgramsNameIconAndRole) {
    ASSERT_TRUE(setDefaultDevices("s16sink", "s16sink.monitor"));
    WAVEFORMATEX f = pcmFormat(1, 11025, 8);
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    HWAVEIN in = nullptr;
    ASSERT_EQ(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    std::vector<BYTE> bytes(32000, 0x80);
    WAVEHDR h{}, r{};
    h.lpData = reinterpret_cast<LPSTR>(bytes.data());
    h.dwBufferLength = 32000;
    waveOutPrepareHeader(out, &h, sizeof h);
    waveOutWrite(out, &h, sizeof h);
    std::vector<BYTE> into(32000);
    r.lpData = reinterpret_cast<LPSTR>(into.data());
    r.dwBufferLength = 32000;
    waveInPrepareHeader(in, &r, sizeof r);
    waveInAddBuffer(in, &r, sizeof r);
    waveInStart(in);
    for (const char *what : {"sink-inputs", "source-outputs"}) {
        SCOPED_TRACE(what);
        std::vector<std::string> streams = streamsOfZuviwin(what);
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_NE(streams[0].find(std::string("application.icon_name = \"") + appId + "\""),
                  std::string::npos)
            << streams[0];
        EXPECT_NE(streams[0].find("media.role = \"production\""), std::string::npos) << streams[0];
    }
    waveOutReset(out);
    waveOutUnprepareHeader(out, &h, sizeof h);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    waveInReset(in);
    waveInUnprepareHeader(in, &r, sizeof r);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}

TEST_F(SoundServer, ResetWhilePlayingHandsBothBlocksBackAndStartsAtZero) {
    ASSERT_TRUE(setDefaultDevices("s16sink", "s16sink.monitor"));
    WAVEFORMATEX f = pcmFormat(2, 44100, 16);
    // A first block of seconds, so that the reset comes inside it however
    // late this thread gets to it.
    const DWORD first = 10 * f.nAvgBytesPerSec;
    std::vector<BYTE> a = knownSound(first, 1), b = knownSound(32000, 2);
    std::vector<LPARAM> back;
    NoticeWindow w([&](UINT message, WPARAM, LPARAM lp) {
        if (message == MM_WOM_DONE) {
            back.push_back(lp);
        }
    });
    HWAVEOUT out = nullptr;
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(w.hwnd()), 0,
                          CALLBACK_WINDOW),
              MMSYSERR_NOERROR);
    WAVEHDR ha{}, hb{};
    ha.lpData = reinterpret_cast<LPSTR>(a.data());
    hb.lpData = reinterpret_cast<LPSTR>(b.data());
    ha.dwBufferLength = first;
    hb.dwBufferLength = 32000;
    waveOutPrepareHeader(out, &ha, sizeof ha);
    waveOutPrepareHeader(out, &hb, sizeof hb);
    waveOutWrite(out, &ha, sizeof ha);
    waveOutWrite(out, &hb, sizeof hb);
    DWORD position = positionOnceStarted(out, 5s);
    ASSERT_GT(position, 0u) << "the sound did not start";
    ASSERT_LT(position, first);
    ASSERT_EQ(waveOutReset(out), MMSYSERR_NOERROR);
    EXPECT_EQ(loadFlags(ha) & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
    EXPECT_EQ(loadFlags(hb) & (WHDR_DONE | WHDR_INQUEUE), static_cast<DWORD>(WHDR_DONE));
    ASSERT_EQ(bytePosition(out, position), MMSYSERR_NOERROR);
    EXPECT_EQ(position, 0u);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&m);
    }
    EXPECT_EQ(back,
              (std::vector<LPARAM>{reinterpret_cast<LPARAM>(&ha), reinterpret_cast<LPARAM>(&hb)}));
    waveOutUnprepareHeader(out, &ha, sizeof ha);
    waveOutUnprepareHeader(out, &hb, sizeof hb);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
}

} // namespace
