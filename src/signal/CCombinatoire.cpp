// Counting functions in 32-bit arithmetic. Products are kept modulo 2^32; once a product is 0
// modulo 2^32 it stays 0, which bounds the work for huge arguments (any 34 consecutive factors
// hold at least 32 factors of two).
#include "CCombinatoire.h"

#include <cstdint>

namespace {

long Result(std::uint32_t v) {
    return static_cast<long>(static_cast<std::int32_t>(v));
}

// Float to 32-bit integer by truncation; values outside the signed 32-bit range (and not a
// number) give the processor's integer-indefinite value, -2^31.
std::int32_t FloatToInt(float f) {
    if (f > -2147483904.0f && f < 2147483648.0f)
        return static_cast<std::int32_t>(f);
    return INT32_MIN;
}

std::uint32_t Falling(std::uint32_t n, std::uint32_t k) {
    std::uint32_t r = 1;
    for (std::uint32_t i = 0; i < k && r != 0; ++i)
        r *= n - i;
    return r;
}

// Truncating signed 32-bit division; a zero divisor gives 0 and -2^31 / -1 wraps to -2^31.
std::int32_t Divide(std::int32_t a, std::int32_t b) {
    if (b == 0)
        return 0;
    if (b == -1)
        return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
    return a / b;
}

} // namespace

long CCombinatoire::Factoriel(unsigned int n) {
    if (n == 0)
        return 1;
    return Arrangements(n, n - 1, false);
}

long CCombinatoire::Arrangements(unsigned int n, unsigned int k, bool bRepetition) {
    if (bRepetition) {
        float base = static_cast<float>(n);
        float result = 1.0f;
        for (unsigned int e = k; e != 0; e >>= 1) {
            if (e & 1)
                result *= base;
            if (e > 1)
                base *= base;
        }
        return FloatToInt(result);
    }
    if (n < k)
        return 0;
    return Result(Falling(n, k));
}

long CCombinatoire::Permutations(unsigned int n, unsigned int* pnNb, bool bRepetition) {
    std::int32_t r = static_cast<std::int32_t>(Factoriel(n));
    if (!bRepetition || !pnNb)
        return r;
    for (unsigned int i = 0; i < n && r != 0; ++i)
        r = Divide(r, static_cast<std::int32_t>(Factoriel(pnNb[i])));
    return r;
}

long CCombinatoire::Combinaisons(int n, unsigned int k, bool bRepetition) {
    const std::uint32_t m =
        n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    std::int32_t r;
    if (bRepetition)
        r = static_cast<std::int32_t>(Combinaisons(static_cast<std::int32_t>(m + k - 1), k, false));
    else
        r = Divide(static_cast<std::int32_t>(Arrangements(m, k, false)),
                   static_cast<std::int32_t>(Factoriel(k)));
    if (n < 0 && (k & 1))
        r = static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(r));
    return r;
}
