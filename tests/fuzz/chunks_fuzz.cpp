// The file layer's RIFF chunks on any bytes. Reading: every chunk of the
// file taken in turn and entered where it is a "RIFF" or "LIST", and the
// searches a load makes, each held against the RIFF rules on the bytes in
// memory (where the chunk is, what it declares, where the file stands
// after a descent, a failed one and an ascent). Writing: chunks made,
// filled and left in the order the bytes say, and the file held against
// the layout those steps must give.

#include <cstring>
#include <string>
#include <vector>

#include "mmio.h"
#include "tests/fuzz/fuzzwork.h"
#include "tests/fuzz/riffmodel.h"

namespace {

using riffmodel::Bytes;
using riffmodel::Search;

std::string folder;

LONGLONG here(HMMIO file) {
    return mmioSeek(file, 0, SEEK_CUR);
}

// One descent from where the file stands, held against the model.
riffmodel::Chunk descendChecked(HMMIO file, const Bytes &bytes, const MMCKINFO *parent,
                                Search search, uint32_t wanted, MMCKINFO *chunk) {
    uint64_t start = static_cast<uint64_t>(here(file));
    uint64_t end = parent != nullptr ? static_cast<uint64_t>(parent->dwDataOffset) + parent->cksize
                                     : bytes.size();
    riffmodel::Chunk want = riffmodel::descend(bytes, start, end, search, wanted);
    *chunk = MMCKINFO{};
    UINT flags = 0;
    switch (search) {
    case Search::Here:
        break;
    case Search::Riff:
        flags = MMIO_FINDRIFF;
        chunk->fccType = wanted;
        break;
    case Search::List:
        flags = MMIO_FINDLIST;
        chunk->fccType = wanted;
        break;
    case Search::Chunk:
        flags = MMIO_FINDCHUNK;
        chunk->ckid = wanted;
        break;
    }
    MMRESULT result = mmioDescend(file, chunk, parent, flags);
    check((result == MMSYSERR_NOERROR) == want.found,
          "a descent found what is not there, or missed it");
    check(static_cast<uint64_t>(here(file)) == want.position, "a descent left the file elsewhere");
    if (want.found) {
        check(chunk->ckid == want.id && chunk->cksize == want.size && chunk->fccType == want.type &&
                  chunk->dwDataOffset == want.dataOffset && chunk->dwFlags == 0,
              "a descent described another chunk");
    } else {
        check(result == MMIOERR_CHUNKNOTFOUND, "a failed descent gave another result");
    }
    return want;
}

void ascendChecked(HMMIO file, MMCKINFO *chunk, const riffmodel::Chunk &want) {
    check(mmioAscend(file, chunk, 0) == MMSYSERR_NOERROR, "an ascent failed");
    check(static_cast<uint64_t>(here(file)) == riffmodel::ascend(want),
          "an ascent left the file elsewhere");
}

// Takes every chunk in turn from where the file stands to the parent's end,
// entering those with a form type.
void walk(HMMIO file, const Bytes &bytes, const MMCKINFO *parent, int depth) {
    for (int steps = 0; steps < 64; ++steps) {
        MMCKINFO chunk;
        riffmodel::Chunk want = descendChecked(file, bytes, parent, Search::Here, 0, &chunk);
        if (!want.found)
            return;
        if (want.type != 0 && depth < 4)
            walk(file, bytes, &chunk, depth + 1);
        ascendChecked(file, &chunk, want);
    }
}

void readChunks(const uint8_t *data, size_t size) {
    const std::string path = folder + "/chunks.riff";
    writeWhole(path, data, size);
    Bytes bytes(data, data + size);
    HMMIO file = mmioOpenA(path.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    check(file != nullptr, "cannot open the input file");
    walk(file, bytes, nullptr, 0);

    // The searches of a load, for the form the file names if any.
    check(mmioSeek(file, 0, SEEK_SET) == 0, "cannot go back to the start");
    uint32_t form = size >= 12 ? riffmodel::little32(bytes, 8) : riffmodel::fourcc("WAVE");
    MMCKINFO riff;
    riffmodel::Chunk r = descendChecked(file, bytes, nullptr, Search::Riff, form, &riff);
    if (r.found) {
        for (uint32_t id : {riffmodel::fourcc("fmt "), riffmodel::fourcc("data")}) {
            MMCKINFO chunk;
            riffmodel::Chunk c = descendChecked(file, bytes, &riff, Search::Chunk, id, &chunk);
            if (c.found)
                ascendChecked(file, &chunk, c);
        }
        MMCKINFO list;
        riffmodel::Chunk l =
            descendChecked(file, bytes, &riff, Search::List, riffmodel::fourcc("INFO"), &list);
        if (l.found)
            ascendChecked(file, &list, l);
    }
    mmioClose(file, 0);
}

void putLittle32(Bytes &image, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        image[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

// Chunks made, filled and left as the bytes say, beside an image of what
// the file must hold.
void writeChunks(const uint8_t *data, size_t size) {
    const std::string path = folder + "/made.riff";
    HMMIO file = mmioOpenA(path.c_str(), nullptr, MMIO_ALLOCBUF | MMIO_CREATE | MMIO_READWRITE);
    check(file != nullptr, "cannot make the file to write");
    Bytes image;
    std::vector<MMCKINFO> open;
    for (size_t i = 0; i < size && i < 512; ++i) {
        uint8_t b = data[i];
        switch (b % 4) {
        case 0:
        case 1: {
            if (open.size() >= 8)
                break;
            MMCKINFO chunk = {};
            UINT flags = 0;
            if (b % 4 == 1) {
                flags = (b & 4) != 0 ? MMIO_CREATERIFF : MMIO_CREATELIST;
                chunk.fccType = riffmodel::fourcc("form");
            } else {
                chunk.ckid = riffmodel::fourcc("ck00") ^ (static_cast<uint32_t>(b) << 24);
            }
            check(mmioCreateChunk(file, &chunk, flags) == MMSYSERR_NOERROR, "a chunk was not made");
            check(chunk.dwDataOffset == image.size() + 8 && (chunk.dwFlags & MMIO_DIRTY) != 0,
                  "a made chunk says another place");
            uint32_t id = chunk.ckid;
            for (int k = 0; k < 4; ++k)
                image.push_back(static_cast<uint8_t>(id >> (8 * k)));
            image.insert(image.end(), 4, 0);
            if (flags != 0) {
                for (int k = 0; k < 4; ++k)
                    image.push_back(static_cast<uint8_t>(chunk.fccType >> (8 * k)));
            }
            open.push_back(chunk);
            break;
        }
        case 2: {
            std::vector<char> bytes(b / 4, static_cast<char>(i));
            check(mmioWrite(file, bytes.data(), static_cast<LONG>(bytes.size())) ==
                      static_cast<LONG>(bytes.size()),
                  "a write failed");
            image.insert(image.end(), bytes.begin(), bytes.end());
            break;
        }
        default:
            if (open.empty())
                break;
            MMCKINFO chunk = open.back();
            open.pop_back();
            check(mmioAscend(file, &chunk, 0) == MMSYSERR_NOERROR, "an ascent failed");
            uint32_t length = static_cast<uint32_t>(image.size() - chunk.dwDataOffset);
            putLittle32(image, chunk.dwDataOffset - 4, length);
            if (length & 1)
                image.push_back(0);
            check(chunk.cksize == length && (chunk.dwFlags & MMIO_DIRTY) == 0,
                  "a left chunk has another size");
            check(static_cast<size_t>(here(file)) == image.size(),
                  "an ascent left the file elsewhere");
            break;
        }
    }
    check(mmioClose(file, 0) == MMSYSERR_NOERROR, "the close failed");
    // Chunks never left keep the size they were made with.
    check(readWhole(path) == image, "the file holds another layout than its steps make");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    folder = makeWorkFolder("zuvi-fuzz-chunks", {"chunks.riff", "made.riff"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    readChunks(data, size);
    writeChunks(data, size);
    return 0;
}
