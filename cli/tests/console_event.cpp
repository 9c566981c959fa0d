// The console handler called for an event that Wine cannot send (Ctrl+Break,
// closing the console) while a temporary folder holds files open to write
// and to read:
//   console_event EVENT PARENT
// EVENT is break or close. The handler must end the process (status
// 0xC000013A) with PARENT left empty; a return is a failure.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/removal_on_signal.hpp"
#include "platform/temporary_folder.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: console_event break|close PARENT\n", stderr);
        return 2;
    }
    using namespace pairsift::cli;
    watchSignals();
    TemporaryFolder folder(argv[2]);
    std::FILE* const writing = folder.create("run");
    std::fputs("records", writing);
    std::fflush(writing);
    std::FILE* const other = folder.create("other");
    closeStream(other);
    const OpenStream reading = folder.openToRead("other");
    const std::string event = argv[1];
    handleConsoleEvent(event == "break" ? CTRL_BREAK_EVENT : CTRL_CLOSE_EVENT);
    std::fputs("the handler returned\n", stderr);
    return 1;
}
