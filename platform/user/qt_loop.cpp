// The Qt pump and the source of paint and timer messages.
#include "platform/user/qt_loop.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <deque>
#include <memory>

#include "platform/user/native.h"
#include "platform/user/painting.h"
#include "platform/user/session_end.h"
#include "platform/user/timers.h"
#include "platform/user/window_api.h"

namespace zuvi::user {
namespace {

bool inRange(UINT message, UINT min, UINT max) {
    return (min == 0 && max == 0) || (message >= min && message <= max);
}

class WindowSource final : public MessageSource {
  public:
    bool take(HWND window, UINT min, UINT max, bool remove, MSG &out) override {
        // Paints before timers, as the platform orders them.
        if (inRange(WM_PAINT, min, max) && takePaint(window, remove, out)) {
            return true;
        }
        return inRange(WM_TIMER, min, max) && takeTimer(window, remove, out);
    }
    std::optional<Clock::time_point> nextDue() override { return nextTimerDue(); }
};

std::deque<std::function<void()>> &idleSteps() {
    static std::deque<std::function<void()>> steps;
    return steps;
}

class QtPump final : public Pump {
  public:
    // On the user-interface thread, whose event dispatcher it wakes.
    QtPump() : dispatcher_(QAbstractEventDispatcher::instance()) {}

    // Posters' threads, under the sound server's locks. The dispatcher's
    // wake-up is thread-safe, allocates nothing and never waits (a write to
    // the loop's wake-up descriptor); a wake while the loop is busy makes its
    // next wait return at once.
    void wake() override { dispatcher_->wakeUp(); }

    void deliverPending() override {
        // processEvents never runs deleteLater(); only the outermost loop,
        // with no handler on the stack, may.
        if (procedureDepth() == 0) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    void wait(std::optional<Clock::time_point> deadline) override {
        auto &steps = idleSteps();
        if (!steps.empty()) {
            std::function<void()> step = std::move(steps.front());
            steps.pop_front();
            step();
            return;
        }
        QTimer timer;
        if (deadline) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            timer.start(
                static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        }
        // Returns once anything was delivered or the dispatcher was woken
        // (also before this call): a post, input, or the timer.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

  private:
    // Lives as long as the application; posters stop before it goes (the
    // devices are closed first).
    QAbstractEventDispatcher *dispatcher_;
};

} // namespace

void installWindowSource() {
    static WindowSource source;
    static bool installed = false;
    if (!installed) {
        installMessageSource(&source);
        installed = true;
    }
}

void installQtLoop() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    // Never deleted: a thread that read the pump's address may still wake it
    // while the process ends.
    static QtPump *pump = std::make_unique<QtPump>().release();
    installPump(pump);
    installWindowSource();
    readEndSignalsInLoop();
}

void queueIdleStep(std::function<void()> step) {
    idleSteps().push_back(std::move(step));
    // Steps run where the Qt pump would wait.
    installQtLoop();
}

} // namespace zuvi::user
