// Wave Format Setup on the virtual input device: what its lists offer, how
// the rate field reads what a user types, and what OK and Cancel leave in
// PendingFormat and formatChosen.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "resources/ids.h"
#include "tests/devices/device_dialog_fixture.h"

namespace devicetest {
namespace {

namespace user = zuvi::user::testing;
namespace wave = zuvi::wave::testing;

// CB_GETLBTEXT is given no buffer size, so each item must fit in 63 characters and its terminator.
// A count of CB_ERR (-1) skips the loop and gives an empty list.
std::vector<std::string> items(HWND dialog, int id) {
    HWND list = GetDlgItem(dialog, id);
    std::vector<std::string> out;
    LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[64] = {};
        SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        out.emplace_back(text);
    }
    return out;
}

// The index counts from 0, so 1 means "2" in the channel list and "16" in the bits list; CB_ERR
// (-1) means that nothing is selected.
LRESULT selected(HWND dialog, int id) {
    return SendMessageA(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0);
}

// Reads the text shown in the control, which for the rate may be something typed that is not in
// the list. WM_GETTEXT is told the buffer size and cuts longer text to fit.
std::string fieldText(HWND dialog, int id) {
    char text[64] = {};
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// Null when the control is not a combo box, or is one without an editable field; typeRate asserts
// on that before it sends keys.
QLineEdit *rateEdit(HWND dialog) {
    auto *combo = qobject_cast<QComboBox *>(user::controlWidget(dialog, IDC_RATE));
    return combo != nullptr ? combo->lineEdit() : nullptr;
}

// Types into the rate field as a user does, key by key.
void typeRate(HWND dialog, const char *keys, bool clearFirst) {
    // The keys go to the Qt line edit itself, so the dialog reacts to them as to a user's typing,
    // which setting the text in one go would not show.
    QLineEdit *edit = rateEdit(dialog);
    ASSERT_NE(edit, nullptr);
    // Typing over the whole text replaces it; a backspace on it empties it.
    if (clearFirst)
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    // keyClicks sends nothing for an empty string, so emptying the field takes a key of its own.
    if (*keys == '\0')
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, keys);
}

// The index counts from 0. Under Win32 rules CB_SETCURSEL sends the dialog no CBN_SELCHANGE, so
// this changes what the list shows without announcing it as a user's pick would.
void selectItem(HWND dialog, int id, int index) {
    SendMessageA(GetDlgItem(dialog, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Opens Wave Format Setup directly and without an owner, where the program reaches it from the
// Voice dialog. The base SetUp runs first, so that otherSlot is asked about the store this test
// has just set up.
class FormatSetup : public DeviceDialogTest {
  protected:
    void SetUp() override {
        DeviceDialogTest::SetUp();
        // The slot a recording would go to has a format the device takes.
        probeSlot = otherSlot();
    }
    void run(std::vector<Step> steps) {
        runDialog(DIALOG_FORMAT, formatSetupProc, std::move(steps));
    }
};

// In the expected lists the first item is the rate being shown, followed by the standard rates up
// to the highest one with a mono 8-bit flag. WAVE_FORMAT_4M08 alone therefore gives 11025, 22050
// and 44100 after the first item, while stereo 16-bit flags alone add nothing and leave just
// "8000". The selections follow from the format: 2 channels is index 1, and 16 bits is index 1.
TEST_F(FormatSetup, ItShowsTheFormatRecordWouldTakeWithTheRatesTheDeviceReports) {
    struct Case {
        const char *what;
        DWORD formats;
        std::vector<zuvi::wave::PcmSpec> refused;
        bool chosen;
        RecordFormat format; // chosen, or else the receiving slot's
        std::vector<std::string> rates;
        LRESULT channelsSelected, bitsSelected;
        RecordFormat shown;
    };
    // Mono, 11025 Hz, 8 bits: what the dialog falls back to when the chosen format or the slot's
    // cannot be recorded.
    const RecordFormat newSound{1, 11025, 8};
    const Case cases[] = {
        {"only 44.1 kHz mono 8-bit",
         WAVE_FORMAT_4M08,
         {},
         false,
         newSound,
         {"11025", "11025", "22050", "44100"},
         0,
         0,
         newSound},
        {"a chosen format; 22.05 kHz but not 44.1",
         WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08,
         {},
         true,
         {2, 11025, 16},
         {"11025", "11025", "22050"},
         1,
         1,
         {2, 11025, 16}},
        {"no mono 8-bit flag",
         WAVE_FORMAT_4S16 | WAVE_FORMAT_1S16,
         {},
         true,
         {1, 8000, 8},
         {"8000"},
         0,
         0,
         {1, 8000, 8}},
        {"the receiving slot's own format, none chosen",
         0xfff,
         {},
         false,
         {2, 22050, 16},
         {"22050", "11025", "22050", "44100"},
         1,
         1,
         {2, 22050, 16}},
        {"a slot of six channels and 24 bits: a new sound's format",
         0xfff,
         {},
         false,
         {6, 96000, 24},
         {"11025", "11025", "22050", "44100"},
         0,
         0,
         newSound},
        {"a chosen format the device no longer takes: a new sound's",
         0xfff,
         {zuvi::wave::PcmSpec{2, 22050, 16}},
         true,
         {2, 22050, 16},
         {"11025", "11025", "22050", "44100"},
         0,
         0,
         newSound},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wave::VirtualBehaviour behaviour;
        behaviour.formats = c.formats;
        behaviour.refused = c.refused;
        wave::configureVirtual(behaviour);
        formatChosen = c.chosen;
        // With nothing chosen, c.format goes into the slot and PendingFormat starts as a new
        // sound's. In the case of the slot's own format, seeing 2 channels, 22050 Hz and 16 bits
        // thus proves that they were read from the slot.
        PendingFormat = c.chosen ? c.format : newSound;
        SoundSlot &slot = slotStore.slots[probeSlot];
        if (!c.chosen) {
            slot.channels = c.format.channels;
            slot.sampleRate = c.format.rate;
            slot.bitsPerSample = c.format.bits;
        }
        // The step uses only checks that are not fatal, so a mismatch still reaches the Cancel
        // that closes the dialog.
        run({[&](HWND d) {
            EXPECT_EQ(items(d, IDC_CHANNELS), (std::vector<std::string>{"1", "2"}));
            EXPECT_EQ(items(d, IDC_BITS), (std::vector<std::string>{"8", "16"}));
            EXPECT_EQ(items(d, IDC_RATE), c.rates);
            EXPECT_EQ(selected(d, IDC_CHANNELS), c.channelsSelected);
            EXPECT_EQ(selected(d, IDC_BITS), c.bitsSelected);
            EXPECT_EQ(fieldText(d, IDC_RATE), std::to_string(c.shown.rate));
            // Opening is enough to write the shown format into PendingFormat: nothing has been
            // clicked yet.
            EXPECT_EQ(PendingFormat.channels, c.shown.channels);
            EXPECT_EQ(PendingFormat.rate, c.shown.rate);
            EXPECT_EQ(PendingFormat.bits, c.shown.bits);
            // What Record would take, as the dialog shows it.
            RecordFormat taken = recordFormatFor(probeSlot);
            EXPECT_EQ(taken.channels, c.shown.channels);
            EXPECT_EQ(taken.rate, c.shown.rate);
            EXPECT_EQ(taken.bits, c.shown.bits);
            click(d, IDCANCEL);
        }});
        // Falling back to a new sound's format happens without a message.
        EXPECT_TRUE(boxes().empty());
        // Cases with a chosen format do not set the slot, so without this the last one would
        // inherit the six channels and 24 bits of the case before it.
        slot.channels = newSound.channels;
        slot.sampleRate = newSound.rate;
        slot.bitsPerSample = newSound.bits;
    }
}

// Leading digits count and what follows them stays in the field, so "22050x" gives 22050. Nine
// digits are the most the field takes, which keeps the rate at 999999999 or less, well inside a
// uint32_t. Text that gives no rate above zero, such as "0" or "x", is replaced by the first item,
// here 11025.
TEST_F(FormatSetup, TheRateFieldFollowsWhatTheUserTypes) {
    struct Case {
        const char *what;
        const char *keys;
        uint32_t rate;     // PendingFormat's rate afterwards
        const char *field; // what the field shows afterwards
    };
    const Case cases[] = {
        {"a rate followed by a letter", "22050x", 22050, "22050x"},
        {"a 9-digit rate, and a tenth digit refused", "1234567891", 123456789, "123456789"},
        {"zero", "0", 11025, "11025"},
        {"a letter first", "x", 11025, "11025"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cancel keeps the typed rate, so the 123456789 of one case would still be pending when
        // the next begins.
        PendingFormat = {1, 11025, 8};
        run({[&](HWND d) {
            typeRate(d, c.keys, true);
            EXPECT_EQ(PendingFormat.rate, c.rate);
            EXPECT_EQ(fieldText(d, IDC_RATE), c.field);
            click(d, IDCANCEL);
        }});
        // Cancel keeps the rate typed last, with no format chosen.
        EXPECT_EQ(PendingFormat.rate, c.rate);
        EXPECT_EQ(formatChosen, 0);
    }
}

TEST_F(FormatSetup, ClearingTheRateFieldPutsTheFirstItemBack) {
    // 22050 rather than 11025, so that the first item, which is the rate at opening, can be told
    // from a fixed default.
    PendingFormat = {1, 22050, 8};
    formatChosen = 1;
    run({[](HWND d) {
        typeRate(d, "", true);
        EXPECT_EQ(fieldText(d, IDC_RATE), "22050");
        EXPECT_EQ(PendingFormat.rate, 22050u);
        click(d, IDCANCEL);
    }});
}

TEST_F(FormatSetup, AnAcceptedChoiceIsLeftInPendingFormatAndARejectedOneKeepsTheDialogOpen) {
    wave::VirtualBehaviour behaviour;
    // Only this exact combination is refused, so changing the rate alone is enough to make the
    // second step's choice acceptable.
    behaviour.refused = {zuvi::wave::PcmSpec{2, 44100, 16}};
    wave::configureVirtual(behaviour);
    PendingFormat = {1, 11025, 8};
    formatChosen = 0;
    run({
        [&](HWND d) {
            selectItem(d, IDC_CHANNELS, 1);
            selectItem(d, IDC_BITS, 1);
            typeRate(d, "44100", true);
            click(d, IDOK);
            // Refused: the box is the dialog's own, the pending values go
            // back to those at opening, the controls keep the choice.
            EXPECT_EQ(innermostDialog(), d);
            EXPECT_EQ(selected(d, IDC_CHANNELS), 1);
            EXPECT_EQ(fieldText(d, IDC_RATE), "44100");
            EXPECT_EQ(PendingFormat.channels, 1);
            EXPECT_EQ(PendingFormat.rate, 11025u);
            EXPECT_EQ(PendingFormat.bits, 8);
            EXPECT_EQ(formatChosen, 0);
            // Fatal, because the lines below index the first box; the failure also makes runModal
            // skip the second step.
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].text, "Format Invaild");
            EXPECT_EQ(boxes()[0].caption, "ERROR");
            EXPECT_EQ(boxes()[0].owner, d);
            EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONINFORMATION));
        },
        [](HWND d) {
            // Only the rate is typed: the 2 channels and 16 bits accepted here are those the first
            // step left in the lists.
            typeRate(d, "22050", true);
            click(d, IDOK);
        },
    });
    EXPECT_EQ(formatChosen, 1);
    EXPECT_EQ(PendingFormat.channels, 2);
    EXPECT_EQ(PendingFormat.rate, 22050u);
    EXPECT_EQ(PendingFormat.bits, 16);
}

TEST_F(FormatSetup, CancelAfterARejectedChoiceLeavesThePendingFormatAsItWasAtOpening) {
    wave::VirtualBehaviour behaviour;
    behaviour.refused = {zuvi::wave::PcmSpec{2, 44100, 16}};
    wave::configureVirtual(behaviour);
    // The dialog opens at 44100 Hz, so picking stereo and 16 bits is enough to reach the refused
    // format without typing a rate.
    PendingFormat = {1, 44100, 8};
    formatChosen = 1;
    run({[](HWND d) {
        selectItem(d, IDC_CHANNELS, 1);
        selectItem(d, IDC_BITS, 1);
        // The hook answers the box at once, so this click returns with the dialog still open and
        // Cancel can follow in the same step.
        click(d, IDOK);
        click(d, IDCANCEL);
    }});
    // Cancel withdraws the earlier choice as well: formatChosen goes from 1 to 0 although the
    // values stay.
    EXPECT_EQ(formatChosen, 0);
    EXPECT_EQ(PendingFormat.channels, 1);
    EXPECT_EQ(PendingFormat.rate, 44100u);
    EXPECT_EQ(PendingFormat.bits, 8);
}

// The second case refuses both the chosen format and the fallback, which leaves the dialog nothing
// to offer.
TEST_F(FormatSetup, WithoutCapabilityOrAnyFormatTheInputTakesItClosesAtOnce) {
    struct Case {
        const char *what;
        bool noCapability;
        std::vector<zuvi::wave::PcmSpec> refused;
    };
    const Case cases[] = {
        {"no capability", true, {}},
        {"neither the chosen format nor a new sound's",
         false,
         {zuvi::wave::PcmSpec{2, 22050, 16}, zuvi::wave::PcmSpec{1, 11025, 8}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wave::VirtualBehaviour behaviour;
        behaviour.noCapability = c.noCapability;
        behaviour.refused = c.refused;
        wave::configureVirtual(behaviour);
        // SetUp clears the boxes once per test, not per case, and exactly one is expected for each
        // case.
        user::clearMessageBoxes();
        PendingFormat = {2, 22050, 16};
        formatChosen = 1;
        // With no steps, a dialog that stayed open would be closed by the guard in runModal and
        // reported as a failure.
        runDialog(DIALOG_FORMAT, formatSetupProc, {});
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "No Capacity");
        EXPECT_EQ(boxes()[0].caption, "ERROR");
        // This box has no owner, unlike the one for a refused choice, which belongs to the dialog.
        EXPECT_EQ(boxes()[0].owner, nullptr);
        // Unlike Cancel, failing to open leaves the earlier choice in force.
        EXPECT_EQ(formatChosen, 1);
        EXPECT_EQ(PendingFormat.rate, 22050u);
    }
}

} // namespace
} // namespace devicetest
