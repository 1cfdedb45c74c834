// A save over a file that is already there leaves it the same file to
// everything that knew it: its names (hard links), its owner and group, its
// extended attributes and access control list, its permission bits. Where
// the replacement through a scratch file could not give it all of that, the
// file is written in place. The files, links, second owner and access
// control lists are real; root stages them and the saves run as root and as
// another user.
#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store/wavefile.h"
#include "tests/support/storesession.h"

namespace {

using testwav::patternBytes;
using testwav::readFile;
using testwav::writeFile;

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

// What makes a file the file it is, apart from its bytes.
struct Identity {
    ino_t inode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    std::map<std::string, std::string> attributes;
};

Identity identityOf(const std::string &path) {
    Identity id;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        ADD_FAILURE() << "cannot stat " << path;
        return id;
    }
    id.inode = status.st_ino;
    id.links = status.st_nlink;
    id.owner = status.st_uid;
    id.group = status.st_gid;
    id.mode = status.st_mode & 07777;
    char names[65536];
    ssize_t length = listxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[65536];
        ssize_t size = getxattr(path.c_str(), names + at, value, sizeof value);
        id.attributes[names + at] = size < 0 ? "(unreadable)" : std::string(value, size);
    }
    return id;
}

std::string describe(const Identity &id) {
    std::string text = "owner " + std::to_string(id.owner) + ", group " + std::to_string(id.group) +
                       ", mode " + std::to_string(id.mode) + ", " + std::to_string(id.links) +
                       " names, attributes:";
    for (const auto &[name, value] : id.attributes)
        text += " " + name + " (" + std::to_string(value.size()) + " bytes)";
    return text;
}

bool sameAttributes(const Identity &a, const Identity &b) {
    return a.owner == b.owner && a.group == b.group && a.mode == b.mode && a.links == b.links &&
           a.attributes == b.attributes;
}

// A tool of the system run on a file; "" when it went well, else its errors.
std::string tool(const std::vector<std::string> &command) {
    testwav::ProgramRun run = testwav::runProgram(command);
    return run.exitCode == 0 ? "" : command[0] + " failed: " + run.err;
}

class ReplaceTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to give files another owner";
        for (const char *program : {"setfacl", "getfacl", "setfattr"}) {
            if (!testwav::onPath(program))
                GTEST_SKIP() << program << " is not installed (packages acl and attr)";
        }
        // Another user may make scratch files here.
        ASSERT_EQ(chmod(folder.path().c_str(), 0777), 0);
        putSound(0, 2, 22050, 8, samples);
    }
    int save(const std::string &path) {
        std::snprintf(currentFileName, sizeof currentFileName, "%s", path.c_str());
        return exportWave();
    }
    // Saves as the other user, in a child that can become them.
    std::string saveAsNobody(const std::string &path) {
        testwav::ChildReport child = testwav::runInChild([&]() -> std::string {
            if (setgroups(0, nullptr) != 0 || setgid(NoGroup) != 0 || setuid(Nobody) != 0)
                return "skip: cannot become another user";
            return "result " + std::to_string(save(path));
        });
        return child.exitedNormally ? child.text : "the child did not end normally";
    }
    Bytes saved() const { return testwav::pcmWave(2, 22050, 8, samples); }

    Bytes samples = patternBytes(5001, 91);
    Bytes old = patternBytes(700, 92);
};

// Saved as root, the usual case for a file of another user's that root
// edits: each is replaced through a scratch file (a new inode) that has
// everything of the old one.
TEST_F(ReplaceTest, TheReplacementTakesTheOldFilesOwnerGroupAttributesAndMode) {
    struct Case {
        const char *what;
        std::function<std::string(const std::string &)> stage;
    };
    const Case cases[] = {
        {"another owner and group",
         [](const std::string &f) {
             return chown(f.c_str(), Nobody, NoGroup) == 0 && chmod(f.c_str(), 0640) == 0
                        ? ""
                        : "cannot give it away";
         }},
        {"an access control list",
         [](const std::string &f) {
             return tool({"setfacl", "-m", "u:nobody:rw,g:nogroup:r,o::-", f});
         }},
        {"extended attributes, one of them empty",
         [](const std::string &f) {
             std::string why = tool({"setfattr", "-n", "user.comment", "-v", "take 2", f});
             return why.empty() ? tool({"setfattr", "-n", "user.empty", f}) : why;
         }},
        {"all of them together",
         [](const std::string &f) {
             if (chown(f.c_str(), Nobody, 0) != 0)
                 return std::string("cannot give it away");
             std::string why = tool({"setfacl", "-m", "u:root:r,g:nogroup:rw", f});
             return why.empty() ? tool({"setfattr", "-n", "user.origin", "-v", "field", f}) : why;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder.file("kept.wav");
        unlink(path.c_str());
        writeFile(path, old);
        ASSERT_EQ(c.stage(path), "");
        Identity before = identityOf(path);
        ASSERT_EQ(save(path), 0);
        Identity after = identityOf(path);
        EXPECT_EQ(readFile(path), saved());
        EXPECT_TRUE(sameAttributes(before, after))
            << "before: " << describe(before) << "\nafter: " << describe(after);
        EXPECT_NE(after.inode, before.inode) << "written in place, not through a scratch file";
        EXPECT_EQ(folder.entries(),
                  (std::vector<std::string>{"kept.wav", "zuvif.tmp", "zuvis.tmp"}));
    }
}

// A folder's default access control list is given to every file made in
// it, the scratch file too; a file that did not have it does not get it.
TEST_F(ReplaceTest, TheReplacementHasNoAttributeTheOldFileLacked) {
    std::string inner = folder.file("shared");
    ASSERT_EQ(mkdir(inner.c_str(), 0777), 0);
    std::string path = inner + "/plain.wav";
    writeFile(path, old);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    ASSERT_EQ(tool({"setfacl", "-d", "-m", "u:nobody:rwx", inner}), "");
    Identity before = identityOf(path);
    ASSERT_TRUE(before.attributes.empty()) << describe(before);
    ASSERT_EQ(save(path), 0);
    Identity after = identityOf(path);
    EXPECT_TRUE(sameAttributes(before, after))
        << "before: " << describe(before) << "\nafter: " << describe(after);
    EXPECT_EQ(testwav::runProgram({"getfacl", "-c", "-p", path}).out,
              "user::rw-\ngroup::r--\nother::r--\n\n");
}

// Every name of a file with more than one goes on naming the saved sound:
// the file is written in place, the names stay one inode.
TEST_F(ReplaceTest, AFileWithSeveralNamesIsWrittenInPlace) {
    std::string path = folder.file("take.wav");
    std::string other = folder.file("elsewhere");
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    std::string alias = other + "/same take.wav";
    writeFile(path, old);
    ASSERT_EQ(link(path.c_str(), alias.c_str()), 0);
    Identity before = identityOf(path);
    ASSERT_EQ(before.links, 2u);
    ASSERT_EQ(save(alias), 0);
    Identity after = identityOf(path);
    EXPECT_EQ(after.inode, before.inode);
    EXPECT_EQ(after.links, 2u);
    EXPECT_EQ(readFile(path), saved());
    EXPECT_EQ(readFile(alias), saved());
    EXPECT_EQ(identityOf(alias).inode, before.inode);
}

// A user who may write a file but may not give a new file its owner or
// group has it written in place, which keeps both; a file of the user's own
// is still replaced through a scratch file, its access control list kept.
TEST_F(ReplaceTest, AnOwnerOrGroupTheUserCannotGiveIsKeptByWritingInPlace) {
    struct Case {
        const char *what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        const char *acl; // or null
        bool inPlace;
    };
    const Case cases[] = {
        {"root's file, writable through the user's group", 0, NoGroup, 0664, nullptr, true},
        {"the user's file in a group the user is not in", Nobody, 0, 0666, nullptr, true},
        {"writable through an access control list entry", 0, 0, 0644, "u:nobody:rw", true},
        {"the user's own file with an access control list", Nobody, NoGroup, 0640, "u:root:r",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder.file("theirs.wav");
        unlink(path.c_str());
        writeFile(path, old);
        ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
        ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
        if (c.acl != nullptr) {
            ASSERT_EQ(tool({"setfacl", "-m", c.acl, path}), "");
        }
        Identity before = identityOf(path);
        std::string result = saveAsNobody(path);
        if (result.rfind("skip: ", 0) == 0)
            GTEST_SKIP() << result;
        ASSERT_EQ(result, "result 0");
        Identity after = identityOf(path);
        EXPECT_EQ(readFile(path), saved());
        EXPECT_TRUE(sameAttributes(before, after))
            << "before: " << describe(before) << "\nafter: " << describe(after);
        EXPECT_EQ(after.inode == before.inode, c.inPlace);
        EXPECT_EQ(folder.entries(),
                  (std::vector<std::string>{"theirs.wav", "zuvif.tmp", "zuvis.tmp"}));
    }
}

} // namespace
