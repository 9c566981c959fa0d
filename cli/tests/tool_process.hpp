// The tool run as a process in a fresh temporary folder per test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pairsift::testing {

namespace fs = std::filesystem;

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeAll(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One word for the shell, whatever its bytes.
inline std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (const char byte : text) {
        word += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    }
    return word + "'";
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class Tool : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("pairsift-cli-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir_, ignored);
    }

    // Runs the tool through the shell; `arguments` is shell text.
    Outcome run(const std::string& arguments, const std::string& input = "", const std::string& prefix = "") {
        return runProgram(PAIRSIFT_TOOL, arguments, input, prefix);
    }
    // The same for another build of the tool.
    Outcome runProgram(const std::string& program, const std::string& arguments, const std::string& input = "",
                       const std::string& prefix = "") {
        writeAll(dir_ / "stdin", input);
        const std::string command = prefix + shellWord(program) + " " + arguments + " <'" + (dir_ / "stdin").string() +
                                    "' >'" + (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
        const int raw = std::system(command.c_str());
        Outcome outcome;
        outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        outcome.out = readAll(dir_ / "stdout");
        outcome.err = readAll(dir_ / "stderr");
        return outcome;
    }

    fs::path file(const std::string& name, const std::string& bytes) {
        writeAll(dir_ / name, bytes);
        return dir_ / name;
    }

    static std::string q(const fs::path& path) { return "'" + path.string() + "'"; }

    // A command prefix that runs the tool as nobody when the tests run as
    // root (who may write anything), and nothing otherwise.
    static std::string asNobody() {
        return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    }

    // How many entries a folder holds: a temporary file left behind shows.
    static std::ptrdiff_t entriesIn(const fs::path& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    }

    fs::path dir_;
};

}  // namespace pairsift::testing
