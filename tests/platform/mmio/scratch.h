// A fresh folder per test and whole-file helpers, so that every test works
// on real files and checks them byte by byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mmiotest {

using Bytes = std::vector<uint8_t>;

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string path(const std::string &name) const { return (root_ / name).string(); }

  private:
    std::filesystem::path root_;
};

Bytes readWholeFile(const std::string &name);
void writeWholeFile(const std::string &name, const Bytes &bytes);
// Bytes that differ from their neighbours, so a misplaced byte shows.
Bytes patternBytes(size_t count, uint32_t seed);

class MmioTest : public ::testing::Test {
  protected:
    ScratchDir scratch;
};

} // namespace mmiotest
