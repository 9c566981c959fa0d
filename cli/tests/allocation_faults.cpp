// Linked into a test build of the tool only: fails one large allocation on
// request, wherever it is made, so that the tests can see what each
// failure leaves. PAIRSIFT_TEST_FAIL_ALLOCATION=N fails the Nth allocation
// of 1 MiB or more; N:SIZE fails the Nth of exactly SIZE bytes, and N:*
// the Nth of any size, to reach the small ones of the start-up. Every
// form of new and delete is replaced, so that all of them meet malloc and
// free, which the sanitizers still watch; under ThreadSanitizer, whose
// runtime owns them, only the mapped blocks can fail.
#include <atomic>
#include <cstdlib>
#include <new>

#include "pairsift/large_allocator.hpp"

namespace {

constexpr std::size_t large = std::size_t{1} << 20;

constexpr std::size_t anySize = static_cast<std::size_t>(-1);

struct Plan {
    unsigned long long which = 0;  // 0: none
    std::size_t size = 0;          // 0: any of `large` bytes or more; anySize: any at all
};

Plan readPlan() noexcept {
    Plan plan;
    const char* const text = std::getenv("PAIRSIFT_TEST_FAIL_ALLOCATION");
    if (text == nullptr) {
        return plan;
    }
    char* end = nullptr;
    plan.which = std::strtoull(text, &end, 10);
    if (*end == ':') {
        plan.size = end[1] == '*' ? anySize : static_cast<std::size_t>(std::strtoull(end + 1, nullptr, 10));
    }
    return plan;
}

const Plan plan = readPlan();
std::atomic<unsigned long long> seen{0};

bool refused(std::size_t bytes) noexcept {
    if (plan.which == 0 || (plan.size == 0 ? bytes < large : plan.size != anySize && bytes != plan.size)) {
        return false;
    }
    return seen.fetch_add(1) + 1 == plan.which;
}

bool refuseMapped(std::size_t bytes) noexcept {
    return refused(bytes);
}

[[maybe_unused]] const bool hooked = (pairsift::detail::refuseMappedBlock = refuseMapped, true);

#ifndef PAIRSIFT_KEEP_NEW
void* allocate(std::size_t bytes) {
    void* const block = refused(bytes) ? nullptr : std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

void* allocateAligned(std::size_t bytes, std::align_val_t alignment) {
    const auto align = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (bytes + align - 1) / align * align;
    void* const block = refused(bytes) ? nullptr : std::aligned_alloc(align, rounded == 0 ? align : rounded);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}

#endif

}  // namespace

#ifndef PAIRSIFT_KEEP_NEW
void* operator new(std::size_t bytes) {
    return allocate(bytes);
}
void* operator new[](std::size_t bytes) {
    return allocate(bytes);
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return allocate(bytes);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept {
    return operator new(bytes, tag);
}
void* operator new(std::size_t bytes, std::align_val_t alignment) {
    return allocateAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
    return allocateAligned(bytes, alignment);
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(bytes, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t& tag) noexcept {
    return operator new(bytes, alignment, tag);
}

void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(block);
}
#endif
