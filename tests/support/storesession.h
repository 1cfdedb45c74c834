// The store as start-up leaves it, on real temp files in a scratch folder,
// and sounds put straight into a slot as a load would leave them.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "scratch.h"
#include "slots.h"
#include "testwav.h"

using testwav::Bytes;

// Start-up's steps for the store, with the temp files in folder: reset, name
// the files, open them, write both headers, allocate the shared buffers.
// 0, or the number of the step that failed (1 open, 2 headers, 3 buffers).
int startStore(const std::string &folder);
// Shutdown's steps: free the buffers, close the files.
void stopStore();

// Puts a sound into a slot as a load leaves it: the bytes in its temp file
// from byte 48 on (flushed, so other handles see them) and its fields set.
void putSound(int slot, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
              const Bytes &samples);
// count bytes of a slot's temp file from byte 48 on, through its own handle.
Bytes slotData(int slot, uint32_t count);

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(startStore(folder.path()), 0); }
    void TearDown() override { stopStore(); }
    std::string tempFile(int slot) const {
        return folder.file(slot == 0 ? "zuvif.tmp" : "zuvis.tmp");
    }

    testwav::ScratchFolder folder;
};
