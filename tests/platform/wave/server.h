// The private sound server that scripts/sound-server.sh starts: choosing
// its default sink and source, capturing a sink's monitor, feeding its pipe
// sources.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wave.h"
#include "tests/support/heard.h"

struct pa_simple;

namespace wavetest {

// The tests that need the server skip without it.
bool haveServer();

// A sound server of a test's own, in a folder of its own, of the kind the
// suite runs against, started with the project's scripts (for the tests
// that kill or stop it). The process's PULSE_SERVER points at it.
class PrivateServer {
  public:
    explicit PrivateServer(std::string folder);
    ~PrivateServer();
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    // Starts it, or starts it again after stop(), in the same place.
    bool start();
    void stop();
    // The process the clients talk to (the PulseAudio daemon, or
    // pipewire-pulse), and PipeWire's own daemon (0 with PulseAudio).
    int talker() const { return talker_; }
    int graph() const { return graph_; }
    // Waits (bounded) until a process that was sent SIGKILL has gone.
    static bool waitGone(int pid);

  private:
    std::string folder_;
    std::vector<int> pids_;
    int talker_ = 0, graph_ = 0;
};
// The folder the server runs in (its pipe sources live there).
std::string serverFolder();
bool setDefaultDevices(const std::string &sink, const std::string &source);
// Writes all of `bytes` into the pipe source's fifo ("u8.fifo", "s16.fifo").
bool feedFifo(const std::string &fifo, const std::vector<BYTE> &bytes);
// Waits (bounded) until the server has read from the pipe source's fifo all
// that was written into it.
bool fifoTaken(const std::string &fifo, std::chrono::milliseconds limit);
// The silence a clocked pipe source needs after the end of what is fed: it
// reads whole pieces only, and holds back the last part of the sound until
// more comes. Nothing where sources are not clocked.
std::vector<BYTE> feedTail(const WAVEFORMATEX &f);

// Records a sink's monitor in the sink's own format (or, where the server
// resamples, 16-bit at its graph's rate), from a thread of its own, in
// pieces of `piece` each.
class MonitorCapture {
  public:
    MonitorCapture(const std::string &sink, const WAVEFORMATEX &format,
                   std::chrono::milliseconds piece = std::chrono::milliseconds(20));
    const heard::Format &captured() const { return captured_; }
    ~MonitorCapture();
    // True once the monitor has started to deliver.
    bool started() const { return started_; }
    // When the capture's byte `offset` came out of the sink, as near as the
    // monitor tells: the arrival of the piece that held it, less the time
    // the bytes after it in that piece take. Once stopped.
    std::chrono::steady_clock::time_point outAt(std::size_t offset) const;
    // The other way round: how many bytes of the capture had come out of the
    // sink by time t (those of a piece that came later counted as the time
    // they take). Once stopped.
    double outBy(std::chrono::steady_clock::time_point t) const;
    std::vector<BYTE> stop();
    // Stops once the whole of `sound` has come through the monitor, and a
    // little more after it, or once `limit` has passed: the monitor hands
    // over what the sink played some time later, and a loaded machine can
    // make that long.
    std::vector<BYTE> stopOnceHeard(const std::vector<BYTE> &sound,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5));

  private:
    void run();
    heard::Format played_, captured_;
    std::size_t pieceBytes_ = 0;
    pa_simple *simple_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> total_{0};
    bool started_ = false;
    std::mutex mutex_; // guards bytes_ and arrivals_: the reader appends, stop() takes
    std::vector<BYTE> bytes_;
    // The end of each piece read, and when it came.
    std::vector<std::pair<std::size_t, std::chrono::steady_clock::time_point>> arrivals_;
    std::thread reader_;
};

// Where `sound` starts inside `capture`, if the whole of it is there.
std::optional<std::size_t> findSound(const std::vector<BYTE> &capture,
                                     const std::vector<BYTE> &sound);

heard::Format formatOf(const WAVEFORMATEX &f);
// A sound to play or feed, and whether it came through whole, on the
// server under test (heard.h).
std::vector<BYTE> testSound(const WAVEFORMATEX &f, std::size_t bytes, std::uint32_t seed);
heard::Result hear(const std::vector<BYTE> &capture, const std::vector<BYTE> &sound,
                   const WAVEFORMATEX &f);
heard::Result hear(const MonitorCapture &monitor, const std::vector<BYTE> &capture,
                   const std::vector<BYTE> &sound, const WAVEFORMATEX &f);
// For a test's log: the hiccups the server had.
std::string hiccups(const heard::Result &r);

} // namespace wavetest
