#include "write_signals.h"

#include <pthread.h>

#include <ctime>

namespace win32stub {
namespace {

constexpr int kWriteSignals[] = {SIGPIPE, SIGXFSZ};

}  // namespace

WriteSignalsHeld::WriteSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kWriteSignals)
        sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

WriteSignalsHeld::~WriteSignalsHeld() {
    sigset_t pending;
    sigpending(&pending);
    for (int signal : kWriteSignals) {
        // One that was held back already before is not ours to take.
        if (sigismember(&previous_, signal) || !sigismember(&pending, signal))
            continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec now{};
        sigtimedwait(&one, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace win32stub
