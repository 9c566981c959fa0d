// --in-place, the same on every platform: take the file, read it; later write beside it, make that durable, give it
// what the file had, check the file is as it was read, and put the new one in its place.
#include "in_place/in_place.hpp"

#include <new>
#include <string>

#include "platform/in_place_steps.hpp"
#include "quoting.hpp"
#include "tool_error.hpp"

namespace pairsift::cli {
namespace {

using in_place::Change;
using in_place::Failure;
using in_place::Fault;

// Every refusal's words; `unchanged` says what became of the file, for the
// faults after which it is left as it was.
std::string wording(const Failure& failure, const std::string& quoted, const std::string& unchanged) {
    const std::string& reason = failure.reason;
    switch (failure.fault) {
        case Fault::cannotOpen:
            return "cannot open " + quoted + ": " + reason;
        case Fault::isDirectory:
            return quoted + " is a directory";
        case Fault::notRegular:
            return quoted + " is not a regular file" + unchanged;
        case Fault::notWritable:
            return quoted + " is not writable" + unchanged;
        case Fault::cannotLock:
            return "cannot lock " + quoted + ": " + reason + unchanged;
        case Fault::keepsBeingReplaced:
            return quoted + " keeps being replaced" + unchanged;
        case Fault::cannotRead:
            return "cannot read " + quoted + ": " + reason;
        case Fault::cannotCreateBeside:
            return "cannot create a file beside " + quoted + ": " + reason + unchanged;
        case Fault::cannotWrite:
            return "cannot write " + quoted + ": " + reason + unchanged;
        case Fault::cannotCopyAttributes:
            return quoted + ": " + reason + unchanged;
        case Fault::cannotSetPermissions:
            return "cannot set the permissions of the new " + quoted + ": " + reason + unchanged;
        case Fault::cannotReplace:
            return "cannot replace " + quoted + ": " + reason + unchanged;
    }
    return quoted + ": " + reason + unchanged;
}

}  // namespace

struct InPlaceFile::State {
    std::string quoted;  // the name as the user gave it, for messages
    in_place::Taken file;
};

InPlaceFile::InPlaceFile(const std::string& name) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.quoted = shellQuoted(name);
    const std::string unchanged = "; left unchanged";
    try {
        s.file = in_place::takeFile(name);
    } catch (const Failure& failure) {
        throw ToolError(wording(failure, s.quoted, unchanged));
    }
}

InPlaceFile::~InPlaceFile() = default;

std::uint64_t InPlaceFile::size() const noexcept {
    return in_place::takenSize(*state_->file);
}

namespace {

// `readFrom(stream)` over a stream of the taken file, its failures worded.
template <typename ReadFrom>
auto readTaken(const InPlaceFile::State& s, const ReadFrom& readFrom) {
    try {
        const OpenStream stream(in_place::openForReading(*s.file));
        return readFrom(stream.get());
    } catch (const Failure& failure) {
        throw ToolError(wording(failure, s.quoted, "; left unchanged"));
    } catch (const std::bad_alloc&) {
        throw ToolError("out of memory; left unchanged");
    }
}

}  // namespace

Bytes InPlaceFile::read() const {
    return readTaken(*state_, [&](std::FILE* stream) {
        return readStream(stream, state_->quoted, static_cast<std::size_t>(size()));
    });
}

std::string InPlaceFile::start(std::size_t limit) const {
    return readTaken(*state_, [&](std::FILE* stream) { return readStart(stream, limit); });
}

OpenInput InPlaceFile::openInput() const {
    try {
        OpenInput input;
        input.stream = OpenStream(in_place::openForReading(*state_->file));
        input.quoted = state_->quoted;
        input.regular = true;
        input.size = size();
        input.stamp = stampOf(input.stream.get());
        return input;
    } catch (const Failure& failure) {
        throw ToolError(wording(failure, state_->quoted, "; left unchanged"));
    }
}

void InPlaceFile::replace(const std::function<void(OutputFile&)>& writeContents) {
    const State& s = *state_;
    const std::string unchanged = "; " + s.quoted + " left unchanged";
    try {
        std::FILE* const stream = in_place::createBeside(*s.file);
        try {
            if (const std::string failed = writeContentsTo(stream, s.quoted, writeContents); !failed.empty()) {
                closeStream(stream);
                throw ToolError(failed + unchanged);
            }
            in_place::closeDurably(*s.file, stream);
            in_place::giveWhatTheFileHad(*s.file);
            // The file must still be the one that was read, as it was read:
            // a file put there meanwhile is not overwritten, a removed one is
            // not brought back, and another writer's change is kept.
            switch (in_place::changeSinceTaken(*s.file)) {
                case Change::removedOrReplaced:
                    throw ToolError(s.quoted + " was removed or replaced while it was being read; nothing written");
                case Change::changed:
                    throw ToolError(s.quoted + " changed while it was being read; left unchanged");
                case Change::none:
                    break;
            }
            // A failure before the rename leaves the new file to discard;
            // after it, there is none.
            in_place::putInPlace(*s.file);
        } catch (...) {
            in_place::discardBeside(*s.file);
            throw;
        }
    } catch (const Failure& failure) {
        throw ToolError(wording(failure, s.quoted, unchanged));
    }
}

}  // namespace pairsift::cli
