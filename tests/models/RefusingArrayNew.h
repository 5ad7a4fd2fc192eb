// Replacements of the array allocation functions that refuse the sizes a test names, so that a
// test can take away the block path's arrays alone: while AMI_Init reads a short parameter
// string, they are the only array allocations of 32 KiB or more. The throwing form throws, the
// nothrow form returns null. Defines the replacements: include it in exactly one file of a test
// program.
#ifndef TESTS_REFUSINGARRAYNEW_H
#define TESTS_REFUSINGARRAYNEW_H

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// Sizes in bytes, both ends included; an empty range (the default) refuses nothing.
inline std::atomic<size_t> g_iRefuseFrom{1};
inline std::atomic<size_t> g_iRefuseTo{0};

inline void* RefusingArrayAllocation(std::size_t n) noexcept
{
    if (n >= g_iRefuseFrom && n <= g_iRefuseTo)
        return nullptr;
    return std::malloc(n ? n : 1);
}

void* operator new[](std::size_t n)
{
    if (void* p = RefusingArrayAllocation(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return RefusingArrayAllocation(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif
