/*
 * Builds RIFF bytes from the inside out: text and appendU32 give the raw pieces, chunk frames data
 * with its size and padding, join strings chunks together, and form wraps a type and its children
 * as one more chunk.
 */
#include "tests/platform/mmio/riff.h"

namespace mmiotest {

void appendU32(Bytes &to, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        to.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes text(const std::string &characters) {
    return Bytes(characters.begin(), characters.end());
}

Bytes chunk(const std::string &id, const Bytes &data) {
    Bytes out = text(id);
    appendU32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The size above leaves the pad out: 3 data bytes give size 3.
    if (data.size() % 2 != 0)
        out.push_back(0);
    return out;
}

Bytes join(const std::vector<Bytes> &parts) {
    Bytes out;
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes form(const std::string &id, const std::string &type, const std::vector<Bytes> &children) {
    Bytes data = text(type);
    Bytes body = join(children);
    data.insert(data.end(), body.begin(), body.end());
    return chunk(id, data);
}

} // namespace mmiotest
