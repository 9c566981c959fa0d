// The handler may only make async-signal-safe calls and must never see a
// half-made list: entries are pushed whole onto a lock-free list, and taken
// out of it with the signals held.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>

#include "removal_on_signal.hpp"

namespace pairsift::cli {

struct PendingRemoval {
    std::string path;
    std::atomic<bool> forgotten{false};
    PendingRemoval* next = nullptr;
};

namespace {

constexpr int cleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
std::atomic<PendingRemoval*> newest{nullptr};
std::once_flag installed;

extern "C" void removeAndDie(int signal) {
    // errno as the interrupted code had it, should the signal not end the
    // run after all.
    const int savedErrno = errno;
    for (const PendingRemoval* removal = newest.load(); removal != nullptr; removal = removal->next) {
        if (!removal->forgotten.load() && ::unlink(removal->path.c_str()) != 0) {
            ::rmdir(removal->path.c_str());
        }
    }
    errno = savedErrno;
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// The signals held back on this thread while it lives.
class SignalsHeld {
public:
    SignalsHeld() noexcept {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : cleanupSignals) {
            sigaddset(&held, signal);
        }
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_{};
};

void installHandler() {
    for (const int signal : cleanupSignals) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue;  // nohup: the user asked for the run to go on
        }
        struct sigaction action {};
        action.sa_handler = removeAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

PendingRemoval* removeOnSignal(const std::string& path) {
    std::call_once(installed, installHandler);
    auto* const removal = new PendingRemoval{path};
    removal->next = newest.load();
    while (!newest.compare_exchange_weak(removal->next, removal)) {
    }
    return removal;
}

void forgetRemoval(PendingRemoval* removal) noexcept {
    if (removal == nullptr) {
        return;
    }
    removal->forgotten.store(true);
    {
        const SignalsHeld held;
        PendingRemoval* before = newest.load();
        if (before == removal) {
            newest.store(removal->next);
        } else {
            while (before != nullptr && before->next != removal) {
                before = before->next;
            }
            if (before != nullptr) {
                before->next = removal->next;
            }
        }
    }
    delete removal;
}

void withSignalsHeld(const std::function<void()>& step) {
    const SignalsHeld held;
    step();
}

}  // namespace pairsift::cli
