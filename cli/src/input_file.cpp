// Reading inputs whole.
#include "input_file.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "pairsift/worker_tasks.hpp"
#include "platform/native_path.hpp"
#include "platform/positional_read.hpp"
#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// Reads past the expected size, or of an unknown one, come this large.
constexpr std::size_t readChunk = std::size_t{1} << 20;
// Pieces smaller than this, or more readers than this, save no time.
constexpr std::size_t bytesPerReader = std::size_t{4} << 20;
constexpr std::size_t maxReaders = 8;

// A regular file of `size` bytes, freshly opened: each reader reads one
// piece, so that the copying and the kernel's zeroing of fresh pages run on
// several cores. A file that shrank meanwhile ends at the first short piece;
// one that grew is read on to its end.
Bytes readInPieces(std::FILE* stream, const std::string& name, std::size_t size, unsigned readers) {
    Bytes bytes;
    char* const room = bytes.extend(size);
    std::vector<std::size_t> got(readers, 0);
    const auto startOf = [&](unsigned piece) { return size / readers * piece; };
    const auto endOf = [&](unsigned piece) { return piece + 1 == readers ? size : startOf(piece + 1); };
    runTasks(readers, [&](unsigned piece) {
        got[piece] = readAt(stream, room + startOf(piece), endOf(piece) - startOf(piece), startOf(piece), name);
    });
    std::size_t total = 0;
    for (unsigned piece = 0; piece < readers; ++piece) {
        total = startOf(piece) + got[piece];
        if (total < endOf(piece)) {
            break;
        }
    }
    bytes.keep(total);
    // A byte read past the end, apart, shows whether the file grew: the
    // buffer keeps exactly the size read unless it did.
    char probe = 0;
    if (total < size || readAt(stream, &probe, 1, total, name) == 0) {
        return bytes;
    }
    *bytes.extend(1) = probe;
    total += 1;
    for (;;) {
        const std::size_t more = readAt(stream, bytes.extend(readChunk), readChunk, total, name);
        total += more;
        bytes.keep(total);
        if (more < readChunk) {
            return bytes;
        }
    }
}

}  // namespace

Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize) {
    Bytes bytes;
    // One byte more than expected, to see the end in the same read.
    std::size_t want = expectedSize > 0 ? expectedSize + 1 : readChunk;
    for (;;) {
        const std::size_t used = bytes.size();
        const std::size_t got = std::fread(bytes.extend(want), 1, want, stream);
        bytes.keep(used + got);
        if (got < want) {
            break;
        }
        want = readChunk;
    }
    if (std::ferror(stream) != 0) {
        throw ToolError("cannot read " + name + ": " + lastError());
    }
    return bytes;
}

std::string readStart(std::FILE* stream, std::size_t limit) {
    std::string start(limit, '\0');
    start.resize(std::fread(start.data(), 1, limit, stream));
    std::rewind(stream);
    return start;
}

bool readStreamWithin(std::FILE* stream, const std::string& name, Bytes& bytes, std::uint64_t limit) {
    while (bytes.size() < limit) {
        const std::size_t used = bytes.size();
        const std::size_t got = std::fread(bytes.extend(readChunk), 1, readChunk, stream);
        bytes.keep(used + got);
        if (got < readChunk) {
            if (std::ferror(stream) != 0) {
                throw ToolError("cannot read " + name + ": " + lastError());
            }
            return true;
        }
    }
    return false;
}

OpenStream openToRead(const std::string& name, const std::string& quoted) {
    OpenStream stream(openFileToRead(name));
    if (!stream) {
        const std::string reason = lastError();
        // Windows refuses to open a folder at all.
        std::error_code error;
        if (std::filesystem::is_directory(nativePath(name), error)) {
            throw ToolError(quoted + " is a directory");
        }
        throw ToolError("cannot open " + quoted + ": " + reason);
    }
    return stream;
}

OpenInput openInput(const std::string& name) {
    OpenInput input;
    input.quoted = shellQuoted(name);
    // Opened by the name as given: /dev/fd/N of a process substitution has
    // no other name.
    input.stream = openToRead(name, input.quoted);
    struct stat record {};
    if (::fstat(::fileno(input.stream.get()), &record) == 0 && (record.st_mode & S_IFMT) == S_IFDIR) {
        throw ToolError(input.quoted + " is a directory");
    }
    input.regular = (record.st_mode & S_IFMT) == S_IFREG;
    input.size = input.regular ? static_cast<std::uint64_t>(record.st_size) : 0;
    input.stamp = stampOf(input.stream.get());
    return input;
}

Bytes readWhole(const OpenInput& input, unsigned readers) {
    const auto size = static_cast<std::size_t>(input.size);
    readers = static_cast<unsigned>(std::min<std::size_t>({readers, maxReaders, size / bytesPerReader}));
    return readers > 1 ? readInPieces(input.stream.get(), input.quoted, size, readers)
                       : readStream(input.stream.get(), input.quoted, size);
}

Bytes readFile(const std::string& name, unsigned readers) {
    return readWhole(openInput(name), readers);
}

}  // namespace pairsift::cli
