#pragma once
// Counting functions in 32-bit integer arithmetic: products wrap around modulo 2^32 and every
// result is a signed 32-bit value (sign-extended into long).
#include "win32/export.h"

class MARVANE_API CCombinatoire {
public:
    CCombinatoire() = default;
    CCombinatoire(const CCombinatoire&) = default;
    CCombinatoire& operator=(const CCombinatoire&) = default;
    virtual ~CCombinatoire() = default;

    static long Factoriel(unsigned int n);
    static long Arrangements(unsigned int n, unsigned int k, bool bRepetition);
    // With repetition, pnNb holds n counts; n! is divided by the factorial of each.
    static long Permutations(unsigned int n, unsigned int* pnNb, bool bRepetition);
    static long Combinaisons(int n, unsigned int k, bool bRepetition);
};
