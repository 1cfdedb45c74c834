// Where the temp files live. Started from a shell they are in the working
// folder, as they always were. Started from the desktop entry the working
// folder is whatever the desktop chose (the home folder, mostly), and files
// as large as the sound do not belong there: the entry asks for the
// program's own folder in the user's cache folder instead.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "app/commandline.h"
#include "app/texts.h"
#include "store/slots.h"

namespace {

constexpr mode_t PrivateFolder = 0700;

int isAbsolute(const char *path) {
    return path != nullptr && path[0] == '/';
}

// The base-directory rules: $XDG_CACHE_HOME when it is an absolute path
// (a relative one is to be ignored), else ~/.cache.
std::string userCacheFolder() {
    const char *cache = std::getenv("XDG_CACHE_HOME");
    if (isAbsolute(cache))
        return cache;
    const char *home = std::getenv("HOME");
    if (!isAbsolute(home)) {
        const passwd *user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return isAbsolute(home) ? std::string(home) + "/.cache" : std::string();
}

// Makes every missing folder on the way, each private to the user as the
// base-directory rules ask; 0 when the whole path is a folder at the end.
int makeFolders(const std::string &path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), PrivateFolder) == 0) {
            // The umask may have taken bits the owner needs.
            if (chmod(part.c_str(), PrivateFolder) != 0)
                return -1;
        } else if (errno != EEXIST) {
            return -1;
        }
    }
    struct stat folder;
    if (stat(path.c_str(), &folder) != 0)
        return -1;
    if (!S_ISDIR(folder.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    return 0;
}

void forgetTempNames() {
    for (SoundSlot &slot : slotStore.slots)
        slot.tempName[0] = '\0';
}

} // namespace

void placeTempFiles() {
    if (!startOptions.scratchInCache)
        return;
    const std::string cache = userCacheFolder();
    if (cache.empty()) {
        std::fputs(LINE_NO_CACHE_FOLDER, stderr);
        forgetTempNames();
        return;
    }
    const std::string folder = cache + "/zuviwin";
    if (makeFolders(folder) != 0) {
        std::fprintf(stderr, LINE_SCRATCH_FOLDER_FAILED, folder.c_str(), std::strerror(errno));
        forgetTempNames();
        return;
    }
    // The slots keep the names the store gave them; only the folder moves.
    for (SoundSlot &slot : slotStore.slots) {
        const std::string name = folder + "/" + slot.tempName;
        if (name.size() >= sizeof slot.tempName) {
            std::fprintf(stderr, LINE_SCRATCH_FOLDER_FAILED, folder.c_str(),
                         std::strerror(ENAMETOOLONG));
            forgetTempNames();
            return;
        }
        std::strcpy(slot.tempName, name.c_str());
    }
}
