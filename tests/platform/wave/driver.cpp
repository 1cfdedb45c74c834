/*
 * Plays and captures PCM sound through waveOut and waveIn, streaming it in 32000-byte halves of a
 * 64000-byte buffer. Device notices are posted to a message-only window, and runLoop dispatches
 * them to a handler on its own thread, which has to pass them on to blockFinished or blockArrived.
 * In both directions the low bit of ringIndex_ picks the half that came back, so notices must be
 * handled in order with none skipped. A helper thread posts the ticks and the timeout and leaves
 * the stream state alone.
 */
#include "tests/platform/wave/driver.h"

#include <atomic>
#include <map>
#include <thread>

namespace wavetest {

WAVEFORMATEX pcmFormat(WORD channels, DWORD rate, WORD bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    // Set before nAvgBytesPerSec, which is computed from it: 2 channels of 16 bits give 4 bytes a
    // frame, and at 44100 Hz 176400 bytes a second.
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

std::vector<BYTE> knownSound(std::size_t bytes, std::uint32_t seed) {
    std::vector<BYTE> out(bytes);
    std::uint32_t x = seed * 2654435761u + 1;
    for (BYTE &b : out) {
        x = x * 1664525u + 1013904223u;
        // Take the top byte: modulo 2^32 the low bits of such a generator cycle quickly, the
        // lowest byte every 256 steps at most.
        b = static_cast<BYTE>(x >> 24);
    }
    return out;
}

MMRESULT bytePosition(HWAVEOUT out, DWORD &bytes) {
    MMTIME t{};
    t.wType = TIME_BYTES;
    MMRESULT r = waveOutGetPosition(out, &t, sizeof t);
    bytes = t.u.cb;
    return r;
}

MMRESULT bytePosition(HWAVEIN in, DWORD &bytes) {
    MMTIME t{};
    t.wType = TIME_BYTES;
    MMRESULT r = waveInGetPosition(in, &t, sizeof t);
    bytes = t.u.cb;
    return r;
}

template <typename Device>
static DWORD positionOnceStarted(Device device, std::chrono::milliseconds limit) {
    auto end = Clock::now() + limit;
    DWORD position = 0;
    // The position is read before the clock is checked, so even a zero limit gets one reading.
    while (bytePosition(device, position) == MMSYSERR_NOERROR && position == 0 &&
           Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return position;
}

DWORD positionOnceStarted(HWAVEOUT out, std::chrono::milliseconds limit) {
    // The explicit template argument matters: a plain call would prefer this non-template overload
    // and recurse forever.
    return positionOnceStarted<HWAVEOUT>(out, limit);
}

DWORD positionOnceStarted(HWAVEIN in, std::chrono::milliseconds limit) {
    return positionOnceStarted<HWAVEIN>(in, limit);
}

DWORD loadFlags(const WAVEHDR &header) {
    // The driver may set the flags from another thread. The atomic load makes a polling loop see
    // the change, and acquire order keeps later reads of the header and its data from moving ahead
    // of it.
    return std::atomic_ref<const DWORD>(header.dwFlags).load(std::memory_order_acquire);
}

namespace {
// The window procedure is static, so this map leads it from a window handle back to its object. It
// has no lock; use it from one thread.
std::map<HWND, NoticeWindow *> &windows() {
    static std::map<HWND, NoticeWindow *> all;
    return all;
}
} // namespace

NoticeWindow::NoticeWindow(std::function<void(UINT, WPARAM, LPARAM)> onMessage)
    : onMessage_(std::move(onMessage)) {
    static const ATOM registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &NoticeWindow::proc;
        wc.lpszClassName = "WaveTestNotices";
        return RegisterClassA(&wc);
    }();
    (void)registered;
    hwnd_ = CreateWindowExA(0, "WaveTestNotices", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                            nullptr);
    windows()[hwnd_] = this;
}

NoticeWindow::~NoticeWindow() {
    // Erased first, so that messages sent while the window is being destroyed no longer reach the
    // handler.
    windows().erase(hwnd_);
    DestroyWindow(hwnd_);
}

LRESULT NoticeWindow::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = windows().find(window);
    if (it != windows().end() && it->second->onMessage_) {
        it->second->onMessage_(message, wParam, lParam);
    }
    return 0;
}

void NoticeWindow::tickEvery(std::chrono::milliseconds period) {
    tick_ = period;
}

bool NoticeWindow::runLoop(std::chrono::milliseconds limit) {
    std::atomic<bool> done{false};
    bool gaveUp = false;
    auto previous = onMessage_;
    // Wraps the handler for this run only. It refers to locals of runLoop, so the previous handler
    // must be back in place before returning.
    onMessage_ = [&](UINT message, WPARAM w, LPARAM l) {
        if (message == giveUpMessage) {
            gaveUp = true;
            PostQuitMessage(0);
            return;
        }
        if (previous) {
            previous(message, w, l);
        }
    };
    // The handle and tick period are copied at thread start, so tickEvery has to be called before
    // runLoop to affect that run.
    std::thread watchdog([&, window = hwnd_, tick = tick_] {
        auto end = Clock::now() + limit;
        while (!done.load(std::memory_order_acquire)) {
            if (Clock::now() >= end) {
                // PostQuitMessage acts on the calling thread's queue, so the watchdog posts a
                // message and lets the handler quit from the loop's thread.
                PostMessageA(window, giveUpMessage, 0, 0);
                return;
            }
            if (tick.count() > 0) {
                PostMessageA(window, tickMessage, 0, 0);
                std::this_thread::sleep_for(tick);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    });
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) {
        DispatchMessageA(&m);
    }
    done.store(true, std::memory_order_release);
    // Join before draining the queue. A give-up message posted after the drain would end the next
    // runLoop at once.
    watchdog.join();
    onMessage_ = previous;
    // Whatever the watchdog posted late goes unheard.
    while (PeekMessageA(&m, hwnd_, tickMessage, giveUpMessage, PM_REMOVE)) {
    }
    return !gaveUp;
}

StreamedPlayback::StreamedPlayback(const WAVEFORMATEX &format, std::vector<BYTE> sound)
    : format_(format), sound_(std::move(sound)) {}

// Needs n to be at most 32000 and no more than what is left of the sound. Callers subtract n from
// bytesLeft_ afterwards, which keeps readAt_ + bytesLeft_ equal to the sound's size.
void StreamedPlayback::fill(int block, DWORD n) {
    WAVEHDR &h = headers[block];
    std::copy_n(sound_.begin() + static_cast<std::ptrdiff_t>(readAt_), n,
                transfer_.begin() + block * 32000);
    readAt_ += n;
    h.dwBufferLength = n;
}

MMRESULT StreamedPlayback::start(HWND window) {
    MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format_, reinterpret_cast<DWORD_PTR>(window), 0,
                             CALLBACK_WINDOW);
    if (r != MMSYSERR_NOERROR) {
        return r;
    }
    playing = true;
    ringIndex_ = 0;
    bytesLeft_ = static_cast<std::uint32_t>(sound_.size());
    readAt_ = 0;
    int used = 0;
    for (int i = 0; i < 2; ++i) {
        headers[i] = WAVEHDR{};
        headers[i].lpData = reinterpret_cast<LPSTR>(transfer_.data() + i * 32000);
        if (bytesLeft_ > 0) {
            DWORD n = std::min<std::uint32_t>(bytesLeft_, 32000);
            fill(i, n);
            waveOutPrepareHeader(device, &headers[i], sizeof(WAVEHDR));
            bytesLeft_ -= n;
            ++used;
        }
    }
    // Paused so that the device cannot start on the first block, and perhaps run dry, before the
    // second is queued.
    waveOutPause(device);
    for (int i = 0; i < used; ++i) {
        blockLengths.push_back(headers[i].dwBufferLength);
        waveOutWrite(device, &headers[i], sizeof(WAVEHDR));
    }
    waveOutRestart(device);
    started = Clock::now();
    return MMSYSERR_NOERROR;
}

// For 80000 bytes, start() queues 32000 and 32000. The first notice refills block 0 with the last
// 16000, the second finds block 0 still queued and only advances the ring, and the third finds
// nothing queued and ends the playback.
bool StreamedPlayback::blockFinished(WPARAM, LPARAM header) {
    if (!playing) {
        return false;
    }
    noticeTimes.push_back(Clock::now());
    noticeHeaders.push_back(header);
    int block = static_cast<int>(ringIndex_ & 1);
    if (bytesLeft_ > 0) {
        DWORD n = std::min<std::uint32_t>(bytesLeft_, 32000);
        fill(block, n);
        blockLengths.push_back(n);
        waveOutWrite(device, &headers[block], sizeof(WAVEHDR));
        bytesLeft_ -= n;
        ++ringIndex_;
        return false;
    }
    // All written: the playback ends with the notice of the last block queued.
    int other = block ^ 1;
    // A sound of 32000 bytes or less never uses block 1, whose length stays 0, so its first notice
    // ends the playback.
    if (headers[other].dwBufferLength > 0 && (loadFlags(headers[other]) & WHDR_INQUEUE) != 0) {
        ++ringIndex_;
        return false;
    }
    MMTIME t{};
    t.wType = TIME_BYTES;
    // Read before end(), since the reset puts the position back to 0.
    waveOutGetPosition(device, &t, sizeof t);
    positionAtEnd = t.u.cb;
    end();
    return true;
}

void StreamedPlayback::end() {
    // Reset hands back blocks still queued, which could not be unprepared or closed over
    // otherwise. Notices this causes arrive after playing is cleared, and blockFinished ignores
    // them.
    waveOutReset(device);
    waveOutUnprepareHeader(device, &headers[0], sizeof(WAVEHDR));
    waveOutUnprepareHeader(device, &headers[1], sizeof(WAVEHDR));
    waveOutClose(device);
    playing = false;
}

StreamedRecording::StreamedRecording(const WAVEFORMATEX &format) : format_(format) {}

MMRESULT StreamedRecording::open(HWND window) {
    return waveInOpen(&device, WAVE_MAPPER, &format_, reinterpret_cast<DWORD_PTR>(window), 0,
                      CALLBACK_WINDOW);
}

void StreamedRecording::start() {
    ringIndex_ = 0;
    stopRequested = false;
    for (int i = 0; i < 2; ++i) {
        headers[i] = WAVEHDR{};
        headers[i].lpData = reinterpret_cast<LPSTR>(transfer_.data() + i * 32000);
        headers[i].dwBufferLength = 32000;
        waveInPrepareHeader(device, &headers[i], sizeof(WAVEHDR));
    }
    waveInAddBuffer(device, &headers[0], sizeof(WAVEHDR));
    waveInAddBuffer(device, &headers[1], sizeof(WAVEHDR));
    recording = true;
    waveInStart(device);
}

void StreamedRecording::blockArrived() {
    if (stopRequested || !recording) {
        return;
    }
    WAVEHDR &h = headers[ringIndex_ & 1];
    // Copy before requeueing, because the driver may overwrite the block once it has it again.
    recorded.insert(recorded.end(), h.lpData, h.lpData + h.dwBytesRecorded);
    blockBytes.push_back(h.dwBytesRecorded);
    waveInAddBuffer(device, &h, sizeof(WAVEHDR));
    ++ringIndex_;
}

bool StreamedRecording::stop() {
    // Set before waveInStop, so the notice for the block it finishes is ignored by blockArrived;
    // its bytes are taken below instead and would otherwise be counted twice.
    stopRequested = true;
    waveInStop(device);
    WAVEHDR &h = headers[ringIndex_ & 1];
    auto limit = Clock::now() + std::chrono::seconds(2);
    bool done = true;
    // Polls the flag rather than waiting for the notice, as no messages are dispatched while this
    // runs.
    while ((loadFlags(h) & WHDR_DONE) == 0) {
        if (Clock::now() > limit) {
            done = false;
            break;
        }
    }
    if (done) {
        recorded.insert(recorded.end(), h.lpData, h.lpData + h.dwBytesRecorded);
        blockBytes.push_back(h.dwBytesRecorded);
    }
    waveInUnprepareHeader(device, &headers[0], sizeof(WAVEHDR));
    waveInUnprepareHeader(device, &headers[1], sizeof(WAVEHDR));
    waveInReset(device);
    waveInClose(device);
    recording = false;
    return done;
}

std::vector<BYTE> StreamedRecording::soFar() const {
    DWORD at = position();
    std::vector<BYTE> out = recorded;
    // The first test keeps the unsigned subtraction from wrapping. With 64000 bytes taken,
    // position 70000 adds 6000 bytes from block 0, while 96000 means a full block is waiting and
    // gives an empty result.
    if (at < recorded.size() || at - recorded.size() >= 32000) {
        return {};
    }
    const WAVEHDR &h = headers[ringIndex_ & 1];
    out.insert(out.end(), h.lpData, h.lpData + (at - recorded.size()));
    return out;
}

DWORD StreamedRecording::position() const {
    DWORD bytes = 0;
    bytePosition(device, bytes);
    return bytes;
}

std::function<void(UINT, WPARAM, LPARAM)>
StreamedRecording::stopOnce(std::function<bool(const std::vector<BYTE> &)> holds) {
    // Holds a pointer to this recording, which must outlive the handler. Ticks come only if the
    // window's tickEvery was given a period above zero.
    return [this, holds](UINT message, WPARAM, LPARAM) {
        if (message == MM_WIM_DATA) {
            blockArrived();
        } else if (message == tickMessage && recording && holds(soFar())) {
            stop();
            PostQuitMessage(0);
        }
    };
}

} // namespace wavetest
