// The one place the backend is chosen: the sound server, unless a test
// asked for the virtual device.
#include <atomic>

#include "platform/wave/wave_testing.h"

namespace zuvi::wave {
namespace {
// Written by a test (testing.h) before it opens devices, read by every API
// call; acquire/release so a call on another thread sees a whole backend.
std::atomic<Backend *> chosen{nullptr};
} // namespace

Backend &currentBackend() {
    Backend *b = chosen.load(std::memory_order_acquire);
    return b != nullptr ? *b : pulseBackend();
}

namespace testing {
void usePulseBackend() {
    chosen.store(&pulseBackend(), std::memory_order_release);
}
void useVirtualBackend() {
    chosen.store(&virtualBackend(), std::memory_order_release);
}
} // namespace testing

} // namespace zuvi::wave
