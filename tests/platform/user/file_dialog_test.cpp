// The Open and Save dialogs: Qt's widget file dialog driven in-process as a
// user would (a name typed, the button pressed), its listing under the
// record's filters, the dialog's own questions, and the rules for the
// record's buffer; the hook for tests of the program.
#include <fstream>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <unistd.h>

#include "commdlg.h"
#include "platform/user/testing.h"
#include "tests/platform/user/dialog_fixture.h"
#include "tests/support/scratch.h"

namespace dialogtest {
namespace {

using zuvi::user::testing::fileDialogs;
using zuvi::user::testing::messageBoxes;

constexpr char FILTER[] = "Wave Files (*.WAV)\0*.wav;*.wave\0All Files (*.*)\0*.*\0";
constexpr char UNTOUCHED[] = "untouched";

// The record as the program fills it, around a buffer of the program's.
struct Record {
    char file[260] = {};
    OPENFILENAMEA ofn{};
    explicit Record(DWORD flags, const std::string &initial = UNTOUCHED) {
        std::snprintf(file, sizeof file, "%s", initial.c_str());
        ofn.lStructSize = sizeof(OPENFILENAMEA);
        ofn.lpstrFilter = FILTER;
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.nMaxFileTitle = 512;
        ofn.Flags = flags;
        ofn.lpstrDefExt = "wav";
    }
};

class FileDialogTest : public DialogTest {
  protected:
    void SetUp() override {
        DialogTest::SetUp();
        for (const char *name : {"TAKE1.WAV", "Take3.Wav", "x.wave", "lower.wav", "notes.txt"}) {
            std::ofstream(folder.file(name)) << "RIFF";
        }
        QDir(QString::fromStdString(folder.path())).mkdir("sub");
    }
    std::string in(const std::string &name) const { return folder.file(name); }

    testwav::ScratchFolder folder;
};

// The real file dialog, except where it cannot be checked.
#define SKIP_UNDER_THREAD_SANITIZER()                                                              \
    if (!realFileDialogsChecked)                                                                   \
    GTEST_SKIP() << "Qt's own threads, not instrumented"

QFileDialog *upDialog() {
    return qobject_cast<QFileDialog *>(topModal());
}

// Types the name into the dialog's name field and presses its Open or Save
// button.
void typeAndAccept(QFileDialog *dialog, const QString &name) {
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // Filled rather than typed: the field's completer would pop up over
    // the buttons.
    field->setText(name);
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton *accept =
        buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                        : QDialogButtonBox::Open);
    ASSERT_NE(accept, nullptr);
    click(accept);
}

void pressCancel(QFileDialog *dialog) {
    auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    click(buttons->button(QDialogButtonBox::Cancel));
}

TEST_F(FileDialogTest, TheUsersNameAndTheDialogsQuestions) {
    SKIP_UNDER_THREAD_SANITIZER();
    struct Case {
        const char *name;
        bool save;
        DWORD flags;
        const char *typed;
        std::vector<int> boxAnswers; // the dialog's questions, answered in turn
        size_t boxes;                // questions asked
        BOOL result;                 // Cancel is pressed when the dialog stays up
        const char *chosen;          // in the folder; null: buffer untouched
    };
    const Case cases[] = {
        {"open an existing file", false, OFN_FILEMUSTEXIST, "Take3.Wav", {}, 0, TRUE, "Take3.Wav"},
        {"open a missing file", false, OFN_FILEMUSTEXIST, "missing.wav", {IDOK}, 1, FALSE, nullptr},
        {"open a missing file freely", false, 0, "missing.wav", {}, 0, TRUE, "missing.wav"},
        {"open adds the extension", false, OFN_FILEMUSTEXIST, "lower", {}, 0, TRUE, "lower.wav"},
        {"save over a file, No", true, OFN_OVERWRITEPROMPT, "TAKE1.WAV", {IDNO}, 1, FALSE, nullptr},
        {"save over a file, Yes",
         true,
         OFN_OVERWRITEPROMPT,
         "TAKE1.WAV",
         {IDYES},
         1,
         TRUE,
         "TAKE1.WAV"},
        {"save over a file unasked", true, 0, "TAKE1.WAV", {}, 0, TRUE, "TAKE1.WAV"},
        {"save a new name", true, OFN_OVERWRITEPROMPT, "fresh", {}, 0, TRUE, "fresh.wav"},
        {"save keeps an extension",
         true,
         OFN_OVERWRITEPROMPT,
         "fresh.txt",
         {},
         0,
         TRUE,
         "fresh.txt"},
        {"save into a missing folder",
         true,
         OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
         "nowhere/fresh.wav",
         {IDOK},
         1,
         FALSE,
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zuvi::user::testing::clearMessageBoxes();
        zuvi::user::testing::answerMessageBoxes({c.boxAnswers.begin(), c.boxAnswers.end()});
        Record record(c.flags, in("start.wav"));
        bool stayed = false;
        soon([&] {
            QFileDialog *dialog = upDialog();
            ASSERT_NE(dialog, nullptr);
            // The dialog's questions are answered by the hook at once, so
            // the press has had its whole effect when the click returns.
            typeAndAccept(dialog, QString::fromLatin1(c.typed));
            stayed = upDialog() == dialog && dialog->isVisible();
            if (stayed) {
                pressCancel(dialog);
            }
        });
        const BOOL result = c.save ? GetSaveFileNameA(&record.ofn) : GetOpenFileNameA(&record.ofn);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(stayed, c.result == FALSE);
        EXPECT_EQ(messageBoxes().size(), c.boxes);
        EXPECT_EQ(std::string(record.file), c.chosen != nullptr ? in(c.chosen) : in("start.wav"));
        if (c.chosen != nullptr) {
            const std::string path = record.file;
            EXPECT_EQ(path.substr(record.ofn.nFileOffset), c.chosen);
            EXPECT_EQ(path.substr(record.ofn.nFileExtension), path.substr(path.rfind('.') + 1));
        }
    }
}

TEST_F(FileDialogTest, TheListingFollowsTheFiltersRegardlessOfCase) {
    SKIP_UNDER_THREAD_SANITIZER();
    struct Case {
        DWORD filterIndex;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {0, {"TAKE1.WAV", "Take3.Wav", "lower.wav", "sub", "x.wave"}},
        {1, {"TAKE1.WAV", "Take3.Wav", "lower.wav", "sub", "x.wave"}},
        {2, {"TAKE1.WAV", "Take3.Wav", "lower.wav", "notes.txt", "sub", "x.wave"}},
    };
    OwnerWindow owner;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.filterIndex);
        Record record(OFN_FILEMUSTEXIST, in("TAKE1.WAV"));
        record.ofn.hwndOwner = owner.window;
        record.ofn.nFilterIndex = c.filterIndex;
        std::vector<std::string> listed;
        BOOL ownerWhileUp = TRUE;
        bool transientForOwner = false;
        soon([&] {
            QFileDialog *dialog = upDialog();
            ASSERT_NE(dialog, nullptr);
            ownerWhileUp = IsWindowEnabled(owner.window);
            transientForOwner = dialog->windowHandle()->transientParent() ==
                                zuvi::user::testing::frameOf(owner.window)->windowHandle();
            auto *view = dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"));
            ASSERT_NE(view, nullptr);
            auto names = [view] {
                std::vector<std::string> out;
                const QModelIndex root = view->rootIndex();
                for (int row = 0; row < view->model()->rowCount(root); ++row) {
                    out.push_back(
                        view->model()->index(row, 0, root).data().toString().toStdString());
                }
                std::sort(out.begin(), out.end());
                return out;
            };
            // The folder is read on a thread of Qt's own.
            when([names] { return names().size() >= 5; },
                 [&listed, names, dialog] {
                     listed = names();
                     pressCancel(dialog);
                 });
        });
        EXPECT_EQ(GetOpenFileNameA(&record.ofn), FALSE);
        EXPECT_EQ(listed, c.listed);
        EXPECT_EQ(ownerWhileUp, FALSE);
        EXPECT_TRUE(transientForOwner);
        EXPECT_NE(IsWindowEnabled(owner.window), FALSE);
    }
}

TEST_F(FileDialogTest, TheInitialNameOpensInItsFolder) {
    SKIP_UNDER_THREAD_SANITIZER();
    struct Case {
        std::string initial;
        QString folder;
        QString name;
    };
    const Case cases[] = {
        {in("Take3.Wav"), QString::fromStdString(folder.path()), "Take3.Wav"},
        {"bare.wav", QDir::currentPath(), "bare.wav"},
        {"", QDir::currentPath(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.initial);
        Record record(OFN_OVERWRITEPROMPT, c.initial);
        QString shownFolder, shownName;
        soon([&] {
            QFileDialog *dialog = upDialog();
            ASSERT_NE(dialog, nullptr);
            shownFolder = dialog->directory().absolutePath();
            shownName = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text();
            pressCancel(dialog);
        });
        EXPECT_EQ(GetSaveFileNameA(&record.ofn), FALSE);
        EXPECT_EQ(shownFolder, QDir(c.folder).absolutePath());
        EXPECT_EQ(shownName, c.name);
        EXPECT_EQ(std::string(record.file), c.initial);
    }
}

// The listing shows each file's name, size, type and date whole, side by
// side: every detail column is as wide as what it shows, and together they
// fit the view without scrolling sideways.
TEST_F(FileDialogTest, TheListingShowsNameSizeTypeAndDateWhole) {
    SKIP_UNDER_THREAD_SANITIZER();
    {
        std::ofstream sized(folder.file("take.wav"));
        sized << std::string(22094, 'x');
    }
    Record record(OFN_FILEMUSTEXIST, "");
    const std::string start = folder.path();
    record.ofn.lpstrInitialDir = start.c_str();
    struct Column {
        int shown = 0;
        int needed = 0;
    };
    std::vector<Column> columns;
    int sideways = -1;
    QTreeView *view = nullptr;
    // Every detail column as wide as what it shows, and no scrolling sideways.
    const auto whole = [&view] {
        QAbstractItemView *items = view;
        for (int column = 0; column < 4; ++column) {
            if (view->header()->sectionSize(column) < items->sizeHintForColumn(column)) {
                return false;
            }
        }
        return view->horizontalScrollBar()->maximum() == 0;
    };
    soon([&] {
        QFileDialog *dialog = upDialog();
        ASSERT_NE(dialog, nullptr);
        view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        // The columns are fitted once the listing is complete, which comes
        // a little after its rows: wait (bounded) for every file of the
        // filter, sub and the five names matching *.wav and *.wave, each
        // shown whole; the action below says what was short if it never is.
        // (The wait outlives this step: what it reads lives in the test.)
        when(
            [&] {
                return view->isVisible() && view->model() != nullptr &&
                       view->model()->rowCount(view->rootIndex()) == 6 && whole();
            },
            [&, dialog] {
                QAbstractItemView *items = view;
                for (int column = 0; column < 4; ++column) {
                    columns.push_back(
                        {view->header()->sectionSize(column), items->sizeHintForColumn(column)});
                }
                sideways = view->horizontalScrollBar()->maximum();
                pressCancel(dialog);
            });
    });
    EXPECT_EQ(GetOpenFileNameA(&record.ofn), FALSE);
    ASSERT_EQ(columns.size(), 4u);
    for (int column = 0; column < 4; ++column) {
        SCOPED_TRACE(column);
        EXPECT_GE(columns[column].shown, columns[column].needed);
    }
    EXPECT_EQ(sideways, 0) << "the columns do not fit the view";
}

// The buffer gets the whole name or nothing; the record must be the size
// this platform knows.
TEST_F(FileDialogTest, TheBufferGetsTheWholeNameOrIsLeftAlone) {
    const std::string chosen = in("fresh.wav");
    struct Case {
        const char *name;
        DWORD structSize;
        DWORD maxFile;
        BOOL result;
        bool asked;
    };
    const Case cases[] = {
        {"fits with its terminator", sizeof(OPENFILENAMEA), static_cast<DWORD>(chosen.size() + 1),
         TRUE, true},
        {"one short", sizeof(OPENFILENAMEA), static_cast<DWORD>(chosen.size()), FALSE, true},
        {"an older record", 76, 260, FALSE, false},
    };
    zuvi::user::testing::setFileDialogHook(
        [](const zuvi::user::testing::FileDialogRecord &) { return std::string("fresh"); });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        zuvi::user::testing::clearFileDialogs();
        Record record(OFN_OVERWRITEPROMPT, in("start.wav"));
        record.ofn.lStructSize = c.structSize;
        record.ofn.nMaxFile = c.maxFile;
        EXPECT_EQ(GetSaveFileNameA(&record.ofn), c.result);
        EXPECT_EQ(std::string(record.file), c.result ? chosen : in("start.wav"));
        EXPECT_EQ(fileDialogs().size(), c.asked ? 1u : 0u);
    }
}

TEST_F(FileDialogTest, TheHookSeesTheRecordAndItsCancelLeavesTheBuffer) {
    OwnerWindow owner;
    std::optional<std::string> answer;
    zuvi::user::testing::setFileDialogHook(
        [&](const zuvi::user::testing::FileDialogRecord &) { return answer; });
    Record record(OFN_FILEMUSTEXIST, in("TAKE1.WAV"));
    record.ofn.hwndOwner = owner.window;
    record.ofn.nFilterIndex = 2;
    EXPECT_EQ(GetOpenFileNameA(&record.ofn), FALSE);
    EXPECT_EQ(std::string(record.file), in("TAKE1.WAV"));
    answer = "x.wave";
    EXPECT_EQ(GetOpenFileNameA(&record.ofn), TRUE);
    EXPECT_EQ(std::string(record.file), in("x.wave"));

    ASSERT_EQ(fileDialogs().size(), 2u);
    const zuvi::user::testing::FileDialogRecord &seen = fileDialogs()[0];
    EXPECT_FALSE(seen.save);
    EXPECT_EQ(seen.owner, owner.window);
    EXPECT_EQ(seen.flags, static_cast<DWORD>(OFN_FILEMUSTEXIST));
    EXPECT_EQ(seen.filterIndex, 2u);
    EXPECT_EQ(seen.initialName, in("TAKE1.WAV"));
    EXPECT_EQ(seen.defaultExtension, "wav");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(seen.filters,
              (Pairs{{"Wave Files (*.WAV)", "*.wav;*.wave"}, {"All Files (*.*)", "*.*"}}));
}

} // namespace
} // namespace dialogtest

namespace dialogtest {
namespace {

// The question is a real box of ours over the file dialog, which takes no
// input meanwhile; the answer comes from the keyboard.
TEST_F(FileDialogTest, TheOverwriteQuestionIsARealBoxOverTheDialog) {
    SKIP_UNDER_THREAD_SANITIZER();
    Record record(OFN_OVERWRITEPROMPT, in("TAKE1.WAV"));
    QString title, text;
    bool dialogDisabled = false;
    soon([&] {
        QFileDialog *dialog = upDialog();
        ASSERT_NE(dialog, nullptr);
        soon([&, dialog] {
            auto *box = qobject_cast<QMessageBox *>(topModal());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            dialogDisabled = !dialog->isEnabled();
            key(box, Qt::Key_Y);
        });
        typeAndAccept(dialog, QStringLiteral("Take3.Wav"));
    });
    EXPECT_EQ(GetSaveFileNameA(&record.ofn), TRUE);
    EXPECT_EQ(std::string(record.file), in("Take3.Wav"));
    EXPECT_EQ(title, QStringLiteral("Save As"));
    EXPECT_TRUE(
        text.endsWith(QStringLiteral("Take3.Wav already exists.\nDo you want to replace it?")))
        << text.toStdString();
    EXPECT_TRUE(dialogDisabled);
}

} // namespace
} // namespace dialogtest
