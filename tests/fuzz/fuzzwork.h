// What the fuzz targets share around their checks: a work folder of their
// own, whole files in and out, and the stop at a rule that does not hold.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "tests/fuzz/riffmodel.h"

// Says which rule and aborts, which the fuzzer reports as a finding with the
// input that broke it.
[[noreturn]] void broken(const char *what);
void check(bool holds, const char *what);

void writeWhole(const std::string &path, const uint8_t *bytes, size_t size);
// The whole file; empty when it cannot be read.
riffmodel::Bytes readWhole(const std::string &path);

// A fresh folder under $TMPDIR (or /tmp) whose name begins with prefix; it
// and the files named go when the fuzzer ends (after a finding they stay).
std::string makeWorkFolder(const char *prefix, std::initializer_list<const char *> files);
