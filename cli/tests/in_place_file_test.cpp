// InPlaceFile in the process itself, so that another writer can act between
// its read and its replace: what that writer did is kept, and the run fails.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "in_place/in_place.hpp"
#include "output_file.hpp"
#include "tool_error.hpp"
#include "tool_process.hpp"

namespace {

using namespace pairsift::testing;

using InPlace = Tool;

const std::string example = "apple\nPear\napple\n\npear\nfig\n";

TEST_F(InPlace, FileRemovedBeforeTheReplaceIsNotBroughtBack) {
    const fs::path target = file("gone.txt", example);
    pairsift::cli::InPlaceFile loaded(target.string());
    fs::remove(target);
    try {
        loaded.replace([](pairsift::cli::OutputFile& out) { out.write("new"); });
        ADD_FAILURE() << "replace succeeded";
    } catch (const pairsift::cli::ToolError& error) {
        EXPECT_NE(std::string(error.what()).find("removed or replaced"), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_empty(dir_));
}

TEST_F(InPlace, FileReplacedBeforeTheReplaceIsKept) {
    const fs::path target = file("swapped.txt", example);
    pairsift::cli::InPlaceFile loaded(target.string());
    writeAll(dir_ / "other.txt", "someone else's bytes");
    fs::rename(dir_ / "other.txt", target);
    EXPECT_THROW(loaded.replace([](pairsift::cli::OutputFile& out) { out.write("new"); }), pairsift::cli::ToolError);
    EXPECT_EQ(readAll(target), "someone else's bytes");
}

// Another writer's change between the read and the replace, within the
// same second as the file's last change: it is kept, and the run fails.
TEST_F(InPlace, ChangeWhileReadingIsKept) {
    struct Case {
        const char* name;
        void (*change)(const fs::path&);
    };
    const Case cases[] = {
        {"append", [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app) << "APPENDED\n"; }},
        {"same size", [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::in) << "APPLE"; }},
        {"truncate", [](const fs::path& p) { fs::resize_file(p, 3); }},
    };
    for (const Case& c : cases) {
        const fs::path target = file("busy.txt", example);
        pairsift::cli::InPlaceFile loaded(target.string());
        c.change(target);
        const std::string changed = readAll(target);
        try {
            loaded.replace([](pairsift::cli::OutputFile& out) { out.write("new"); });
            ADD_FAILURE() << c.name << ": replace succeeded";
        } catch (const pairsift::cli::ToolError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "'" + target.string() + "' changed while it was being read; left unchanged");
        }
        EXPECT_EQ(readAll(target), changed) << c.name;
        EXPECT_EQ(entriesIn(dir_), 1) << c.name;
    }
}

}  // namespace
