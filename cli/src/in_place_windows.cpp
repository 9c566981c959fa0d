// --in-place on Windows: the file held open without write sharing (a lock
// would block the editor's own save), read, written beside, and put in
// place with ReplaceFileW, which keeps its ACL, attributes and streams.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>

#include "in_place.hpp"
#include "quoting.hpp"
#include "tool_error.hpp"
#include "windows_error.hpp"

namespace pairsift::cli {
namespace {

// Volume serial and file index tell which file this is; size and last write time tell what state
// it is in. snapshotOf() fills the fields by position, so their order here and its braces must
// change together.
struct Snapshot {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    FILETIME written{};

    // The path plays no part: a new file under the old name does not match.
    [[nodiscard]] bool sameFile(const Snapshot& other) const noexcept {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
    // A write that keeps the length still shows through the write time.
    [[nodiscard]] bool sameState(const Snapshot& other) const noexcept {
        return sameFile(other) && sizeHigh == other.sizeHigh && sizeLow == other.sizeLow &&
               written.dwLowDateTime == other.written.dwLowDateTime &&
               written.dwHighDateTime == other.written.dwHighDateTime;
    }
};

// On failure `snapshot` keeps its old value, and the constructor takes the reason from
// GetLastError().
bool snapshotOf(HANDLE file, Snapshot& snapshot) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) == 0) {
        return false;
    }
    snapshot = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow,
                info.nFileSizeHigh,        info.nFileSizeLow,   info.ftLastWriteTime};
    return true;
}

// The file as the path names it now, opened for its information only.
bool snapshotOfPath(const std::filesystem::path& path, Snapshot& snapshot) {
    // Access 0 with full sharing lets this open succeed beside the handle InPlaceFile holds.
    // OPEN_EXISTING makes a removed file a failure instead of creating it anew.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool got = snapshotOf(file, snapshot);
    CloseHandle(file);
    return got;
}

}  // namespace

struct InPlaceFile::State {
    std::string quoted;
    std::filesystem::path target;
    // CreateFileW reports failure with this value, not null, so the destructor tests for it.
    HANDLE file = INVALID_HANDLE_VALUE;
    // Taken once before reading and not refreshed: replace() measures the file against it.
    Snapshot snapshot;
    Bytes bytes;
};

InPlaceFile::InPlaceFile(const std::string& name) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.quoted = shellQuoted(name);
    const std::string unchanged = "; left unchanged";
    std::error_code error;
    // Bytes of argv in the ANSI code page, as the rest of the tool takes them.
    s.target = std::filesystem::canonical(std::filesystem::path(name), error);
    if (error) {
        throw ToolError("cannot open " + s.quoted + ": " + error.message());
    }
    // Checked before the open, because CreateFileW without backup semantics refuses a directory
    // with a mere access error.
    if (std::filesystem::is_directory(s.target, error)) {
        throw ToolError(s.quoted + " is a directory");
    }
    // Without FILE_SHARE_WRITE the open fails if someone already has the file open for writing,
    // and keeps new writers out while the handle lives. FILE_SHARE_DELETE still lets others rename
    // or delete it, hence the identity check in replace().
    s.file = CreateFileW(s.target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.file == INVALID_HANDLE_VALUE) {
        throw ToolError("cannot open " + s.quoted + ": " + systemError(GetLastError()));
    }
    if (GetFileType(s.file) != FILE_TYPE_DISK) {
        throw ToolError(s.quoted + " is not a regular file" + unchanged);
    }
    // A failed query returns all bits set, so it is refused here too.
    if ((GetFileAttributesW(s.target.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
        throw ToolError(s.quoted + " is not writable" + unchanged);
    }
    if (!snapshotOf(s.file, s.snapshot)) {
        throw ToolError("cannot open " + s.quoted + ": " + systemError(GetLastError()));
    }
    try {
        // Widened before the shift, as a DWORD cannot be shifted by 32: high 1 and low 5 give
        // 4294967301.
        const std::uint64_t size = (std::uint64_t{s.snapshot.sizeHigh} << 32) | s.snapshot.sizeLow;
        const auto expected = static_cast<std::size_t>(size);
        char* const room = s.bytes.extend(expected);
        std::size_t done = 0;
        while (done < expected) {
            // ReadFile counts in a DWORD, so each request is capped at 1 GiB; 2.5 GiB takes at
            // least three calls.
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(expected - done, 1U << 30));
            DWORD got = 0;
            if (ReadFile(s.file, room + done, want, &got, nullptr) == 0) {
                throw ToolError("cannot read " + s.quoted + ": " + systemError(GetLastError()));
            }
            // End of file before the expected size: keep() gets the count really read.
            if (got == 0) {
                break;
            }
            done += got;
        }
        s.bytes.keep(done);
    } catch (const std::bad_alloc&) {
        throw ToolError("out of memory" + unchanged);
    }
}

InPlaceFile::~InPlaceFile() {
    if (state_ && state_->file != INVALID_HANDLE_VALUE) {
        CloseHandle(state_->file);
    }
}

const Bytes& InPlaceFile::bytes() const noexcept {
    return state_->bytes;
}

void InPlaceFile::replace(const std::function<void(OutputFile&)>& writeContents) {
    State& s = *state_;
    const std::string unchanged = "; " + s.quoted + " left unchanged";
    std::filesystem::path temporary;
    int fd = -1;
    // Only a name already in use moves on to the next number: process 42 tries ~pairsift-42-0,
    // then ~pairsift-42-1. Any other error ends the loop with errno kept for the message.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        // Beside the target, hence on its volume, as ReplaceFileW requires.
        temporary =
            s.target.parent_path() / (L"~pairsift-" + std::to_wstring(_getpid()) + L"-" + std::to_wstring(attempt));
        // _O_EXCL refuses an existing file rather than overwriting it; _O_BINARY keeps "\n" from
        // becoming "\r\n".
        fd = _wopen(temporary.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        throw ToolError("cannot create a file beside " + s.quoted + ": " + std::strerror(errno) + unchanged);
    }
    // Always throws. Close the stream first: Windows won't delete a file the C runtime still holds
    // open.
    const auto fail = [&temporary](const std::string& message) {
        DeleteFileW(temporary.c_str());
        throw ToolError(message);
    };
    std::FILE* stream = _fdopen(fd, "wb");
    if (stream == nullptr) {
        // The descriptor is ours to close only until _fdopen succeeds; from then on fclose closes
        // it.
        _close(fd);
        fail("cannot write " + s.quoted + ": " + std::strerror(errno) + unchanged);
    }
    if (const std::string failed = writeContentsTo(stream, s.quoted, writeContents); !failed.empty()) {
        std::fclose(stream);
        fail(failed + unchanged);
    }
    const bool synced = _commit(_fileno(stream)) == 0;
    // fclose stands first so that it runs even when the sync failed.
    if (std::fclose(stream) != 0 || !synced) {
        fail("cannot write " + s.quoted + ": " + std::strerror(errno) + unchanged);
    }
    Snapshot named;
    Snapshot opened;
    // Identity comes before state, so a file swapped in under the name gets its own message.
    if (!snapshotOfPath(s.target, named) || !named.sameFile(s.snapshot)) {
        fail(s.quoted + " was removed or replaced while it was being read; nothing written");
    }
    if (!snapshotOf(s.file, opened) || !opened.sameState(s.snapshot) || !named.sameState(s.snapshot)) {
        fail(s.quoted + " changed while it was being read; left unchanged");
    }
    // Our handle shares deletion, so the file can be replaced under it.
    if (ReplaceFileW(s.target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr) == 0) {
        fail("cannot replace " + s.quoted + ": " + systemError(GetLastError()) + unchanged);
    }
}

}  // namespace pairsift::cli
