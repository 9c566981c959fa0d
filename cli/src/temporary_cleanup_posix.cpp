// Temporary files removed by a signal: the handler may only make
// async-signal-safe calls, so the names wait in fixed buffers, the folder
// first and removed last.
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "temporary_folder.hpp"

namespace pairsift::cli {
namespace {

constexpr std::size_t maxNames = 4096;
constexpr std::size_t maxName = 1024;
char names[maxNames][maxName];
volatile std::sig_atomic_t nameCount = 0;
bool installed = false;

extern "C" void removeAndDie(int signal) {
    for (std::sig_atomic_t at = nameCount - 1; at >= 1; --at) {
        ::unlink(names[at]);
    }
    if (nameCount > 0) {
        ::rmdir(names[0]);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void removeOnSignal(const std::string& path) {
    if (!installed) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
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
        installed = true;
    }
    if (nameCount < static_cast<std::sig_atomic_t>(maxNames) && path.size() < maxName) {
        std::memcpy(names[nameCount], path.c_str(), path.size() + 1);
        nameCount = nameCount + 1;  // only once the name is whole
    }
}

void forgetRemovalOnSignal() noexcept {
    nameCount = 0;
}

}  // namespace pairsift::cli
