/*
 * Drives the sound store from tests through its own functions, on temp files the test names. A
 * session starts by resetting the store, naming both files and opening them; sounds then enter a
 * slot directly, through the import path or as an operation's result, and the last two end in a
 * commit. The work goes through the global slotStore, so one session at a time can exist in a
 * process. Steps report by string, empty for success, so they can be chained and run in a child
 * that is killed at the end.
 */
#include "tests/support/storesession.h"

#include <csignal>
#include <cstdio>

#include "mmio.h"
#include "store/summary.h"
#include "store/wavefile.h"

// A path longer than the field is cut short, still with its terminating zero.
static void nameTempFile(int slot, const std::string &path) {
    std::snprintf(slotStore.slots[slot].tempName, sizeof slotStore.slots[slot].tempName, "%s",
                  path.c_str());
}

static void nameStoreFiles(const std::string &slot0, const std::string &slot1) {
    resetSlotStore();
    nameTempFile(0, slot0);
    nameTempFile(1, slot1);
}

int openStoreFiles(const std::string &slot0, const std::string &slot1) {
    nameStoreFiles(slot0, slot1);
    return openTempFiles() != 0 ? 1 : 0;
}

int startStore(const std::string &folder) {
    nameStoreFiles(folder + "/zuvif.tmp", folder + "/zuvis.tmp");
    switch (openStore()) {
    case StoreStarted:
        return 0;
    case StoreTempOpenFailed:
        return 1;
    case StoreHeaderFailed:
        return 2;
    default:
        return 3;
    }
}

// Summaries are stopped first, while the buffers and files still exist.
void stopStore() {
    stopSummaries();
    freeSharedBuffers();
    closeTempFiles();
}

void putSound(int slot, uint16_t channels, uint32_t sampleRate, uint16_t bitsPerSample,
              const Bytes &samples) {
    SoundSlot &s = slotStore.slots[slot];
    // Written past the writers that keep the slot's summary.
    discardSummary(slot);
    // A failed ASSERT returns from this function at once, so the slot's fields below change only
    // after the bytes are written and flushed. Callers have to check for a fatal failure
    // themselves.
    ASSERT_EQ(seekToData(s.file), TempDataOffset);
    ASSERT_EQ(mmioWrite(s.file, reinterpret_cast<const char *>(samples.data()),
                        static_cast<LONG>(samples.size())),
              static_cast<LONG>(samples.size()));
    ASSERT_EQ(mmioFlush(s.file, 0), 0u);
    s.channels = channels;
    s.sampleRate = sampleRate;
    s.bitsPerSample = bitsPerSample;
    s.dataLength = static_cast<uint32_t>(samples.size());
}

Bytes slotData(int slot, uint32_t count) {
    Bytes bytes(count);
    HMMIO file = slotStore.slots[slot].file;
    if (seekToData(file) != TempDataOffset)
        return {};
    LONG got = mmioRead(file, reinterpret_cast<char *>(bytes.data()), static_cast<LONG>(count));
    // A short read shrinks the result to what was there, and a failed one empties it, so a
    // comparison by size shows either.
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return bytes;
}

std::string openIntoStore(const std::string &path) {
    std::snprintf(pickedName, sizeof pickedName, "%s", path.c_str());
    if (openWaveFile() != 0)
        return "the file did not open";
    int loaded = importWave();
    // The handle is closed whether or not the import worked, and before the commit, which only a
    // loaded sound reaches.
    mmioClose(importHandle, 0);
    importHandle = nullptr;
    if (loaded != 0)
        return "the file did not load";
    commitNewSound();
    return "";
}

std::string operateInStore(const Bytes &result) {
    int other = otherSlot();
    HMMIO file = slotStore.slots[other].file;
    // The tests run left to right and stop at the first failure: header, seek, write, flush. The
    // commit is reached only when all four succeeded.
    if (beginSlotWrite(other) != 48 || seekToData(file) != 48 ||
        mmioWrite(file, reinterpret_cast<const char *>(result.data()),
                  static_cast<LONG>(result.size())) != static_cast<LONG>(result.size()) ||
        mmioFlush(file, 0) != 0)
        return "the operation could not write";
    commitOperation();
    return "";
}

std::string inTurn(const std::vector<StoreStep> &steps) {
    for (const StoreStep &step : steps) {
        std::string why = step();
        if (!why.empty())
            return why;
    }
    return "";
}

std::string killedAfter(const std::string &folder, const std::vector<StoreStep> &steps) {
    testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
        if (startStore(folder) != 0)
            return "the store did not start";
        std::string why = inTurn(steps);
        if (!why.empty())
            return why;
        // SIGKILL cannot be caught, so neither stopStore nor any destructor runs in the child and
        // the temp files stay as the steps left them.
        raise(SIGKILL);
        return "not killed";
    });
    // Ending by a signal is the wanted outcome here. A normal exit means a step failed first, and
    // its reason is in the text.
    return child.exitedNormally ? child.text : "";
}
