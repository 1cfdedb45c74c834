// zuvi-batch IN.wav OUT.wav [OPERATION ...]: loads a .WAV file, applies the
// operations of the "Operation" menu in the order given, and saves the
// result. It goes through the same store and operations as the program and
// in the same order as the menu commands, so a run gives the file that Open,
// the same menu choices and Save As would give. Unless an undo needs the
// sound before an operation, the sound is not copied into the temp slots
// first nor out of them last: the first operation reads IN's data chunk and
// the last writes OUT's.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "mmio.h"
#include "ops/ops.h"
#include "ops/soundcommands.h"
#include "resources/boxes.h"
#include "store/slots.h"
#include "store/wavefile.h"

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

// The failures the help lists: the box each is said with, and what it means.
struct FailureLine {
    const char *boxText; // null: the line goes on the meaning above
    const char *meaning;
};
static const FailureLine failureLines[] = {
    {TEXT_TEMP_OPEN_FAILED, "the temp files cannot be made"},
    {TEXT_HEADER_FAILED, "their headers cannot be written"},
    {TEXT_NO_TRANSFER_BUFFER, "the transfer buffer cannot be had"},
    {TEXT_NO_HEADER_BLOCK, "a header block cannot be had"},
    {TEXT_OPEN_FAILED, "IN cannot be opened"},
    {TEXT_LOAD_FAILED, "IN is not a loadable .WAV file"},
    {TEXT_WRITE_FAILED, "an operation could not write its result,"},
    {nullptr, "or read back a temp file"},
    {TEXT_SAVE_FAILED, "OUT cannot be written"},
};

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
               "The sound goes from IN straight through the operations into OUT; only the\n"
               "steps between two operations use the two temp files, and a chain with undo\n"
               "or an OUT that is IN itself goes through them whole. They live in a folder\n"
               "of their own under $TMPDIR (or /tmp), removed when the run ends.\n"
               "\n"
               "OUT is written under a scratch name beside it, given the owner, group,\n"
               "extended attributes and permission bits of the file it replaces, and\n"
               "renamed over it when complete, so a failed run leaves OUT as it was. Written\n"
               "in place instead: a device or a pipe, an OUT with more than one name (hard\n"
               "links), one whose owner or group the new file cannot be given, and one you\n"
               "may write in a folder you may not write into (a failure half-way then\n"
               "leaves OUT part written). An OUT whose name cannot be looked up is not\n"
               "written.\n"
               "\n"
               "Exit status:\n"
               "  0  OUT written.\n"
               "  1  a step failed; standard error says which, as the program's boxes do:\n",
               stdout);
    for (const FailureLine &line : failureLines)
        std::printf("       %-27s%s\n", line.boxText != nullptr ? line.boxText : "", line.meaning);
    std::fputs("  2  wrong usage: a file name missing, an unknown operation, or a file name\n"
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
        return failed(TEXT_TEMP_OPEN_FAILED, "no work folder");
    resetSlotStore();
    for (int slot = 0; slot < 2; ++slot) {
        if (std::strlen(workFile[slot]) >= sizeof slotStore.slots[slot].tempName)
            return failed(TEXT_TEMP_OPEN_FAILED, "work folder name too long");
        std::strcpy(slotStore.slots[slot].tempName, workFile[slot]);
    }
    switch (openStore()) {
    case StoreStarted:
        return 0;
    case StoreTempOpenFailed:
        return failed(TEXT_TEMP_OPEN_FAILED, workFolder);
    case StoreHeaderFailed:
        return failed(TEXT_HEADER_FAILED, workFolder);
    case StoreNoTransferBuffer:
        return failed(TEXT_NO_TRANSFER_BUFFER, "");
    case StoreNoHeaderBlock:
        break;
    }
    return failed(TEXT_NO_HEADER_BLOCK, "");
}

// Open, without its dialog.
static int openSound(const char *name) {
    std::strcpy(pickedName, name);
    switch (loadPickedSound()) {
    case LoadDone:
        return 0;
    case LoadCannotOpen:
        return failed(TEXT_OPEN_FAILED, name);
    default:
        return failed(TEXT_LOAD_FAILED, name);
    }
}

// One "Operation" menu command by its batch name.
static int applyNamed(const char *name) {
    if (std::strcmp(name, UndoName) == 0) {
        undoCommand();
        return 0;
    }
    if (applyOperationCommand(operationByBatchName(name)->menuId) == CommandFailed)
        return failed(TEXT_WRITE_FAILED, name);
    return 0;
}

static int saveSound(const char *name) {
    std::strcpy(currentFileName, name);
    if (exportWave() != 0)
        return failed(TEXT_SAVE_FAILED, name);
    return 0;
}

// Through the slots, as the menu commands go: IN loaded into a temp slot,
// each operation from one slot into the other, OUT saved from the last.
static int runThroughSlots(const char *in, const char *out, int operationCount, char **operations) {
    int result = openSound(in);
    for (int i = 0; result == 0 && i < operationCount; ++i)
        result = applyNamed(operations[i]);
    if (result == 0)
        result = saveSound(out);
    return result;
}

// Whether the run must keep the sound before an operation: an undo after an
// operation flips back to it, and only the slots hold it. An undo before
// the first operation finds nothing to undo and does nothing.
static bool undoesAnOperation(int operationCount, char **operations) {
    bool operated = false;
    for (int i = 0; i < operationCount; ++i) {
        if (std::strcmp(operations[i], UndoName) != 0)
            operated = true;
        else if (operated)
            return true;
    }
    return false;
}

// Whether IN and OUT are one file. OUT written in place would then be
// emptied before IN is read, so the sound goes into the slots first.
static bool sameFile(const char *in, const char *out) {
    struct stat a, b;
    return stat(in, &a) == 0 && stat(out, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// IN's data chunk into OUT's as it is: 0, RunReadFailed or RunWriteFailed.
static RunFault copyData(uint32_t dataStart, HMMIO out) {
    uint32_t remaining = slotStore.slots[currentSlot()].dataLength;
    if (mmioSeek(importHandle, dataStart, SEEK_SET) == -1)
        return RunReadFailed;
    if (mmioSeek(out, ExportDataOffset, SEEK_SET) == -1)
        return RunWriteFailed;
    while (remaining > 0) {
        LONG piece =
            static_cast<LONG>(remaining < TransferBufferSize ? remaining : TransferBufferSize);
        if (mmioRead(importHandle, TransferBuffer, piece) != piece)
            return RunReadFailed;
        if (mmioWrite(out, TransferBuffer, piece) != piece)
            return RunWriteFailed;
        remaining -= static_cast<uint32_t>(piece);
    }
    return RunDone;
}

// The box for a run that did not end well; toOut says whether it was
// writing OUT.
static int runFailed(RunFault fault, bool toOut, const char *in, const char *out,
                     const char *name) {
    if (fault == RunReadFailed)
        return failed(TEXT_LOAD_FAILED, in);
    // A temp slot that does not give back its sound fails the operation, as
    // the menu command says it.
    if (fault == RunSlotReadFailed)
        return failed(TEXT_WRITE_FAILED, name);
    if (fault == RunWriteFailed && toOut)
        return failed(TEXT_SAVE_FAILED, out);
    return failed(TEXT_WRITE_FAILED, name);
}

// With IN open: the sound stays in IN's data chunk, the first operation
// reads it there, the last writes straight into OUT's, and only those in
// between go through the temp slots; with no operation the data chunk is
// copied across once. The store keeps track as it does for the menu
// commands, so formats, lengths, refusals and failures come out the same.
static int passFromOpenInput(const char *in, const char *out, int operationCount,
                             char **operations) {
    uint32_t dataStart;
    if (locateWaveData(&dataStart) != 0) {
        slotStore.undoAvailable = 0;
        return failed(TEXT_LOAD_FAILED, in);
    }
    commitNewSound();
    // Only undos before the first operation can be here; they do nothing.
    int first = 0;
    while (first < operationCount && std::strcmp(operations[first], UndoName) == 0)
        ++first;
    if (slotStore.slots[currentSlot()].dataLength == 0)
        first = operationCount;
    int last = operationCount - 1;
    // Every operation of the chain sees the format of the first, so a sound
    // one refuses is refused by the first, before OUT is touched.
    if (first <= last && operationRefused(0) != 0)
        return failed(TEXT_WRITE_FAILED, operations[first]);
    FrameEnd input = {importHandle, dataStart};
    for (int i = first; i < last; ++i) {
        RunFault fault =
            applyOperationBetween(operationByBatchName(operations[i]), input, FrameEnd{});
        if (fault != RunDone)
            return runFailed(fault, false, in, out, operations[i]);
        input = FrameEnd{};
    }
    std::strcpy(currentFileName, out);
    ExportFile file;
    if (openExport(&file) != 0)
        return failed(TEXT_SAVE_FAILED, out);
    RunFault fault = first > last
                         ? copyData(dataStart, file.replacement.out)
                         : applyOperationBetween(operationByBatchName(operations[last]), input,
                                                 FrameEnd{file.replacement.out, ExportDataOffset});
    if (fault != RunDone) {
        closeExport(&file, 1);
        return runFailed(fault, true, in, out, first > last ? "" : operations[last]);
    }
    if (closeExport(&file, 0) != 0)
        return failed(TEXT_SAVE_FAILED, out);
    return 0;
}

static int runInOnePass(const char *in, const char *out, int operationCount, char **operations) {
    std::strcpy(pickedName, in);
    if (openWaveFile() != 0)
        return failed(TEXT_OPEN_FAILED, in);
    int result = passFromOpenInput(in, out, operationCount, operations);
    mmioClose(importHandle, 0);
    importHandle = nullptr;
    return result;
}

static int run(const char *in, const char *out, int operationCount, char **operations) {
    int result = startStore();
    if (result != 0)
        return result;
    if (undoesAnOperation(operationCount, operations) || sameFile(in, out))
        return runThroughSlots(in, out, operationCount, operations);
    return runInOnePass(in, out, operationCount, operations);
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
    // Nothing the run allocates grows with the sound or its layout, and the
    // layers below report their own allocation failures; this is the last
    // stop for any other, so that it is said as the program says it and the
    // work folder still goes.
    int result;
    try {
        result = run(argv[1], argv[2], argc - 3, argv + 3);
    } catch (const std::bad_alloc &) {
        result = failed(TEXT_NO_TRANSFER_BUFFER, "");
    }
    // The temp files go with the work folder, so their headers are not
    // rewritten as the program's shutdown does.
    freeSharedBuffers();
    closeTempFiles();
    removeWorkFolder();
    return result;
}
