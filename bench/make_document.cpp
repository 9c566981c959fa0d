// Seeded generator of benchmark documents: two lists of mixed-case entries,
// 60 % of the line count distinct keys, 40 % of the keys in both lists.
//
//   make_document SHAPE FILE [SEED]
//
// Shapes: short-100k, short-1m, short-10m, short-100m (2 x N entries of 8 to
// 16 bytes), long-20k (lines of 200 to 2,000 bytes), utf8-5m (ASCII and UTF-8 entries),
// crlf-1m (short-1m with CR LF line ends and trailing blanks); and the key
// shapes of real lists, 2 x 1M lines each: item-1m (item0000123), email-1m
// (user0000123@example.org), path-1m (/home/build/projects/src/module0123/
// file456.cpp), integer-1m (plain numbers), prefix64-1m (keys sharing a
// 64-byte prefix, all distinct), numbered-1m (w123456 with CR LF, as in the
// editor's timings; numbered-N has N lines a list). Uneven ones: tail-10m and tail-50m (two lists of two
// lines, then 10M or 50M lines "x"), blanks-long-20k and blanks-long-200k
// (70,000 blank lines, then two lists of 2,000-byte lines), blanks-long-75k
// and long-75k (300 MB, with and without those blank lines).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum class KeyForm { words, item, email, path, integer, prefix64, numbered };

struct Shape {
    std::string_view name;
    std::size_t linesPerList;
    std::size_t minLength;
    std::size_t maxLength;
    bool utf8;
    bool crlf;
    KeyForm form = KeyForm::words;
    std::size_t distinctPercent = 60;
    std::size_t blankLinesBefore = 0;  // before List 1
    std::size_t linesAfter = 0;        // lines "x" after List 2 and a blank line
};

constexpr Shape shapes[] = {
    {"short-100k", 100'000, 8, 16, false, false},
    {"short-1m", 1'000'000, 8, 16, false, false},
    {"short-10m", 10'000'000, 8, 16, false, false},
    {"short-100m", 100'000'000, 8, 16, false, false},
    {"long-20k", 20'000, 200, 2000, false, false},
    {"utf8-5m", 5'000'000, 8, 16, true, false},
    {"crlf-1m", 1'000'000, 8, 16, false, true},
    {"item-1m", 1'000'000, 0, 0, false, false, KeyForm::item},
    {"email-1m", 1'000'000, 0, 0, false, false, KeyForm::email},
    {"path-1m", 1'000'000, 0, 0, false, false, KeyForm::path},
    {"integer-1m", 1'000'000, 0, 0, false, false, KeyForm::integer},
    {"prefix64-1m", 1'000'000, 0, 0, false, false, KeyForm::prefix64, 100},
    {"numbered-1m", 1'000'000, 0, 0, false, true, KeyForm::numbered, 90},
    // Uneven documents, whose first bytes say little of the rest.
    {"tail-10m", 2, 0, 0, false, true, KeyForm::item, 100, 0, 10'000'000},
    {"tail-50m", 2, 0, 0, false, true, KeyForm::item, 100, 0, 50'000'000},
    {"blanks-long-20k", 20'000, 2000, 2000, false, false, KeyForm::words, 60, 70'000},
    {"blanks-long-200k", 200'000, 2000, 2000, false, false, KeyForm::words, 60, 70'000},
    // 300 MB, for the 32-bit tool: with and without the blank lines first.
    {"blanks-long-75k", 75'000, 2000, 2000, false, false, KeyForm::words, 60, 70'000},
    {"long-75k", 75'000, 2000, 2000, false, false},
};

class Generator {
public:
    explicit Generator(std::uint64_t seed) : random_(seed) {}

    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

    // The key numbered `n` (distinct for distinct n) of a patterned shape.
    std::string patterned(const Shape& shape, std::size_t n) {
        char text[128];
        switch (shape.form) {
            case KeyForm::item:
                std::snprintf(text, sizeof text, "item%07zu", n);
                break;
            case KeyForm::email:
                std::snprintf(text, sizeof text, "user%07zu@example.org", n);
                break;
            case KeyForm::path:
                std::snprintf(text, sizeof text, "/home/build/projects/src/module%04zu/file%zu.cpp", n % 10000,
                              n / 10000);
                break;
            case KeyForm::numbered:
                std::snprintf(text, sizeof text, "w%zu", n);
                break;
            case KeyForm::integer:
                std::snprintf(text, sizeof text, "%zu", n * 7919 % 100'000'000);
                break;
            default:
                std::snprintf(text, sizeof text, "%s%zu",
                              "https://example.org/a/shared/prefix/of/sixty-four/bytes/exactly/", n);
                break;
        }
        return text;
    }

    std::string key(const Shape& shape) {
        static constexpr std::string_view ascii = "abcdefghijklmnopqrstuvwxyz0123456789.-_@";
        static constexpr std::string_view accented[] = {"\xC3\xA9", "\xC3\xBC", "\xC3\xB1", "\xC3\xA5", "\xC3\x9F"};
        const std::size_t length = shape.minLength + below(shape.maxLength - shape.minLength + 1);
        std::string text;
        while (text.size() < length) {
            if (shape.utf8 && below(6) == 0) {
                text += accented[below(5)];
            } else {
                text += ascii[below(text.empty() ? 26 : ascii.size())];
            }
        }
        return text;
    }

    // Every ASCII letter flips to a capital with even odds.
    std::string occurrence(const std::string& key) {
        std::string text = key;
        for (char& byte : text) {
            if (byte >= 'a' && byte <= 'z' && below(2) == 0) {
                byte = static_cast<char>(byte - 'a' + 'A');
            }
        }
        return text;
    }

    std::mt19937_64& engine() { return random_; }

private:
    std::mt19937_64 random_;
};

// Each key once, then repeats drawn at random, shuffled.
std::vector<const std::string*> listOf(Generator& generator, const std::vector<const std::string*>& keys,
                                       std::size_t lines) {
    std::vector<const std::string*> list(keys);
    while (list.size() < lines) {
        list.push_back(keys[generator.below(keys.size())]);
    }
    list.resize(lines);
    std::shuffle(list.begin(), list.end(), generator.engine());
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: make_document SHAPE FILE [SEED]\n", stderr);
        return 2;
    }
    const Shape* shape = nullptr;
    for (const Shape& candidate : shapes) {
        if (candidate.name == argv[1]) shape = &candidate;
    }
    // numbered-N: numbered-1m's keys, N lines a list, for the editor's limits.
    Shape sized{};
    const std::string_view name = argv[1];
    constexpr std::string_view numbered = "numbered-";
    if (shape == nullptr && name.substr(0, numbered.size()) == numbered && name.size() > numbered.size() &&
        name.find_first_not_of("0123456789", numbered.size()) == std::string_view::npos) {
        sized = shapes[std::size(shapes) - 1];
        for (const Shape& candidate : shapes) {
            if (candidate.name == "numbered-1m") sized = candidate;
        }
        sized.linesPerList = std::strtoull(argv[1] + numbered.size(), nullptr, 10);
        shape = sized.linesPerList > 0 ? &sized : nullptr;
    }
    if (shape == nullptr) {
        std::fprintf(stderr, "make_document: unknown shape '%s'\n", argv[1]);
        return 2;
    }
    Generator generator(argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 20261220);

    const std::size_t distinct = shape->linesPerList * shape->distinctPercent / 100;
    const std::size_t common = distinct * 4 / 10;
    const std::size_t onlyOne = (distinct - common) / 2;
    std::vector<std::string> keys;
    keys.reserve(distinct);
    while (keys.size() < distinct) {
        // A rare repeat of a random word just merges two keys.
        keys.push_back(shape->form == KeyForm::words ? generator.key(*shape)
                                                     : generator.patterned(*shape, keys.size()));
    }
    std::vector<const std::string*> keys1;
    std::vector<const std::string*> keys2;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i < common || i < common + onlyOne) keys1.push_back(&keys[i]);
        if (i < common || i >= common + onlyOne) keys2.push_back(&keys[i]);
    }

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr) {
        std::perror(argv[2]);
        return 2;
    }
    const std::string_view lineEnd = shape->crlf ? "\r\n" : "\n";
    const auto writeList = [&](const std::vector<const std::string*>& list) {
        for (const std::string* key : list) {
            std::string line = generator.occurrence(*key);
            if (shape->crlf && generator.below(3) == 0) line += generator.below(2) == 0 ? "  " : " \t";
            line += lineEnd;
            std::fwrite(line.data(), 1, line.size(), out);
        }
    };
    for (std::size_t blank = 0; blank < shape->blankLinesBefore; ++blank) {
        std::fwrite(lineEnd.data(), 1, lineEnd.size(), out);
    }
    writeList(listOf(generator, keys1, shape->linesPerList));
    std::fwrite(lineEnd.data(), 1, lineEnd.size(), out);
    writeList(listOf(generator, keys2, shape->linesPerList));
    if (shape->linesAfter > 0) {
        std::fwrite(lineEnd.data(), 1, lineEnd.size(), out);
        std::string after(1, 'x');
        after += lineEnd;
        for (std::size_t line = 0; line < shape->linesAfter; ++line) {
            std::fwrite(after.data(), 1, after.size(), out);
        }
    }
    return std::fclose(out) == 0 ? 0 : 2;
}
