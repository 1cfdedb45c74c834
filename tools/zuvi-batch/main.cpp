// zuvi-batch IN.wav OUT.wav [OPERATION ...]: loads a .WAV file, applies the
// operations of the "Operation" menu in the order given, and saves the
// result. It goes through the same store and operations as the program and
// in the same order as the menu commands, so a run gives the file that Open,
// the same menu choices and Save As would give.
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "ops.h"
#include "slots.h"
#include "wavefile.h"

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

constexpr const char *UndoName = "undo";

// The work folder holding the two temp files, made for this run alone so
// that runs side by side (and a copy of the program in the working folder)
// never meet. Its names are kept whole here so that a signal handler can
// take it away without building anything.
static char workFolder[PATH_MAX];
static char workFile[2][PATH_MAX + 16];
static volatile sig_atomic_t workFolderMade;

static const char UsageText[] = "usage: zuvi-batch IN.wav OUT.wav [OPERATION ...]\n"
                                "       zuvi-batch --help\n";

static void printOperationNames(FILE *to) {
    for (const Operation &op : operationTable) {
        std::fprintf(to, "  %-22s", op.batchName);
        // The menu text without its mnemonic marker.
        for (const char *c = op.menuText; *c != '\0'; ++c) {
            if (*c != '&')
                std::fputc(*c, to);
        }
        std::fputc('\n', to);
    }
    std::fprintf(to, "  %-22s%s\n", UndoName,
                 "Undo: back to the sound before the last operation, or forward again");
}

static void printHelp() {
    std::fputs(UsageText, stdout);
    std::fputs("\n"
               "Loads IN.wav, applies each OPERATION in the order given, and saves the result\n"
               "as OUT.wav. With no operation the sound is saved unchanged, in the plain\n"
               "layout: a RIFF \"WAVE\" file with an 18-byte \"fmt \" chunk and a \"data\" chunk.\n"
               "\n"
               "Operations (the \"Operation\" menu), each on the first channel:\n",
               stdout);
    printOperationNames(stdout);
    std::fputs("\n"
               "As in the menu, an operation on an empty sound does nothing, and undo does\n"
               "something only after an operation: it flips between the last two sounds,\n"
               "so \"reverse undo undo\" ends reversed. Loading IN offers nothing to undo.\n"
               "\n"
               "The two temp files live in a folder of their own under $TMPDIR (or /tmp),\n"
               "removed when the run ends. OUT is written under a scratch name beside it and\n"
               "renamed over it when complete, so a failed run leaves OUT as it was; a device\n"
               "or a pipe given as OUT is written in place, and so is an OUT you may write in\n"
               "a folder you may not write into (a failure half-way then leaves OUT part\n"
               "written). An OUT whose name cannot be looked up is not written.\n"
               "\n"
               "Exit status:\n"
               "  0  OUT written.\n"
               "  1  a step failed; standard error says which, as the program's boxes do:\n"
               "       Can't Open temp file 0     the temp files cannot be made\n"
               "       fail to write file header  their headers cannot be written\n"
               "       Memory not enough          the transfer buffer cannot be had\n"
               "       Not enough memory          a header block cannot be had\n"
               "       Fail to open file          IN cannot be opened\n"
               "       fail to load file          IN is not a loadable .WAV file\n"
               "       File write fail            an operation could not write its result\n"
               "       fail to save file          OUT cannot be written\n"
               "  2  wrong usage: a file name missing, an unknown operation, or a file name\n"
               "     of 512 bytes or more; nothing is read or written.\n",
               stdout);
}

static int usageError(const char *what, const char *detail) {
    std::fprintf(stderr, "zuvi-batch: %s%s%s\n", what, detail[0] ? ": " : "", detail);
    std::fputs(UsageText, stderr);
    return ExitUsage;
}

// 0 when the arguments make a run, else the usage exit code after saying why.
static int checkArguments(int argc, char **argv) {
    if (argc < 3)
        return usageError("IN.wav and OUT.wav are both needed", "");
    // The store's name buffers hold 511 bytes and the end mark; a name cut
    // to fit would read or replace some other file.
    for (int i = 1; i <= 2; ++i) {
        if (std::strlen(argv[i]) >= FileNameSize)
            return usageError("file name of 512 bytes or more", argv[i]);
    }
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], UndoName) != 0 && operationByBatchName(argv[i]) == nullptr) {
            usageError("unknown operation", argv[i]);
            std::fputs("operations:\n", stderr);
            printOperationNames(stderr);
            return ExitUsage;
        }
    }
    return 0;
}

static int failed(const char *boxText, const char *detail) {
    std::fprintf(stderr, "zuvi-batch: %s%s%s%s\n", boxText, detail[0] ? " (" : "", detail,
                 detail[0] ? ")" : "");
    return ExitFailed;
}

static void removeWorkFolder() {
    if (!workFolderMade)
        return;
    unlink(workFile[0]);
    unlink(workFile[1]);
    rmdir(workFolder);
    workFolderMade = 0;
}

static void leaveOnSignal(int number) {
    removeWorkFolder();
    signal(number, SIG_DFL);
    raise(number);
}

static int makeWorkFolder() {
    const char *base = std::getenv("TMPDIR");
    if (base == nullptr || base[0] == '\0')
        base = "/tmp";
    int length = std::snprintf(workFolder, sizeof workFolder, "%s/zuvi-batch.XXXXXX", base);
    if (length < 0 || static_cast<size_t>(length) >= sizeof workFolder)
        return 1;
    if (mkdtemp(workFolder) == nullptr)
        return 1;
    std::snprintf(workFile[0], sizeof workFile[0], "%s/zuvif.tmp", workFolder);
    std::snprintf(workFile[1], sizeof workFile[1], "%s/zuvis.tmp", workFolder);
    workFolderMade = 1;
    return 0;
}

// Start-up's steps for the store, with the temp files in the work folder.
static int startStore() {
    if (makeWorkFolder() != 0)
        return failed("Can't Open temp file 0", "no work folder");
    resetSlotStore();
    for (int slot = 0; slot < 2; ++slot) {
        if (std::strlen(workFile[slot]) >= sizeof slotStore.slots[slot].tempName)
            return failed("Can't Open temp file 0", "work folder name too long");
        std::strcpy(slotStore.slots[slot].tempName, workFile[slot]);
    }
    if (openTempFiles() != 0)
        return failed("Can't Open temp file 0", workFolder);
    if (writeTempHeaders() != 0)
        return failed("fail to write file header", workFolder);
    switch (allocateSharedBuffers()) {
    case 0:
        return 0;
    case 1:
        return failed("Memory not enough", "");
    default:
        return failed("Not enough memory", "");
    }
}

// Open, without its dialog.
static int openSound(const char *name) {
    std::strcpy(pickedName, name);
    switch (loadPickedSound()) {
    case LoadDone:
        return 0;
    case LoadCannotOpen:
        return failed("Fail to open file", name);
    default:
        return failed("fail to load file", name);
    }
}

// One "Operation" menu command by its batch name.
static int applyNamed(const char *name) {
    if (std::strcmp(name, UndoName) == 0) {
        undoCommand();
        return 0;
    }
    if (applyOperationCommand(operationByBatchName(name)->menuId) == -1)
        return failed("File write fail", name);
    return 0;
}

static int saveSound(const char *name) {
    std::strcpy(currentFileName, name);
    if (exportWave() != 0)
        return failed("fail to save file", name);
    return 0;
}

static int run(const char *in, const char *out, int operationCount, char **operations) {
    int result = startStore();
    if (result == 0)
        result = openSound(in);
    for (int i = 0; result == 0 && i < operationCount; ++i)
        result = applyNamed(operations[i]);
    if (result == 0)
        result = saveSound(out);
    return result;
}

int main(int argc, char **argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        printHelp();
        return ExitDone;
    }
    int usage = checkArguments(argc, argv);
    if (usage != 0)
        return usage;
    // Past a file-size limit a write should fail and be reported as a failed
    // save, not end the run with the work folder left behind.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGINT, leaveOnSignal);
    signal(SIGTERM, leaveOnSignal);
    signal(SIGHUP, leaveOnSignal);
    int result = run(argv[1], argv[2], argc - 3, argv + 3);
    // The temp files go with the work folder, so their headers are not
    // rewritten as the program's shutdown does.
    freeSharedBuffers();
    closeTempFiles();
    removeWorkFolder();
    return result;
}
