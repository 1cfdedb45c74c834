// The file dialogs' record and the two questions, the window's own: the
// store and the batch companion, which asks nobody, know no windows.
#include "app/filedialog.h"

#include <cstring>
#include <sys/stat.h>

#include "store/wavefile.h"

namespace {

// Pairs of a description and a pattern, ended by an empty string.
constexpr char waveFilter[] = "Wave Files (*.WAV)\0*.wav\0All Files (*.*)\0*.*\0";
constexpr DWORD MaxFileChars = 260;
constexpr DWORD MaxFileTitleChars = 512;

} // namespace

OPENFILENAMEA fileDialogRecord;

// The folder of the last file named to the program in this run (picked in a
// dialog, named on the command line, dropped), where a dialog with no
// current file starts; empty before the first. Kept in memory only: there
// is no settings file.
static char lastFolder[FileNameSize];

void forgetLastFolder() {
    lastFolder[0] = '\0';
}

// Keeps the folder part of name, when it has one that is a folder.
static void rememberFolderOf(const char *name) {
    if (name[0] == '\0')
        return;
    const char *slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        // A name relative to the working folder.
        lastFolder[0] = '\0';
        return;
    }
    size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (length >= sizeof lastFolder)
        return;
    char folder[sizeof lastFolder];
    std::memcpy(folder, name, length);
    folder[length] = '\0';
    struct stat info;
    if (stat(folder, &info) == 0 && S_ISDIR(info.st_mode))
        std::strcpy(lastFolder, folder);
}

// Where a dialog starts that shows no file's folder of its own: the last
// folder used, else the working folder (no initial folder).
static LPCSTR startFolder() {
    return lastFolder[0] != '\0' ? lastFolder : nullptr;
}

void prepareFileDialog(HWND owner) {
    fileDialogRecord.lStructSize = sizeof(OPENFILENAMEA);
    fileDialogRecord.hwndOwner = owner;
    fileDialogRecord.hInstance = nullptr;
    fileDialogRecord.lpstrFilter = waveFilter;
    fileDialogRecord.lpstrCustomFilter = nullptr;
    fileDialogRecord.nMaxCustFilter = 0;
    fileDialogRecord.nFilterIndex = 0;
    fileDialogRecord.lpstrFile = nullptr;
    fileDialogRecord.nMaxFile = MaxFileChars;
    fileDialogRecord.lpstrFileTitle = nullptr;
    fileDialogRecord.nMaxFileTitle = MaxFileTitleChars;
    fileDialogRecord.lpstrInitialDir = nullptr;
    fileDialogRecord.lpstrTitle = nullptr;
    fileDialogRecord.Flags = 0;
    fileDialogRecord.nFileOffset = 0;
    fileDialogRecord.nFileExtension = 0;
    fileDialogRecord.lpstrDefExt = "wav";
    fileDialogRecord.lCustData = 0;
    fileDialogRecord.lpfnHook = nullptr;
    fileDialogRecord.lpTemplateName = nullptr;
    // Before Open empties pickedName: the name of a file opened from the
    // command line or a drop counts as used too.
    rememberFolderOf(pickedName);
    rememberFolderOf(currentFileName);
}

// The current file's folder comes with its name, which Save As shows.
int askSaveFileName(HWND owner) {
    fileDialogRecord.hwndOwner = owner;
    fileDialogRecord.lpstrFile = currentFileName;
    fileDialogRecord.lpstrInitialDir = currentFileName[0] == '\0' ? startFolder() : nullptr;
    fileDialogRecord.Flags = OFN_OVERWRITEPROMPT;
    int chosen = GetSaveFileNameA(&fileDialogRecord) != 0;
    if (chosen)
        rememberFolderOf(currentFileName);
    return chosen;
}

// Open starts in the current file's folder: the next file is most often
// beside it (prepareFileDialog has just remembered that folder).
int askOpenFileName(HWND owner) {
    fileDialogRecord.hwndOwner = owner;
    fileDialogRecord.lpstrFile = pickedName;
    fileDialogRecord.lpstrInitialDir = startFolder();
    fileDialogRecord.Flags = OFN_FILEMUSTEXIST;
    int chosen = GetOpenFileNameA(&fileDialogRecord) != 0;
    if (chosen)
        rememberFolderOf(pickedName);
    return chosen;
}
