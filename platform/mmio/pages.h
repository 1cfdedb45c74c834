// The page pool of a handle: binding file pages to buffers, completing
// partly known pages, and writing dirty bytes back.
//
// A write-back that fails leaves the page dirty and bound, so the bytes it
// could not write stay in memory and every later flush tries (and reports)
// them again.
#pragma once

#include <cstdint>
#include <span>

#include "platform/mmio/handle.h"

namespace zuvi::mmio {

enum class Intent : uint8_t { read, write };

// The page holding `base` (a multiple of kPageSize), binding the least
// recently used buffer when none does. A new page the file is known to hold
// only zeros in (past its known end, or in the hole) is zeros; any other is
// loaded for a read, and starts out empty for a write, so that writes running
// forward over old data need no load. Null when
// the buffer to reuse cannot be written back, the load fails or memory runs
// out.
Page *acquirePage(MMIOFile &file, int64_t base, Intent intent);

// Copies bytes at `offset` (from the page's base) out of the page, loading
// the rest of a partly known page first.
bool takeFromPage(MMIOFile &file, Page &page, uint32_t offset, std::span<std::byte> into);
// Copies bytes into the page and marks them dirty. A write that does not join
// the known bytes of a partly known page first loads the page (readable
// handles) or writes the known bytes back and starts afresh (write-only).
bool putIntoPage(MMIOFile &file, Page &page, uint32_t offset, std::span<const std::byte> from);

// What becomes of a page's buffer when its bytes go back: it stays, or, for a
// page about to be freed, it may go with them to be written behind (the page
// is then left without one).
enum class Release : uint8_t { keep, handOver };
bool writeBack(MMIOFile &file, Page &page, Release release = Release::keep);
// Writes back every dirty page, lowest offset first; false when any failed.
bool writeBackAll(MMIOFile &file);
// Writes back the pages that overlap [from, to) and, with `drop`, frees them.
bool writeBackRange(MMIOFile &file, int64_t from, int64_t to, bool drop);

// Brings a page's valid bytes and the handle's size up to what the inline
// writes did to it.
void settle(MMIOFile &file, Page &page);
// The handle's size with every page settled: the size at open and the end of
// every write.
int64_t logicalSize(MMIOFile &file);

void refreshReadSpan(const MMIOFile &file, Page &page);

// Whether the file holds only zeros in [from, to), as far as this handle
// knows without asking it.
bool knownZeros(const MMIOFile &file, int64_t from, int64_t to);
// Takes a write at `from` that reached `reached` (where it stopped, on a
// failure) out of the known zeros.
void noteWritten(MMIOFile &file, int64_t from, int64_t reached);

} // namespace zuvi::mmio
