#include "out_of_core/partition_files.hpp"

namespace pairsift::cli {

void appendNumber(std::string& out, std::uint64_t value) {
    do {
        const auto low = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
        out.push_back(static_cast<char>(value != 0 ? (low | 0x80) : low));
    } while (value != 0);
}

std::uint64_t takeNumber(std::string_view text, std::size_t& at) noexcept {
    std::uint64_t value = 0;
    for (unsigned shift = 0; at < text.size(); shift += 7) {
        const auto byte = static_cast<unsigned char>(text[at++]);
        value |= std::uint64_t{byte & 0x7FU} << shift;
        if ((byte & 0x80U) == 0) {
            break;
        }
    }
    return value;
}

void appendRecord(std::string& out, ListOf list, std::string_view line) {
    out.push_back(list == ListOf::list1 ? '1' : '2');
    appendNumber(out, line.size());
    out.append(line);
}

LoadedPart load(const TemporaryFolder& folder, const Part& part) {
    LoadedPart loaded;
    const OpenStream file = folder.openToRead(part.name);
    loaded.bytes = readStream(file.get(), "a temporary file", static_cast<std::size_t>(part.bytes));
    const std::string_view text = loaded.bytes;
    for (std::size_t at = 0; at < text.size();) {
        const char list = text[at++];
        const std::uint64_t length = takeNumber(text, at);
        const std::string_view line = text.substr(at, static_cast<std::size_t>(length));
        (list == '1' ? loaded.list1 : loaded.list2).push_back_borrowed(line);
        at += line.size();
    }
    return loaded;
}

}  // namespace pairsift::cli
