// Writing .WAV files for tests: the layouts a real program writes, and the
// odd ones it meets (extra chunks, short or long format chunks, chunks in the
// wrong order, data cut short), all from one description instead of byte
// arrays spelled out in every test.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testwav {

using Bytes = std::vector<uint8_t>;

// One RIFF chunk: a four-character id, its data and, when a test wants to
// lie about it, a declared size other than the data's. An odd-sized chunk is
// followed by its pad byte unless pad is false.
struct Chunk {
    std::string id;
    Bytes body;
    std::optional<uint32_t> declaredSize;
    bool pad = true;
};

// A whole file: the top-level chunk id and form type, the chunks inside and,
// optionally, a RIFF size other than the one that fits them.
struct WaveLayout {
    std::string riffId = "RIFF";
    std::string form = "WAVE";
    std::vector<Chunk> chunks;
    std::optional<uint32_t> riffSize;
};

// The body of a "fmt " chunk: the PCM record (tag, channels, rate, average
// bytes per second, block align, bits), then zeros up to size. Sizes of 18
// and more carry the extra-size field, set to size - 18.
Bytes formatBody(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, uint32_t size = 18,
                 uint16_t formatTag = 1);
// The 40-byte extensible format body of a PCM sound.
Bytes extensibleFormatBody(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample);

Chunk formatChunk(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
                  uint32_t size = 18, uint16_t formatTag = 1);
Chunk dataChunk(const Bytes &samples);
// A chunk of any other kind, filled with a recognisable pattern.
Chunk otherChunk(const std::string &id, uint32_t size);

// The file's bytes, sizes little-endian.
Bytes buildWave(const WaveLayout &layout);
// The plain layout: RIFF "WAVE", an 18-byte "fmt ", "data" with its pad.
Bytes pcmWave(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, const Bytes &samples);

// count bytes that differ from their neighbours and from a pattern with
// another seed, so that a misplaced or stale piece cannot pass for the right one.
Bytes patternBytes(size_t count, uint32_t seed);
// The same with no zero byte, so that a byte read from a hole cannot pass
// for one of them.
Bytes nonZeroPatternBytes(size_t count, uint32_t seed);

void writeFile(const std::string &path, const Bytes &bytes);
// The whole file; empty when it cannot be read.
Bytes readFile(const std::string &path);

// Little-endian fields for building or checking records.
void putLittle16(Bytes &to, uint16_t value);
void putLittle32(Bytes &to, uint32_t value);
uint32_t little32(const Bytes &from, size_t at);

} // namespace testwav
