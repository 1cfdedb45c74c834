/*
 * Works out from bytes in memory what a descent, an ascent, a load and a save must give. A load is
 * built from descents: the outer form first, then the format chunk inside it, then the data chunk
 * after that. Offsets are kept in 64 bits, so a declared size near the 32-bit limit cannot wrap
 * them. Nothing is kept between calls.
 */
#include "tests/fuzz/riffmodel.h"

#include <cstring>

namespace riffmodel {

// Does not check the range: the caller makes sure that four bytes from here lie in the file. The
// casts keep a high top byte from being shifted into the sign of an int.
uint32_t little32(const Bytes &file, uint64_t at) {
    return static_cast<uint32_t>(file[at]) | (static_cast<uint32_t>(file[at + 1]) << 8) |
           (static_cast<uint32_t>(file[at + 2]) << 16) |
           (static_cast<uint32_t>(file[at + 3]) << 24);
}

uint16_t little16(const Bytes &file, uint64_t at) {
    return static_cast<uint16_t>(file[at] | (file[at + 1] << 8));
}

Chunk descend(const Bytes &file, uint64_t position, uint64_t end, Search search, uint32_t wanted) {
    const uint64_t size = file.size();
    Chunk none;
    // Set before the search, so that a miss gives back the start however far the search went.
    none.position = position;
    // Every step goes at least a header's 8 bytes on.
    for (uint64_t at = position; at + 8 <= end;) {
        if (at + 8 > size)
            return none; // the header is cut by the end of the file
        Chunk c;
        c.id = little32(file, at);
        c.size = little32(file, at + 4);
        c.dataOffset = at + 8;
        bool typed = c.id == fourcc("RIFF") || c.id == fourcc("LIST");
        if (typed) {
            // A typed chunk needs 12 bytes, not 8; one cut inside its type ends the search.
            if (c.dataOffset + 4 > end || c.dataOffset + 4 > size)
                return none;
            c.type = little32(file, c.dataOffset);
        }
        bool match = search == Search::Here ||
                     (search == Search::Riff && c.id == fourcc("RIFF") && c.type == wanted) ||
                     (search == Search::List && c.id == fourcc("LIST") && c.type == wanted) ||
                     (search == Search::Chunk && c.id == wanted);
        if (match) {
            c.found = true;
            c.position = c.dataOffset + (typed ? 4 : 0);
            return c;
        }
        // Passes the whole chunk, nested ones included, and the pad byte of an odd size: from 12,
        // a size of 5 leads to 20 + 5 + 1 = 26.
        at = c.dataOffset + c.size + (c.size & 1);
    }
    return none;
}

uint64_t ascend(const Chunk &chunk) {
    // Counts from dataOffset and not from position, since the size of a typed chunk includes its
    // four type bytes.
    return chunk.dataOffset + chunk.size + (chunk.size & 1);
}

Load load(const Bytes &file) {
    static const uint8_t pcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    Load result;
    Chunk riff = descend(file, 0, file.size(), Search::Riff, fourcc("WAVE"));
    if (!riff.found)
        return result;
    // May lie past the end of the file; descend tests the file's size as well.
    const uint64_t riffEnd = riff.dataOffset + riff.size;
    Chunk format = descend(file, riff.position, riffEnd, Search::Chunk, fourcc("fmt "));
    if (!format.found || format.size < 16)
        return result;
    // As far as the extensible layout's sub-format reaches, and all of it
    // in the file.
    uint64_t wanted = format.size < 40 ? format.size : 40;
    if (format.dataOffset + wanted > file.size())
        return result;
    uint16_t tag = little16(file, format.dataOffset);
    // The sub-format takes bytes 24 to 39, hence the test for 40 before the compare.
    bool pcm = tag == 1 || (tag == 0xFFFE && format.size >= 40 &&
                            std::memcmp(&file[format.dataOffset + 24], pcmSubFormat, 16) == 0);
    if (!pcm)
        return result;
    // Set before the data chunk is looked for, so a file without one still reports its format as
    // taken.
    result.formatTaken = true;
    result.channels = little16(file, format.dataOffset + 2);
    result.sampleRate = little32(file, format.dataOffset + 4);
    result.bitsPerSample = little16(file, format.dataOffset + 14);
    // Starts behind the format chunk, so a data chunk that stands before it is not found.
    Chunk data = descend(file, ascend(format), riffEnd, Search::Chunk, fourcc("data"));
    if (!data.found)
        return result;
    result.loads = true;
    result.dataOffset = data.dataOffset;
    // A cut file gives what is there: 50 bytes with data at 44 and 10 declared give 6.
    uint64_t held = file.size() > data.dataOffset ? file.size() - data.dataOffset : 0;
    result.dataLength = static_cast<uint32_t>(held < data.size ? held : data.size);
    return result;
}

static void put16(Bytes &to, uint32_t value) {
    to.push_back(static_cast<uint8_t>(value));
    to.push_back(static_cast<uint8_t>(value >> 8));
}

static void put32(Bytes &to, uint32_t value) {
    put16(to, value & 0xFFFF);
    put16(to, value >> 16);
}

static void putId(Bytes &to, const char (&id)[5]) {
    to.insert(to.end(), id, id + 4);
}

Bytes saved(uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample, const uint8_t *data,
            uint32_t length) {
    uint64_t frame = static_cast<uint64_t>(channels) * bitsPerSample / 8;
    uint64_t rate = frame * sampleRate;
    Bytes out;
    putId(out, "RIFF");
    // 38 is 4 for the form type, 26 for the format chunk and 8 for the data header; with 5 data
    // bytes the size is 44, pad included.
    put32(out, 38 + length + (length & 1));
    putId(out, "WAVE");
    putId(out, "fmt ");
    put32(out, 18);
    put16(out, 1);
    put16(out, channels);
    put32(out, sampleRate);
    // Rate and frame size are held at the largest value their fields can take instead of wrapping.
    put32(out, static_cast<uint32_t>(rate < 0xFFFFFFFFu ? rate : 0xFFFFFFFFu));
    put16(out, static_cast<uint32_t>(frame < 0xFFFFu ? frame : 0xFFFFu));
    put16(out, bitsPerSample);
    put16(out, 0);
    putId(out, "data");
    // The declared length leaves out the pad byte, which only the outer size counts.
    put32(out, length);
    out.insert(out.end(), data, data + length);
    if (length & 1)
        out.push_back(0);
    return out;
}

} // namespace riffmodel
