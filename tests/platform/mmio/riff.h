// Building RIFF bytes for tests from chunks, so that each case says its
// layout in one line rather than as a hand-made byte array.
#pragma once

#include <string>

#include "tests/platform/mmio/fixture.h"

namespace mmiotest {

void appendU32(Bytes &to, uint32_t value);
// A chunk: id, little-endian size, data, and a zero pad byte after odd data.
Bytes chunk(const std::string &id, const Bytes &data);
// A "RIFF" or "LIST" chunk whose data is the form type and the children.
Bytes form(const std::string &id, const std::string &type, const std::vector<Bytes> &children);
Bytes join(const std::vector<Bytes> &parts);
Bytes text(const std::string &characters);

} // namespace mmiotest
