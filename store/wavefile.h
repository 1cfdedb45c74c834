// .WAV import into the other slot and export of the current slot.
#pragma once

#include <cstdint>

#include "mmio.h"
#include "store/replace.h"

constexpr int FileNameSize = 512;
// Where the samples of an exported file begin: after "RIFF", its size,
// "WAVE", "fmt " with its size and record, "data" and its size.
constexpr uint32_t ExportDataOffset = 46;

// The file "Save" writes to; empty until a file is opened or saved.
extern char currentFileName[FileNameSize];
// The name the Open dialog returns.
extern char pickedName[FileNameSize];
// The .WAV file being imported, between openWaveFile and the caller's close.
extern HMMIO importHandle;

// 0 when pickedName was opened for buffered reading, 1 otherwise.
int openWaveFile();
// 0 when the file behind importHandle was copied into the other slot, 1 on
// failure. Neither closes the handle nor changes generation.
int importWave();
// 0 when the current slot's sound was written to currentFileName, 1 when
// anything failed. The file keeps its identity (its names, owner, group,
// attributes and permission bits); a failure leaves the previous file as it
// was unless it had to be written in place (replace.h says when).
int exportWave();

// The load's chunk steps without its copy: the other slot gets the format
// fields and, as its dataLength, the bytes of the data chunk the file holds,
// as importWave would give them; *dataStart is where the first of them lies
// in the file behind importHandle. The other slot's file is not touched, so
// the bytes stay where they are. 0, or 1 when the file is not loadable.
int locateWaveData(uint32_t *dataStart);

// A save whose samples the caller writes itself, in two halves. openExport
// makes the file as exportWave does (a scratch file beside the target, or
// the target itself in place) and writes the chunk headers for the current
// slot's format and dataLength; the caller writes the dataLength bytes of
// the samples from ExportDataOffset on through replacement.out. closeExport,
// given whether that failed, ends the chunks, closes the file and puts it
// in place of the target, or, after a failure, takes it away and leaves the
// previous file as exportWave leaves it. 0 or 1 each; after openExport gives
// 1 there is nothing to close.
struct ExportFile {
    Replacement replacement;
    // The chunks whose ends are settled at the close.
    MMCKINFO riff;
    MMCKINFO data;
};
int openExport(ExportFile *file);
int closeExport(ExportFile *file, int failed);
