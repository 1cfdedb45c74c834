// The Open and Save file dialogs, on Qt's own widget file dialog: the
// desktop's native choosers match filters by case and may show nothing at
// all when no portal runs.
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QWindow>

#include "message_box.h"
#include "modal.h"
#include "testing_dialogs.h"

namespace zuvi::user {
namespace {

testing::FileDialogHook &fileHook() {
    static testing::FileDialogHook hook;
    return hook;
}

std::vector<testing::FileDialogRecord> &fileRecords() {
    static std::vector<testing::FileDialogRecord> records;
    return records;
}

// lpstrFilter: pairs of strings, a description and a pattern list, ended by
// an empty string.
std::vector<std::pair<std::string, std::string>> filterPairs(LPCSTR filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (filter == nullptr) {
        return pairs;
    }
    while (*filter != '\0') {
        std::string description = filter;
        filter += description.size() + 1;
        if (*filter == '\0') {
            break; // a description without its patterns ends the list
        }
        std::string patterns = filter;
        filter += patterns.size() + 1;
        pairs.emplace_back(std::move(description), std::move(patterns));
    }
    return pairs;
}

// Qt reads the patterns from the last parentheses of each filter and splits
// them at spaces; the platform's lists are split at semicolons.
QStringList nameFiltersOf(const std::vector<std::pair<std::string, std::string>> &pairs) {
    QStringList filters;
    for (const auto &[description, patterns] : pairs) {
        QString list = QString::fromLocal8Bit(patterns.c_str());
        list.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << QString::fromLocal8Bit(description.c_str()) + QStringLiteral(" (") +
                       list.simplified() + QLatin1Char(')');
    }
    return filters;
}

int filterSlot(DWORD filterIndex, int count) {
    if (count == 0) {
        return -1;
    }
    const int slot = filterIndex == 0 ? 0 : static_cast<int>(filterIndex) - 1;
    return slot < count ? slot : 0;
}

QString initialFolder(const OPENFILENAMEA &record) {
    if (record.lpstrInitialDir != nullptr && *record.lpstrInitialDir != '\0') {
        return QFile::decodeName(record.lpstrInitialDir);
    }
    if (record.lpstrFile != nullptr && std::strchr(record.lpstrFile, '/') != nullptr) {
        return QFileInfo(QFile::decodeName(record.lpstrFile)).absolutePath();
    }
    return QDir::currentPath();
}

QString initialName(const OPENFILENAMEA &record) {
    if (record.lpstrFile == nullptr || *record.lpstrFile == '\0') {
        return QString();
    }
    return QFileInfo(QFile::decodeName(record.lpstrFile)).fileName();
}

bool hasExtension(const QString &path) {
    return QFileInfo(path).fileName().contains(QLatin1Char('.'));
}

// The default extension goes onto a name typed without one; on Open a file
// that exists under the name as typed is taken as it is.
QString withDefaultExtension(const QString &path, LPCSTR extension, bool save) {
    if (extension == nullptr || *extension == '\0' || hasExtension(path)) {
        return path;
    }
    if (!save && QFileInfo(path).isFile()) {
        return path;
    }
    return path + QLatin1Char('.') + QFile::decodeName(extension);
}

enum class Kind { Open, Save };

// Answers the dialog's own questions in boxes run by our loop; Qt's file
// dialog would ask them in boxes of its own modal loop.
class FileDialog final : public QFileDialog {
  public:
    FileDialog(const OPENFILENAMEA &record, Kind kind) : record_(record), kind_(kind) {}

    std::optional<QString> chosen;

    void accept() override {
        const QStringList files = selectedFiles();
        if (files.isEmpty()) {
            return;
        }
        QString path = files.first();
        if (QFileInfo(path).isDir()) {
            setDirectory(QFileInfo(path).absoluteFilePath());
            if (auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                field->clear();
            }
            return;
        }
        path = withDefaultExtension(path, record_.lpstrDefExt, kind_ == Kind::Save);
        const QFileInfo info(path);
        const QByteArray shown = QFile::encodeName(QDir::toNativeSeparators(path));
        const DWORD flags = record_.Flags;
        if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) != 0 && !info.dir().exists()) {
            ask(shown + "\nPath does not exist.\nCheck the path and try again.", MB_OK);
            return;
        }
        if (kind_ == Kind::Open && (flags & OFN_FILEMUSTEXIST) != 0 && !info.exists()) {
            ask(shown + "\nFile not found.\nCheck the file name and try again.", MB_OK);
            return;
        }
        if (kind_ == Kind::Save && (flags & OFN_OVERWRITEPROMPT) != 0 && info.exists() &&
            ask(shown + " already exists.\nDo you want to replace it?", MB_YESNO) != IDYES) {
            return;
        }
        chosen = info.absoluteFilePath();
        // Past QFileDialog's accept, which would ask its questions again.
        QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
    }

  private:
    int ask(const QByteArray &text, UINT buttons) {
        // The dialog takes no input while its question is up.
        setEnabled(false);
        const int answer =
            showBox(this, ownerWindowOf(record_.hwndOwner), text.constData(),
                    windowTitle().toLocal8Bit().constData(), buttons | MB_ICONEXCLAMATION);
        setEnabled(true);
        return answer;
    }

    const OPENFILENAMEA &record_;
    Kind kind_;
};

// The dialog as the user sees it; nullopt for a cancel or a quit.
std::optional<QString> runDialog(OPENFILENAMEA &record, Kind kind,
                                 const std::vector<std::pair<std::string, std::string>> &pairs) {
    ensureApplication();
    FileDialog dialog(record, kind);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite); // asked by accept()
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(kind == Kind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    const QString title = record.lpstrTitle != nullptr ? QString::fromLocal8Bit(record.lpstrTitle)
                          : kind == Kind::Save         ? QStringLiteral("Save As")
                                                       : QStringLiteral("Open");
    dialog.setWindowTitle(title);
    const QStringList filters = nameFiltersOf(pairs);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters[filterSlot(record.nFilterIndex, filters.size())]);
    }
    dialog.setDirectory(initialFolder(record));
    const QString name = initialName(record);
    if (!name.isEmpty()) {
        dialog.selectFile(name);
    }
    const HWND owner = ownerWindowOf(record.hwndOwner);
    ModalLoop loop(owner);
    QObject::connect(&dialog, &QDialog::finished, [&loop] { loop.finish(); });
    OpenConstructEntry entry(nullptr, &dialog, title);
    standOver(&dialog, owner);
    dialog.open();
    const ModalLoop::Outcome outcome = loop.run();
    dialog.hide();
    returnFocusTo(owner);
    if (outcome == ModalLoop::Outcome::Quit) {
        return std::nullopt;
    }
    if (dialog.chosen && !filters.isEmpty()) {
        record.nFilterIndex = static_cast<DWORD>(filters.indexOf(dialog.selectedNameFilter()) + 1);
    }
    return dialog.chosen;
}

// Fills the record with the chosen path: all of it or nothing.
BOOL deliver(OPENFILENAMEA &record, const QString &path) {
    const QByteArray bytes = QFile::encodeName(path);
    if (record.lpstrFile == nullptr || static_cast<size_t>(bytes.size()) + 1 > record.nMaxFile) {
        return FALSE;
    }
    std::memcpy(record.lpstrFile, bytes.constData(), static_cast<size_t>(bytes.size()) + 1);
    const qsizetype slash = bytes.lastIndexOf('/');
    const qsizetype nameAt = slash + 1;
    const qsizetype dot = bytes.lastIndexOf('.');
    record.nFileOffset = static_cast<WORD>(nameAt);
    // The offset of the extension; the terminator's when there is none, 0
    // for a name that ends with its dot.
    if (dot < nameAt) {
        record.nFileExtension = static_cast<WORD>(bytes.size());
    } else if (dot + 1 == bytes.size()) {
        record.nFileExtension = 0;
    } else {
        record.nFileExtension = static_cast<WORD>(dot + 1);
    }
    const QByteArray title = bytes.mid(nameAt);
    if (record.lpstrFileTitle != nullptr &&
        static_cast<size_t>(title.size()) + 1 <= record.nMaxFileTitle) {
        std::memcpy(record.lpstrFileTitle, title.constData(),
                    static_cast<size_t>(title.size()) + 1);
    }
    return TRUE;
}

BOOL askFileName(LPOPENFILENAMEA record, Kind kind) {
    if (record == nullptr || record->lStructSize != sizeof(OPENFILENAMEA)) {
        return FALSE;
    }
    const auto pairs = filterPairs(record->lpstrFilter);
    testing::FileDialogRecord seen;
    seen.save = kind == Kind::Save;
    seen.owner = record->hwndOwner;
    seen.flags = record->Flags;
    seen.filters = pairs;
    seen.filterIndex = record->nFilterIndex;
    seen.initialName = record->lpstrFile != nullptr ? record->lpstrFile : "";
    seen.maxFile = record->nMaxFile;
    seen.defaultExtension = record->lpstrDefExt != nullptr ? record->lpstrDefExt : "";
    fileRecords().push_back(seen);

    std::optional<QString> chosen;
    if (fileHook()) {
        testing::FileDialogHook hook = fileHook();
        if (std::optional<std::string> answer = hook(seen)) {
            const QString typed = QFile::decodeName(answer->c_str());
            chosen = withDefaultExtension(
                QFileInfo(QDir(initialFolder(*record)), typed).absoluteFilePath(),
                record->lpstrDefExt, kind == Kind::Save);
        }
    } else {
        chosen = runDialog(*record, kind, pairs);
    }
    return chosen ? deliver(*record, *chosen) : FALSE;
}

} // namespace

namespace testing {

void setFileDialogHook(FileDialogHook hook) {
    fileHook() = std::move(hook);
}

const std::vector<FileDialogRecord> &fileDialogs() {
    return fileRecords();
}

void clearFileDialogs() {
    fileRecords().clear();
}

} // namespace testing
} // namespace zuvi::user

BOOL GetOpenFileNameA(LPOPENFILENAMEA record) {
    return zuvi::user::askFileName(record, zuvi::user::Kind::Open);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA record) {
    return zuvi::user::askFileName(record, zuvi::user::Kind::Save);
}
