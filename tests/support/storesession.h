// The store as start-up leaves it, on real temp files in a scratch folder,
// and sounds put straight into a slot as a load would leave them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/slots.h"
#include "tests/support/scratch.h"
#include "tests/support/testwav.h"

using testwav::Bytes;

// Start-up's first steps for the store: reset, name the temp files, open
// them. 0, or 1 when they did not open.
int openStoreFiles(const std::string &slot0, const std::string &slot1);
// Start-up's steps for the store, with the temp files in folder: the first
// steps, then both headers written and the shared buffers allocated.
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

// The store's side of Open: the .WAV file at path into the other slot,
// which becomes current. "" or what went wrong.
std::string openIntoStore(const std::string &path);
// The store's side of an operation: the other slot's header emptied, the
// result (as long as the current sound) written after it and out of the
// buffer, the commit. "" or what went wrong.
std::string operateInStore(const Bytes &result);
// Steps one after the other, up to the first that says what went wrong.
using StoreStep = std::function<std::string()>;
std::string inTurn(const std::vector<StoreStep> &steps);
// A run of the program that is killed: steps on a store started in folder,
// in a child that then gets SIGKILL. "" when it went as meant, else what
// went wrong.
std::string killedAfter(const std::string &folder, const std::vector<StoreStep> &steps);

class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(startStore(folder.path()), 0); }
    void TearDown() override { stopStore(); }
    std::string tempFile(int slot) const {
        return folder.file(slot == 0 ? "zuvif.tmp" : "zuvis.tmp");
    }

    testwav::ScratchFolder folder;
};
