// check_report DOCUMENT REPORT: checks a report's properties against the
// document it was made for, as the fuzz target does; for the huge inputs
// that are run by hand. Prints what it found; exit status 1 on a problem.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "report_properties.hpp"

namespace {

std::string readAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: check_report DOCUMENT REPORT\n", stderr);
        return 2;
    }
    const std::string problem = pairsift::check::reportProblems(readAll(argv[1]), readAll(argv[2]));
    std::printf("%s: %s\n", argv[1], problem.empty() ? "all report properties hold" : problem.c_str());
    return problem.empty() ? 0 : 1;
}
