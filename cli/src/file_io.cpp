// File handling of the tool, for POSIX systems and Windows alike.
#include "file_io.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "options.hpp"
#include "pairsift/report_layout.hpp"

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pairsift::cli {
namespace {

constexpr std::size_t chunkSize = std::size_t{1} << 20;

std::string quoted(const std::string& name) {
    return "'" + name + "'";
}

std::string lastError() {
    return std::strerror(errno);
}

#ifdef _WIN32
using StatRecord = struct _stat64;
int statPath(const std::filesystem::path& path, StatRecord& record) {
    return _wstat64(path.c_str(), &record);
}
#else
using StatRecord = struct stat;
int statPath(const std::filesystem::path& path, StatRecord& record) {
    return ::stat(path.c_str(), &record);
}
#endif

FileIdentity identityOf(const StatRecord& record) {
    return {static_cast<std::uint64_t>(record.st_dev), static_cast<std::uint64_t>(record.st_ino),
            static_cast<std::int64_t>(record.st_mtime)};
}

// A new, empty file in the target's directory, so the rename stays on one
// file system and cannot fail half-way.
std::FILE* createTemporaryBeside(const std::filesystem::path& target, std::filesystem::path& created) {
#ifdef _WIN32
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = target;
        candidate += L".pairsift-" + std::to_wstring(_getpid()) + L"-" + std::to_wstring(attempt);
        const int fd = _wopen(candidate.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            created = candidate;
            return _fdopen(fd, "wb");
        }
        if (errno != EEXIST) {
            return nullptr;
        }
    }
    return nullptr;
#else
    std::string pattern = target.string() + ".pairsift-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return nullptr;
    }
    created = pattern;
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
#endif
}

// Flushed, on disk and closed, or false with errno telling the first failure.
bool syncAndClose(std::FILE* file) {
#ifdef _WIN32
    const bool synced = std::fflush(file) == 0 && _commit(_fileno(file)) == 0;
#else
    const bool synced = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
#endif
    const int failure = errno;
    const bool closed = std::fclose(file) == 0;
    if (!synced) {
        errno = failure;
    }
    return synced && closed;
}

void syncDirectory([[maybe_unused]] const std::filesystem::path& directory) {
#ifndef _WIN32
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
#endif
}

}  // namespace

void useBinaryStandardStreams() noexcept {
#ifdef _WIN32
    static_cast<void>(_setmode(_fileno(stdin), _O_BINARY));
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
#endif
}

Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize) {
    Bytes bytes;
    // One byte more than expected, to see the end in the same read.
    std::size_t want = expectedSize > 0 ? expectedSize + 1 : chunkSize;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + want);
        const std::size_t got = std::fread(bytes.data() + used, 1, want, stream);
        bytes.resize(used + got);
        if (got < want) {
            break;
        }
        want = chunkSize;
    }
    if (std::ferror(stream) != 0) {
        throw ToolError("cannot read " + name + ": " + lastError());
    }
    return bytes;
}

LoadedFile readFile(const std::string& name) {
    LoadedFile file;
    file.name = name;
    std::error_code error;
    // Bytes on POSIX systems, the ANSI code page of argv on Windows.
    file.target = std::filesystem::canonical(std::filesystem::path(name), error);
    if (error) {
        throw ToolError("cannot open " + quoted(name) + ": " + error.message());
    }
    StatRecord record{};
    if (statPath(file.target, record) != 0) {
        throw ToolError("cannot open " + quoted(name) + ": " + lastError());
    }
    if ((record.st_mode & S_IFMT) == S_IFDIR) {
        throw ToolError(quoted(name) + " is a directory");
    }
    file.identity = identityOf(record);
    file.permissions = static_cast<unsigned>(record.st_mode) & 07777U;
    file.regular = (record.st_mode & S_IFMT) == S_IFREG;
#ifndef _WIN32
    file.owner = record.st_uid;
    file.group = record.st_gid;
#endif

#ifdef _WIN32
    std::FILE* stream = _wfopen(file.target.c_str(), L"rb");
#else
    std::FILE* stream = std::fopen(file.target.c_str(), "rb");
#endif
    if (stream == nullptr) {
        throw ToolError("cannot open " + quoted(name) + ": " + lastError());
    }
    try {
        file.bytes = readStream(stream, quoted(name), static_cast<std::size_t>(record.st_size));
    } catch (...) {
        std::fclose(stream);
        throw;
    }
    std::fclose(stream);
    return file;
}

OutputFile::OutputFile(std::FILE* file, std::string name) : file_(file), name_(std::move(name)) {
    buffer_.reserve(chunkSize);
}

void OutputFile::write(std::string_view bytes) {
    if (buffer_.size() + bytes.size() > chunkSize) {
        flush();
        if (bytes.size() >= chunkSize) {
            if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
                throw ToolError("cannot write " + name_ + ": " + lastError());
            }
            return;
        }
    }
    buffer_.append(bytes);
}

void OutputFile::flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
        throw ToolError("cannot write " + name_ + ": " + lastError());
    }
    buffer_.clear();
    if (std::fflush(file_) != 0) {
        throw ToolError("cannot write " + name_ + ": " + lastError());
    }
}

void OutputFile::appendText(std::string_view text) {
    write(text);
    write(crlf);
}

void OutputFile::appendLines(const LineList& lines) {
    for (const std::string_view line : lines) {
        write(line);
        write(crlf);
    }
}

void replaceFile(const LoadedFile& original, const std::function<void(OutputFile&)>& writeContents) {
    const std::string name = quoted(original.name);
    const std::string unchanged = "; " + name + " left unchanged";
    // A device or a pipe cannot be replaced by a file (think of /dev/null).
    if (!original.regular) {
        throw ToolError(name + " is not a regular file" + unchanged);
    }
    std::filesystem::path temporary;
    std::FILE* file = createTemporaryBeside(original.target, temporary);
    if (file == nullptr) {
        throw ToolError("cannot create a file beside " + name + ": " + lastError() + unchanged);
    }
    const auto discard = [&temporary] {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    };
    try {
        OutputFile out(file, name);
        writeContents(out);
        out.flush();
    } catch (const std::exception& failure) {
        std::fclose(file);
        discard();
        throw ToolError(std::string(failure.what()) + unchanged);
    }
    if (!syncAndClose(file)) {
        const std::string reason = lastError();
        discard();
        throw ToolError("cannot write " + name + ": " + reason + unchanged);
    }
    std::error_code error;
#ifndef _WIN32
    // Keep the owner where we may (root editing someone's file); otherwise
    // the file becomes ours, as with any editor that saves by renaming.
    static_cast<void>(::chown(temporary.c_str(), original.owner, original.group));
#endif
    std::filesystem::permissions(temporary, static_cast<std::filesystem::perms>(original.permissions), error);

    // The file must still be the one that was read: a file put there in
    // the meantime is not overwritten, nor is a removed one brought back.
    StatRecord now{};
    if (statPath(original.target, now) != 0 || !(identityOf(now) == original.identity)) {
        discard();
        throw ToolError(name + " was removed or replaced while it was being read; nothing written");
    }
    std::filesystem::rename(temporary, original.target, error);
    if (error) {
        discard();
        throw ToolError("cannot replace " + name + ": " + error.message() + unchanged);
    }
    syncDirectory(original.target.parent_path());
}

}  // namespace pairsift::cli
