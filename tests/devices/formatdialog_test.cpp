// Wave Format Setup on the virtual input device: what its lists offer, how
// the rate field reads what a user types, and what OK and Cancel leave in
// PendingFormat and formatChosen.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "dialog_fixture.h"
#include "ids.h"

namespace devicetest {
namespace {

namespace user = zuvi::user::testing;
namespace wave = zuvi::wave::testing;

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

LRESULT selected(HWND dialog, int id) {
    return SendMessageA(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0);
}

std::string fieldText(HWND dialog, int id) {
    char text[64] = {};
    SendMessageA(GetDlgItem(dialog, id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

QLineEdit *rateEdit(HWND dialog) {
    auto *combo = qobject_cast<QComboBox *>(user::controlWidget(dialog, IDC_RATE));
    return combo != nullptr ? combo->lineEdit() : nullptr;
}

// Types into the rate field as a user does, key by key.
void typeRate(HWND dialog, const char *keys, bool clearFirst) {
    QLineEdit *edit = rateEdit(dialog);
    ASSERT_NE(edit, nullptr);
    // Typing over the whole text replaces it; a backspace on it empties it.
    if (clearFirst)
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    if (*keys == '\0')
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, keys);
}

void selectItem(HWND dialog, int id, int index) {
    SendMessageA(GetDlgItem(dialog, id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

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

TEST_F(FormatSetup, TheListsOfferWhatTheDeviceReportsAndSelectThePendingFormat) {
    struct Case {
        const char *what;
        DWORD formats;
        RecordFormat pending;
        std::vector<std::string> rates;
        LRESULT channelsSelected, bitsSelected;
    };
    const Case cases[] = {
        {"only 44.1 kHz mono 8-bit", WAVE_FORMAT_4M08, {1, 11025, 8},
         {"11025", "11025", "22050", "44100"}, 0, 0},
        {"22.05 kHz but not 44.1", WAVE_FORMAT_1M08 | WAVE_FORMAT_2M08, {2, 11025, 16},
         {"11025", "11025", "22050"}, 1, 1},
        {"no mono 8-bit flag", WAVE_FORMAT_4S16 | WAVE_FORMAT_1S16, {1, 8000, 8},
         {"8000"}, 0, 0},
        {"odd channels and bits", 0xfff, {6, 96000, 24},
         {"96000", "11025", "22050", "44100"}, 0, 0},
        {"no channels", 0xfff, {0, 22050, 12}, {"22050", "11025", "22050", "44100"}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        wave::VirtualBehaviour behaviour;
        behaviour.formats = c.formats;
        wave::configureVirtual(behaviour);
        PendingFormat = c.pending;
        run({[&](HWND d) {
            EXPECT_EQ(items(d, IDC_CHANNELS), (std::vector<std::string>{"1", "2"}));
            EXPECT_EQ(items(d, IDC_BITS), (std::vector<std::string>{"8", "16"}));
            EXPECT_EQ(items(d, IDC_RATE), c.rates);
            EXPECT_EQ(selected(d, IDC_CHANNELS), c.channelsSelected);
            EXPECT_EQ(selected(d, IDC_BITS), c.bitsSelected);
            EXPECT_EQ(fieldText(d, IDC_RATE), std::to_string(c.pending.rate));
            click(d, IDCANCEL);
        }});
        EXPECT_TRUE(boxes().empty());
    }
}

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
    PendingFormat = {1, 22050, 8};
    run({[](HWND d) {
        typeRate(d, "", true);
        EXPECT_EQ(fieldText(d, IDC_RATE), "22050");
        EXPECT_EQ(PendingFormat.rate, 22050u);
        click(d, IDCANCEL);
    }});
}

TEST_F(FormatSetup, AnAcceptedChoiceIsLeftInPendingFormatAndARejectedOneKeepsTheDialogOpen) {
    wave::VirtualBehaviour behaviour;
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
            ASSERT_EQ(boxes().size(), 1u);
            EXPECT_EQ(boxes()[0].text, "Format Invaild");
            EXPECT_EQ(boxes()[0].caption, "ERROR");
            EXPECT_EQ(boxes()[0].owner, d);
            EXPECT_EQ(boxes()[0].icon, static_cast<UINT>(MB_ICONINFORMATION));
        },
        [](HWND d) {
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
    PendingFormat = {1, 44100, 8};
    formatChosen = 1;
    run({[](HWND d) {
        selectItem(d, IDC_CHANNELS, 1);
        selectItem(d, IDC_BITS, 1);
        click(d, IDOK);
        click(d, IDCANCEL);
    }});
    EXPECT_EQ(formatChosen, 0);
    EXPECT_EQ(PendingFormat.channels, 1);
    EXPECT_EQ(PendingFormat.rate, 44100u);
    EXPECT_EQ(PendingFormat.bits, 8);
}

TEST_F(FormatSetup, WithoutCapabilityOrWithARefusedSlotFormatItClosesAtOnce) {
    struct Case {
        const char *what;
        bool noCapability;
        bool refuseSlot;
    };
    for (const Case &c : {Case{"no capability", true, false}, Case{"slot refused", false, true}}) {
        SCOPED_TRACE(c.what);
        wave::VirtualBehaviour behaviour;
        behaviour.noCapability = c.noCapability;
        if (c.refuseSlot)
            behaviour.refused = {zuvi::wave::PcmSpec{1, 11025, 8}};
        wave::configureVirtual(behaviour);
        user::clearMessageBoxes();
        PendingFormat = {2, 22050, 16};
        formatChosen = 1;
        runDialog(DIALOG_FORMAT, formatSetupProc, {});
        ASSERT_EQ(boxes().size(), 1u);
        EXPECT_EQ(boxes()[0].text, "No Capacity");
        EXPECT_EQ(boxes()[0].caption, "ERROR");
        EXPECT_EQ(boxes()[0].owner, nullptr);
        EXPECT_EQ(formatChosen, 1);
        EXPECT_EQ(PendingFormat.rate, 22050u);
    }
}

} // namespace
} // namespace devicetest
