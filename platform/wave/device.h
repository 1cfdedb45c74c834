// One open wave device as the API sees it: its handle, the window that hears
// its notices, the blocks queued at it, and the backend stream that moves
// the bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/wave/backend.h"

namespace zuvi::wave {

class Device final : public BlockSink {
  public:
    Device(Direction direction, HWND window, std::uintptr_t handle, const PcmSpec &spec)
        : direction_(direction), window_(window), handle_(handle), spec_(spec) {}

    Direction direction() const { return direction_; }
    std::uintptr_t handle() const { return handle_; }
    const PcmSpec &spec() const { return spec_; }

    // Serialises the API calls on this device, and is held across each call
    // into the stream, so blocks reach the stream in the order they are
    // queued here. Lock order: call mutex, then the backend's own lock, then
    // the queue mutex.
    std::mutex callMutex;
    // Both guarded by callMutex.
    std::unique_ptr<Stream> stream;
    bool closed = false;

    // The header joins the queue of blocks the device holds. Call it before
    // handing the block to the stream, which may finish it at once. False,
    // and nothing queued, once the device is lost.
    bool enqueue(WAVEHDR *header);
    bool holdsBlocks() const;
    // The server went away (lost()): the stream is not to be called again.
    bool isLost() const;
    // Hands back every block still queued, in order, with no bytes recorded
    // (after a reset, once the stream has let go of them).
    void handBackAll();

    void blockFinished(DWORD bytes) override;
    void lost() override;

  private:
    // Queue locked: every block still queued, in order, with no bytes.
    void handBackQueued();
    void handBack(WAVEHDR *header, DWORD bytes);

    const Direction direction_;
    const HWND window_; // null: no notices (CALLBACK_NULL)
    const std::uintptr_t handle_;
    const PcmSpec spec_;

    // Guards queue_. Taken by the API thread and by the backend's thread
    // (through blockFinished); no stream call is made under it. A block is
    // handed back entirely under it, so its notices keep the queue's order.
    mutable std::mutex queueMutex_;
    std::deque<WAVEHDR *> queue_;
    bool lost_ = false; // also guarded by queueMutex_
};

// The open devices by handle. Handles are never reused, so a stale handle is
// always MMSYSERR_INVALHANDLE.
class DeviceTable {
  public:
    static DeviceTable &instance();
    std::shared_ptr<Device> open(Direction direction, HWND window, const PcmSpec &spec);
    std::shared_ptr<Device> find(std::uintptr_t handle, Direction direction) const;
    void remove(std::uintptr_t handle);

  private:
    mutable std::mutex mutex_; // guards the two below; any thread that calls the API
    std::deque<std::pair<std::uintptr_t, std::shared_ptr<Device>>> devices_;
    std::uintptr_t next_ = 0x5a10;
};

} // namespace zuvi::wave
