// --in-place: a file read under a lock and replaced as a whole.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "input_file.hpp"
#include "output_file.hpp"

namespace pairsift::cli {

// Opens the named file once, refuses anything but a writable regular file
// before reading a byte and takes the file for itself (an exclusive lock on
// POSIX systems, no write sharing on Windows). The file stays taken until
// this object goes.
class InPlaceFile {
public:
    explicit InPlaceFile(const std::string& name);
    InPlaceFile(const InPlaceFile&) = delete;
    InPlaceFile& operator=(const InPlaceFile&) = delete;
    ~InPlaceFile();

    // Its size when taken.
    [[nodiscard]] std::uint64_t size() const noexcept;
    // The file read whole.
    [[nodiscard]] Bytes read() const;
    // Its first `limit` bytes, or all it has.
    [[nodiscard]] std::string start(std::size_t limit) const;
    // A stream of its own over the taken file, to be read at offsets.
    [[nodiscard]] OpenInput openInput() const;

    // Writes the new contents to a file beside this one, makes them durable,
    // gives them what the file had (owner and group where allowed, mode, ACL,
    // extended attributes) and renames them over the file, unless the file
    // changed or was replaced meanwhile. On any failure the file keeps its
    // bytes and ToolError says so.
    void replace(const std::function<void(OutputFile&)>& writeContents);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace pairsift::cli
