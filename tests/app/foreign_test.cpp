// The program with the files a user meets from elsewhere, through WinMain
// and its real message loop: each opens or is refused with its box, an
// operation on it runs or says so, Save As writes what was loaded, the
// window draws any frame, and Play with a format no device takes says so.
// Saving over a file keeps its names, owner and access control list.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/user/testing.h"
#include "resources/ids.h"
#include "store/slots.h"
#include "tests/app/program_fixture.h"
#include "tests/support/foreign.h"

namespace {

using testwav::Bytes;
using testwav::ForeignFile;
using testwav::Operated;
namespace seam = zuvi::user::testing;

class Foreign : public ProgramTest {
  protected:
    // The run in 1 GiB more address space than the test process has, as a
    // small machine would give: a step that asked for room in proportion to
    // a declared frame would end the program there. A build under a
    // sanitizer runs without the limit.
    int runLimited(std::vector<std::function<void()>> steps) {
        std::string why = testwav::limitAddressSpace(1ull << 30);
        int code = run(std::move(steps));
        if (why.empty())
            testwav::liftAddressSpaceLimit();
        return code;
    }
};

TEST_F(Foreign, EachFileOpensOrIsRefusedAndAnOperationOnItRunsOrSaysSo) {
    for (const ForeignFile &f : testwav::foreignFiles()) {
        SCOPED_TRACE(f.name);
        nextCase();
        std::string in = file(f.name + ".wav");
        testwav::writeFile(in, f.bytes);
        answerFileDialogs({pick(in), pick("saved.wav")});
        std::vector<std::function<void()>> steps = {command(CMD_OPEN), command(CMD_REVERSE)};
        if (f.loads)
            steps.push_back(command(CMD_SAVE_AS));
        steps.push_back(closeBox());
        EXPECT_EQ(runLimited(steps), 0);

        std::vector<BoxSeen> expected;
        if (!f.loads)
            expected.push_back(notice("fail to load file", "*_*"));
        else if (f.operated == Operated::Refused)
            expected.push_back(notice("File write fail", "^_*"));
        else if (f.operated == Operated::NothingToDo)
            expected.push_back(notice("No data", "^_&")); // Save As of an empty sound
        EXPECT_EQ(boxes(), expected);
        if (!f.loads || f.operated == Operated::NothingToDo)
            continue;
        Bytes saved = testwav::readFile(file("saved.wav"));
        Bytes form = testwav::savedForm(f);
        if (f.operated != Operated::Applied) {
            EXPECT_EQ(saved, form);
            continue;
        }
        // The format and sizes as loaded; the samples reversed.
        EXPECT_EQ(saved.size(), form.size());
        EXPECT_TRUE(saved.size() >= 46 &&
                    std::equal(form.begin(), form.begin() + 46, saved.begin()));
    }
}

// 16-bit samples of a shape, spread over the depth's range: the first
// channel of a frame.
std::vector<int16_t> shapeSamples(uint32_t frames) {
    std::vector<int16_t> samples(frames);
    for (uint32_t f = 0; f < frames; ++f)
        samples[f] = static_cast<int16_t>((f * 7919 % 65536) - 32768);
    return samples;
}

// A frame larger than the view's block (here 65538 bytes) is drawn as its
// first channel alone would be: the same pixels as the mono sound of those
// samples, in a window with fewer columns than frames.
TEST_F(Foreign, AFrameWiderThanTheViewsBlockIsDrawnAsItsFirstChannelAlone) {
    const uint32_t frames = 24;
    const uint16_t channels = 32769;
    std::vector<int16_t> first = shapeSamples(frames);
    Bytes mono, wide = testwav::patternBytes(size_t{frames} * channels * 2, 17);
    for (uint32_t f = 0; f < frames; ++f) {
        testwav::putLittle16(mono, static_cast<uint16_t>(first[f]));
        std::memcpy(&wide[size_t{f} * channels * 2], &first[f], 2);
    }
    Pixels seen[2];
    const Bytes *sounds[2] = {&mono, &wide};
    for (int i = 0; i < 2; ++i) {
        nextCase();
        writeWave("sound.wav", i == 0 ? 1 : channels, 8000, 16, *sounds[i]);
        answerFileDialogs({pick("sound.wav")});
        Pixels *into = &seen[i];
        EXPECT_EQ(
            run({resize(8, 64), command(CMD_OPEN), [into] { *into = mainPixels(); }, closeBox()}),
            0);
        EXPECT_TRUE(boxes().empty());
    }
    ASSERT_EQ(seen[0].width, 8);
    EXPECT_GT(seen[0].blackCount(), 8) << "the trace is not flat";
    EXPECT_EQ(seen[1].at, seen[0].at);
}

// Play on a format the format record cannot state in its fields, and no
// device takes: the box says the sound cannot be played.
TEST_F(Foreign, PlayOnAFormatNoDeviceTakesSaysSo) {
    for (const char *name : {"half-gigabyte-frame", "wide-frame", "fastest-rate"}) {
        SCOPED_TRACE(name);
        nextCase();
        for (const ForeignFile &f : testwav::foreignFiles()) {
            if (f.name == name)
                testwav::writeFile(file("in.wav"), f.bytes);
        }
        answerFileDialogs({pick("in.wav")});
        EXPECT_EQ(runLimited({command(CMD_OPEN), command(CMD_PLAY),
                              [] {
                                  std::vector<seam::OpenModal> modals = seam::openModals();
                                  ASSERT_FALSE(modals.empty());
                                  HWND dialog = modals.back().dialog;
                                  ASSERT_NE(dialog, nullptr);
                                  SendMessageA(dialog, WM_COMMAND, IDC_PLAY, 0);
                                  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
                              },
                              closeBox()}),
                  0);
        EXPECT_EQ(boxes(), std::vector<BoxSeen>{notice("Can't play", "...")});
    }
}

// Save over a file with two names, and over a file of another user's with
// an access control list: the names stay one file, the owner, group and
// list stay as they were.
TEST_F(Foreign, SaveKeepsTheNamesOwnerAndAccessControlListOfTheFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file another owner";
    if (!testwav::onPath("setfacl"))
        GTEST_SKIP() << "setfacl is not installed (package acl)";
    Bytes samples = testwav::patternBytes(3001, 33);
    Bytes reversed(samples.rbegin(), samples.rend());
    writeWave("take.wav", 1, 11025, 8, samples);
    ASSERT_EQ(mkdir(file("other").c_str(), 0755), 0);
    ASSERT_EQ(link(file("take.wav").c_str(), file("other/alias.wav").c_str()), 0);
    writeWave("theirs.wav", 1, 11025, 8, samples);
    ASSERT_EQ(chown(file("theirs.wav").c_str(), 65534, 65534), 0);
    ASSERT_EQ(
        testwav::runProgram({"setfacl", "-m", "u:root:rw,g:nogroup:r,o::-", file("theirs.wav")})
            .exitCode,
        0);
    struct stat linked, theirs;
    ASSERT_EQ(stat(file("take.wav").c_str(), &linked), 0);
    ASSERT_EQ(stat(file("theirs.wav").c_str(), &theirs), 0);
    char acl[512];
    ssize_t aclSize =
        getxattr(file("theirs.wav").c_str(), "system.posix_acl_access", acl, sizeof acl);
    ASSERT_GT(aclSize, 0);

    answerFileDialogs({pick("take.wav"), pick("theirs.wav")});
    EXPECT_EQ(run({command(CMD_OPEN), command(CMD_REVERSE), command(CMD_SAVE), command(CMD_OPEN),
                   command(CMD_REVERSE), command(CMD_SAVE), closeBox()}),
              0);
    EXPECT_TRUE(boxes().empty());
    Bytes saved = testwav::pcmWave(1, 11025, 8, reversed);
    struct stat now;
    ASSERT_EQ(stat(file("other/alias.wav").c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, linked.st_ino);
    EXPECT_EQ(now.st_nlink, 2u);
    EXPECT_EQ(testwav::readFile(file("other/alias.wav")), saved);
    ASSERT_EQ(stat(file("theirs.wav").c_str(), &now), 0);
    EXPECT_EQ(now.st_uid, 65534u);
    EXPECT_EQ(now.st_gid, 65534u);
    EXPECT_EQ(now.st_mode & 07777, theirs.st_mode & 07777);
    char aclNow[512];
    ssize_t aclNowSize =
        getxattr(file("theirs.wav").c_str(), "system.posix_acl_access", aclNow, sizeof aclNow);
    EXPECT_EQ(std::string(aclNow, aclNowSize > 0 ? aclNowSize : 0), std::string(acl, aclSize));
    EXPECT_EQ(testwav::readFile(file("theirs.wav")), saved);
}

} // namespace
