// The steps of --in-place on Windows: the file held open without write
// sharing (a lock would block the editor's own save), and the new file put
// in its place with ReplaceFileW, which keeps its ACL, attributes and
// streams.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/in_place_steps.hpp"
#include "platform/native_path.hpp"
#include "platform/removal_on_signal.hpp"
#include "platform/windows_error.hpp"

namespace pairsift::cli::in_place {
namespace {

// Volume serial and file index say which file this is; size and last write time say whether it was
// touched. takeFile stores one as the baseline, and changeSinceTaken compares later ones against
// it.
struct Snapshot {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    FILETIME written{};

    // The index identifies a file only within its volume, so all three numbers must agree.
    [[nodiscard]] bool sameFile(const Snapshot& other) const noexcept {
        return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
    }
    [[nodiscard]] bool sameState(const Snapshot& other) const noexcept {
        return sameFile(other) && sizeHigh == other.sizeHigh && sizeLow == other.sizeLow &&
               written.dwLowDateTime == other.written.dwLowDateTime &&
               written.dwHighDateTime == other.written.dwHighDateTime;
    }
};

// On false the snapshot is left as it was, and GetLastError still holds the reason, which takeFile
// reports.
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
    // Asking for no access rights is enough to read metadata, and sharing everything lets this
    // open coexist with the handle TakenFile already holds.
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool got = snapshotOf(file, snapshot);
    CloseHandle(file);
    return got;
}

Failure failure(Fault fault, std::string reason = {}) {
    return Failure{fault, std::move(reason)};
}

}  // namespace

// Owned through Taken. The destructor closes the handle but does not delete the new file;
// putInPlace or discardBeside settles that. Copying is deleted because two copies would close one
// handle twice.
struct TakenFile {
    std::filesystem::path target;
    HANDLE file = INVALID_HANDLE_VALUE;
    Snapshot snapshot;
    std::filesystem::path temporary;    // the new file, once it exists
    PendingRemoval* removal = nullptr;  // the new file's, on Ctrl+C

    TakenFile() = default;
    TakenFile(const TakenFile&) = delete;
    TakenFile& operator=(const TakenFile&) = delete;
    ~TakenFile() {
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
        }
    }
};

void release(TakenFile* file) noexcept {
    delete file;
}

Taken takeFile(const std::string& name) {
    Taken taken(new TakenFile);
    TakenFile& s = *taken;
    std::error_code error;
    // A long path comes whole already, in the \\?\ form that canonical()
    // cannot take.
    const std::filesystem::path native = nativePath(name);
    // Links are resolved here so that the later replacement lands on the file itself, not on a
    // link to it. For a long path, error simply stays clear.
    s.target = native.native().rfind(L"\\\\?\\", 0) == 0 ? native : std::filesystem::canonical(native, error);
    if (error) {
        throw failure(Fault::cannotOpen, error.message());
    }
    // Checked before opening, since CreateFileW without backup semantics refuses a directory with
    // a plain access error, which would be reported as cannotOpen.
    if (std::filesystem::is_directory(s.target, error)) {
        throw failure(Fault::isDirectory);
    }
    // Leaving out FILE_SHARE_WRITE works both ways: later writers are refused while the handle is
    // open, and this open itself fails if someone already has the file open for writing.
    s.file = CreateFileW(s.target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    if (s.file == INVALID_HANDLE_VALUE) {
        throw failure(Fault::cannotOpen, systemError(GetLastError()));
    }
    // Device names such as NUL open successfully too, but they are not disk files.
    if (GetFileType(s.file) != FILE_TYPE_DISK) {
        throw failure(Fault::notRegular);
    }
    // The handle asks only for reading, so opening it proves nothing about replacing the file; the
    // attribute is tested before any work is done.
    if ((GetFileAttributesW(s.target.c_str()) & FILE_ATTRIBUTE_READONLY) != 0) {
        throw failure(Fault::notWritable);
    }
    if (!snapshotOf(s.file, s.snapshot)) {
        throw failure(Fault::cannotOpen, systemError(GetLastError()));
    }
    return taken;
}

std::uint64_t takenSize(const TakenFile& file) noexcept {
    // Widened before the shift, as shifting a 32-bit DWORD by 32 is undefined. With sizeHigh 1 and
    // sizeLow 5 the result is 4294967296 + 5 = 4294967301.
    return (std::uint64_t{file.snapshot.sizeHigh} << 32) | file.snapshot.sizeLow;
}

std::FILE* openForReading(TakenFile& file) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    // Closing the stream closes the handle beneath it, so the stream gets a duplicate; the
    // original must stay open for changeSinceTaken and to keep writers out.
    if (DuplicateHandle(GetCurrentProcess(), file.file, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS) ==
        0) {
        throw failure(Fault::cannotRead, systemError(GetLastError()));
    }
    // Ownership moves up a layer with each success: the descriptor takes over the handle, then the
    // stream takes over the descriptor. Each failure path therefore closes just the outermost
    // layer reached.
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(copy), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(copy);
        throw failure(Fault::cannotRead, std::strerror(errno));
    }
    std::FILE* stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        _close(fd);
        throw failure(Fault::cannotRead, std::strerror(errno));
    }
    return stream;
}

// Deletable while open, and registered, so that Ctrl+C can remove it.
std::FILE* createBeside(TakenFile& file) {
    std::FILE* stream = nullptr;
    // Starts as "name taken" so that the loop is entered; any other error ends it at once.
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && stream == nullptr && error == ERROR_FILE_EXISTS; ++attempt) {
        // Process 4321 tries ~pairsift-4321-0, then ~pairsift-4321-1, up to ~pairsift-4321-99.
        file.temporary =
            file.target.parent_path() / (L"~pairsift-" + std::to_wstring(_getpid()) + L"-" + std::to_wstring(attempt));
        withSignalsHeld([&] {
            // Registered first: nothing allocates once the file exists.
            PendingRemoval* const removal = reserveRemoval(file.temporary);
            stream = openTemporaryFile(file.temporary, true, "wb");
            // Read straight after the open, before forgetRemoval can disturb the last error.
            error = GetLastError();
            if (stream != nullptr) {
                armRemoval(removal);
                file.removal = removal;
            } else {
                forgetRemoval(removal);
            }
        });
    }
    if (stream == nullptr) {
        file.temporary.clear();
        throw failure(Fault::cannotCreateBeside, systemError(error));
    }
    return stream;
}

void closeDurably(TakenFile&, std::FILE* stream) {
    // _commit needs the descriptor, so it comes before the close. It does not empty the stream's
    // own buffer, so the caller flushes first. The result is kept so that the stream is closed
    // even when syncing failed.
    const bool synced = _commit(_fileno(stream)) == 0;
    if (closeStream(stream) != 0 || !synced) {
        throw failure(Fault::cannotWrite, std::strerror(errno));
    }
}

void giveWhatTheFileHad(TakenFile&) {}

Change changeSinceTaken(const TakenFile& file) {
    Snapshot named;
    Snapshot opened;
    // A name that can no longer be opened counts as removed. Identity is settled first, so a
    // different file under the name is never reported as merely changed.
    if (!snapshotOfPath(file.target, named) || !named.sameFile(file.snapshot)) {
        return Change::removedOrReplaced;
    }
    if (!snapshotOf(file.file, opened) || !opened.sameState(file.snapshot) || !named.sameState(file.snapshot)) {
        return Change::changed;
    }
    return Change::none;
}

void putInPlace(TakenFile& file) {
    // Our handle shares deletion, so the file can be replaced under it.
    bool replaced = false;
    DWORD error = 0;
    // Replacing and forgetting the entry must look like one step to a signal; otherwise its
    // handler could act on a temporary name that has already been moved away.
    withSignalsHeld([&] {
        replaced = ReplaceFileW(file.target.c_str(), file.temporary.c_str(), nullptr, 0, nullptr, nullptr) != 0;
        // Saved now because the DeleteFileW in discardBeside could overwrite it before the failure
        // is worded.
        error = GetLastError();
        if (replaced) {
            forgetRemoval(std::exchange(file.removal, nullptr));
        }
    });
    if (!replaced) {
        discardBeside(file);
        throw failure(Fault::cannotReplace, systemError(error));
    }
    file.temporary.clear();
}

// An empty temporary makes this a no-op, so it can be called again or after putInPlace succeeded.
// Exchanging removal for null keeps the entry from being forgotten twice.
void discardBeside(TakenFile& file) noexcept {
    if (!file.temporary.empty()) {
        withSignalsHeld([&] {
            DeleteFileW(file.temporary.c_str());
            forgetRemoval(std::exchange(file.removal, nullptr));
        });
        file.temporary.clear();
    }
}

}  // namespace pairsift::cli::in_place
