// The signals are taken by sigwait on a thread of their own, not by a
// handler: that thread may lock, and workers that go on making files meet
// the registry taken and wait there until the process dies.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/removal_on_signal.hpp"

namespace pairsift::cli {

struct PendingRemoval {
    int parent = AT_FDCWD;  // the folder `name` lies in
    std::string name;
    int folder = -1;  // a folder's own descriptor; -1 for a file
};

namespace {

constexpr int watchedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The registry and the thread that waits; at exit that thread is woken
// and joined.
struct Registry {
    std::recursive_mutex guard;
    std::vector<PendingRemoval*> entries;  // oldest first
    sigset_t watched{};
    std::thread waiting;
    std::atomic<bool> stopping{false};

    Registry() { sigemptyset(&watched); }
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    ~Registry() {
        if (waiting.joinable()) {
            stopping = true;
            int signal = 1;
            while (sigismember(&watched, signal) != 1) {
                ++signal;
            }
            ::pthread_kill(waiting.native_handle(), signal);
            waiting.join();
        }
    }
};

Registry& registry() {
    static Registry shared;
    return shared;
}

void removeEntry(const PendingRemoval& removal) noexcept {
    if (removal.folder >= 0) {
        removeFolderAt(removal.parent, removal.name, removal.folder);
    } else {
        ::unlinkat(removal.parent, removal.name.c_str(), 0);
    }
}

[[noreturn]] void removeAllAndDie(int signal) {
    Registry& shared = registry();
    shared.guard.lock();  // kept until the end: no file is made after this
    for (auto entry = shared.entries.rbegin(); entry != shared.entries.rend(); ++entry) {
        removeEntry(**entry);
    }
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // cppcheck-suppress unreachableCode ; raise() returns should the signal not end the process
    ::_exit(128 + signal);
}

void startWatching() {
    Registry& shared = registry();
    bool any = false;
    for (const int signal : watchedSignals) {
        struct sigaction old {};
        ::sigaction(signal, nullptr, &old);
        if (old.sa_handler != SIG_IGN) {  // nohup: the user asked for the run to go on
            sigaddset(&shared.watched, signal);
            any = true;
        }
    }
    if (!any) {
        return;
    }
    ::pthread_sigmask(SIG_BLOCK, &shared.watched, nullptr);
    shared.waiting = std::thread([&shared] {
        int signal = 0;
        while (::sigwait(&shared.watched, &signal) != 0) {
        }
        if (!shared.stopping) {
            removeAllAndDie(signal);
        }
    });
}

}  // namespace

void watchSignals() {
    static std::once_flag started;
    std::call_once(started, startWatching);
}

namespace {

PendingRemoval* registered(PendingRemoval removal) {
    watchSignals();
    auto* const entry = new PendingRemoval(std::move(removal));
    const std::lock_guard<std::recursive_mutex> lock(registry().guard);
    registry().entries.push_back(entry);
    return entry;
}

}  // namespace

PendingRemoval* removeOnSignal(const std::string& path) {
    return registered({AT_FDCWD, path, -1});
}

PendingRemoval* removeFolderOnSignal(int parent, const std::string& name, int folder) {
    return registered({parent, name, folder});
}

void removeFolderAt(int parent, const std::string& name, int folder) noexcept {
    // A descriptor of its own for the listing, which closedir closes.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* const entries = listing >= 0 ? ::fdopendir(listing) : nullptr) {
        while (const dirent* const entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                ::unlinkat(folder, entry->d_name, 0);
            }
        }
        ::closedir(entries);
    } else if (listing >= 0) {
        ::close(listing);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

void forgetRemoval(PendingRemoval* removal) noexcept {
    if (removal == nullptr) {
        return;
    }
    {
        const std::lock_guard<std::recursive_mutex> lock(registry().guard);
        std::vector<PendingRemoval*>& entries = registry().entries;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (*entry == removal) {
                entries.erase(std::next(entry).base());
                break;
            }
        }
    }
    delete removal;
}

void withSignalsHeld(const std::function<void()>& step) {
    const std::lock_guard<std::recursive_mutex> lock(registry().guard);
    step();
}

void endOnBrokenPipe() noexcept {
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1 ||
        sigismember(&registry().watched, SIGPIPE) != 1) {
        return;
    }
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);  // the pending one ends the run
    ::raise(SIGPIPE);
}

}  // namespace pairsift::cli
