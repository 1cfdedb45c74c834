// Dialogs from templates: geometry from dialog units, the life of a dialog,
// keys, clicks, disabled controls, owners, nesting, the queue flowing under
// a dialog, and a quit that arrives while one is up.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPushButton>
#include <QThread>
#include <QWindow>

#include "commdlg.h"
#include "platform/user/testing.h"
#include "tests/platform/user/dialog_fixture.h"

namespace dialogtest {
namespace {

using zuvi::user::testing::controlWidget;
using zuvi::user::testing::openModals;

using zuvi::user::testing::frameOf;

// Ends the dialog with the id of the command it hears, so the result of DialogBoxParamA tells
// which command came.
INT_PTR endOnCommand(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_COMMAND) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Ends the dialog that the step is about to drive if no command comes.
void endIfSilent(HWND dialog) {
    // The condition is that testProc has recorded a command. If none comes, when() fails the test
    // after its 20 seconds and the dialog ends with -5, which is no command id in the table, so
    // the test stops instead of hanging in the modal loop.
    when([] { return !commands().empty(); },
         [dialog] {
             if (IsWindow(dialog)) {
                 EndDialog(dialog, -5);
             }
         });
}

TEST_F(DialogTest, DialogUnitsArePixelsOfTheTemplateFontsAverageCharacter) {
    // The template asks for "System" at 10 points and the family check below expects DejaVu Sans
    // in its place, so the measuring is done with that font.
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"))
        << "fonts-dejavu-core missing";
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    // Average width of the 52 letters, rounded to the nearest pixel: dividing by 26 gives twice
    // the average, and adding 1 before halving rounds it. An advance of 400 gives 15, then 16,
    // then 8, where 400 / 52 is about 7.7.
    const int unitX = (letters / 26 + 1) / 2;
    const int unitY = metrics.height();
    ASSERT_GE(unitX, 5);
    ASSERT_LE(unitX, 10);

    struct Place {
        int id;
        int x, y, cx, cy;
    };
    // These repeat the numbers of the FULL template in the fixture and must change along with it.
    const Place places[] = {{ID_STRIP, 6, 7, 71, 13},
                            {ID_GO, 6, 36, 71, 12},
                            {IDOK, 6, 90, 32, 15},
                            {IDCANCEL, 45, 90, 32, 15}};
    std::vector<QRect> seen;
    QSize client;
    QWidget *field = nullptr;
    int fieldHeight = 0;
    QString family;
    // Everything is measured and copied out during WM_INITDIALOG, because the widgets are
    // destroyed before DialogBoxParamA returns.
    handler = [&](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            for (const Place &p : places) {
                seen.push_back(controlWidget(dialog, p.id)->geometry());
            }
            client = zuvi::user::testing::clientOf(dialog)->size();
            field = controlWidget(dialog, ID_FIELD);
            fieldHeight = field->height();
            family = QFontInfo(controlWidget(dialog, ID_GO)->font()).family();
            EndDialog(dialog, 42);
            return TRUE;
        }
        return FALSE;
    };
    // Template names match regardless of case.
    EXPECT_EQ(DialogBoxParamA(testInstance(), "full", nullptr, testProc, 0), 42);
    ASSERT_EQ(seen.size(), std::size(places));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Place &p = places[i];
        // Horizontal units are quarters of the average character width and vertical ones eighths
        // of the font height, each value truncated on its own. With unitX 7 and unitY 16, the
        // strip at 6, 7, 71, 13 becomes 10, 14, 124, 26.
        EXPECT_EQ(seen[i],
                  QRect(p.x * unitX / 4, p.y * unitY / 8, p.cx * unitX / 4, p.cy * unitY / 8))
            << "control " << p.id;
    }
    EXPECT_EQ(client, QSize(150 * unitX / 4, 114 * unitY / 8));
    EXPECT_EQ(family, QStringLiteral("DejaVu Sans"));
    // A combo's template height includes its dropped list.
    EXPECT_LT(fieldHeight, 38 * unitY / 8);
}

TEST_F(DialogTest, AMissingTemplateGivesMinusOne) {
    EXPECT_EQ(DialogBoxParamA(testInstance(), "NOSUCHDIALOG", nullptr, testProc, 0), -1);
    EXPECT_EQ(DialogBoxParamA(nullptr, "FULL", nullptr, testProc, 0), -1);
    EXPECT_TRUE(heard.empty());
}

TEST_F(DialogTest, TheDialogIsDestroyedBeforeItsResultComesBack) {
    struct Case {
        const char *name;
        bool endInInit;
        INT_PTR result;
    };
    const Case cases[] = {{"ended while initialising", true, 5}, {"ended once up", false, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        HWND dialog = nullptr;
        bool shownWhileUp = false;
        int shows = 0;
        // Counts Show events on the dialog's frame and returns false so that the event still
        // reaches the frame. A dialog shown and hidden again before the test can look would still
        // be caught.
        struct ShowCounter : QObject {
            int *shows;
            explicit ShowCounter(int *s) : shows(s) {}
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::Show) {
                    ++*shows;
                }
                return false;
            }
        } counter(&shows);
        handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
            if (message == WM_INITDIALOG) {
                dialog = d;
                // Installed during WM_INITDIALOG, before the dialog is first shown, so that the
                // first show is counted.
                frameOf(d)->installEventFilter(&counter);
                if (c.endInInit) {
                    EndDialog(d, c.result);
                } else {
                    // Runs once the modal loop is idle, when this handler call has returned; d is
                    // therefore captured by value, while the other captures are locals of the test
                    // that outlive DialogBoxParamA.
                    soon([&, d] {
                        shownWhileUp = frameOf(d)->isVisible() && openModals().size() == 1 &&
                                       openModals()[0].dialog == d &&
                                       openModals()[0].caption == "Full";
                        EndDialog(d, c.result);
                    });
                }
                return TRUE;
            }
            return FALSE;
        };
        EXPECT_EQ(DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 1234), c.result);
        ASSERT_FALSE(heard.empty());
        std::vector<Heard> init = heardOf(WM_INITDIALOG);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].lParam, 1234);
        // The last message recorded is WM_DESTROY and the handle is already dead when the call
        // returns, so a caller can rely on the dialog being gone when it acts on the result.
        EXPECT_EQ(heard.back().message, static_cast<UINT>(WM_DESTROY));
        EXPECT_EQ(heard.back().window, dialog);
        EXPECT_EQ(IsWindow(dialog), FALSE);
        EXPECT_EQ(shows, c.endInInit ? 0 : 1);
        EXPECT_EQ(shownWhileUp, !c.endInInit);
    }
}

TEST_F(DialogTest, InitDialogNamesTheFirstControl) {
    HWND first = nullptr;
    handler = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            first = reinterpret_cast<HWND>(wParam);
            // The strip counts as the first control since it leads the FULL template, although it
            // is no tab stop.
            EXPECT_EQ(first, GetDlgItem(d, ID_STRIP));
            EXPECT_EQ(GetDlgCtrlID(first), ID_STRIP);
            EndDialog(d, 0);
        }
        return TRUE;
    };
    DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0);
    EXPECT_NE(first, nullptr);
}

// Keys and the close box become commands: Esc and the close box cancel,
// Enter presses the focused push button, else the default one, else IDOK.
TEST_F(DialogTest, KeysAndTheCloseBoxBecomeCommands) {
    enum class Act { Esc, Enter, CloseBox };
    struct Case {
        const char *name;
        const char *dialog;
        int focus; // 0: where the dialog put it
        Act act;
        int command;
    };
    // The command field is both the id expected in WM_COMMAND and the dialog's result. IDOK and
    // IDCANCEL are expected even where the template has no such button, as with NOOK; its strip is
    // owner-drawn and not a push button, so Enter there does not press it.
    const Case cases[] = {
        {"Esc", "FULL", 0, Act::Esc, IDCANCEL},
        {"close box", "FULL", 0, Act::CloseBox, IDCANCEL},
        {"Enter in a field presses the default button", "FULL", ID_FIELD, Act::Enter, IDOK},
        {"Enter on a push button presses it", "FULL", ID_GO, Act::Enter, ID_GO},
        {"Enter with no default button", "NODEFAULT", 0, Act::Enter, IDOK},
        {"Enter with neither a default button nor OK", "NOOK", ID_STRIP, Act::Enter, IDOK},
        {"Enter with another default button", "GODEFAULT", 0, Act::Enter, ID_GO},
        {"Esc with no Cancel button", "NOOK", 0, Act::Esc, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        handler = [&](HWND d, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
            if (message == WM_INITDIALOG) {
                soon([&, d] {
                    QWidget *frame = frameOf(d);
                    // Focus is moved before the key is sent, because the effect of Enter depends
                    // on which control has it. A 0 leaves the dialog's own choice alone.
                    if (c.focus != 0) {
                        controlWidget(d, c.focus)->setFocus(Qt::OtherFocusReason);
                    }
                    switch (c.act) {
                    case Act::Esc:
                        key(frame, Qt::Key_Escape);
                        break;
                    case Act::Enter:
                        key(frame, Qt::Key_Return);
                        break;
                    case Act::CloseBox:
                        frame->windowHandle()->close();
                        break;
                    }
                    endIfSilent(d);
                });
                // NODEFAULT gets no focus from the dialog: none of its
                // buttons is a tab stop.
                return FALSE;
            }
            return endOnCommand(d, message, wParam, lParam);
        };
        EXPECT_EQ(DialogBoxParamA(testInstance(), c.dialog, nullptr, testProc, 0), c.command);
        // Comparing the whole list also catches a command sent twice. BN_CLICKED is expected for
        // Esc and the close box too, though no button was clicked.
        EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{c.command, BN_CLICKED}}));
    }
}

TEST_F(DialogTest, TabMovesThroughTheTabStopsInTemplateOrder) {
    std::vector<int> order;
    handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            soon([&, d] {
                QWidget *frame = frameOf(d);
                controlWidget(d, ID_GO)->setFocus(Qt::OtherFocusReason);
                const int ids[] = {ID_GO, ID_OFF, ID_FIELD, ID_LIST, IDOK, IDCANCEL, ID_STRIP};
                // FULL has five enabled tab stops, so the sixth Tab shows that the order wraps
                // round: from Go it visits the field, the list, OK, Cancel and Go, and then the
                // field again.
                for (int i = 0; i < 6; ++i) {
                    key(frame, Qt::Key_Tab);
                    QWidget *focus = frame->focusWidget();
                    int id = 0;
                    for (int candidate : ids) {
                        QWidget *w = controlWidget(d, candidate);
                        // The focus may sit in a child of the control, such as the line edit in an
                        // editable combo, so an ancestor of the focused widget counts as well. If
                        // nothing matches, id stays 0, which none of the ids listed has.
                        if (w == focus || w->isAncestorOf(focus)) {
                            id = candidate;
                        }
                    }
                    order.push_back(id);
                }
                EndDialog(d, 0);
            });
        }
        return TRUE;
    };
    DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0);
    // The disabled button, the static text and the strip, which is no tab
    // stop, are passed over.
    EXPECT_EQ(order, (std::vector<int>{ID_FIELD, ID_LIST, IDOK, IDCANCEL, ID_GO, ID_FIELD}));
}

TEST_F(DialogTest, AClickSendsBnClickedUnlessTheButtonIsDisabled) {
    enum class Enable { AsTemplate, Disabled, DisabledThenEnabled };
    struct Case {
        const char *name;
        int id;
        Enable enable;
        bool notices;
    };
    const Case cases[] = {
        {"push button", ID_GO, Enable::AsTemplate, true},
        {"owner-drawn button", ID_STRIP, Enable::AsTemplate, true},
        {"disabled by its template", ID_OFF, Enable::AsTemplate, false},
        {"disabled by the program", ID_GO, Enable::Disabled, false},
        {"enabled again", ID_GO, Enable::DisabledThenEnabled, true},
        {"owner-drawn button disabled", ID_STRIP, Enable::Disabled, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        HWND button = nullptr;
        bool widgetEnabled = true;
        handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
            if (message == WM_INITDIALOG) {
                button = GetDlgItem(d, c.id);
                if (c.enable != Enable::AsTemplate) {
                    EnableWindow(button, FALSE);
                }
                if (c.enable == Enable::DisabledThenEnabled) {
                    EnableWindow(button, TRUE);
                }
                soon([&, d] {
                    widgetEnabled = controlWidget(d, c.id)->isEnabled();
                    click(controlWidget(d, c.id));
                    // The dialog ends in a further step, not right after the click, so that a
                    // notice that arrives late is still heard. Without that, the disabled cases
                    // could pass by ending too early.
                    soon([d] { EndDialog(d, 0); });
                });
            }
            return TRUE;
        };
        DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0);
        std::vector<Heard> notices = heardOf(WM_COMMAND);
        EXPECT_EQ(widgetEnabled, c.notices);
        if (c.notices) {
            ASSERT_EQ(notices.size(), 1u);
            // For Go the expected wParam is 1013 in the low word and BN_CLICKED in the high word;
            // lParam carries the handle of the button itself.
            EXPECT_EQ(notices[0].wParam, MAKEWPARAM(c.id, BN_CLICKED));
            EXPECT_EQ(notices[0].lParam, reinterpret_cast<LPARAM>(button));
        } else {
            EXPECT_TRUE(notices.empty());
        }
    }
}

TEST_F(DialogTest, TheOwnerIsDisabledWhileTheDialogIsUpButStillPaints) {
    OwnerWindow owner;
    bool disabledWhileUp = false;
    bool transientForOwner = false;
    int paintsBefore = 0;
    int menuWhileUp = -1;
    handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message == WM_INITDIALOG) {
            soon([&, d] {
                disabledWhileUp = IsWindowEnabled(owner.window) == FALSE;
                QWindow *parent = frameOf(d)->windowHandle()->transientParent();
                transientForOwner =
                    parent != nullptr && parent == frameOf(owner.window)->windowHandle();
                // The item is triggered while the owner is disabled: the trigger itself must
                // succeed, yet no command may be counted while the dialog is up.
                EXPECT_TRUE(zuvi::user::testing::triggerMenuItem(owner.window, CMD_GO));
                paintsBefore = owner.paints;
                InvalidateRect(owner.window, nullptr, TRUE);
                // The repaint shows that the disabled owner is still served, and waiting for it
                // also gives a menu command time to arrive, so a count of 0 afterwards carries
                // weight.
                when([&] { return owner.paints > paintsBefore; },
                     [&, d] {
                         menuWhileUp = owner.menuCommands;
                         EndDialog(d, 0);
                     });
            });
        }
        return TRUE;
    };
    DialogBoxParamA(testInstance(), "FULL", owner.window, testProc, 0);
    EXPECT_TRUE(disabledWhileUp);
    EXPECT_TRUE(transientForOwner);
    EXPECT_EQ(menuWhileUp, 0);
    EXPECT_GT(owner.paints, paintsBefore);
    EXPECT_NE(IsWindowEnabled(owner.window), FALSE);
    // The keyboard goes back to the owner. Under X the activation arrives
    // as a focus event some time later, so wait for it (boundedly).
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    } while (QApplication::activeWindow() != frameOf(owner.window) && waited.elapsed() < 5000);
    EXPECT_EQ(QApplication::activeWindow(), frameOf(owner.window));

    EXPECT_TRUE(zuvi::user::testing::triggerMenuItem(owner.window, CMD_GO));
    MSG msg;
    // No modal loop runs any more, so the test has to dispatch the posted command itself. A count
    // of exactly 1 means that the command tried while the owner was disabled was dropped and not
    // merely delayed.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(owner.menuCommands, 1);
}

TEST_F(DialogTest, ANestedDialogDisablesTheDialogThatOwnsIt) {
    OwnerWindow owner;
    HWND outer = nullptr;
    HWND inner = nullptr;
    struct Seen {
        BOOL outerEnabled, ownerEnabled;
    };
    Seen whileInner{}, afterInner{};
    handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message != WM_INITDIALOG) {
            return FALSE;
        }
        // Both dialogs share this handler; outer is still null at the first WM_INITDIALOG and set
        // at the second, which tells them apart.
        if (outer == nullptr) {
            outer = d;
            soon([&] {
                // Blocks inside a step of the outer dialog's loop until the inner one is gone, so
                // afterInner shows the state in between: the outer dialog is enabled again while
                // its owner stays disabled, as the outer dialog is still up.
                DialogBoxParamA(testInstance(), "NODEFAULT", outer, testProc, 0);
                afterInner = {IsWindowEnabled(outer), IsWindowEnabled(owner.window)};
                EndDialog(outer, 1);
            });
        } else {
            inner = d;
            soon([&] {
                whileInner = {IsWindowEnabled(outer), IsWindowEnabled(owner.window)};
                // The outer dialog takes no input while the inner one is up.
                click(controlWidget(outer, ID_GO));
                key(frameOf(outer), Qt::Key_Escape);
                // A further step before ending gives the click and the Esc time to produce a
                // command, which the empty command list below rules out.
                soon([&] { EndDialog(inner, 2); });
            });
        }
        return TRUE;
    };
    EXPECT_EQ(DialogBoxParamA(testInstance(), "FULL", owner.window, testProc, 0), 1);
    EXPECT_EQ(whileInner.outerEnabled, FALSE);
    EXPECT_EQ(whileInner.ownerEnabled, FALSE);
    EXPECT_NE(afterInner.outerEnabled, FALSE);
    EXPECT_EQ(afterInner.ownerEnabled, FALSE);
    EXPECT_NE(IsWindowEnabled(owner.window), FALSE);
    EXPECT_TRUE(commands().empty());
    EXPECT_EQ(IsWindow(inner), FALSE);
}

// Whichever construct's loop runs, every window keeps getting its posted
// messages, timers and paints; a box without an owner blocks no window.
TEST_F(DialogTest, TheQueueFlowsToOtherWindowsUnderADialogAndAnOwnerlessBox) {
    enum class Construct { Dialog, OwnerlessBox };
    for (Construct construct : {Construct::Dialog, Construct::OwnerlessBox}) {
        SCOPED_TRACE(construct == Construct::Dialog ? "dialog" : "ownerless box");
        OwnerWindow other;
        BOOL otherEnabled = FALSE;
        int menuWhileUp = 0;
        auto drive = [&](const std::function<void()> &end) {
            otherEnabled = IsWindowEnabled(other.window);
            PostMessageA(other.window, WM_USER, 0, 0);
            SetTimer(other.window, 7, 10, nullptr);
            const int paints = other.paints;
            InvalidateRect(other.window, nullptr, FALSE);
            EXPECT_TRUE(zuvi::user::testing::triggerMenuItem(other.window, CMD_GO));
            // drive() may have returned before the condition holds, so paints and end are captured
            // by copy; the other captures are locals of the loop body, which outlive the
            // construct's call. Two timer ticks are awaited to show that the timer repeats.
            when(
                [&, paints] {
                    return other.posted >= 1 && other.timers >= 2 && other.paints > paints &&
                           other.menuCommands >= 1;
                },
                [&, end] {
                    menuWhileUp = other.menuCommands;
                    KillTimer(other.window, 7);
                    end();
                });
        };
        if (construct == Construct::Dialog) {
            handler = [&](HWND d, UINT message, WPARAM, LPARAM) -> INT_PTR {
                if (message == WM_INITDIALOG) {
                    soon([&, d] { drive([d] { EndDialog(d, 0); }); });
                }
                return TRUE;
            };
            DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0);
        } else {
            // Queued before MessageBoxA because that call blocks; the step runs in the box's loop,
            // where topModal() is the box and Return presses its OK.
            soon([&] { drive([] { key(topModal(), Qt::Key_Return); }); });
            EXPECT_EQ(MessageBoxA(nullptr, "No Capacity", "ERROR", MB_OK | MB_ICONINFORMATION),
                      IDOK);
        }
        EXPECT_NE(otherEnabled, FALSE);
        EXPECT_GE(menuWhileUp, 1);
        EXPECT_GE(other.timers, 2);
        // An exact count, because a single WM_USER was posted, whereas the timer may tick more
        // often than the two times awaited.
        EXPECT_EQ(other.posted, 1);
    }
}

// A quit that arrives while a construct is up ends the construct as
// cancelled and is there again for the loop that owns it.
TEST_F(DialogTest, AQuitEndsTheConstructAndIsPostedAgain) {
    enum class Construct { Dialog, Box, FileDialog };
    struct Case {
        const char *name;
        Construct construct;
        int result;
    };
    const Case cases[] = {{"dialog", Construct::Dialog, IDCANCEL},
                          {"box", Construct::Box, IDCANCEL},
                          {"file dialog", Construct::FileDialog, FALSE}};
    for (const Case &c : cases) {
        if (c.construct == Construct::FileDialog && !realFileDialogsChecked) {
            continue;
        }
        SCOPED_TRACE(c.name);
        heard.clear();
        int result = 0;
        if (c.construct == Construct::Dialog) {
            handler = [&](HWND, UINT message, WPARAM, LPARAM) -> INT_PTR {
                if (message == WM_INITDIALOG) {
                    // Posted from inside the loop, so the dialog's loop is the one to take the
                    // quit out of the queue; 3 is the exit code to be found again afterwards.
                    soon([] { PostQuitMessage(3); });
                }
                return TRUE;
            };
            result =
                static_cast<int>(DialogBoxParamA(testInstance(), "FULL", nullptr, testProc, 0));
            EXPECT_EQ(heard.back().message, static_cast<UINT>(WM_DESTROY));
        } else if (c.construct == Construct::Box) {
            soon([] { PostQuitMessage(3); });
            result = MessageBoxA(nullptr, "File changed, Save it?", "?_?",
                                 MB_YESNOCANCEL | MB_ICONQUESTION);
        } else {
            // The buffer is input and output at once; a cancelled dialog has to leave the name as
            // it was.
            char name[260] = "kept.wav";
            OPENFILENAMEA record{};
            record.lStructSize = sizeof record;
            record.lpstrFile = name;
            record.nMaxFile = sizeof name;
            soon([] { PostQuitMessage(3); });
            result = GetSaveFileNameA(&record);
            EXPECT_STREQ(name, "kept.wav");
        }
        EXPECT_EQ(result, c.result);
        MSG msg{};
        // GetMessageA returns 0 for WM_QUIT, so this shows that the quit was posted again; had it
        // been swallowed, the call would wait on an empty queue. It also removes the quit, which
        // would otherwise end the next case's construct early.
        EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
        EXPECT_EQ(msg.wParam, 3u);
    }
}

} // namespace
} // namespace dialogtest
