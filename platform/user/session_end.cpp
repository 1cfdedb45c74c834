// The end of the session: a signal that asks the process to end becomes a
// message, so the program ends the way it always does, through its loop and
// its shutdown, instead of dying with its work half done.
#include "session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <memory>

#include "native.h"
#include "window_table.h"

namespace zuvi::user {
namespace {

// The pipe's write end, written by the handler (any thread, any moment);
// set once before the handler is installed and never changed.
int signalWriteEnd = -1;

// Nothing but the write: whatever the process was doing when the signal
// came goes on untouched. The pipe never blocks, and a full pipe already
// holds a signal the loop has yet to read.
void onEndSignal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = write(signalWriteEnd, &number, 1);
    errno = saved;
}

LPARAM reasonOf(unsigned char signal) {
    return signal == SIGHUP ? static_cast<LPARAM>(ENDSESSION_LOGOFF)
                            : static_cast<LPARAM>(ENDSESSION_CLOSEAPP);
}

void postSessionEnd(LPARAM reason) {
    forEachNative([reason](HWND window, NativeWindow &) {
        std::optional<WindowEntry> entry = WindowTable::instance().find(window);
        if (entry && (entry->style & WS_CHILD) == 0) {
            PostMessageA(window, WM_ENDSESSION, TRUE, reason);
        }
        return false;
    });
}

// Reads every signal number waiting in the pipe; each one that came is
// posted, so none is lost to a message loop that was busy.
void readSignals(int readEnd) {
    unsigned char numbers[16];
    for (;;) {
        ssize_t n = read(readEnd, numbers, sizeof numbers);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            postSessionEnd(reasonOf(numbers[i]));
        }
    }
}

} // namespace

void watchEndSignals() {
    static bool watching = false;
    if (watching) {
        return;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // the signals keep their usual effect
    }
    watching = true;
    signalWriteEnd = ends[1];
    // Lives as long as the process: the handler may run at any moment.
    static auto *notifier =
        std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read).release();
    QObject::connect(notifier, &QSocketNotifier::activated,
                     [readEnd = ends[0]] { readSignals(readEnd); });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

} // namespace zuvi::user
