#include "server.h"

#include <fcntl.h>
#include <pulse/simple.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace wavetest {

bool haveServer() {
    const char *server = std::getenv("PULSE_SERVER");
    return server != nullptr && *server != '\0';
}

std::string serverFolder() {
    if (const char *dir = std::getenv("PA_DIR"); dir != nullptr && *dir != '\0') {
        return dir;
    }
    // unix:FOLDER/native, as the script sets it
    const char *set = std::getenv("PULSE_SERVER");
    std::string server = set != nullptr ? set : "";
    if (server.rfind("unix:", 0) == 0) {
        server.erase(0, 5);
    }
    return server.substr(0, server.rfind('/'));
}

bool setDefaultDevices(const std::string &sink, const std::string &source) {
    std::string command =
        "pactl set-default-sink " + sink + " && pactl set-default-source " + source;
    return std::system(command.c_str()) == 0;
}

bool feedFifo(const std::string &fifo, const std::vector<BYTE> &bytes) {
    int fd = ::open((serverFolder() + "/" + fifo).c_str(), O_WRONLY);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

MonitorCapture::MonitorCapture(const std::string &sink, const WAVEFORMATEX &format) {
    pa_sample_spec ss;
    ss.format = format.wBitsPerSample == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    ss.rate = format.nSamplesPerSec;
    ss.channels = static_cast<uint8_t>(format.nChannels);
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(20000, &ss));
    attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
    int error = 0;
    simple_ = pa_simple_new(nullptr, "wave test monitor", PA_STREAM_RECORD,
                            (sink + ".monitor").c_str(), "monitor", &ss, nullptr, &attr, &error);
    if (simple_ == nullptr) {
        return;
    }
    reader_ = std::thread([this] { run(); });
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (total_.load() == 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    started_ = total_.load() > 0;
}

void MonitorCapture::run() {
    std::vector<BYTE> chunk(512);
    while (!stop_.load(std::memory_order_relaxed)) {
        int error = 0;
        if (pa_simple_read(simple_, chunk.data(), chunk.size(), &error) < 0) {
            return;
        }
        std::lock_guard lock(mutex_);
        bytes_.insert(bytes_.end(), chunk.begin(), chunk.end());
        total_.store(bytes_.size());
    }
}

std::vector<BYTE> MonitorCapture::stop() {
    stop_.store(true);
    if (reader_.joinable()) {
        reader_.join();
    }
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::vector<BYTE> MonitorCapture::stopOnceHeard(const std::vector<BYTE> &sound,
                                                std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::size_t looked = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::size_t now = total_.load();
        if (now != looked) {
            looked = now;
            std::lock_guard lock(mutex_);
            if (findSound(bytes_, sound).has_value()) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return stop();
}

MonitorCapture::~MonitorCapture() {
    stop();
    if (simple_ != nullptr) {
        pa_simple_free(simple_);
    }
}

std::optional<std::size_t> findSound(const std::vector<BYTE> &capture,
                                     const std::vector<BYTE> &sound) {
    std::size_t probe = std::min<std::size_t>(64, sound.size());
    auto at = std::search(capture.begin(), capture.end(), sound.begin(),
                          sound.begin() + static_cast<std::ptrdiff_t>(probe));
    if (at == capture.end()) {
        return std::nullopt;
    }
    auto offset = static_cast<std::size_t>(at - capture.begin());
    if (capture.size() - offset < sound.size() || !std::equal(sound.begin(), sound.end(), at)) {
        return std::nullopt;
    }
    return offset;
}

} // namespace wavetest
