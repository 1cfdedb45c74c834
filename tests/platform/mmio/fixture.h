// The fixture of the file layer's tests: a fresh scratch folder per test, on
// real files checked byte by byte, and bytes that can never pass for a hole.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/scratch.h"
#include "tests/support/testwav.h"

namespace mmiotest {

using testwav::Bytes;
using testwav::nonZeroPatternBytes;
using testwav::readFile;
using testwav::writeFile;

class MmioTest : public ::testing::Test {
  protected:
    testwav::ScratchFolder scratch;
};

} // namespace mmiotest
