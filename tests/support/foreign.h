// The .WAV files a user meets from other programs, from the net and from
// damaged downloads, each small and each showing one way the input can go
// wrong, with what the program must make of it. The window's tests, the
// batch's tests, the fuzz targets' seeds and the memory benchmark all take
// them from here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/testwav.h"

namespace testwav {

// What an operation on the loaded sound does.
enum class Operated {
    Applied,    // it runs and commits
    Refused,    // "File write fail": no sample can be written, nothing is
    NothingToDo // the sound is empty: the command does nothing
};

struct ForeignFile {
    std::string name; // letters, digits and dashes; a file name with ".wav"
    Bytes bytes;
    bool loads; // else Open and the batch say "fail to load file"
    // What a load gives: the declared format and the data the file holds.
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bitsPerSample = 0;
    Bytes data;
    Operated operated = Operated::Refused;
};

std::vector<ForeignFile> foreignFiles();

// The file a save of a loaded sound writes: the plain layout, its format
// record's frame and byte rate given as their fields can hold them.
Bytes savedForm(const ForeignFile &file);

} // namespace testwav
