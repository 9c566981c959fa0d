// Regular files are judged by their size before a byte is read. Streams are
// read until they end or the inputs pass what fits in memory; a stream cut
// off there goes to a file whole, what was read first and then the rest.
#include "gathered_inputs.hpp"

#include <cerrno>
#include <string_view>

#include "memory_budget.hpp"
#include "out_of_core/plan.hpp"
#include "platform/memory_limits.hpp"
#include "platform/native_path.hpp"
#include "platform/positional_read.hpp"
#include "platform/standard_streams.hpp"
#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

constexpr std::size_t copyChunk = std::size_t{1} << 20;

struct Source {
    OpenInput input;  // no stream for standard input
    std::FILE* stream = nullptr;
    Bytes bytes;  // a stream's, as far as it was read
    bool ended = false;
    std::string start;  // a regular first file's first sampleSize bytes, for the estimates
};

Source openSource(const std::string& name) {
    Source source;
    if (name == "-") {
        source.input.quoted = "standard input";
        if (standardInputWasClosed()) {
            errno = EBADF;
            throw ToolError("cannot read standard input: " + lastError());
        }
        source.stream = stdin;
    } else {
        source.input = openInput(name);
        source.stream = source.input.stream.get();
    }
    return source;
}

// The stream into a file of the folder, what was read of it first; returns
// the file's size.
std::uint64_t spool(Source& source, TemporaryFolder& folder, const std::string& name) {
    const OpenStream file(folder.create(name));
    std::uint64_t size = 0;
    const auto put = [&](const char* data, std::size_t count) {
        if (std::fwrite(data, 1, count, file.get()) != count) {
            folder.fail("write");
        }
        size += count;
    };
    if (source.bytes.size() > 0) {
        put(source.bytes.data(), source.bytes.size());
    }
    source.bytes = Bytes();
    std::string chunk(copyChunk, '\0');
    std::size_t got = 0;
    while (!source.ended && (got = std::fread(chunk.data(), 1, chunk.size(), source.stream)) > 0) {
        put(chunk.data(), got);
    }
    if (std::ferror(source.stream) != 0) {
        throw ToolError("cannot read " + source.input.quoted + ": " + lastError());
    }
    if (std::fflush(file.get()) != 0) {
        folder.fail("write");
    }
    return size;
}

// The first line end of a text or of a file, read at offsets; empty for
// none.
std::string firstLineEndIn(std::string_view text) {
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string_view::npos ? std::string() : std::string(1, text[end]);
}

std::string firstLineEndOf(const OpenInput& input) {
    std::string block(std::size_t{1} << 16, '\0');
    for (std::uint64_t at = 0;; at += block.size()) {
        const std::size_t got = readAt(input.stream.get(), block.data(), block.size(), at, input.quoted);
        std::string end = firstLineEndIn(std::string_view(block.data(), got));
        if (!end.empty() || got < block.size()) {
            return end;
        }
    }
}

}  // namespace

std::string GatheredInputs::firstLineEnd() const {
    const std::size_t count = outOfCore ? files.size() : bytes.size();
    for (std::size_t at = 0; at < count; ++at) {
        std::string end = outOfCore ? firstLineEndOf(files[at]) : firstLineEndIn(bytes[at]);
        if (!end.empty()) {
            return end;
        }
    }
    return {};
}

std::vector<const OpenInput*> GatheredInputs::filesToRead() const {
    std::vector<const OpenInput*> read;
    for (const OpenInput& file : files) {
        read.push_back(&file);
    }
    return read;
}

GatheredInputs gatherInPlace(const InPlaceFile& file, std::uint64_t budget) {
    GatheredInputs gathered;
    gathered.outOfCore = file.size() > bytesInMemory(budget, file.start(sampleSize));
    if (gathered.outOfCore) {
        gathered.files.push_back(file.openInput());
        gathered.size = file.size();
    } else {
        gathered.bytes.push_back(file.read());
    }
    return gathered;
}

namespace {

// Whether the sources pass what fits in memory. Streams are read meanwhile,
// each while the inputs still fit.
bool pastTheBudget(std::vector<Source>& sources, std::uint64_t budget) {
    std::uint64_t regularBytes = 0;
    for (const Source& source : sources) {
        regularBytes += source.input.regular ? source.input.size : 0;
    }
    // The line length that the estimate goes by comes from the first input.
    Source& first = sources.front();
    std::uint64_t fits = 0;
    if (first.input.regular) {
        first.start = readStart(first.stream, sampleSize);
        fits = bytesInMemory(budget, first.start);
    } else {
        first.ended = readStreamWithin(first.stream, first.input.quoted, first.bytes, sampleSize);
        fits = bytesInMemory(budget, first.bytes);
    }
    std::uint64_t held = regularBytes + first.bytes.size();
    bool outOfCore = held > fits;
    for (Source& source : sources) {
        if (!source.input.regular && !outOfCore) {
            const std::uint64_t others = held - source.bytes.size();
            const std::uint64_t room = fits > others ? fits - others : 0;
            source.ended = source.ended || readStreamWithin(source.stream, source.input.quoted, source.bytes, room);
            held = others + source.bytes.size();
            outOfCore = !source.ended;
        }
    }
    return outOfCore;
}

// The readers of the files, one where the address space left is tight: each
// reader's stack stays mapped after it, for the threads that come next, and
// a run that -j1 can finish must not fail for them.
unsigned readersWithinAddressSpace(const std::vector<Source>& sources, unsigned readers) {
    if (readers <= 1) {
        return readers;
    }
    std::uint64_t bytes = 0;
    for (const Source& source : sources) {
        bytes += source.input.regular ? source.input.size : source.bytes.size();
    }
    const Source& first = sources.front();
    const std::string_view sample =
        first.input.regular ? std::string_view(first.start) : std::string_view(first.bytes).substr(0, sampleSize);
    return workersWithinAddressSpace(readers, needOfText(bytes, sample), addressSpaceLeft());
}

// A stream spooled to a file of the folder, opened to be read like a named
// file.
OpenInput spooledInput(Source& source, TemporaryFolder& folder, const std::string& name) {
    OpenInput spooled;
    spooled.size = spool(source, folder, name);
    spooled.stream = folder.openToRead(name);
    spooled.quoted = shellQuoted(displayName(folder.path() / name));
    spooled.regular = true;
    spooled.stamp = stampOf(spooled.stream.get());
    return spooled;
}

}  // namespace

GatheredInputs gatherInputs(const std::vector<std::string>& names, std::uint64_t budget, unsigned readers,
                            const std::string& temporaryDirectory) {
    std::vector<Source> sources;
    sources.reserve(names.size());
    for (const std::string& name : names) {
        sources.push_back(openSource(name));
    }
    GatheredInputs gathered;
    gathered.outOfCore = pastTheBudget(sources, budget);
    if (!gathered.outOfCore) {
        readers = readersWithinAddressSpace(sources, readers);
    }
    for (std::size_t at = 0; at < sources.size(); ++at) {
        Source& source = sources[at];
        if (!gathered.outOfCore) {
            gathered.bytes.push_back(source.input.regular ? readWhole(source.input, readers) : std::move(source.bytes));
            continue;
        }
        if (!source.input.regular) {
            if (!gathered.spool) {
                gathered.spool = std::make_unique<TemporaryFolder>(temporaryDirectory);
            }
            source.input = spooledInput(source, *gathered.spool, "input." + std::to_string(at));
        }
        gathered.size += source.input.size;
        gathered.files.push_back(std::move(source.input));
    }
    return gathered;
}

}  // namespace pairsift::cli
