// A seeded random walk through the whole program: WinMain's real loop,
// in-process, driven as a user would drive it (New, Open of good and bad
// files, the eight operations, Undo, Save, Save As, Close, Record and Play
// on the virtual devices, the close box and Exit with their question
// answered at random), with a file-size limit that makes writes fail and a
// sound server that goes away now and then. After every command the program
// is held against a small model of what it must show: the current sound's
// format and bytes, the unsaved-changes flag, whether Undo has something to
// flip to, and the boxes that came up. A failure names its seed and the
// command that went wrong; ZUVI_WALK_SEED and ZUVI_WALK_STEPS replay it.
#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "resources.h"
#include "app/mainwindow.h"
#include "platform/user/testing.h"
#include "platform/user/testing_dialogs.h"
#include "platform/wave/wave_testing.h"
#include "resources/ids.h"
#include "shell/shell.h"
#include "store/slots.h"
#include "tests/app/program_fixture.h"

namespace {

using testwav::Bytes;
namespace seam = zuvi::user::testing;
namespace wave = zuvi::wave::testing;

// ---- the model's sounds and the operations' arithmetic ----

struct Sound {
    uint16_t channels = 1;
    uint32_t rate = 11025;
    uint16_t bits = 8;
    Bytes bytes;
    bool operator==(const Sound &) const = default;
};

uint32_t frameSize(const Sound &s) {
    return static_cast<uint32_t>(s.channels) * s.bits / 8;
}
bool devicesTake(const Sound &s) {
    return (s.channels == 1 || s.channels == 2) && (s.bits == 8 || s.bits == 16);
}

int32_t sampleOf(const Sound &s, uint32_t frame) {
    size_t at = static_cast<size_t>(frame) * frameSize(s);
    if (s.bits == 8)
        return static_cast<int32_t>(s.bytes[at]) - 128;
    return static_cast<int16_t>(s.bytes[at] | (s.bytes[at + 1] << 8));
}
void putSample(Sound &s, uint32_t frame, int32_t v) {
    size_t at = static_cast<size_t>(frame) * frameSize(s);
    if (s.bits == 8) {
        s.bytes[at] = static_cast<uint8_t>(std::clamp(v, -128, 127) + 128);
        return;
    }
    auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
    s.bytes[at] = static_cast<uint8_t>(u);
    s.bytes[at + 1] = static_cast<uint8_t>(u >> 8);
}

// Channel 0 of every frame through one operation, as the menu applies it;
// the other channel and the bytes of a trailing part of a frame stay.
// Nothing when the depth is not one an operation writes.
std::optional<Sound> applyModelOperation(int command, const Sound &in) {
    if (in.bits != 8 && in.bits != 16)
        return std::nullopt;
    Sound out = in;
    const uint32_t n = static_cast<uint32_t>(in.bytes.size()) / frameSize(in);
    const bool eight = in.bits == 8;
    auto x = [&](uint32_t f) { return sampleOf(in, f); };
    for (uint32_t f = 0; f < n; ++f) {
        int32_t s = x(f), v = s;
        switch (command) {
        case CMD_HIGH_PASS:
            v = std::clamp((f + 1 < n ? x(f + 1) : 0) - (9 * s) / 10, -32768, 32767);
            break;
        case CMD_VOLUME:
            v = std::clamp((s * 125) / 100, -32768, 32767);
            break;
        case CMD_BINARY:
            v = (s > 0 ? 1 : s < 0 ? -1 : 0) * (eight ? 125 : 32765);
            break;
        case CMD_CONTRAST: {
            int32_t t = eight ? 50 : 13106, l = eight ? 125 : 32765;
            v = std::clamp(s < -t || s > t ? (s * 14) / 10 : s, -l, l);
            break;
        }
        case CMD_DELETE_SMALL: {
            int32_t b = eight ? 20 : 5240;
            v = -b < s && s < b ? 0 : s;
            break;
        }
        case CMD_REVERSE:
            v = x(n - 1 - f);
            break;
        case CMD_ECHO: {
            int32_t d = f > 1000 ? x(f - 1000) : f == 1000 ? x(0) : 0;
            v = (d * 4) / 10 + (s * 8) / 10;
            if (!eight)
                v = std::clamp(v, -32765, 32765);
            break;
        }
        case CMD_FADE: {
            int32_t l = eight ? 125 : 32765;
            v = std::clamp(s - static_cast<int32_t>(static_cast<int64_t>(s) * f / n), -l, l);
            break;
        }
        default:
            break;
        }
        putSample(out, f, v);
    }
    return out;
}

// ---- the files the walk opens and saves ----

// A .WAV file's sound, as a load takes it; nothing for a file no load takes.
std::optional<Sound> soundInFile(const std::string &path) {
    Bytes f = testwav::readFile(path);
    if (f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 ||
        std::memcmp(f.data() + 8, "WAVE", 4) != 0)
        return std::nullopt;
    Sound s;
    bool format = false;
    for (size_t at = 12; at + 8 <= f.size();) {
        uint32_t size = testwav::little32(f, at + 4);
        if (std::memcmp(f.data() + at, "fmt ", 4) == 0 && at + 24 <= f.size()) {
            s.channels = static_cast<uint16_t>(f[at + 10] | f[at + 11] << 8);
            s.rate = testwav::little32(f, at + 12);
            s.bits = static_cast<uint16_t>(f[at + 22] | f[at + 23] << 8);
            format = true;
        } else if (std::memcmp(f.data() + at, "data", 4) == 0 && format &&
                   at + 8 + size <= f.size()) {
            s.bytes.assign(f.begin() + static_cast<std::ptrdiff_t>(at + 8),
                           f.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
            return s;
        }
        at += 8 + size + (size & 1);
    }
    return std::nullopt;
}

// Names relative to the working folder: files made before the walk, names
// Save As may be given (one in a folder that does not exist), and names
// nothing loads from.
const char *const goodFiles[] = {"in/a8m.wav", "in/b16s.wav",   "in/c16m.wav", "in/d8s.wav",
                                 "in/e24.wav", "in/f16odd.wav", "in/empty.wav"};
const char *const badFiles[] = {"in/noise.wav", "in/zero.wav", "in/none.wav"};
const char *const saveNames[] = {"out/one.wav", "out/two.wav", "gone/three.wav"};

void makeFiles(ProgramTest &t) {
    ASSERT_EQ(mkdir(t.file("in").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(t.file("out").c_str(), 0700), 0);
    t.writeWave("in/a8m.wav", 1, 11025, 8, testwav::patternBytes(1500, 1));
    t.writeWave("in/b16s.wav", 2, 22050, 16, testwav::patternBytes(1200 * 4, 2));
    t.writeWave("in/c16m.wav", 1, 44100, 16, testwav::patternBytes(2500 * 2, 3));
    t.writeWave("in/d8s.wav", 2, 11025, 8, testwav::patternBytes(700 * 2, 4));
    t.writeWave("in/e24.wav", 1, 11025, 24, testwav::patternBytes(300 * 3, 5));
    t.writeWave("in/f16odd.wav", 1, 11025, 16, testwav::patternBytes(901 * 2 + 1, 6));
    t.writeWave("in/empty.wav", 1, 22050, 16, {});
    testwav::writeFile(t.file("in/noise.wav"), testwav::patternBytes(300, 7));
    testwav::writeFile(t.file("in/zero.wav"), {});
}

// ---- the model ----

// What the program must hold: the current sound and the other slot's (its
// bytes known only while Undo can reach them), the flags, the name Save
// writes to, and what each file in the working folder holds.
struct Model {
    Sound current;
    Sound other;
    bool otherKnown = true;
    int undo = 0;
    int modified = 0;
    std::string name;
    std::map<std::string, std::optional<Sound>> files;

    void startAgain() {
        current = Sound{};
        other = Sound{};
        otherKnown = true;
        undo = 0;
        modified = 0;
        name.clear();
    }
    void makeCurrent(const Sound &s) {
        other = current;
        otherKnown = true;
        current = s;
    }
};

// A command as the walk gives it, with every answer the user will give.
enum class Kind { New, Close, Open, Operation, Undo, Save, SaveAs, Exit, CloseBox, Record, Play };
struct Command {
    Kind kind = Kind::New;
    int operation = 0;      // CMD_HIGH_PASS .. CMD_FADE
    int promptAnswer = 0;   // IDYES, IDNO or IDCANCEL, if asked
    std::string saveAsName; // "" for a cancelled Save As dialog
    std::string openName;   // "" for a cancelled Open dialog
    bool fullDisk = false;  // files may not grow past a small size meanwhile
    uint32_t frames = 0;    // recorded or played before Stop
    bool serverGoes = false;
    bool keep = false; // the Voice dialog's OK, else Cancel
};

std::string describe(const Command &c) {
    static const char *const names[] = {"New",       "Close",  "Open",    "operation",
                                        "Undo",      "Save",   "Save As", "Exit",
                                        "close box", "Record", "Play"};
    std::ostringstream out;
    out << names[static_cast<int>(c.kind)];
    if (c.kind == Kind::Operation)
        out << " " << c.operation;
    if (c.kind == Kind::Open)
        out << " \"" << c.openName << "\"";
    if (c.kind == Kind::Record || c.kind == Kind::Play)
        out << " " << c.frames << " frames" << (c.serverGoes ? ", server lost" : "")
            << (c.kind == Kind::Record ? (c.keep ? ", OK" : ", Cancel") : "");
    out << " (prompt " << c.promptAnswer << ", Save As \"" << c.saveAsName << "\""
        << (c.fullDisk ? ", full disk" : "") << ")";
    return out.str();
}

BoxSeen box(const char *text, const char *caption) {
    return notice(text, caption);
}

// The model run through one command. At the points where a write may fail
// (only with the disk full), the boxes the program showed say which way it
// went; everything else is the model's alone.
class Prediction {
  public:
    Prediction(Model &m, const Command &c, const std::vector<BoxSeen> &seen)
        : m(m), c(c), seen(seen) {}

    // Whether the program goes on running afterwards.
    bool run();
    std::vector<BoxSeen> boxes;

  private:
    bool failsWith(const BoxSeen &failure) {
        return c.fullDisk && boxes.size() < seen.size() && seen[boxes.size()] == failure;
    }
    void exportCurrent(const std::string &to) {
        const BoxSeen failure = box("fail to save file", "*_*");
        if (to.rfind("gone/", 0) == 0 || failsWith(failure)) {
            boxes.push_back(failure);
            return;
        }
        m.files[to] = m.current;
        m.modified = 0;
    }
    void saveAs() {
        if (m.current.bytes.empty()) {
            boxes.push_back(box("No data", "^_&"));
            return;
        }
        if (c.saveAsName.empty())
            return;
        m.name = c.saveAsName;
        exportCurrent(m.name);
    }
    void save() {
        if (m.name.empty())
            saveAs();
        else
            exportCurrent(m.name);
    }
    bool prompt() {
        if (m.modified == 0)
            return true;
        boxes.push_back(savePrompt());
        if (c.promptAnswer == IDCANCEL)
            return false;
        if (c.promptAnswer == IDNO)
            return true;
        save();
        return m.modified == 0 || m.current.bytes.empty();
    }
    void open();
    void operation();
    void record();
    void play();

    Model &m;
    const Command &c;
    const std::vector<BoxSeen> &seen;
};

void Prediction::open() {
    if (!prompt() || c.openName.empty())
        return;
    auto file = m.files.find(c.openName);
    if (file == m.files.end()) {
        boxes.push_back(box("Fail to open file", "*-*"));
        return;
    }
    const BoxSeen failure = box("fail to load file", "*_*");
    if (!file->second || failsWith(failure)) {
        boxes.push_back(failure);
        m.undo = 0;
        // A load that failed part-way has changed the other slot.
        if (file->second) {
            m.other = *file->second;
            m.otherKnown = false;
        }
        return;
    }
    m.makeCurrent(*file->second);
    m.name = c.openName;
    m.modified = 0;
}

void Prediction::operation() {
    if (m.current.bytes.empty())
        return;
    std::optional<Sound> result = applyModelOperation(c.operation, m.current);
    const BoxSeen failure = box("File write fail", "^_*");
    if (!result) { // refused before it wrote anything
        boxes.push_back(failure);
        return;
    }
    if (failsWith(failure)) {
        boxes.push_back(failure);
        m.undo = 0;
        m.otherKnown = false;
        return;
    }
    m.makeCurrent(*result);
    m.undo = 1;
    m.modified = 1;
}

void Prediction::record() {
    // The slot the recording goes into keeps its format when the input can
    // record it; otherwise a new sound's.
    Sound taken = devicesTake(m.other) ? m.other : Sound{};
    taken.bytes = testwav::patternBytes(static_cast<size_t>(c.frames) * frameSize(taken), 99);
    const BoxSeen failure = box("fail to write file", "^_^");
    if (c.frames > 0 && failsWith(failure)) {
        boxes.push_back(failure);
        taken.bytes.clear();
    } else if (c.serverGoes) {
        boxes.push_back(box("Sound server lost", "x_x"));
    }
    if (c.keep && !taken.bytes.empty()) {
        m.makeCurrent(taken);
        m.modified = 1;
        return;
    }
    // Left, or nothing to keep: the other slot holds what Record left there.
    m.other = taken;
    m.otherKnown = true;
    m.undo = 0;
}

void Prediction::play() {
    const Sound &s = m.current;
    if (s.bytes.empty())
        return; // Play is off
    if (!devicesTake(s)) {
        boxes.push_back(box("Can't play", "..."));
        return;
    }
    if (c.serverGoes && c.frames < s.bytes.size() / frameSize(s))
        boxes.push_back(box("Sound server lost", "x_x"));
}

bool Prediction::run() {
    switch (c.kind) {
    case Kind::New:
    case Kind::Close:
        if (prompt()) {
            m.makeCurrent(Sound{});
            m.undo = 0;
            m.name.clear();
        }
        return true;
    case Kind::Open:
        open();
        return true;
    case Kind::Operation:
        operation();
        return true;
    case Kind::Undo:
        if (m.undo != 0) {
            std::swap(m.current, m.other);
            m.modified = 1;
        }
        return true;
    case Kind::Save:
        save();
        return true;
    case Kind::SaveAs:
        saveAs();
        return true;
    case Kind::Exit:
    case Kind::CloseBox:
        return !prompt();
    case Kind::Record:
        record();
        return true;
    case Kind::Play:
        play();
        return true;
    }
    return true;
}

// ---- the walk ----

class Walk : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        makeFiles(*this);
        model = Model{};
        for (const char *name : goodFiles)
            model.files[name] = soundInFile(file(name));
        model.files["in/noise.wav"] = std::nullopt;
        model.files["in/zero.wav"] = std::nullopt;
    }
    void TearDown() override {
        testwav::liftFileSizeLimit();
        ProgramTest::TearDown();
    }

    Command chooseCommand();
    // What a run leaves that the next must not meet: its window, and the
    // quit message a destroyed window posts.
    void endRun();
    // Runs the command through the program, in idle moments one after
    // another; the last one checks it and goes on to the next.
    void perform(const Command &c);
    void check(const Command &c, bool running);
    void next();
    std::string where() const {
        return "seed " + std::to_string(seed) + ", step " + std::to_string(step) + ": " +
               describe(current);
    }

    unsigned seed = 1;
    int steps = 0;
    int step = 0;
    int run = 0; // actions queued in one run of the program never act in the next
    std::mt19937 random;
    Model model;
    Command current;
    bool failed = false;
    std::vector<std::string> recent; // the last commands, for the failure's message

    int draw(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
};

Command Walk::chooseCommand() {
    Command c;
    // Weights: the operations and Undo most, the ends of the program least.
    static const Kind kinds[] = {
        Kind::New,       Kind::Close,     Kind::Open,      Kind::Open,      Kind::Open,
        Kind::Operation, Kind::Operation, Kind::Operation, Kind::Operation, Kind::Undo,
        Kind::Undo,      Kind::Save,      Kind::SaveAs,    Kind::Record,    Kind::Play,
        Kind::Exit,      Kind::CloseBox,
    };
    c.kind = kinds[draw(static_cast<int>(std::size(kinds)))];
    c.operation = CMD_HIGH_PASS + draw(8);
    static const int answers[] = {IDYES, IDNO, IDCANCEL};
    c.promptAnswer = answers[draw(3)];
    int name = draw(static_cast<int>(std::size(saveNames)) + 1);
    c.saveAsName = name < static_cast<int>(std::size(saveNames)) ? saveNames[name] : "";
    std::vector<std::string> openable;
    for (const auto &[f, sound] : model.files)
        openable.push_back(f);
    openable.push_back("in/none.wav");
    openable.push_back(""); // cancelled
    c.openName = openable[static_cast<size_t>(draw(static_cast<int>(openable.size())))];
    // The disk is full now and then, never while the program ends: its
    // shutdown would rightly say that it could not write.
    c.fullDisk = c.kind != Kind::Exit && c.kind != Kind::CloseBox && draw(8) == 0;
    c.frames = static_cast<uint32_t>(draw(6000));
    c.serverGoes = draw(4) == 0;
    c.keep = draw(2) == 0;
    return c;
}

void Walk::perform(const Command &c) {
    std::vector<int> answers;
    if (model.modified != 0 &&
        (c.kind == Kind::New || c.kind == Kind::Close || c.kind == Kind::Open ||
         c.kind == Kind::Exit || c.kind == Kind::CloseBox))
        answers.push_back(c.promptAnswer);
    answerBoxes(answers);
    std::vector<FileAnswer> files;
    files.push_back(c.saveAsName.empty() ? cancelDialog() : pick(c.saveAsName));
    // Open's dialog comes after the prompt's Save As, if that has one.
    bool saveAsFirst = model.modified != 0 && c.promptAnswer == IDYES && model.name.empty() &&
                       !model.current.bytes.empty();
    if (c.kind == Kind::Open)
        files.insert(files.begin() + (saveAsFirst ? 1 : 0),
                     c.openName.empty() ? cancelDialog() : pick(c.openName));
    answerFileDialogs(files);
    seam::clearMessageBoxes();
    if (c.fullDisk) {
        std::string why = testwav::limitFileSize(48 + 600 + static_cast<unsigned>(draw(4000)));
        ASSERT_TRUE(why.empty()) << why;
    }

    std::deque<std::function<void()>> actions;
    auto menu = [](int id) {
        return [id] { seam::triggerMenuItem(mainWindow, static_cast<UINT>(id)); };
    };
    auto inDialog = [this](std::function<void(HWND)> body) {
        return [this, body] {
            std::vector<seam::OpenModal> modals = seam::openModals();
            HWND dialog = modals.empty() ? nullptr : modals.back().dialog;
            if (dialog == nullptr) {
                ADD_FAILURE() << where() << ": the dialog is not up";
                failed = true;
                return;
            }
            body(dialog);
        };
    };
    switch (c.kind) {
    case Kind::New:
        actions.push_back(menu(CMD_NEW));
        break;
    case Kind::Close:
        actions.push_back(menu(CMD_CLOSE));
        break;
    case Kind::Open:
        actions.push_back(menu(CMD_OPEN));
        break;
    case Kind::Operation:
        actions.push_back(menu(c.operation));
        break;
    case Kind::Undo:
        actions.push_back(menu(CMD_UNDO));
        break;
    case Kind::Save:
        actions.push_back(menu(CMD_SAVE));
        break;
    case Kind::SaveAs:
        actions.push_back(menu(CMD_SAVE_AS));
        break;
    case Kind::Exit:
        actions.push_back(menu(CMD_EXIT));
        break;
    case Kind::CloseBox:
        actions.push_back([] { seam::pressCloseBox(mainWindow); });
        break;
    case Kind::Record:
        actions.push_back(menu(CMD_RECORD));
        actions.push_back(inDialog([c](HWND d) {
            seam::clickControl(d, IDC_RECORD);
            Bytes voice = testwav::patternBytes(6000 * 4, 99);
            wave::supplyCapture(std::span<const BYTE>(voice.data(), voice.size()));
            wave::advanceVirtual(c.frames);
            if (c.serverGoes)
                wave::loseVirtualDevices();
        }));
        actions.push_back(inDialog([c](HWND d) {
            if (IsWindowEnabled(GetDlgItem(d, IDC_STOP)))
                seam::clickControl(d, IDC_STOP);
            // What the input has and the recording did not take.
            wave::configureVirtual({});
            seam::clickControl(d, c.keep ? IDOK : IDCANCEL);
        }));
        break;
    case Kind::Play:
        actions.push_back(menu(CMD_PLAY));
        actions.push_back(inDialog([c](HWND d) {
            if (!IsWindowEnabled(GetDlgItem(d, IDC_PLAY)))
                return;
            seam::clickControl(d, IDC_PLAY);
            wave::advanceVirtual(c.frames);
        }));
        // Once the blocks played are back: a playback that ended has no
        // server to lose.
        actions.push_back([c] {
            if (c.serverGoes)
                wave::loseVirtualDevices();
        });
        actions.push_back(inDialog([](HWND d) {
            if (IsWindowEnabled(GetDlgItem(d, IDC_STOP)))
                seam::clickControl(d, IDC_STOP);
            wave::takePlayed();
            seam::clickControl(d, IDOK);
        }));
        break;
    }
    actions.push_back([this, c] { check(c, true); });
    // One action an idle moment, in order.
    auto chain = std::make_shared<std::function<void()>>();
    auto queue = std::make_shared<std::deque<std::function<void()>>>(std::move(actions));
    // The chain holds itself until its last action, then lets go.
    *chain = [queue, chain, this, thisRun = run] {
        if (failed || queue->empty() || thisRun != run) {
            *chain = nullptr;
            return;
        }
        auto action = std::move(queue->front());
        queue->pop_front();
        action();
        if (!queue->empty() && !failed)
            seam::whenIdle([chain] { (*chain)(); });
        else
            *chain = nullptr;
    };
    seam::whenIdle([chain] { (*chain)(); });
}

Bytes currentBytes() {
    const SoundSlot &s = slotStore.slots[currentSlot()];
    Bytes bytes(s.dataLength);
    if (s.dataLength == 0)
        return bytes;
    mmioSeek(s.file, TempDataOffset, SEEK_SET);
    if (mmioRead(s.file, reinterpret_cast<char *>(bytes.data()), static_cast<LONG>(bytes.size())) !=
        static_cast<LONG>(bytes.size()))
        bytes.clear();
    return bytes;
}

void Walk::check(const Command &c, bool running) {
    if (c.fullDisk) {
        ASSERT_TRUE(testwav::liftFileSizeLimit().empty());
    }
    std::vector<BoxSeen> seen = boxes();
    Prediction p(model, c, seen);
    bool goesOn = p.run();
    std::string at = where();
    EXPECT_EQ(seen, p.boxes) << at;
    EXPECT_EQ(running, goesOn) << at;
    if (running) {
        const SoundSlot &s = slotStore.slots[currentSlot()];
        EXPECT_EQ((Sound{s.channels, s.sampleRate, s.bitsPerSample, currentBytes()}), model.current)
            << at;
        EXPECT_EQ(modified, model.modified) << at;
        EXPECT_EQ(slotStore.undoAvailable, model.undo) << at;
        EXPECT_TRUE(model.undo == 0 || model.otherKnown) << at;
    }
    // What Save wrote is what the model says the file holds; the rest are
    // as they were.
    for (const auto &[name, sound] : model.files)
        EXPECT_EQ(soundInFile(file(name)), sound) << at << ": " << name;
    if (::testing::Test::HasFailure()) {
        failed = true;
        std::string history;
        for (const std::string &r : recent)
            history += "\n  " + r;
        ADD_FAILURE() << "the walk went wrong at " << at << "; the commands before it:" << history
                      << "\nreplay: ZUVI_WALK_SEED=" << seed << " ZUVI_WALK_STEPS=" << step + 1
                      << " app_tests --gtest_filter='Walk.*'";
    }
    recent.push_back(describe(c));
    if (recent.size() > 12)
        recent.erase(recent.begin());
    ++step;
    if (!goesOn)
        model.startAgain();
    if (!running)
        return;
    if (!failed && step < steps)
        next();
    else // the walk is over, or went wrong: the program ends with nothing asked
        PostMessageA(mainWindow, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
}

void Walk::next() {
    current = chooseCommand();
    perform(current);
}

unsigned fromEnvironment(const char *name, unsigned fallback) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0'
               ? static_cast<unsigned>(std::strtoul(value, nullptr, 10))
               : fallback;
}

void Walk::endRun() {
    retireWindow();
    ++run;
}

TEST_F(Walk, EveryCommandInAnyOrderLeavesWhatTheModelSays) {
    // A short walk for every run of the suite; a long one by hand.
    const unsigned seeds = fromEnvironment("ZUVI_WALK_SEEDS", 1);
    for (unsigned s = 0; s < seeds && !failed; ++s) {
        if (s > 0)
            nextCase();
        seed = fromEnvironment("ZUVI_WALK_SEED", 20261225u) + s;
        steps = static_cast<int>(fromEnvironment("ZUVI_WALK_STEPS", 2000));
        random.seed(seed);
        step = 0;
        model.startAgain();
        // Each run of the program goes until a command ends it; then the
        // next run starts where the walk stands.
        while (step < steps && !failed) {
            int stepAtStart = step;
            seam::clearMessageBoxes();
            seam::whenIdle([this, thisRun = run] {
                if (thisRun != run)
                    return;
                if (!boxes().empty())
                    ADD_FAILURE() << "seed " << seed << ": a box at start-up: " << boxes().front();
                next();
            });
            char noArguments[] = "";
            int code =
                WinMain(instanceOfResources(&moduleResources), nullptr, noArguments, SW_SHOWNORMAL);
            EXPECT_EQ(code, 0);
            if (!failed && step < steps) {
                // The command that ended the program is checked now.
                if (current.kind == Kind::Exit || current.kind == Kind::CloseBox) {
                    check(current, false);
                } else {
                    ADD_FAILURE() << where() << ": the program ended";
                    failed = true;
                }
            }
            endRun();
            ASSERT_GT(step, stepAtStart) << "seed " << seed << ": no progress";
        }
    }
}

} // namespace
