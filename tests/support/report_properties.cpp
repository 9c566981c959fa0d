// An independent reading of the document and of the report.
#include "report_properties.hpp"

#include <cstdint>
#include <map>
#include <vector>

namespace pairsift::check {
namespace {

// std::string orders its bytes as unsigned char, as the report must.
using Key = std::string;

// A count of zero means the key is absent from that list; `display` keeps the trimmed text of the
// first line met with this key.
struct Counts {
    std::string display;
    long long count1 = 0;
    long long count2 = 0;
};

// Folds only ASCII A to Z, so "Pear" and "pear" share a key while bytes of 128 and above, such as
// those of UTF-8 accented letters, stay distinct.
Key keyOf(std::string_view text) {
    Key key(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return key;
}

// The document's lines, without their line ends and trimmed at the end.
std::vector<std::string> trimmedLines(std::string_view document) {
    // Starting with one line makes an empty document one empty line, and text that ends in a line
    // end gets an empty last line.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < document.size(); ++i) {
        const char c = document[i];
        if (c == '\r' || c == '\n') {
            // CR LF counts as one line end, a lone CR or LF as one each: "x\r\rX" gives "x", ""
            // and "X".
            if (c == '\r' && i + 1 < document.size() && document[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else {
            lines.back().push_back(c);
        }
    }
    // Trimming comes before blocks are looked for, so a line of only spaces, tabs or NUL bytes
    // becomes empty and ends a list.
    for (std::string& line : lines) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\0')) line.pop_back();
    }
    return lines;
}

std::map<Key, Counts> tally(std::string_view document) {
    const std::vector<std::string> lines = trimmedLines(document);
    std::map<Key, Counts> counts;
    std::size_t at = 0;
    // Both passes share `at`: each skips empty lines, then counts one block up to the next empty
    // line. Anything after the second block is ignored.
    for (int list = 1; list <= 2; ++list) {
        while (at < lines.size() && lines[at].empty()) ++at;
        for (; at < lines.size() && !lines[at].empty(); ++at) {
            Counts& entry = counts[keyOf(lines[at])];
            // Counted lines are never empty, so an empty `display` marks a new entry; list 1 is
            // read first, so its spelling wins.
            if (entry.display.empty()) entry.display = lines[at];
            ++(list == 1 ? entry.count1 : entry.count2);
        }
    }
    return counts;
}

struct Section {
    unsigned long long bannerCount = 0;
    std::vector<std::string> lines;
};

// Reads a count field: "  1" (or "   1" as a second field) or a space (two
// as a second field) and at least two digits.
bool readCount(std::string_view line, std::size_t& at, bool second, long long& count) {
    const std::string_view one = second ? "   1" : "  1";
    // The character after the 1 must be a space or the end of the line, so a longer number is not
    // taken for a count of one.
    if (line.substr(at, one.size()) == one && (at + one.size() == line.size() || line[at + one.size()] == ' ')) {
        at += one.size();
        count = 1;
        return true;
    }
    const std::size_t lead = second ? 2 : 1;
    if (line.substr(at, lead) != std::string(lead, ' ')) return false;
    at += lead;
    std::size_t digits = 0;
    count = 0;
    // Twelve digits at most keep `count` far from overflow; a further digit is left in place and
    // fails the caller's next check.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && digits < 12) {
        count = count * 10 + (line[at] - '0');
        ++at;
        ++digits;
    }
    // Rejects " 2" for lacking a second digit and " 01" because one has its own form; " 02" gives
    // 2.
    return digits >= 2 && count >= 2;
}

}  // namespace

std::string reportProblems(std::string_view document, std::string_view report) {
    // Split the report into CR LF lines; it must end with CR LF.
    if (report.size() < 2 || report.substr(report.size() - 2) != "\r\n") return "report does not end with CR LF";
    std::vector<std::string_view> lines;
    // The report is known to end with CR LF, so `find` succeeds for every start and `end + 2`
    // cannot wrap.
    for (std::size_t start = 0; start < report.size();) {
        const std::size_t end = report.find("\r\n", start);
        lines.push_back(report.substr(start, end - start));
        start = end + 2;
    }
    const char* const titles[] = {"     COMMON (", "   LIST 1 ONLY (", "   LIST 2 ONLY ("};
    const char* const headings[] = {" L1  L2", "  #", "  #"};
    const char* const underlines[] = {"---------", "-----", "-----"};
    const std::string_view rule = "=====================";
    Section sections[3];
    std::size_t at = 0;
    for (int s = 0; s < 3; ++s) {
        if (at + 7 > lines.size() || !lines[at].empty() || !lines[at + 1].empty() || lines[at + 2] != rule ||
            lines[at + 4] != rule || lines[at + 5] != headings[s] || lines[at + 6] != underlines[s]) {
            return "banner " + std::to_string(s + 1) + " is malformed";
        }
        const std::string_view title = lines[at + 3];
        const std::string_view prefix = titles[s];
        if (title.substr(0, prefix.size()) != prefix || title.back() != ')') return "title is malformed";
        // The prefix ends in '(' and the title in ')', so the title is longer than the prefix and
        // the subtraction cannot go below zero.
        const std::string_view digits = title.substr(prefix.size(), title.size() - prefix.size() - 1);
        // Nineteen digits always fit in the 64-bit `bannerCount`.
        if (digits.empty() || (digits.size() > 1 && digits[0] == '0') || digits.size() > 19) return "banner count";
        for (const char c : digits) {
            if (c < '0' || c > '9') return "banner count is not a number";
            sections[s].bannerCount = sections[s].bannerCount * 10 + static_cast<unsigned>(c - '0');
        }
        // Entries run to the next empty line, which must be the first of the two that open the
        // following banner.
        at += 7;
        while (at < lines.size() && !lines[at].empty()) sections[s].lines.emplace_back(lines[at++]);
    }
    if (at != lines.size()) return "text after the third section";

    std::map<Key, Counts> expected = tally(document);
    std::size_t expectedSizes[3] = {0, 0, 0};
    for (const auto& [key, counts] : expected) {
        // Index 0 is for keys in both lists, 1 for list 1 only, 2 for list 2 only; a tallied key
        // has at least one nonzero count.
        ++expectedSizes[counts.count2 == 0 ? 1 : (counts.count1 == 0 ? 2 : 0)];
    }
    for (int s = 0; s < 3; ++s) {
        const Section& section = sections[s];
        if (section.bannerCount != section.lines.size()) return "banner count differs from its entries";
        if (section.lines.size() != expectedSizes[s]) return "section " + std::to_string(s + 1) + " has the wrong size";
        Key previous;
        for (std::size_t i = 0; i < section.lines.size(); ++i) {
            const std::string& line = section.lines[i];
            std::size_t pos = 0;
            long long count1 = 0;
            long long count2 = 0;
            if (!readCount(line, pos, false, count1)) return "bad first count: " + line;
            if (s == 0 && !readCount(line, pos, true, count2)) return "bad second count: " + line;
            // For "  1   1   Pear" the two counts leave `pos` at 7, and the text starts at 10.
            if (line.substr(pos, 3) != "   ") return "no separator: " + line;
            const std::string display = line.substr(pos + 3);
            const Key key = keyOf(display);
            // Strict order also rejects a repeated key, even when the two spellings differ in
            // case.
            if (i > 0 && !(previous < key)) return "entries not in strictly ascending order";
            previous = key;
            const auto found = expected.find(key);
            if (found == expected.end()) return "entry not in the lists: " + display;
            const Counts& counts = found->second;
            if (counts.display != display) return "shown in another form than first met: " + display;
            // The third section has a single count field, which holds list 2's count; `count2`
            // stays 0 outside the first section.
            const long long want1 = s == 2 ? counts.count2 : counts.count1;
            const long long want2 = s == 0 ? counts.count2 : 0;
            if (count1 != want1 || count2 != want2) return "wrong counts for: " + display;
        }
    }
    return {};
}

}  // namespace pairsift::check
