// What the next start keeps of a run that was killed: each case runs the
// store in a child that ends by a real SIGKILL (or by a clean shutdown),
// then recovers from the temp files it left, as start-up does.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <regex>

#include "mmio.h"
#include "store/recovery.h"
#include "store/wavefile.h"
#include "tests/support/storesession.h"

namespace {

using testwav::patternBytes;
using testwav::readFile;
using testwav::writeFile;

// A sound as a kept file holds it.
struct Sound {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    Bytes samples;
    bool operator==(const Sound &) const = default;
};
std::ostream &operator<<(std::ostream &out, const Sound &s) {
    return out << s.channels << " ch " << s.rate << " Hz " << s.bits << " bit, " << s.samples.size()
               << " bytes";
}

// A kept file must be a clean temp file's layout: a .WAV whose sizes end
// the sound where it ends.
Sound keptSound(const Bytes &file) {
    if (file.size() < 48)
        return {};
    uint32_t length = testwav::little32(file, 44);
    EXPECT_EQ(testwav::little32(file, 4), 40 + length);
    EXPECT_EQ(testwav::little32(file, 16), 20u);
    EXPECT_EQ(file.size(), 48 + static_cast<size_t>(length));
    return Sound{static_cast<uint16_t>(file[22] | file[23] << 8), testwav::little32(file, 24),
                 static_cast<uint16_t>(file[34] | file[35] << 8),
                 Bytes(file.begin() + 48, file.end())};
}

class Recovery : public ::testing::Test {
  protected:
    std::string tempFile(int slot) const {
        return folder.file(slot == 0 ? "zuvif.tmp" : "zuvis.tmp");
    }
    std::string fullFolder() const {
        char full[PATH_MAX];
        return realpath(folder.path().c_str(), full) != nullptr ? full : folder.path();
    }
    // Runs steps on a store started in the folder, in a child that is then
    // killed (or shut down cleanly). "" when it went as meant.
    std::string crash(const std::function<std::string()> &steps, bool cleanEnd = false) {
        testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
            if (startStore(folder.path()) != 0)
                return "the store did not start";
            std::string why = steps();
            if (!why.empty())
                return why;
            if (cleanEnd) {
                freeSharedBuffers();
                for (int slot = 0; slot < 2; ++slot)
                    writeCleanEndHeader(slot);
                return closeTempFiles() == 0 ? "ended" : "the close failed";
            }
            raise(SIGKILL);
            return "not killed";
        });
        if (cleanEnd)
            return child.exitedNormally && child.text == "ended" ? "" : child.text;
        return child.exitedNormally ? child.text : "";
    }
    // The next start's recovery, with the temp files where this run had them.
    int recover(RecoveredFiles *kept) {
        resetSlotStore();
        std::snprintf(slotStore.slots[0].tempName, PATH_MAX, "%s", tempFile(0).c_str());
        std::snprintf(slotStore.slots[1].tempName, PATH_MAX, "%s", tempFile(1).c_str());
        return recoverTempFiles(kept);
    }
    // Open of a short 8-bit sound and an operation on it, then the kill:
    // slot 0 holds the unsaved result.
    std::string crashAfterAnOperation();
    // The name a sound kept from slot 0 now takes first, without ".wav":
    // the minute its temp file was last written.
    std::string keptBase() const {
        struct stat status;
        struct tm local;
        char stamp[32] = "";
        if (stat(tempFile(0).c_str(), &status) == 0 &&
            localtime_r(&status.st_mtime, &local) != nullptr)
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local);
        return std::string("zuviwin-recovered-") + stamp;
    }
    std::vector<std::string> keptNames() const {
        std::vector<std::string> names;
        for (const std::string &name : folder.entries()) {
            if (name.rfind("zuviwin-recovered-", 0) == 0)
                names.push_back(name);
        }
        return names;
    }

    testwav::ScratchFolder folder;
};

std::string openSound(const std::string &path, const Sound &sound) {
    writeFile(path, testwav::pcmWave(sound.channels, sound.rate, sound.bits, sound.samples));
    return openIntoStore(path);
}

std::string operate(const Bytes &result) {
    return operateInStore(result);
}

using Step = StoreStep;

// A recording into the other slot in 8-bit mono: each piece is written
// through as it comes; the header follows every headerEvery pieces.
std::string record(const std::vector<Bytes> &pieces, size_t headerEvery) {
    int slot = otherSlot();
    SoundSlot &s = slotStore.slots[slot];
    s.channels = 1;
    s.bitsPerSample = 8;
    s.sampleRate = 11025;
    s.dataLength = 0;
    if (writeRecordingHeader(slot) != 48)
        return "no recording header";
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (mmioSeek(s.file, 48 + s.dataLength, SEEK_SET) == -1 ||
            mmioWrite(s.file, reinterpret_cast<const char *>(pieces[i].data()),
                      static_cast<LONG>(pieces[i].size())) != static_cast<LONG>(pieces[i].size()) ||
            mmioFlush(s.file, 0) != 0)
            return "a piece could not be written";
        s.dataLength += static_cast<uint32_t>(pieces[i].size());
        if ((i + 1) % headerEvery == 0 && writeRecordingHeader(slot) != 48)
            return "no recording header";
    }
    return "";
}

Bytes joined(const std::vector<Bytes> &pieces) {
    Bytes all;
    for (const Bytes &p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string Recovery::crashAfterAnOperation() {
    return crash([&] {
        return inTurn(
            {[&] {
                 return openSound(folder.file("in.wav"), Sound{1, 8000, 8, patternBytes(500, 1)});
             },
             [] { return operate(patternBytes(500, 2)); }});
    });
}

TEST_F(Recovery, AKilledRunLeavesEachUnsavedSoundAsAFileAndNothingElse) {
    const Sound opened{2, 22050, 16, patternBytes(40000, 1)};
    const Bytes once = patternBytes(40000, 2);
    const Bytes twice = patternBytes(40000, 3);
    const std::vector<Bytes> pieces{patternBytes(32000, 5), patternBytes(32000, 6),
                                    patternBytes(5000, 7)};
    auto withSamples = [&](const Bytes &samples) {
        return Sound{opened.channels, opened.rate, opened.bits, samples};
    };
    auto recorded = [](const Bytes &samples) { return Sound{1, 11025, 8, samples}; };
    const Bytes all = joined(pieces);
    std::string in = folder.file("in.wav");
    auto open = [&](const Sound &sound) { return [&, sound] { return openSound(in, sound); }; };
    auto op = [](const Bytes &result) { return [result] { return operate(result); }; };
    struct Case {
        const char *what;
        std::vector<Step> steps;
        bool cleanEnd;
        std::vector<Sound> kept; // slot 0's first
    };
    const Case cases[] = {
        {"nothing done", {}, false, {}},
        {"just opened", {open(opened)}, false, {}},
        {"an operation not saved", {open(opened), op(once)}, false, {withSamples(once)}},
        {"two operations: the sound before the last one is not in a file either",
         {open(opened), op(once), op(twice)},
         false,
         {withSamples(once), withSamples(twice)}},
        {"an operation, then saved",
         {open(opened), op(once),
          [&] {
              std::snprintf(currentFileName, sizeof currentFileName, "%s",
                            folder.file("saved.wav").c_str());
              return exportWave() != 0 ? "the save failed" : "";
          }},
         false,
         {}},
        {"killed while an operation wrote over the sound before the last one",
         {open(opened), op(once), op(twice),
          [] {
              int other = otherSlot();
              HMMIO file = slotStore.slots[other].file;
              return beginSlotWrite(other) != 48 || seekToData(file) != 48 ||
                             mmioWrite(file, "half", 4) != 4 || mmioFlush(file, 0) != 0
                         ? "the operation could not start"
                         : "";
          }},
         false,
         {Sound{}, withSamples(twice)}},
        {"a sound with a partial last frame keeps its last bytes",
         {open(withSamples(patternBytes(40001, 8))), op(patternBytes(40001, 9))},
         false,
         {withSamples(patternBytes(40001, 9))}},
        {"a recording past the older sound's end keeps what came after its last header",
         {[&] { return record(pieces, 2); }},
         false,
         {Sound{}, recorded(all)}},
        {"a recording shorter than the older sound keeps what its header gave",
         {open(withSamples(patternBytes(100000, 10))),
          [] {
              commitEmptySound(); // New: slot 0 current, slot 1 holding the sound
              return "";
          },
          [&] { return record(pieces, 2); }},
         false,
         {Sound{}, recorded(Bytes(all.begin(), all.begin() + 64000))}},
        {"an operation, then a clean end", {open(opened), op(once)}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &name : folder.entries())
            std::filesystem::remove(folder.file(name));
        ASSERT_EQ(crash([&] { return inTurn(c.steps); }, c.cleanEnd), "");
        Bytes before[2] = {readFile(tempFile(0)), readFile(tempFile(1))};
        RecoveredFiles kept;
        ASSERT_EQ(recover(&kept), 0);

        std::vector<Sound> found;
        std::vector<int> keptSlots;
        for (int slot = 0; slot < 2; ++slot) {
            bool gone = !std::filesystem::exists(tempFile(slot));
            bool expected = slot < static_cast<int>(c.kept.size()) && !c.kept[slot].samples.empty();
            EXPECT_EQ(gone, expected) << "slot " << slot;
            if (!gone) {
                EXPECT_EQ(readFile(tempFile(slot)), before[slot]) << "slot " << slot;
            }
            if (expected)
                keptSlots.push_back(slot);
        }
        ASSERT_EQ(kept.count, static_cast<int>(keptSlots.size()));
        std::vector<Sound> wanted;
        for (int slot : keptSlots)
            wanted.push_back(c.kept[slot]);
        for (int i = 0; i < kept.count; ++i) {
            std::string name = kept.names[i];
            EXPECT_EQ(name.rfind(fullFolder() + "/zuviwin-recovered-", 0), 0u) << name;
            found.push_back(keptSound(readFile(name)));
        }
        EXPECT_EQ(found, wanted);
        EXPECT_EQ(keptNames().size(), static_cast<size_t>(kept.count));
    }
}

// The name says when the sound was last written, to the minute; a name that
// is taken, by a file or by a link to one, is never replaced.
TEST_F(Recovery, AKeptSoundNeverTakesANameThatIsThere) {
    ASSERT_EQ(crashAfterAnOperation(), "");
    std::string base = keptBase();
    std::string victim = folder.file("victim.wav");
    writeFile(victim, patternBytes(10, 3));
    writeFile(folder.file(base + ".wav"), patternBytes(20, 4));
    ASSERT_EQ(symlink(victim.c_str(), folder.file(base + "-2.wav").c_str()), 0);

    RecoveredFiles kept;
    ASSERT_EQ(recover(&kept), 0);
    ASSERT_EQ(kept.count, 1);
    EXPECT_EQ(std::string(kept.names[0]), fullFolder() + "/" + base + "-3.wav");
    EXPECT_EQ(keptSound(readFile(kept.names[0])).samples, patternBytes(500, 2));
    EXPECT_EQ(readFile(folder.file(base + ".wav")), patternBytes(20, 4));
    EXPECT_EQ(readFile(victim), patternBytes(10, 3));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.file(base + "-2.wav")));
    EXPECT_TRUE(
        std::regex_match(base, std::regex("zuviwin-recovered-\\d{4}-\\d\\d-\\d\\d-\\d{4}")));
}

// With no free name left the sound stays in its temp file, untouched, and
// start-up must not go on to empty it.
TEST_F(Recovery, ASoundThatCannotBeKeptStaysInItsTempFile) {
    ASSERT_EQ(crashAfterAnOperation(), "");
    Bytes before = readFile(tempFile(0));
    std::string base = keptBase();
    for (int n = 1; n <= 100; ++n) {
        std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        writeFile(folder.file(base + suffix + ".wav"), {});
    }
    RecoveredFiles kept;
    EXPECT_EQ(recover(&kept), -1);
    EXPECT_EQ(kept.count, 0);
    EXPECT_EQ(readFile(tempFile(0)), before);
}

// What is under a temp file's name and is not the program's to take is left
// exactly as it is, and the recovery does not wait on it.
TEST_F(Recovery, ALinkAFifoOrAFolderUnderATempFilesNameIsLeftAlone) {
    std::string victim = folder.file("victim.wav");
    for (const char *what : {"link", "fifo", "folder"}) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(tempFile(0));
        Bytes crashed;
        ASSERT_EQ(crashAfterAnOperation(), "");
        crashed = readFile(tempFile(0));
        std::filesystem::remove(tempFile(0));
        if (std::string(what) == "link") {
            writeFile(victim, crashed);
            ASSERT_EQ(symlink(victim.c_str(), tempFile(0).c_str()), 0);
        } else if (std::string(what) == "fifo") {
            ASSERT_EQ(mkfifo(tempFile(0).c_str(), 0600), 0);
        } else {
            ASSERT_EQ(mkdir(tempFile(0).c_str(), 0700), 0);
        }
        RecoveredFiles kept;
        EXPECT_EQ(recover(&kept), 0);
        EXPECT_EQ(kept.count, 0);
        EXPECT_TRUE(keptNames().empty());
        if (std::string(what) == "link") {
            EXPECT_TRUE(std::filesystem::is_symlink(tempFile(0)));
            EXPECT_EQ(readFile(victim), crashed);
        }
        EXPECT_EQ(openTempFiles(), -1) << "the temp file's own open refuses it as before";
        closeTempFiles();
    }
}

// A copy of the program that runs holds its temp files: a second one
// started in the same folder keeps nothing, touches nothing and is refused.
TEST_F(Recovery, ASecondCopyKeepsNothingOfTheRunningOnesSound) {
    ASSERT_EQ(startStore(folder.path()), 0);
    Bytes samples = patternBytes(6000, 5);
    putSound(0, 1, 11025, 8, samples);
    ASSERT_EQ(operate(patternBytes(6000, 6)), "");
    Bytes before[2] = {readFile(tempFile(0)), readFile(tempFile(1))};
    testwav::ChildReport second = testwav::runInChild([&] {
        RecoveredFiles kept;
        int recovered = recover(&kept);
        int opened = openTempFiles();
        return std::to_string(recovered) + " " + std::to_string(kept.count) + " " +
               std::to_string(opened);
    });
    ASSERT_TRUE(second.exitedNormally);
    EXPECT_EQ(second.text, "0 0 -1");
    EXPECT_EQ(readFile(tempFile(0)), before[0]);
    EXPECT_EQ(readFile(tempFile(1)), before[1]);
    EXPECT_TRUE(keptNames().empty());
    stopStore();
}

} // namespace
