// RIFF chunks: an id, a 32-bit little-endian size, that many data bytes and
// one pad byte after data of odd size. "RIFF" and "LIST" chunks open their
// data with a four-character form type.
#include <array>
#include <cstdint>
#include <cstring>

#include "mmio.h"

namespace {

// mmioFOURCC puts the first character in the lowest byte, so these compare directly with ids read
// by littleEndian().
constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');

DWORD littleEndian(const BYTE *bytes) {
    // Each byte is widened before its shift, so a high top byte does not run into the sign bit of
    // an int.
    return static_cast<DWORD>(bytes[0]) | (static_cast<DWORD>(bytes[1]) << 8) |
           (static_cast<DWORD>(bytes[2]) << 16) | (static_cast<DWORD>(bytes[3]) << 24);
}

void putLittleEndian(BYTE *bytes, DWORD value) {
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
}

bool readExactly(HMMIO file, BYTE *into, LONG count) {
    return mmioRead(file, reinterpret_cast<char *>(into), count) == count;
}

bool writeExactly(HMMIO file, const BYTE *from, LONG count) {
    return mmioWrite(file, reinterpret_cast<const char *>(from), count) == count;
}

// Whether a header read at some position answers the search.
bool matches(UINT flags, const MMCKINFO &wanted, FOURCC id, FOURCC type) {
    // The flags are tried in this order and the first one set decides. MMIO_FINDCHUNK compares the
    // id alone, whatever the form type; with no find flag the first header read is taken.
    if ((flags & MMIO_FINDRIFF) != 0)
        return id == kRiff && type == wanted.fccType;
    if ((flags & MMIO_FINDLIST) != 0)
        return id == kList && type == wanted.fccType;
    if ((flags & MMIO_FINDCHUNK) != 0)
        return id == wanted.ckid;
    return true;
}

} // namespace

// Walks the headers from the current position to the end of the parent, or of the file when there
// is none. chunk is both the request and the answer: it is filled in only on a match, and when
// nothing is found it keeps its contents and the file returns to where it stood.
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags) {
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    const LONGLONG start = mmioSeek(file, 0, SEEK_CUR);
    // Computed in 64 bits, since a data offset plus a size can exceed a DWORD.
    const LONGLONG end = parent != nullptr
                             ? static_cast<LONGLONG>(parent->dwDataOffset) + parent->cksize
                             : mmioSeek(file, 0, SEEK_END);
    LONGLONG at = start;
    // Every step moves forward by at least the 8 header bytes, so the search
    // ends at `end`.
    while (at >= 0 && at + 8 <= end) {
        std::array<BYTE, 8> header{};
        if (mmioSeek(file, at, SEEK_SET) != at || !readExactly(file, header.data(), 8))
            break;
        const FOURCC id = littleEndian(header.data());
        const DWORD size = littleEndian(header.data() + 4);
        const LONGLONG dataOffset = at + 8;
        const bool hasType = id == kRiff || id == kList;
        FOURCC type = 0;
        if (hasType) {
            std::array<BYTE, 4> form{};
            if (dataOffset + 4 > end || !readExactly(file, form.data(), 4))
                break;
            type = littleEndian(form.data());
        }
        if (matches(flags, *chunk, id, type)) {
            // dwDataOffset has 32 bits, so a chunk whose data begins beyond that cannot be
            // described.
            if (dataOffset > UINT32_MAX)
                break;
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = type;
            chunk->dwDataOffset = static_cast<DWORD>(dataOffset);
            chunk->dwFlags = 0;
            // Data offset and size count the form type, but the file is left after it, so that a
            // following descend starts at the first subchunk's header.
            mmioSeek(file, dataOffset + (hasType ? 4 : 0), SEEK_SET);
            return MMSYSERR_NOERROR;
        }
        if ((flags & (MMIO_FINDRIFF | MMIO_FINDLIST | MMIO_FINDCHUNK)) == 0)
            break;
        // Skips the pad byte too: a chunk at 12 with 5 data bytes has its data at 20, and the next
        // header is at 20 + 5 + 1 = 26.
        at = dataOffset + size + (size & 1);
    }
    mmioSeek(file, start, SEEK_SET);
    return MMIOERR_CHUNKNOTFOUND;
}

// Writes the header at the current position with the cksize the caller gives, which may be a
// guess: MMIO_DIRTY makes mmioAscend() put the true size in later.
MMRESULT mmioCreateChunk(HMMIO file, LPMMCKINFO chunk, UINT flags) {
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    const LONGLONG at = mmioSeek(file, 0, SEEK_CUR);
    if (at < 0 || at + 8 > UINT32_MAX)
        return MMIOERR_CANNOTSEEK;
    if ((flags & MMIO_CREATERIFF) != 0)
        chunk->ckid = kRiff;
    else if ((flags & MMIO_CREATELIST) != 0)
        chunk->ckid = kList;
    // Judged by the id, so a caller that sets ckid to RIFF or LIST itself, without a flag, gets a
    // form type as well.
    const bool hasType = chunk->ckid == kRiff || chunk->ckid == kList;

    std::array<BYTE, 12> header{};
    putLittleEndian(header.data(), chunk->ckid);
    putLittleEndian(header.data() + 4, chunk->cksize);
    putLittleEndian(header.data() + 8, chunk->fccType);
    if (!writeExactly(file, header.data(), hasType ? 12 : 8))
        return MMIOERR_CANNOTWRITE;
    // The form type lies inside the data: a RIFF chunk created at 0 has its data offset at 8,
    // while the file stands at 12.
    chunk->dwDataOffset = static_cast<DWORD>(at + 8);
    chunk->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

// Leaves the chunk, placing the file at the next header. For a chunk made by mmioCreateChunk() the
// current position is taken as the end of its data, so the caller must stand there; for one found
// by mmioDescend() the position does not matter.
MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT /*flags*/) {
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    if ((chunk->dwFlags & MMIO_DIRTY) != 0) {
        const LONGLONG at = mmioSeek(file, 0, SEEK_CUR);
        const LONGLONG size = at - static_cast<LONGLONG>(chunk->dwDataOffset);
        if (size < 0 || size > UINT32_MAX)
            return MMIOERR_CANNOTSEEK;
        if (static_cast<DWORD>(size) != chunk->cksize) {
            std::array<BYTE, 4> field{};
            putLittleEndian(field.data(), static_cast<DWORD>(size));
            // The size field is the four bytes just before the data. With data at 20 and the file
            // at 25, the size 5 goes to 16, the pad byte to 25, and the file ends at 26.
            if (mmioSeek(file, chunk->dwDataOffset - 4, SEEK_SET) < 0 ||
                !writeExactly(file, field.data(), 4))
                return MMIOERR_CANNOTWRITE;
            chunk->cksize = static_cast<DWORD>(size);
        }
        if ((size & 1) != 0) {
            const BYTE pad = 0;
            // Writing the size may have moved the file, so it goes back to the end of the data
            // first.
            if (mmioSeek(file, at, SEEK_SET) != at || !writeExactly(file, &pad, 1))
                return MMIOERR_CANNOTWRITE;
        }
        // Cleared only after size and pad are written, so a second ascend just seeks and does not
        // measure the chunk again.
        chunk->dwFlags &= ~static_cast<DWORD>(MMIO_DIRTY);
    }
    const LONGLONG next =
        static_cast<LONGLONG>(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1);
    return mmioSeek(file, next, SEEK_SET) == next ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}
