// Handing blocks back: the bytes recorded, then the done flag with a release
// store, then the notice, once per block and in queue order.
#include "platform/wave/device.h"

#include <atomic>

#include "messages.h"

namespace zuvi::wave {

static_assert(std::atomic_ref<DWORD>::required_alignment <= alignof(DWORD));

bool Device::enqueue(WAVEHDR *header) {
    std::lock_guard lock(queueMutex_);
    if (lost_) {
        return false;
    }
    queue_.push_back(header);
    return true;
}

bool Device::holdsBlocks() const {
    std::lock_guard lock(queueMutex_);
    return !queue_.empty();
}

bool Device::isLost() const {
    std::lock_guard lock(queueMutex_);
    return lost_;
}

void Device::blockFinished(DWORD bytes) {
    std::lock_guard lock(queueMutex_);
    if (lost_ || queue_.empty()) {
        return;
    }
    WAVEHDR *header = queue_.front();
    queue_.pop_front();
    handBack(header, bytes);
}

void Device::lost() {
    std::lock_guard lock(queueMutex_);
    lost_ = true;
    handBackQueued();
}

void Device::handBackAll() {
    std::lock_guard lock(queueMutex_);
    handBackQueued();
}

void Device::handBackQueued() {
    while (!queue_.empty()) {
        WAVEHDR *header = queue_.front();
        queue_.pop_front();
        handBack(header, 0);
    }
}

void Device::handBack(WAVEHDR *header, DWORD bytes) {
    if (direction_ == Direction::input) {
        header->dwBytesRecorded = bytes > header->dwBufferLength ? header->dwBufferLength : bytes;
    }
    // The release store publishes dwBytesRecorded (and, input, the bytes in
    // the block) to whoever sees WHDR_DONE with an acquire load: the
    // program's wait at Stop polls exactly that. While the header is queued
    // no other thread writes its flags, so load and store need no loop.
    std::atomic_ref<DWORD> flags(header->dwFlags);
    DWORD before = flags.load(std::memory_order_relaxed);
    flags.store((before & ~static_cast<DWORD>(WHDR_INQUEUE)) | WHDR_DONE,
                std::memory_order_release);
    if (window_ != nullptr) {
        PostMessageA(window_, direction_ == Direction::output ? MM_WOM_DONE : MM_WIM_DATA,
                     static_cast<WPARAM>(handle_), reinterpret_cast<LPARAM>(header));
    }
}

DeviceTable &DeviceTable::instance() {
    static DeviceTable table;
    return table;
}

std::shared_ptr<Device> DeviceTable::open(Direction direction, HWND window, const PcmSpec &spec) {
    std::lock_guard lock(mutex_);
    std::uintptr_t handle = next_;
    next_ += 8;
    auto device = std::make_shared<Device>(direction, window, handle, spec);
    devices_.emplace_back(handle, device);
    return device;
}

std::shared_ptr<Device> DeviceTable::find(std::uintptr_t handle, Direction direction) const {
    std::lock_guard lock(mutex_);
    for (const auto &[h, device] : devices_) {
        if (h == handle) {
            return device->direction() == direction ? device : nullptr;
        }
    }
    return nullptr;
}

void DeviceTable::remove(std::uintptr_t handle) {
    std::lock_guard lock(mutex_);
    std::erase_if(devices_, [handle](const auto &entry) { return entry.first == handle; });
}

} // namespace zuvi::wave
