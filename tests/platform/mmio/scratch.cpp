/*
 * Gives a test a temporary folder that goes when its ScratchDir does, and reads, writes and
 * generates whole file contents for it.
 */
#include "scratch.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>

namespace mmiotest {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the X characters in place, so root_ is set only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "zuvi-mmio-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
}

ScratchDir::~ScratchDir() {
    // With an error_code a failed removal is reported here instead of thrown from the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

Bytes readWholeFile(const std::string &name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string &name, const Bytes &bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes patternBytes(size_t count, uint32_t seed) {
    Bytes bytes(count);
    // Unsigned arithmetic wraps, so a seed gives the same bytes each run.
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>((state >> 24) | 1); // never zero, unlike a hole
    }
    return bytes;
}

} // namespace mmiotest
