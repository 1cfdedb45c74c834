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

struct pa_simple;

namespace wavetest {

// The tests that need the server skip without it.
bool haveServer();

// What the server under test does that a test has to allow for, as the
// script that started it says (SOUND_SERVER, PW_RATES).
struct ServerTraits {
    bool pipewire = false;
    // The graph runs at one rate and resamples every other: bytes change on
    // the way, lengths and levels do not.
    bool resamples = false;
    // A pipe source sends silence while nobody writes to it.
    bool clockedSources = false;
};
ServerTraits serverTraits();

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

// Records a sink's monitor in the sink's own format, from a thread of its own.
class MonitorCapture {
  public:
    MonitorCapture(const std::string &sink, const WAVEFORMATEX &format);
    ~MonitorCapture();
    // True once the monitor has started to deliver.
    bool started() const { return started_; }
    std::vector<BYTE> stop();
    // Stops once the whole of `sound` has come through the monitor, or once
    // `limit` has passed: the monitor hands over what the sink played some
    // time later, and a loaded machine can make that long.
    std::vector<BYTE> stopOnceHeard(const std::vector<BYTE> &sound,
                                    std::chrono::milliseconds limit = std::chrono::seconds(5));

  private:
    void run();
    pa_simple *simple_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> total_{0};
    bool started_ = false;
    std::mutex mutex_; // guards bytes_: the reader appends, stop() takes
    std::vector<BYTE> bytes_;
    std::thread reader_;
};

// Where `sound` starts inside `capture`, if the whole of it is there.
std::optional<std::size_t> findSound(const std::vector<BYTE> &capture,
                                     const std::vector<BYTE> &sound);

} // namespace wavetest
