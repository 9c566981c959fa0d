// The in-memory document splits lines as the editor component does.
#include "pairsift/document_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace pairsift {
namespace {

using test::bytes;

// Lines keep their own ends, so the strings joined in order give back the whole text.
std::vector<std::string> allLines(DocumentLines& document) {
    std::vector<std::string> lines;
    for (std::uint64_t i = 0; i < document.lineCount(); ++i) {
        lines.emplace_back(document.line(i));
    }
    return lines;
}

TEST(DocumentLines, SplitsAfterEveryKindOfLineEnd) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A text that ends in a line end has one more, empty line, and the empty text counts as one
    // line. Only \r directly before \n is a pair: in "a\n\rb\r\n\nc" the \r after \n ends an empty
    // line of its own, which makes five lines.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\n", {"a\n", ""}},
        {"a\r\n", {"a\r\n", ""}},
        {"a\r\rb", {"a\r", "\r", "b"}},
        {"a\n\rb\r\n\nc", {"a\n", "\r", "b\r\n", "\n", "c"}},
        {"\r", {"\r", ""}},
        {"\n\n", {"\n", "\n", ""}},
        {bytes("x\0y\r\n\0"), {bytes("x\0y\r\n"), bytes("\0")}},
    };
    for (const Case& c : cases) {
        DocumentLines document(c.text);
        EXPECT_EQ(document.lineCount(), c.lines.size()) << c.text;
        EXPECT_EQ(countLines(c.text), c.lines.size());
        EXPECT_EQ(allLines(document), c.lines) << c.text;
    }
}

TEST(DocumentLines, AnyOrderOfAccess) {
    DocumentLines document("zero\none\r\ntwo\rthree");
    // Out of order on purpose: a repeat, a step back, then jumps both ways, so no answer may
    // depend on the line asked before.
    EXPECT_EQ(document.line(2), "two\r");
    EXPECT_EQ(document.line(2), "two\r");
    EXPECT_EQ(document.line(0), "zero\n");
    EXPECT_EQ(document.line(3), "three");
    EXPECT_EQ(document.line(1), "one\r\n");
    EXPECT_EQ(document.line(4), "");  // past the end
    std::string buffer = "stale bytes";
    // The call form is what readListBlock uses on a line source; it must replace what the buffer
    // held, not append to it.
    document(1, buffer);
    EXPECT_EQ(buffer, "one\r\n");
}

}  // namespace
}  // namespace pairsift
