// Counting replacements of the global allocation functions, so that a test can tell whether a
// step allocates. Defines the replacements: include it in exactly one file of a test program.
#ifndef TESTS_COUNTINGNEW_H
#define TESTS_COUNTINGNEW_H

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> gl_Allocations{0};

void* s_Allocate(std::size_t n)
{
    ++gl_Allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void* s_AllocateNoThrow(std::size_t n) noexcept
{
    ++gl_Allocations;
    return std::malloc(n ? n : 1);
}
}  // namespace

void* operator new(std::size_t n) { return s_Allocate(n); }
void* operator new[](std::size_t n) { return s_Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return s_AllocateNoThrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return s_AllocateNoThrow(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif
