// The fixture of the file layer's tests: a fresh scratch folder per test, on
// real files checked byte by byte, and bytes that can never pass for a hole.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "scratch.h"
#include "testwav.h"

namespace mmiotest {

using testwav::Bytes;
using testwav::readFile;
using testwav::writeFile;

// Bytes that differ from their neighbours and are never zero, so a misplaced
// byte or one read from a hole shows.
Bytes patternBytes(size_t count, uint32_t seed);

class MmioTest : public ::testing::Test {
  protected:
    testwav::ScratchFolder scratch;
};

} // namespace mmiotest
