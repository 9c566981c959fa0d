// The signals are taken by sigwait on a thread of their own, not by a
// handler: that thread may lock, and workers that go on making files meet
// the registry taken and wait there until the process dies.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/removal_registry.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// Every signal that can be caught and whose default action ends the
// process. SIGXFSZ is ignored instead, so that the write fails and its
// error path removes the files.
constexpr int watchedSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The signals watched and the thread that waits for them; at exit that
// thread is woken and joined.
struct Watcher {
    sigset_t watched{};
    std::thread waiting;
    std::atomic<bool> stopping{false};

    Watcher() { sigemptyset(&watched); }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    ~Watcher() {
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

Watcher& watcher() {
    static Watcher shared;
    return shared;
}

[[noreturn]] void removeAllAndDie(int signal) {
    removeAllForGood();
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
    // The registry made first goes last, after the watcher's thread.
    withSignalsHeld([] {});
    Watcher& shared = watcher();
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
    try {
        shared.waiting = std::thread([&shared] {
            int signal = 0;
            while (::sigwait(&shared.watched, &signal) != 0) {
            }
            if (!shared.stopping) {
                removeAllAndDie(signal);
            }
        });
    } catch (const std::system_error& error) {
        // No run without the watcher: its files could outlive a Ctrl+C.
        ::pthread_sigmask(SIG_UNBLOCK, &shared.watched, nullptr);
        sigemptyset(&shared.watched);
        throw ToolError(std::string("cannot start: ") + std::strerror(error.code().value()));
    }
}

}  // namespace

void watchSignals() {
    static std::once_flag started;
    std::call_once(started, startWatching);
}

void removeEntry(const PendingRemoval& removal) noexcept {
    if (removal.folder >= 0) {
        removeFolderAt(removal.parent, removal.name, removal.folder);
    } else {
        ::unlinkat(removal.parent, removal.name.c_str(), 0);
    }
}

PendingRemoval* reserveRemoval(const std::filesystem::path& path) {
    return registerRemoval({path, AT_FDCWD, -1, false, false});
}

PendingRemoval* reserveFolderRemoval(int parent, const std::string& name) {
    return registerRemoval({name, parent, -1, true, false});
}

int closeStream(std::FILE* stream) noexcept {
    return std::fclose(stream);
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

void endOnBrokenPipe() noexcept {
    sigset_t pending;
    sigemptyset(&pending);
    if (::sigpending(&pending) != 0 || sigismember(&pending, SIGPIPE) != 1 ||
        sigismember(&watcher().watched, SIGPIPE) != 1) {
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
