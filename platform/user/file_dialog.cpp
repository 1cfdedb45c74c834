// The Open and Save file dialogs, on Qt's own widget file dialog: the
// desktop's native choosers match filters by case and may show nothing at
// all when no portal runs.
#include <algorithm>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QWindow>

#include "platform/user/caption_bar.h"
#include "platform/user/message_box.h"
#include "platform/user/modal.h"
#include "platform/user/testing_dialogs.h"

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

  protected:
    void changeEvent(QEvent *event) override {
        QFileDialog::changeEvent(event);
        keepFromMinimising(this, event);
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

// Texts as wide as the widest the detail columns show: sizes near the top of
// each unit, the types of the files the filters list and of folders, and a
// time of wide digits, all as the file list formats them.
QStringList sizeSamples() {
    QStringList samples;
    const QLocale locale = QLocale::system();
    for (qint64 unit = 1; unit <= (qint64(1) << 40); unit <<= 10) {
        samples << locale.formattedDataSize(unit * 1023 + unit / 100 * 99);
    }
    return samples;
}

QStringList typeSamples(const std::vector<std::pair<std::string, std::string>> &pairs) {
    const QMimeDatabase mimes;
    QStringList samples{mimes.mimeTypeForName(QStringLiteral("inode/directory")).comment()};
    for (const auto &[description, patterns] : pairs) {
        for (const QString &pattern :
             QString::fromLocal8Bit(patterns.c_str()).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            QString example = pattern.trimmed();
            example.replace(QLatin1Char('*'), QStringLiteral("x"));
            samples << mimes.mimeTypeForFile(example, QMimeDatabase::MatchExtension).comment();
        }
    }
    return samples;
}

QStringList dateSamples() {
    return {QLocale::system().toString(QDateTime(QDate(2088, 12, 28), QTime(20, 58, 58)),
                                       QLocale::ShortFormat)};
}

// Widens the detail view's size, type and date columns to what they show,
// and the dialog so that all four columns fit side by side on the screen.
// Qt sizes them by sample texts without the item's margins, which cut
// "21.5 KiB" short.
class DetailColumns {
  public:
    DetailColumns(QFileDialog &dialog,
                  const std::vector<std::pair<std::string, std::string>> &pairs)
        : dialog_(dialog), view_(dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        samples_[1] = sizeSamples();
        samples_[2] = typeSamples(pairs);
        samples_[3] = dateSamples();
    }

    // Before the dialog shows: room for the samples.
    void fitSamples() {
        if (view_ == nullptr) {
            return;
        }
        const QFontMetrics metrics(view_->font());
        // The item's text margins, as the view's delegate lays text out.
        const int margins =
            2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1) +
            metrics.averageCharWidth();
        for (int column = 1; column < columnCount; ++column) {
            int wanted = view_->header()->sectionSizeHint(column);
            for (const QString &sample : samples_[column]) {
                wanted = std::max(wanted, metrics.horizontalAdvance(sample) + margins);
            }
            grow(column, wanted);
        }
        fitDialog();
    }

    // Once the folder is listed, and as the model fills in its details
    // (a file's type can come later than its row): room for what it holds,
    // until the user sets a width of their own.
    void fitContents() {
        if (view_ == nullptr || userSized_) {
            return;
        }
        fitting_ = true;
        for (int column = 0; column < columnCount; ++column) {
            grow(column, static_cast<const QAbstractItemView *>(view_)->sizeHintForColumn(column));
        }
        fitDialog();
        fitting_ = false;
    }

    // A width that changes while we are not fitting is the user's.
    void followUserWidths() {
        if (view_ != nullptr) {
            QObject::connect(view_->header(), &QHeaderView::sectionResized, &dialog_, [this] {
                if (!fitting_) {
                    userSized_ = true;
                }
            });
        }
    }

  private:
    static constexpr int columnCount = 4;
    bool fitting_ = false;
    bool userSized_ = false;

    void grow(int column, int wanted) {
        QHeaderView *header = view_->header();
        if (header->sectionSize(column) < wanted) {
            header->resizeSection(column, wanted);
        }
    }

    // The view's width left for the columns, the dialog laid out as it is.
    int room() {
        dialog_.layout()->activate();
        return view_->width() - 2 * view_->frameWidth() -
               view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
    }

    int columnsWidth() const {
        int width = 0;
        for (int column = 0; column < columnCount; ++column) {
            width += view_->header()->sectionSize(column);
        }
        return width;
    }

    // Wide enough for the columns, within the screen; on a screen too small
    // for that (a scaled one) the name column gives up what is missing,
    // down to room for a dozen wide letters.
    void fitDialog() {
        dialog_.ensurePolished();
        const QRect area = dialog_.screen() != nullptr ? dialog_.screen()->availableGeometry()
                                                       : QRect(0, 0, 1 << 16, 1 << 16);
        const int missing = columnsWidth() - room();
        dialog_.resize(std::min(dialog_.width() + std::max(missing, 0), area.width()),
                       std::min(dialog_.height(), area.height()));
        const int still = columnsWidth() - room();
        if (still > 0) {
            QHeaderView *header = view_->header();
            const int narrowest = view_->fontMetrics().horizontalAdvance(QStringLiteral("w")) * 12;
            header->resizeSection(0, std::max(header->sectionSize(0) - still, narrowest));
        }
    }

    QFileDialog &dialog_;
    QTreeView *view_;
    QStringList samples_[columnCount];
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
    dialog.setViewMode(QFileDialog::Detail);
    dialog.setDirectory(initialFolder(record));
    const QString name = initialName(record);
    if (!name.isEmpty()) {
        dialog.selectFile(name);
    }
    DetailColumns columns(dialog, pairs);
    columns.fitSamples();
    columns.followUserWidths();
    // The first listing, and the details filled in after it; once the user
    // sets a width, theirs stand.
    auto listed = std::make_shared<QMetaObject::Connection>();
    if (auto *model = dialog.findChild<QFileSystemModel *>()) {
        *listed = QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog,
                                   [&columns, listed] {
                                       QObject::disconnect(*listed);
                                       columns.fitContents();
                                   });
    }
    // What the view shows comes through the dialog's own filter model, a
    // little after the folder's model has it: fit as its rows and details
    // arrive too.
    QMetaObject::Connection shownRows, shownDetails;
    if (auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
        view != nullptr && view->model() != nullptr) {
        shownRows = QObject::connect(view->model(), &QAbstractItemModel::rowsInserted, &dialog,
                                     [&columns] { columns.fitContents(); });
        shownDetails = QObject::connect(view->model(), &QAbstractItemModel::dataChanged, &dialog,
                                        [&columns] { columns.fitContents(); });
    }
    const HWND owner = ownerWindowOf(record.hwndOwner);
    ModalLoop loop(owner);
    QObject::connect(&dialog, &QDialog::finished, [&loop] { loop.finish(); });
    OpenConstructEntry entry(nullptr, &dialog, title);
    standOver(&dialog, owner);
    dialog.open();
    const ModalLoop::Outcome outcome = loop.run();
    QObject::disconnect(*listed);
    QObject::disconnect(shownRows);
    QObject::disconnect(shownDetails);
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
    seen.initialFolder = record->lpstrInitialDir != nullptr ? record->lpstrInitialDir : "";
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
