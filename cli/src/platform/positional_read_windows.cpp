// Positional reads with ReadFile at an OVERLAPPED offset.
#include <windows.h>

#include <io.h>

#include <algorithm>

#include "platform/positional_read.hpp"
#include "platform/windows_error.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {

FileStamp stampOf(std::FILE* file) noexcept {
    const auto handle =
        reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));  // NOLINT(performance-no-int-to-ptr)
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(handle, &info) == 0) {
        return {};
    }
    const auto ticks = [](const FILETIME& time) {
        // The high half is widened before the shift, since moving a 32-bit value by 32 is
        // undefined. A tick is 100 ns, not the nanosecond of the POSIX stamp.
        return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    };
    // The third value is the creation time, which a write does not move; a write shows in the size
    // or the last write time.
    return {(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, ticks(info.ftLastWriteTime),
            ticks(info.ftCreationTime)};
}

std::size_t readAt(std::FILE* file, char* into, std::size_t count, std::uint64_t offset, const std::string& name) {
    // The C runtime hands out its handles as integers.
    const auto handle =
        reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));  // NOLINT(performance-no-int-to-ptr)
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        // Made anew for each call, with the offset in two halves: 5 GiB gives Offset 0x40000000
        // and OffsetHigh 1.
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFU);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        // The cap also keeps the count within a DWORD: 4 GiB cast unclamped would become 0.
        const auto want = static_cast<DWORD>(std::min<std::size_t>(count - done, std::size_t{1} << 30));
        DWORD got = 0;
        if (ReadFile(handle, into + done, want, &got, &position) == 0) {
            // Taken before the message is built, as later calls may overwrite it. At or past the
            // end, a read with an OVERLAPPED offset fails with ERROR_HANDLE_EOF; that ends the
            // loop like a count of 0, and what was read so far is returned.
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                break;
            }
            throw ToolError("cannot read " + name + ": " + systemError(code));
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

}  // namespace pairsift::cli
