// Buffered file access with RIFF chunk navigation.
//
// Positions are 64-bit here, so files up to the 4 GiB that a RIFF size field
// can state (and beyond) are addressed exactly; counts of one transfer stay
// 32-bit. Every call that meets a failed write, flush or close reports it.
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

// mmioOpenA flags
#define MMIO_READ 0x00000000
#define MMIO_WRITE 0x00000001
#define MMIO_READWRITE 0x00000002
// Share mode: the file is locked against every other exclusive opener and is
// never reached through a symbolic link.
#define MMIO_EXCLUSIVE 0x00000010
#define MMIO_CREATE 0x00001000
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

// A handle, or null on failure. info must be null.
HMMIO mmioOpenA(LPCSTR name, LPMMIOINFO info, DWORD flags);
// Writes the buffer out and closes; nonzero when anything failed. The handle
// is released either way.
MMRESULT mmioClose(HMMIO file, UINT flags);
// Bytes read (fewer at the end of the file), or -1 on error.
LONG mmioRead(HMMIO file, char *buffer, LONG count);
// Bytes written, or -1 on error; writing past the end extends the file.
LONG mmioWrite(HMMIO file, const char *buffer, LONG count);
// origin SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1.
LONGLONG mmioSeek(HMMIO file, LONGLONG offset, int origin);
// Writes the buffer out; nonzero on failure.
MMRESULT mmioFlush(HMMIO file, UINT flags);
MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, LPCMMCKINFO parent, UINT flags);
MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT flags);
MMRESULT mmioCreateChunk(HMMIO file, LPMMCKINFO chunk, UINT flags);
