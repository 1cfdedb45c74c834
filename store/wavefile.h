// .WAV import into the other slot and export of the current slot.
#pragma once

#include "mmio.h"

constexpr int FileNameSize = 512;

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
// anything failed. The previous file, if any, is then left as it was, unless
// it lies in a folder that cannot take a scratch file beside it and was
// written in place; a name that cannot be looked up is refused untouched.
int exportWave();
