// Drives the wave devices the way the program does: a window that hears the
// notices, a GetMessageA loop, two 32000-byte blocks of one 64000-byte
// buffer, refilled or requeued on each notice.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "messages.h"
#include "wave.h"

namespace wavetest {

using Clock = std::chrono::steady_clock;

WAVEFORMATEX pcmFormat(WORD channels, DWORD rate, WORD bits);
// Bytes that never look like silence for long and never repeat within a
// sound, so a copy can be found inside a longer capture.
std::vector<BYTE> knownSound(std::size_t bytes, std::uint32_t seed);
DWORD loadFlags(const WAVEHDR &header);
// A device's byte position and the call's answer.
MMRESULT bytePosition(HWAVEOUT out, DWORD &bytes);
MMRESULT bytePosition(HWAVEIN in, DWORD &bytes);
// Waits (bounded) until a device's byte position has left 0, and gives it:
// 0 when it never did or could not be read.
DWORD positionOnceStarted(HWAVEOUT out, std::chrono::milliseconds limit);
DWORD positionOnceStarted(HWAVEIN in, std::chrono::milliseconds limit);

// A message-only window whose procedure calls `onMessage`.
class NoticeWindow {
  public:
    explicit NoticeWindow(std::function<void(UINT, WPARAM, LPARAM)> onMessage);
    ~NoticeWindow();
    NoticeWindow(const NoticeWindow &) = delete;
    NoticeWindow &operator=(const NoticeWindow &) = delete;
    HWND hwnd() const { return hwnd_; }

    // Dispatches messages until PostQuitMessage, or until `limit` has passed
    // (then false).
    bool runLoop(std::chrono::milliseconds limit);
    // From a helper thread: post WM_USER to this window every `period`
    // while the loop runs (the test's stand-in for a timer).
    void tickEvery(std::chrono::milliseconds period);

  private:
    static LRESULT proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND hwnd_ = nullptr;
    std::function<void(UINT, WPARAM, LPARAM)> onMessage_;
    std::chrono::milliseconds tick_{0};
};

constexpr UINT tickMessage = WM_USER;
constexpr UINT giveUpMessage = WM_USER + 99;

// Block-streamed playback as the program does it: open on the wave mapper
// with a window callback, prepare the used blocks, pause, write them, restart;
// on each MM_WOM_DONE refill the block that came back or, once the sound is
// all written and nothing is queued, reset, unprepare and close.
class StreamedPlayback {
  public:
    StreamedPlayback(const WAVEFORMATEX &format, std::vector<BYTE> sound);
    MMRESULT start(HWND window);
    // The MM_WOM_DONE handler. Returns true when the playback has ended.
    bool blockFinished(WPARAM device, LPARAM header);
    void end();

    bool playing = false;
    HWAVEOUT device = nullptr;
    Clock::time_point started;                  // when waveOutRestart returned
    std::vector<Clock::time_point> noticeTimes; // one per MM_WOM_DONE while playing
    std::vector<LPARAM> noticeHeaders;
    std::vector<DWORD> blockLengths; // dwBufferLength of each block written, in order
    DWORD positionAtEnd = 0;         // the position when the last notice came
    WAVEHDR headers[2]{};

  private:
    void fill(int block, DWORD n);
    WAVEFORMATEX format_;
    std::vector<BYTE> sound_;
    std::size_t readAt_ = 0;
    std::uint32_t ringIndex_ = 0;
    std::uint32_t bytesLeft_ = 0;
    std::vector<BYTE> transfer_ = std::vector<BYTE>(64000);
};

// Recording as the program does it: two blocks of 32000 bytes queued before
// start, each requeued after its MM_WIM_DATA has been written out; Stop waits
// for the block being filled to be marked done, takes its bytes, then
// unprepares, resets and closes.
class StreamedRecording {
  public:
    explicit StreamedRecording(const WAVEFORMATEX &format);
    MMRESULT open(HWND window);
    // Queue both blocks and start.
    void start();
    void blockArrived();
    // Returns false when the block being filled was never marked done
    // (within two seconds).
    bool stop();
    DWORD position() const;
    // What the blocks hold so far: those taken, then what the one being
    // filled holds. Empty while a full block still waits to be taken.
    std::vector<BYTE> soFar() const;
    // A NoticeWindow handler for this recording: takes each block as it
    // comes and, on a tick once holds(soFar()), stops and ends the loop.
    std::function<void(UINT, WPARAM, LPARAM)>
    stopOnce(std::function<bool(const std::vector<BYTE> &)> holds);

    bool recording = false;
    bool stopRequested = false;
    HWAVEIN device = nullptr;
    std::vector<BYTE> recorded;
    std::vector<DWORD> blockBytes; // dwBytesRecorded of each block taken, in order
    WAVEHDR headers[2]{};

  private:
    WAVEFORMATEX format_;
    std::uint32_t ringIndex_ = 0;
    std::vector<BYTE> transfer_ = std::vector<BYTE>(64000);
};

} // namespace wavetest
