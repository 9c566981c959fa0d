// A hint that memory is about to be read, where the compiler offers one.
#pragma once

#if defined(_MSC_VER) && defined(_M_X64)
#include <xmmintrin.h>
#endif

#include <cstddef>

namespace pairsift::detail {

inline void prefetch(const void* address) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
    // GCC takes a prefetch for no effect at all, so that the call of a
    // function that only prefetches (a store's, a walk's look ahead) would
    // be dropped unless it was inlined first; an empty volatile statement
    // that reads the address keeps it.
    __asm__ volatile("" : : "r"(address));
#elif defined(_MSC_VER) && defined(_M_X64)
    _mm_prefetch(static_cast<const char*>(address), _MM_HINT_T0);
#else
    static_cast<void>(address);
#endif
}

// How many entries ahead a pass over the tally's entries asks for the next
// ones, so that their misses overlap.
inline constexpr std::size_t entriesAhead = 16;

// Both ends of `size` bytes at `address`: a short object that straddles two
// cache lines needs both (a tally entry, a key's bytes).
inline void prefetchBoth(const void* address, std::size_t size) noexcept {
    prefetch(address);
    if (size > 1) {
        prefetch(static_cast<const char*>(address) + (size - 1));
    }
}

}  // namespace pairsift::detail
