#include "fixture.h"

namespace mmiotest {

Bytes patternBytes(size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>((state >> 24) | 1); // never zero, unlike a hole
    }
    return bytes;
}

} // namespace mmiotest
