/*
 * Builds .WAV files in memory from a description and moves bytes to and from disk. Format and data
 * bodies become chunks, a layout holds them in order, and buildWave turns the layout into bytes.
 * Sizes come from the real contents unless the layout declares others, so a damaged file needs
 * just one changed field. Sample patterns depend on nothing but count and seed, so a test can make
 * the same bytes again to compare.
 */
#include "tests/support/testwav.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testwav {

void putLittle16(Bytes &to, uint16_t value) {
    to.push_back(static_cast<uint8_t>(value & 0xFF));
    to.push_back(static_cast<uint8_t>(value >> 8));
}

// Lowest byte first: 0x11223344 is stored as 44 33 22 11.
void putLittle32(Bytes &to, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        to.push_back(static_cast<uint8_t>((value >> shift) & 0xFF));
}

// Starts at the highest byte and shifts it up as the lower ones follow. at() throws when fewer
// than four bytes are left.
uint32_t little32(const Bytes &from, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | from.at(at + static_cast<size_t>(i));
    return value;
}

static void putId(Bytes &to, const std::string &id) {
    if (id.size() != 4)
        throw std::invalid_argument("a chunk id has four characters: '" + id + "'");
    to.insert(to.end(), id.begin(), id.end());
}

Bytes formatBody(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, uint32_t size,
                 uint16_t formatTag) {
    // As a writer that does not check would fill them in: each field the
    // low bits of its value.
    uint32_t frameBytes = static_cast<uint32_t>(channels) * bitsPerSample / 8;
    // Two channels of 16 bits give 2 * 16 / 8 = 4, and at 44100 frames a second 176400 bytes per
    // second. Larger products lose their high bits instead of being refused.
    uint16_t blockAlign = static_cast<uint16_t>(frameBytes);
    Bytes body;
    putLittle16(body, formatTag);
    putLittle16(body, channels);
    putLittle32(body, sampleRate);
    putLittle32(body, static_cast<uint32_t>(static_cast<uint64_t>(blockAlign) * sampleRate));
    putLittle16(body, blockAlign);
    putLittle16(body, bitsPerSample);
    if (size >= 18)
        putLittle16(body, static_cast<uint16_t>(size - 18));
    // This also cuts: a size of 16 leaves the plain record, and 14 drops the bits field too.
    body.resize(size, 0);
    return body;
}

// Grows the 18-byte body by 2, 4 and 16 bytes to 40. Those 22 added bytes are what the extra size
// at offset 16 has to state.
Bytes extensibleFormatBody(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample) {
    Bytes body = formatBody(channels, sampleRate, bitsPerSample, 18, 0xFFFE);
    body[16] = 22;                                  // extra size
    putLittle16(body, bitsPerSample);               // valid bits
    putLittle32(body, channels == 2 ? 0x3u : 0x4u); // speaker positions
    // The PCM sub-format identifier.
    const uint8_t pcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    body.insert(body.end(), std::begin(pcm), std::end(pcm));
    return body;
}

Chunk formatChunk(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, uint32_t size,
                  uint16_t formatTag) {
    return Chunk{
        "fmt ", formatBody(channels, sampleRate, bitsPerSample, size, formatTag), {}, true};
}

Chunk dataChunk(const Bytes &samples) {
    return Chunk{"data", samples, {}, true};
}

Chunk otherChunk(const std::string &id, uint32_t size) {
    return Chunk{id, patternBytes(size, 99), {}, true};
}

// The RIFF size covers the form type, each chunk's 8-byte header, its data and any pad, while a
// chunk's own size leaves the pad out. Three sample bytes in the plain layout give 4 + 26 + 12 =
// 42, and a file of 50 bytes.
Bytes buildWave(const WaveLayout &layout) {
    Bytes inside;
    putId(inside, layout.form);
    for (const Chunk &chunk : layout.chunks) {
        putId(inside, chunk.id);
        putLittle32(inside, chunk.declaredSize.value_or(static_cast<uint32_t>(chunk.body.size())));
        inside.insert(inside.end(), chunk.body.begin(), chunk.body.end());
        // The pad follows the real length of the body, not a declared size.
        if (chunk.pad && chunk.body.size() % 2 == 1)
            inside.push_back(0);
    }
    Bytes file;
    putId(file, layout.riffId);
    putLittle32(file, layout.riffSize.value_or(static_cast<uint32_t>(inside.size())));
    file.insert(file.end(), inside.begin(), inside.end());
    return file;
}

Bytes pcmWave(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
              const Bytes &samples) {
    WaveLayout layout;
    layout.chunks = {formatChunk(channels, sampleRate, bitsPerSample), dataChunk(samples)};
    return buildWave(layout);
}

// A linear congruential generator whose unsigned overflow is intended. The top byte is used
// because the low bits of such a generator repeat after short periods.
Bytes patternBytes(size_t count, uint32_t seed) {
    Bytes bytes(count);
    uint32_t state = seed * 2654435761u + 12345u;
    for (uint8_t &b : bytes) {
        state = state * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

Bytes nonZeroPatternBytes(size_t count, uint32_t seed) {
    Bytes bytes = patternBytes(count, seed);
    // Setting the lowest bit rules out zero and makes every byte odd: 0x40 becomes 0x41.
    for (uint8_t &b : bytes)
        b |= 1;
    return bytes;
}

void writeFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A file that did not open also leaves the stream failed, so one check serves for both.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testwav
