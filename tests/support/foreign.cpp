/*
 * Builds small .WAV files in memory, unusual or damaged ones, and pairs them with what a load and
 * an operation must make of them. Cases are put together from chunks or from a plain format, then
 * go through loaded(), which records the expected format and data, or refused(), which records
 * that the load must fail. Expectation and bytes are stated side by side, so a change to one needs
 * the same change to the other. savedForm() takes a loaded case and gives the bytes a save has to
 * produce.
 */
#include "tests/support/foreign.h"

#include <optional>

namespace testwav {

namespace {

Bytes fileOf(std::vector<Chunk> chunks, std::optional<uint32_t> riffSize = std::nullopt,
             const char *form = "WAVE", const char *riff = "RIFF") {
    WaveLayout layout;
    layout.riffId = riff;
    layout.form = form;
    layout.chunks = std::move(chunks);
    layout.riffSize = riffSize;
    return buildWave(layout);
}

ForeignFile loaded(const std::string &name, Bytes bytes, uint16_t channels, uint32_t rate,
                   uint16_t bits, Bytes data, Operated operated) {
    // The values fill ForeignFile in the order of its members, the bare true being loads. Channels
    // and bits share a type, so swapping those members would still compile and give wrong
    // expectations.
    return ForeignFile{name, std::move(bytes), true,    channels, rate,
                       bits, std::move(data),  operated};
}

ForeignFile refused(const std::string &name, Bytes bytes) {
    ForeignFile file;
    file.name = name;
    file.bytes = std::move(bytes);
    // loads has no default in the struct and must be set here; the format, the data and operated
    // keep theirs: zeros, empty and Refused.
    file.loads = false;
    return file;
}

// A plain PCM file of that format holding data.
ForeignFile plain(const std::string &name, uint16_t channels, uint32_t rate, uint16_t bits,
                  const Bytes &data, Operated operated) {
    return loaded(name, pcmWave(channels, rate, bits, data), channels, rate, bits, data, operated);
}

// A format chunk with a coding other than PCM.
Chunk coded(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t size = 18) {
    return formatChunk(channels, 8000, bits, size, tag);
}

// The extensible layout, its sub-format's first bytes naming the coding.
Chunk extensible(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t coding = 1,
                 uint32_t size = 40) {
    Bytes body = extensibleFormatBody(channels, rate, bits);
    // The coding goes in low byte first, and before the resize: a size of 24 cuts the body just
    // ahead of these two bytes, and writing them afterwards would run past its end.
    body[24] = static_cast<uint8_t>(coding);
    body[25] = static_cast<uint8_t>(coding >> 8);
    body.resize(size);
    return Chunk{"fmt ", body, {}, true};
}

Chunk cutData(uint32_t declared, const Bytes &held) {
    return Chunk{"data", held, declared, false};
}

} // namespace

std::vector<ForeignFile> foreignFiles() {
    // 800 bytes make whole frames of 1, 2, 4 or 8 bytes; 301 leave one byte over in a frame of
    // two, and a load must keep it.
    const Bytes some = patternBytes(800, 1);
    const Bytes odd = patternBytes(301, 2);
    std::vector<ForeignFile> files;

    // Layouts the format can state that no recorder writes.
    Bytes halfGigabyte = patternBytes(4000, 3);
    // 65535 channels of 65535 bits make a frame of 536854528 bytes, yet the file holds 4000, so
    // the data is less than one frame.
    files.push_back(loaded("half-gigabyte-frame",
                           fileOf({formatChunk(65535, 8000, 65535, 16), dataChunk(halfGigabyte)}),
                           65535, 8000, 65535, halfGigabyte, Operated::Applied));
    // A frame is 32769 * 2 = 65538 bytes, which a 16-bit field would wrap to 2; the data is two
    // such frames.
    files.push_back(
        plain("wide-frame", 32769, 8000, 16, patternBytes(65538 * 2, 4), Operated::Applied));
    files.push_back(
        plain("widest-frame", 65535, 8000, 16, patternBytes(131070 + 3, 5), Operated::Applied));
    files.push_back(
        plain("widest-byte-frame", 65535, 8000, 8, patternBytes(65535 * 2, 6), Operated::Applied));
    // 0 * 16 / 8 gives a frame of no bytes, which nothing can be divided by; the file still loads
    // and only the operation is refused.
    files.push_back(plain("no-channels", 0, 8000, 16, some, Operated::Refused));
    files.push_back(plain("four-bit", 1, 8000, 4, some, Operated::Refused));
    files.push_back(plain("twelve-bit", 1, 8000, 12, some, Operated::Refused));
    files.push_back(plain("zero-rate", 1, 0, 8, some, Operated::Applied));
    // Four bytes a frame at this rate make 17179869180 bytes a second, past 32 bits; savedForm()
    // clamps it.
    files.push_back(plain("fastest-rate", 2, 4294967295u, 16, some, Operated::Applied));

    // Other codings than PCM, and PCM in every way it is labelled.
    files.push_back(refused("mu-law", fileOf({coded(7, 1, 8), dataChunk(some)})));
    files.push_back(refused("a-law", fileOf({coded(6, 2, 8), dataChunk(some)})));
    files.push_back(refused(
        "ima-adpcm", fileOf({coded(0x11, 1, 4, 20), otherChunk("fact", 4), dataChunk(some)})));
    files.push_back(refused("ms-adpcm", fileOf({coded(2, 1, 4, 50), dataChunk(some)})));
    files.push_back(refused("gsm", fileOf({coded(0x31, 1, 0, 20), dataChunk(some)})));
    files.push_back(refused("float-32", fileOf({coded(3, 1, 32), dataChunk(some)})));
    files.push_back(refused("float-64-stereo", fileOf({coded(3, 2, 64), dataChunk(some)})));
    files.push_back(refused("tag-0", fileOf({coded(0, 1, 8), dataChunk(some)})));
    // The extensible PCM cases below load with the same outer layout, so the refusal has to come
    // from coding 3 in the sub-format.
    files.push_back(
        refused("extensible-float", fileOf({extensible(2, 48000, 32, 3), dataChunk(some)})));
    files.push_back(
        refused("extensible-cut", fileOf({extensible(2, 48000, 16, 1, 24), dataChunk(some)})));
    files.push_back(plain("pcm-24", 1, 48000, 24, patternBytes(900, 7), Operated::Refused));
    files.push_back(plain("pcm-32", 2, 48000, 32, some, Operated::Refused));
    files.push_back(loaded("extensible-pcm-24",
                           fileOf({extensible(2, 96000, 24), dataChunk(patternBytes(600, 8))}), 2,
                           96000, 24, patternBytes(600, 8), Operated::Refused));
    files.push_back(loaded("extensible-pcm-16-six",
                           fileOf({extensible(6, 48000, 16), dataChunk(patternBytes(1200, 9))}), 6,
                           48000, 16, patternBytes(1200, 9), Operated::Applied));

    // Sizes that lie, and chunks where they should not be.
    files.push_back(plain("empty-data", 2, 44100, 16, {}, Operated::NothingToDo));
    files.push_back(plain("odd-data", 1, 11025, 8, odd, Operated::Applied));
    files.push_back(loaded("odd-data-without-pad",
                           fileOf({formatChunk(1, 11025, 8), cutData(301, odd)}), 1, 11025, 8, odd,
                           Operated::Applied));
    files.push_back(loaded("data-cut-short",
                           fileOf({formatChunk(2, 22050, 16), cutData(100000, some)}), 2, 22050, 16,
                           some, Operated::Applied));
    // Adding an 8-byte chunk header to this size in 32 bits would wrap to 7; the load must give
    // the 301 bytes held.
    files.push_back(loaded("data-declared-4-gib",
                           fileOf({formatChunk(1, 8000, 8), cutData(0xFFFFFFFF, odd)}), 1, 8000, 8,
                           odd, Operated::Applied));
    files.push_back(loaded("riff-size-too-large",
                           fileOf({formatChunk(1, 8000, 16), dataChunk(some)}, 0xFFFFFFF0u), 1,
                           8000, 16, some, Operated::Applied));
    // Unlike a size too large, this one counts: 4 bytes cover just the form name, leaving no chunk
    // inside.
    files.push_back(
        refused("riff-size-too-small", fileOf({formatChunk(1, 8000, 16), dataChunk(some)}, 4)));
    files.push_back(
        loaded("lists-and-odd-chunks",
               fileOf({otherChunk("LIST", 27), otherChunk("junk", 3), formatChunk(2, 11025, 8, 16),
                       otherChunk("fact", 1), dataChunk(odd), otherChunk("id3 ", 9)}),
               2, 11025, 8, odd, Operated::Applied));
    // The first data chunk wins: 301 bytes are expected, not 800.
    files.push_back(loaded("two-data-chunks",
                           fileOf({formatChunk(1, 8000, 8), dataChunk(odd), dataChunk(some)}), 1,
                           8000, 8, odd, Operated::Applied));
    // Claiming more than the file holds is forgiven for data, but not for a chunk ahead of it,
    // even with good data behind.
    files.push_back(refused(
        "chunk-past-the-end",
        fileOf({formatChunk(1, 8000, 8), Chunk{"junk", {1, 2}, 0xFFFFFFF0u}, dataChunk(some)})));
    files.push_back(
        refused("format-declared-huge",
                fileOf({Chunk{"fmt ", formatBody(1, 8000, 8), 0xFFFFFFFEu}, dataChunk(some)})));
    files.push_back(
        refused("data-before-format", fileOf({dataChunk(some), formatChunk(1, 8000, 8)})));
    files.push_back(refused("no-format", fileOf({dataChunk(some)})));
    files.push_back(refused("no-data", fileOf({formatChunk(1, 8000, 8)})));
    files.push_back(
        refused("format-too-short", fileOf({formatChunk(1, 8000, 8, 14), dataChunk(some)})));
    files.push_back(refused("format-cut-by-the-end", fileOf({Chunk{"fmt ", Bytes(10, 1), 18}})));
    files.push_back(refused(
        "another-form", fileOf({formatChunk(1, 8000, 8), dataChunk(some)}, std::nullopt, "AVI ")));
    files.push_back(refused("big-endian", fileOf({formatChunk(1, 8000, 8), dataChunk(some)},
                                                 std::nullopt, "WAVE", "RIFX")));
    files.push_back(refused("text", Bytes{'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'}));
    files.push_back(refused("empty", {}));
    return files;
}

Bytes savedForm(const ForeignFile &file) {
    // Widened first, as 65535 * 65535 overflows an int. Dividing last keeps 2 channels of 12 bits
    // at 3 bytes, not 2.
    uint64_t frame = static_cast<uint64_t>(file.channels) * file.bitsPerSample / 8;
    uint64_t rate = frame * file.sampleRate;
    Bytes bytes = pcmWave(file.channels, file.sampleRate, file.bitsPerSample, file.data);
    Bytes fields;
    putLittle32(fields, static_cast<uint32_t>(rate < 0xFFFFFFFFu ? rate : 0xFFFFFFFFu));
    // The byte rate goes before the frame, six bytes in all, as they lie in the record from offset
    // 28. A frame of 65538 is stored as 65535, not wrapped to 2.
    putLittle16(fields, static_cast<uint16_t>(frame < 0xFFFFu ? frame : 0xFFFFu));
    // Average bytes per second and block align of the format record.
    std::copy(fields.begin(), fields.end(), bytes.begin() + 28);
    return bytes;
}

} // namespace testwav
