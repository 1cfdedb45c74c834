// Without a reachable sound server the devices say so quickly: a socket
// nobody listens on fails at once, and one that accepts and never answers
// fails when the connection timer rings, well before libpulse's own 30 s.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/wave/wave_testing.h"
#include "tests/platform/wave/driver.h"

namespace {

using namespace wavetest;
namespace fs = std::filesystem;

class NoServer : public ::testing::Test {
  protected:
    void SetUp() override {
        zuvi::wave::testing::usePulseBackend();
        char pattern[] = "/tmp/zuvi-noserver.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        if (listener >= 0) {
            ::close(listener);
        }
        fs::remove_all(folder);
    }
    void pointAt(const std::string &socketPath) {
        ::setenv("PULSE_SERVER", ("unix:" + socketPath).c_str(), 1);
    }
    // Every call that needs the server fails, each within the bound.
    void expectQuickFailures() {
        using Clock = std::chrono::steady_clock;
        WAVEFORMATEX f = pcmFormat(1, 11025, 8);
        auto t0 = Clock::now();
        WAVEINCAPSA caps{};
        EXPECT_NE(waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps), MMSYSERR_NOERROR);
        auto t1 = Clock::now();
        EXPECT_LT(t1 - t0, std::chrono::seconds(3));
        EXPECT_NE(waveInOpen(nullptr, WAVE_MAPPER, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
        HWAVEOUT out = nullptr;
        EXPECT_NE(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        EXPECT_EQ(out, nullptr);
        HWAVEIN in = nullptr;
        EXPECT_NE(waveInOpen(&in, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        EXPECT_EQ(in, nullptr);
        EXPECT_LT(Clock::now() - t1, std::chrono::seconds(3 * 3));
    }
    std::string folder;
    int listener = -1;
};

TEST_F(NoServer, NobodyListeningFailsAtOnce) {
    pointAt(folder + "/native"); // no such socket
    expectQuickFailures();
}

TEST_F(NoServer, AServerThatNeverAnswersFailsWhenTheTimerRings) {
    std::string path = folder + "/native";
    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::copy(path.begin(), path.end(), addr.sun_path);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    // Connections queue up here and are never accepted, let alone answered.
    ASSERT_EQ(::listen(listener, 16), 0);
    pointAt(path);
    expectQuickFailures();
}

} // namespace
