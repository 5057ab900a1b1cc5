// The fast transform when the memory for its factor tables cannot be had: it computes without
// them, bit for bit as with them. The program's allocation functions refuse large blocks on a
// thread that asks for it.
#include "CFFT.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

namespace {

// Being per thread, the switch affects just the worker that sets it; the test framework and the
// main thread go on allocating normally.
thread_local bool t_refuseLarge = false;
// Size in bytes from which a block is refused; smaller requests still succeed while the switch is
// on.
constexpr std::size_t kLarge = 4096;

// Common path of the replaced allocation operators. A refusal and a real shortage look the same to
// the caller, since both throw std::bad_alloc. A size of zero is raised to one byte, because
// operator new must return a non-null pointer even then.
void* Allocate(std::size_t size, std::size_t alignment = 0) {
    if (t_refuseLarge && size >= kLarge)
        throw std::bad_alloc();
    void* p = nullptr;
    // malloc already aligns for std::max_align_t, so only stricter requests need posix_memalign.
    // Memory from either one is released with free, which lets the delete operators share a single
    // body.
    if (alignment > alignof(std::max_align_t)) {
        if (posix_memalign(&p, alignment, size ? size : 1) != 0)
            p = nullptr;
    } else {
        p = std::malloc(size ? size : 1);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

// Replacing the global operators also catches allocations made inside the transform, with no hook
// needed in its code.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void* operator new(std::size_t size, std::align_val_t a) {
    return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // This form reports failure by a null pointer. It is noexcept, so an exception that escaped
    // would end the program.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

// One transform on a thread of its own (so that it starts without tables), the large
// allocations of that thread refused or not.
template <class T>
std::vector<T> Run(unsigned int n, bool inverse, bool refuse, const std::vector<T>& re,
                   const std::vector<T>& im, bool aliased) {
    std::vector<T> out(2 * n);
    std::thread worker([&] {
        // The inputs and the output buffer are allocated before the switch is turned on. For 8192
        // elements they are far above the limit themselves and would be refused.
        std::vector<T> ri(re), ii(im);
        std::vector<T> both(2 * n);
        CFFT<T> fft;
        t_refuseLarge = refuse;
        // The imaginary output starts n / 2 elements into the real one. With n = 16 the real part
        // covers 0 to 15 and the imaginary part 8 to 23, so eight elements are shared and the
        // order of the writes shows in the result.
        if (aliased) // outputs that overlap: one array for both
            fft.fft(n, inverse, ri.data(), ii.data(), both.data(), both.data() + n / 2);
        else
            fft.fft(n, inverse, ri.data(), ii.data(), both.data(), both.data() + n);
        // Large blocks are allowed again before the result is handed over, so the refusal covers
        // the transform alone.
        t_refuseLarge = false;
        out = both;
    });
    // Joining makes the worker's write to out visible and complete before it is returned.
    worker.join();
    return out;
}

template <class T> void SameWithoutTables() {
    for (unsigned int n : {2u, 4u, 16u, 1024u, 8192u})
        for (bool inverse : {false, true})
            for (bool aliased : {false, true}) {
                std::vector<T> re(n), im(n);
                for (unsigned int i = 0; i < n; ++i) {
                    // A fixed pattern of small whole numbers (11, 48, 85, 21 and so on) that each
                    // sample type can hold, so both runs start from identical input.
                    re[i] = static_cast<T>((i * 37u + 11u) % 101u);
                    im[i] = static_cast<T>((i * 53u + 7u) % 89u);
                }
                const std::vector<T> with = Run(n, inverse, false, re, im, aliased);
                const std::vector<T> without = Run(n, inverse, true, re, im, aliased);
                // Bit for bit; a long double's value is its first ten bytes.
                constexpr std::size_t bytes = std::is_same_v<T, long double> ? 10 : sizeof(T);
                // Differences are counted first, which gives one message per combination instead
                // of one per element.
                std::size_t differ = 0;
                for (std::size_t i = 0; i < with.size(); ++i)
                    differ += std::memcmp(&with[i], &without[i], bytes) != 0;
                EXPECT_EQ(differ, 0u) << n << " " << inverse << " " << aliased;
            }
}

} // namespace

TEST(CFFTMemory, SameResultsWithoutTables) {
    SameWithoutTables<short>();
    SameWithoutTables<unsigned short>();
    SameWithoutTables<int>();
    SameWithoutTables<unsigned int>();
    SameWithoutTables<long>();
    SameWithoutTables<unsigned long>();
    SameWithoutTables<float>();
    SameWithoutTables<double>();
    SameWithoutTables<long double>();
}
