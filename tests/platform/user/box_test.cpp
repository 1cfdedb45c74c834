// Message boxes: what the hook sees and answers, real boxes answered from
// the keyboard through our own loop, owners, and boxes during shutdown.
#include <QAbstractButton>
#include <QMessageBox>
#include <QApplication>
#include <QTest>
#include <QWindow>

#include "platform/user/testing.h"
#include "tests/platform/user/dialog_fixture.h"

namespace dialogtest {
namespace {

using zuvi::user::testing::messageBoxes;
using zuvi::user::testing::MessageBoxRecord;

// Each box is answered by the hook in the order of the table: next moves on by one per call, so a
// box that asked twice or not at all would put the later answers out of step.
TEST_F(DialogTest, TheHookAnswersAndRecordsEachBox) {
    OwnerWindow owner;
    struct Case {
        const char *text;
        const char *caption;
        UINT type;
        bool owned;
        int answer;
    };
    const Case cases[] = {
        {"File changed, Save it?", "?_?", MB_YESNOCANCEL | MB_ICONQUESTION, true, IDNO},
        {"No data", "^_&", MB_OK | MB_ICONINFORMATION, false, IDOK},
        {"Format Invaild", "ERROR", MB_OK | MB_ICONINFORMATION, true, IDOK},
        {"x", "y", MB_YESNO | MB_ICONEXCLAMATION, false, IDYES},
        {"x", "y", MB_OKCANCEL | MB_ICONHAND, false, IDCANCEL},
    };
    // How many modal windows were open each time the hook was asked.
    std::vector<size_t> upWhileAsked;
    int next = 0;
    zuvi::user::testing::setMessageBoxHook([&](const MessageBoxRecord &) {
        upWhileAsked.push_back(zuvi::user::testing::openModals().size());
        return cases[next++].answer;
    });
    for (const Case &c : cases) {
        EXPECT_EQ(MessageBoxA(c.owned ? owner.window : nullptr, c.text, c.caption, c.type),
                  c.answer);
    }
    // The count has to match before the loop below may index the records.
    ASSERT_EQ(messageBoxes().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const MessageBoxRecord &r = messageBoxes()[i];
        EXPECT_EQ(r.text, c.text);
        EXPECT_EQ(r.caption, c.caption);
        // The type packs the icon and the button set into one number. MB_YESNOCANCEL |
        // MB_ICONQUESTION is 0x23, which splits into icon 0x20 and buttons 0x03.
        EXPECT_EQ(r.icon, c.type & MB_ICONMASK);
        EXPECT_EQ(r.buttons, c.type & MB_TYPEMASK);
        EXPECT_EQ(r.owner, c.owned ? owner.window : nullptr);
        EXPECT_EQ(r.answer, c.answer);
    }
    // No box was shown for a hooked answer.
    EXPECT_EQ(upWhileAsked, std::vector<size_t>(std::size(cases), 0));
}

// Two queued answers serve the first two boxes. The third finds the queue empty and has to be
// answered by a key.
TEST_F(DialogTest, QueuedAnswersRunOutIntoRealBoxes) {
    zuvi::user::testing::answerMessageBoxes({IDYES, IDNO});
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO), IDNO);
    bool real = false;
    // Scheduled before the call, because MessageBoxA does not return until the box is answered.
    // The flag is set before the key, which ends the box.
    soon([&] {
        real = topModal() != nullptr;
        key(topModal(), Qt::Key_Y);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "a", "b", MB_YESNO), IDYES);
    EXPECT_TRUE(real);
}

// A real box through our loop: its caption, buttons and icon, and the
// keys that answer it.
TEST_F(DialogTest, ARealBoxIsAnsweredFromTheKeyboard) {
    struct Case {
        const char *name;
        UINT type;
        std::vector<int> keys;
        int answer;
        QStringList buttons;
        QMessageBox::Icon icon;
    };
    // Esc depends on the buttons: it gives IDCANCEL where there is a Cancel and IDOK where OK
    // stands alone. With Yes and No only, it must leave the box up, so that the N sent after it
    // gives IDNO.
    const Case cases[] = {
        {"N for No",
         MB_YESNOCANCEL | MB_ICONQUESTION,
         {Qt::Key_N},
         IDNO,
         {"&Yes", "&No", "Cancel"},
         QMessageBox::Question},
        {"Y for Yes",
         MB_YESNOCANCEL | MB_ICONQUESTION,
         {Qt::Key_Y},
         IDYES,
         {"&Yes", "&No", "Cancel"},
         QMessageBox::Question},
        {"Esc for Cancel",
         MB_YESNOCANCEL | MB_ICONQUESTION,
         {Qt::Key_Escape},
         IDCANCEL,
         {"&Yes", "&No", "Cancel"},
         QMessageBox::Question},
        {"Esc on OK alone",
         MB_OK | MB_ICONINFORMATION,
         {Qt::Key_Escape},
         IDOK,
         {"OK"},
         QMessageBox::Information},
        {"Enter on OK",
         MB_OK | MB_ICONEXCLAMATION,
         {Qt::Key_Return},
         IDOK,
         {"OK"},
         QMessageBox::Warning},
        {"Esc does not answer Yes/No",
         MB_YESNO | MB_ICONHAND,
         {Qt::Key_Escape, Qt::Key_N},
         IDNO,
         {"&Yes", "&No"},
         QMessageBox::Critical},
        {"Esc for Cancel of OK/Cancel",
         MB_OKCANCEL,
         {Qt::Key_Escape},
         IDCANCEL,
         {"OK", "Cancel"},
         QMessageBox::NoIcon},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString title;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool topLevel = false;
        // The box is examined while it is up and before any key is sent; once MessageBoxA has
        // returned, no modal window is left to look at.
        soon([&] {
            auto *box = qobject_cast<QMessageBox *>(topModal());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            topLevel = box->isWindow() && box->parentWidget() == nullptr;
            for (QAbstractButton *b : box->buttons()) {
                buttons << b->text();
            }
            icon = box->icon();
            for (int k : c.keys) {
                key(box, k);
            }
        });
        EXPECT_EQ(MessageBoxA(nullptr, "File changed, Save it?", "?_?", c.type), c.answer);
        EXPECT_EQ(title, QStringLiteral("?_?"));
        EXPECT_TRUE(topLevel);
        // Both lists are sorted, so the check covers which buttons the box has and not the order
        // they are laid out in.
        buttons.sort();
        QStringList expected = c.buttons;
        expected.sort();
        EXPECT_EQ(buttons, expected);
        EXPECT_EQ(icon, c.icon);
        EXPECT_TRUE(zuvi::user::testing::openModals().empty());
    }
}

TEST_F(DialogTest, ABoxDisablesItsOwnerUntilAnswered) {
    OwnerWindow owner;
    OwnerWindow other;
    // Each flag starts as the opposite of what is expected, so the test also fails if the callback
    // never runs.
    BOOL ownerWhileUp = TRUE, otherWhileUp = FALSE;
    bool transientForOwner = false;
    soon([&] {
        // Read before the key is sent, since the answer enables the owner again. The second window
        // shows that only the owner is disabled.
        ownerWhileUp = IsWindowEnabled(owner.window);
        otherWhileUp = IsWindowEnabled(other.window);
        // The transient parent is what tells the window system which window the box belongs to and
        // should stay above.
        QWindow *parent = topModal()->windowHandle()->transientParent();
        transientForOwner = parent != nullptr &&
                            parent == zuvi::user::testing::frameOf(owner.window)->windowHandle();
        key(topModal(), Qt::Key_N);
    });
    EXPECT_EQ(MessageBoxA(owner.window, "File changed, Save it?", "?_?",
                          MB_YESNOCANCEL | MB_ICONQUESTION),
              IDNO);
    EXPECT_EQ(ownerWhileUp, FALSE);
    EXPECT_NE(otherWhileUp, FALSE);
    EXPECT_TRUE(transientForOwner);
    EXPECT_NE(IsWindowEnabled(owner.window), FALSE);
}

// A box with no owner opens centred over the window that had the keyboard
// (the program's window a user looks at), stands over it without disabling
// it, and gives the keyboard back to it when it goes.
TEST_F(DialogTest, ABoxWithoutAnOwnerOpensOverTheActiveWindowAndGivesItTheKeyboardBack) {
    OwnerWindow other;
    OwnerWindow owner;
    QWidget *frame = zuvi::user::testing::frameOf(owner.window);
    ASSERT_NE(frame, nullptr);
    frame->move(300, 200);
    frame->activateWindow();
    // Activation is granted by the window system some time after the request. The box must not
    // open before that, as it goes over whichever window is active then.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }));
    QPoint boxCentre, frameCentre;
    bool transientForActive = false;
    BOOL enabledWhileUp = FALSE;
    soon([&] {
        QWidget *box = topModal();
        ASSERT_NE(box, nullptr);
        QWindow *parent = box->windowHandle()->transientParent();
        transientForActive = parent != nullptr && parent == frame->windowHandle();
        enabledWhileUp = IsWindowEnabled(owner.window);
        // Both centres are taken while the box is up, before Return closes it.
        boxCentre = box->frameGeometry().center();
        frameCentre = frame->frameGeometry().center();
        key(box, Qt::Key_Return);
    });
    EXPECT_EQ(MessageBoxA(nullptr, "No data", "^_&", MB_OK | MB_ICONINFORMATION), IDOK);
    EXPECT_TRUE(transientForActive);
    EXPECT_NE(enabledWhileUp, FALSE);
    // Centred, give or take the frame the window system adds.
    EXPECT_LE((boxCentre - frameCentre).manhattanLength(), 60)
        << "box at " << boxCentre.x() << "," << boxCentre.y() << ", window at " << frameCentre.x()
        << "," << frameCentre.y();
    // The keyboard also comes back with a delay, so this waits instead of checking once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == frame; }))
        << "the keyboard is with " << QApplication::activeWindow();
}

// The dialog disables the owner first, and the box then finds it disabled already. Closing the box
// must bring back that state rather than simply enable the window; only the end of the dialog
// enables it.
TEST_F(DialogTest, ABoxOwnedByAWindowADialogDisabledLeavesItDisabled) {
    OwnerWindow owner;
    BOOL afterBox = TRUE;
    handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            // The outer callback opens the box from the running dialog, and the inner one,
            // scheduled before MessageBoxA blocks, answers it. The handle d is captured by value
            // because it is a parameter of the handler, whose call can be over by then.
            soon([&, d] {
                soon([] { key(topModal(), Qt::Key_Return); });
                MessageBoxA(owner.window, "x", "y", MB_OK);
                // Taken between the end of the box and the end of the dialog, the only time that
                // shows whether the box left the owner disabled.
                afterBox = IsWindowEnabled(owner.window);
                EndDialog(d, 0);
            });
        }
        return TRUE;
    };
    DialogBoxParamA(testInstance(), "FULL", owner.window, testProc, 0);
    EXPECT_EQ(afterBox, FALSE);
    EXPECT_NE(IsWindowEnabled(owner.window), FALSE);
}

// Once the outermost loop has taken the quit, the boxes of the shutdown
// are seen and answered like any other.
TEST_F(DialogTest, ABoxAfterTheQuitIsShownAndAnswered) {
    PostQuitMessage(0);
    MSG msg{};
    // GetMessageA gives FALSE for the quit message and takes it off the queue, so the loop of the
    // box below starts with no quit waiting.
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    bool shown = false;
    soon([&] {
        // The null check comes first, so a box that never opened leaves the flag false.
        shown = topModal() != nullptr && topModal()->isVisible();
        key(topModal(), Qt::Key_N);
    });
    EXPECT_EQ(
        MessageBoxA(nullptr, "File changed, Save it?", "?_?", MB_YESNOCANCEL | MB_ICONQUESTION),
        IDNO);
    EXPECT_TRUE(shown);
}

} // namespace
} // namespace dialogtest

namespace dialogtest {
namespace {

// A control asked to own a box hands it to its dialog, which the box then
// disables; the control alone would leave the dialog usable.
TEST_F(DialogTest, ABoxOwnedByAControlIsOwnedByItsDialog) {
    std::vector<MessageBoxRecord> seen;
    BOOL dialogWhileUp = TRUE;
    HWND dialog = nullptr;
    handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            dialog = d;
            soon([&, d] {
                // Runs while the box is up, and reads the dialog's state before Return answers the
                // box and enables the dialog again.
                soon([&, d] {
                    dialogWhileUp = IsWindowEnabled(d);
                    key(topModal(), Qt::Key_Return);
                });
                MessageBoxA(GetDlgItem(d, ID_GO), "Format Invaild", "ERROR",
                            MB_OK | MB_ICONINFORMATION);
                // Without this the dialog would stay up and DialogBoxParamA below would not
                // return.
                EndDialog(d, 0);
            });
        }
        return TRUE;
    };
    DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0);
    ASSERT_EQ(messageBoxes().size(), 1u);
    // A box answered from the keyboard is recorded like a hooked one, and its record names the
    // dialog, not the control that was passed in.
    EXPECT_EQ(messageBoxes()[0].owner, dialog);
    EXPECT_EQ(dialogWhileUp, FALSE);
}

} // namespace
} // namespace dialogtest
