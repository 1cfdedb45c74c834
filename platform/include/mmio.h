// Buffered file access with RIFF chunk navigation.
//
// Positions are 64-bit here, so files up to the 4 GiB that a RIFF size field
// can state (and beyond) are addressed exactly; counts of one transfer stay
// 32-bit. Every failed write, flush or close is reported.
//
// A handle buffers several pages of the file. A seek only sets the position;
// a transfer inside a buffered page is a copy, and the calls are built to be
// inlined into their callers by link-time optimisation. Reads of 16 KiB or
// more go to the file directly, and so do writes of that size to anything but
// a regular file; a regular file takes every write into its pages, which go
// back whole and aligned. Bytes written but not yet in the file are written
// back when their page is needed for another part of the file, on mmioFlush
// and on mmioClose. A regular file's pages go back on a thread of the
// handle's own, so a write-back that fails there is reported by a later
// call: the next write that needs a page, at the latest the flush or the
// close; elsewhere the call that caused it fails. Either way the bytes are
// kept, so the next flush or close tries them again and fails again rather
// than reporting success. A write that fails may have put its first bytes in
// the file. Nothing is synced.
//
// The size of the file, for SEEK_END and for reads at the end, is the larger
// of its size at open and the end of every write, flushed or not. Bytes that
// were skipped by a write past the end read as zeros.
//
// Handles are for one thread at a time; every function but mmioClose and
// mmioFlush expects a handle that mmioOpenA gave and that is not closed.
#pragma once

#include <cstdio> // SEEK_SET, SEEK_CUR, SEEK_END

#include "wintypes.h"

struct MMIOFile;
typedef MMIOFile *HMMIO;

// Not used: callers always pass a null info record.
struct MMIOINFO;
typedef MMIOINFO *LPMMIOINFO;

typedef struct MMCKINFO {
    FOURCC ckid;        // chunk id
    DWORD cksize;       // size of the chunk's data, pad byte not counted
    FOURCC fccType;     // form type of a "RIFF" or "LIST" chunk
    DWORD dwDataOffset; // file offset of the chunk's first data byte
    DWORD dwFlags;      // MMIO_DIRTY while a created chunk's size is unsettled
} MMCKINFO, *LPMMCKINFO;
typedef const MMCKINFO *LPCMMCKINFO;

// mmioOpenA flags: one of MMIO_READ, MMIO_WRITE, MMIO_READWRITE, plus any of
// the others.
#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
// Share mode: the file is locked against every other exclusive opener (an
// advisory lock, so plain openers are not kept out), is never reached
// through a symbolic link and must be a regular file (a FIFO, a device or a
// socket under the name is refused without waiting on it). With MMIO_CREATE
// the file is emptied only once the lock is held, so a second exclusive
// opener fails without touching it.
#define MMIO_EXCLUSIVE 0x00000010
// Creates the file, or empties it when it exists; needs write access.
#define MMIO_CREATE 0x00001000
// Accepted for the platform's sake: every handle is buffered.
#define MMIO_ALLOCBUF 0x00010000

// mmioDescend flags
#define MMIO_FINDCHUNK 0x0010
#define MMIO_FINDRIFF 0x0020
#define MMIO_FINDLIST 0x0040
// mmioCreateChunk flags
#define MMIO_CREATERIFF 0x0020
#define MMIO_CREATELIST 0x0040
// MMCKINFO.dwFlags
#define MMIO_DIRTY 0x10000000

// Results
#define MMIOERR_BASE 256
#define MMIOERR_FILENOTFOUND (MMIOERR_BASE + 1)
#define MMIOERR_OUTOFMEMORY (MMIOERR_BASE + 2)
#define MMIOERR_CANNOTOPEN (MMIOERR_BASE + 3)
#define MMIOERR_CANNOTCLOSE (MMIOERR_BASE + 4)
#define MMIOERR_CANNOTREAD (MMIOERR_BASE + 5)
#define MMIOERR_CANNOTWRITE (MMIOERR_BASE + 6)
#define MMIOERR_CANNOTSEEK (MMIOERR_BASE + 7)
#define MMIOERR_CANNOTEXPAND (MMIOERR_BASE + 8)
#define MMIOERR_CHUNKNOTFOUND (MMIOERR_BASE + 9)

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
    return static_cast<FOURCC>(static_cast<BYTE>(a)) |
           (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
           (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) |
           (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}

// A handle, or null on failure (the file cannot be opened, locked or
// emptied; a directory; an info record; MMIO_CREATE without write access).
// The descriptor is closed on exec. info must be null.
HMMIO mmioOpenA(LPCSTR name, LPMMIOINFO info, DWORD flags);
// Writes the buffer out and closes; nonzero when the write-out
// (MMIOERR_CANNOTWRITE) or the close (MMIOERR_CANNOTCLOSE) failed. The
// handle is released either way. flags are ignored.
MMRESULT mmioClose(HMMIO file, UINT flags);
// Bytes read (fewer at the end of the file, 0 at or after it), or -1 on
// error: a negative count, a handle opened with MMIO_WRITE only, or a failed
// read or write-back. The position moves by the bytes read; on -1 it stays.
LONG mmioRead(HMMIO file, char *buffer, LONG count);
// As mmioRead, but from the file itself without bringing the bytes into the
// handle's pages: for small reads scattered far apart, each of which would
// otherwise load a whole page. Bytes this handle wrote and had not yet
// written back are written back first, so the read sees them.
LONG mmioReadThrough(HMMIO file, char *buffer, LONG count);
// Bytes written (all of them), or -1 on error: a negative count, a handle
// opened with MMIO_READ, or a failed write or write-back; the position stays
// on -1. Writing past the end extends the file.
LONG mmioWrite(HMMIO file, const char *buffer, LONG count);
// origin SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1 (and the
// position unchanged) for another origin or a position below 0. Positions
// past the end are allowed. Never touches the file.
LONGLONG mmioSeek(HMMIO file, LONGLONG offset, int origin);
// Writes the buffer out; nonzero (MMIOERR_CANNOTWRITE) on failure. flags are
// ignored.
MMRESULT mmioFlush(HMMIO file, UINT flags);
// A hint that the file is about to be written up to size bytes: the file
// system sets blocks aside for them, so that the writes find them ready. The
// file's size, its bytes and the buffer stay as they are. MMIOERR_CANNOTEXPAND
// when the file system has no room for them (the writes would fail too);
// otherwise 0, also when a file system or a file cannot take the hint and
// just goes without.
MMRESULT mmioReserve(HMMIO file, LONGLONG size);

// Chunks: a four-character id, a 32-bit little-endian size and that many data
// bytes, then one pad byte when the size is odd. "RIFF" and "LIST" chunks
// open their data with a four-character form type.
//
// Reads chunk headers from the current position. MMIO_FINDRIFF finds a "RIFF"
// chunk whose form type is chunk->fccType, MMIO_FINDLIST the same for "LIST",
// MMIO_FINDCHUNK the chunk whose id is chunk->ckid; chunks that do not match
// are skipped with their pad byte. Without a flag it takes the chunk at the
// position. The search stops at the end of parent's data when a parent is
// given, else at the end of the file. On success (0) chunk holds the id, the
// size, the form type (0 for other chunks), the data offset and no flags, and
// the file stands at the first data byte (after the form type for "RIFF" and
// "LIST"). Otherwise MMIOERR_CHUNKNOTFOUND, also for a header cut short, and
// the position is where the search began.
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags);
// For a chunk created by mmioCreateChunk (MMIO_DIRTY): its size is the
// position minus its data offset; a size that differs from chunk->cksize is
// written into the header, and after odd-sized data one zero pad byte. Then,
// for every chunk, positions the file after the data and pad byte. Nonzero
// when a write or the position fails.
MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags);
// Writes a chunk header at the position: MMIO_CREATERIFF or MMIO_CREATELIST
// write that id and then chunk->fccType, otherwise chunk->ckid; the size
// field holds chunk->cksize until the ascent settles it. Sets the data offset
// and MMIO_DIRTY and leaves the file after the header. Nonzero
// (MMIOERR_CANNOTWRITE) when the write fails.
MMRESULT mmioCreateChunk(HMMIO file, LPMMCKINFO chunk, UINT flags);
