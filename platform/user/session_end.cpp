// The end of the session: a signal that asks the process to end becomes a
// message, so the program ends the way it always does, through its loop and
// its shutdown, instead of dying with its work half done.
#include "platform/user/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

#include "platform/user/native.h"
#include "platform/user/window_table.h"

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

// The number of windows it was posted to.
int postSessionEnd(LPARAM reason) {
    int posted = 0;
    forEachNative([reason, &posted](HWND window, NativeWindow &) {
        std::optional<WindowEntry> entry = WindowTable::instance().find(window);
        if (entry && (entry->style & WS_CHILD) == 0 &&
            PostMessageA(window, WM_ENDSESSION, TRUE, reason) != FALSE) {
            ++posted;
        }
        return false;
    });
    return posted;
}

// Reads every signal number waiting in the pipe; each one that came is
// posted, so none is lost to a message loop that was busy. A process with
// no window to end gets the signal's own effect after all.
void readSignals(int readEnd) {
    unsigned char numbers[16];
    for (;;) {
        ssize_t n = read(readEnd, numbers, sizeof numbers);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (postSessionEnd(reasonOf(numbers[i])) == 0) {
                std::signal(numbers[i], SIG_DFL);
                std::raise(numbers[i]);
            }
        }
    }
}

// The pipe's read end, once the signals are caught; the notifier that reads
// it, a child of the application, made when Qt runs.
int signalReadEnd = -1;
QPointer<QSocketNotifier> &reader() {
    static QPointer<QSocketNotifier> notifier;
    return notifier;
}

} // namespace

void readEndSignalsInLoop() {
    if (signalReadEnd < 0 || !reader().isNull() || QCoreApplication::instance() == nullptr) {
        return;
    }
    auto *notifier =
        new QSocketNotifier(signalReadEnd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] { readSignals(signalReadEnd); });
    reader() = notifier;
}

void catchEndSignals() {
    if (signalReadEnd >= 0) {
        return;
    }
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        return; // the signals keep their usual effect
    }
    signalReadEnd = ends[0];
    signalWriteEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on rather than fail with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    // A process whose Qt loop runs already (a test's) reads it now.
    readEndSignalsInLoop();
}

} // namespace zuvi::user
