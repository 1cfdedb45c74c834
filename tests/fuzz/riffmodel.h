// The RIFF rules on bytes in memory, written from the file layer's and the
// import's contracts and not from their code, so that the fuzz targets can
// hold what the real ones do against what they must do.
#pragma once

#include <cstdint>
#include <vector>

namespace riffmodel {

using Bytes = std::vector<uint8_t>;

uint32_t little32(const Bytes &file, uint64_t at);
uint16_t little16(const Bytes &file, uint64_t at);
constexpr uint32_t fourcc(const char (&id)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(id[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(id[3])) << 24);
}

enum class Search { Here, Riff, List, Chunk };

struct Chunk {
    bool found = false;
    uint32_t id = 0;
    uint32_t size = 0;
    uint32_t type = 0; // the form type of "RIFF" and "LIST", else 0
    uint64_t dataOffset = 0;
    uint64_t position = 0; // where the file stands afterwards
};

// A descent from position, within end (the parent's data end, or the file's
// size without a parent): the chunk at the position (Here), or the first
// "RIFF" or "LIST" of type `wanted`, or the first chunk of id `wanted`.
// Not found: the position is where it began.
Chunk descend(const Bytes &file, uint64_t position, uint64_t end, Search search, uint32_t wanted);
// Where the file stands after leaving a chunk that was found.
uint64_t ascend(const Chunk &chunk);

// What a load of the file gives.
struct Load {
    bool loads = false;
    bool formatTaken = false; // the slot's format fields were set (even if it then failed)
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    uint64_t dataOffset = 0; // where the data the file holds begins
    uint32_t dataLength = 0; // the data the file holds of what its chunk declares
};
Load load(const Bytes &file);

// The file a save of a sound of that format and data writes.
Bytes saved(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, const uint8_t *data,
            uint32_t length);

} // namespace riffmodel
