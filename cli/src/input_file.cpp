// Reading inputs whole.
#include "input_file.hpp"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

// Reads past the expected size, or of an unknown one, come this large.
constexpr std::size_t readChunk = std::size_t{1} << 20;

}  // namespace

Bytes readStream(std::FILE* stream, const std::string& name, std::size_t expectedSize) {
    Bytes bytes;
    // One byte more than expected, to see the end in the same read.
    std::size_t want = expectedSize > 0 ? expectedSize + 1 : readChunk;
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + want);
        const std::size_t got = std::fread(bytes.data() + used, 1, want, stream);
        bytes.resize(used + got);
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

Bytes readFile(const std::string& name) {
    const std::string quoted = shellQuoted(name);
    // Opened by the name as given: /dev/fd/N of a process substitution has
    // no other name.
    std::FILE* stream = std::fopen(name.c_str(), "rb");
    if (stream == nullptr) {
        throw ToolError("cannot open " + quoted + ": " + lastError());
    }
    struct stat record {};
    if (::fstat(::fileno(stream), &record) == 0 && (record.st_mode & S_IFMT) == S_IFDIR) {
        std::fclose(stream);
        throw ToolError(quoted + " is a directory");
    }
    const bool regular = (record.st_mode & S_IFMT) == S_IFREG;
    try {
        Bytes bytes = readStream(stream, quoted, regular ? static_cast<std::size_t>(record.st_size) : 0);
        std::fclose(stream);
        return bytes;
    } catch (...) {
        std::fclose(stream);
        throw;
    }
}

}  // namespace pairsift::cli
