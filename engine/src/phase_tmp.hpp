/*
 * Prints to stderr the milliseconds since the previous call, if PHASES is set.
 */
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
inline void phase(const char* name) {
    // Initialised on the first call, which so reports about zero.
    static auto last = std::chrono::steady_clock::now();
    static bool on = std::getenv("PHASES") != nullptr;
    auto now = std::chrono::steady_clock::now();
    if (on) std::fprintf(stderr, "%-12s %7.2f ms\n", name, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
}
