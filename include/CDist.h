#pragma once
// Index/value pair ordered by index or by value according to one process-wide flag.
#include "win32/export.h"

class MARVANE_API CDist {
public:
    CDist(int nIndex = 0, int nValeur = 0) : m_nIndex(nIndex), m_nValeur(nValeur) {}
    CDist(const CDist&) = default;
    CDist& operator=(const CDist& d) = default;

    // Flag false: compares indexes (increasing). True: compares values, larger value first.
    bool operator<(const CDist& d) const;
    bool operator>(const CDist& d) const;
    // Compare the values only, whatever the flag.
    bool operator==(const CDist& d) const { return m_nValeur == d.m_nValeur; }
    bool operator!=(const CDist& d) const { return m_nValeur != d.m_nValeur; }

    int m_nIndex;
    int m_nValeur;

    // Process-wide, unguarded: false when the library is loaded.
    static bool m_bTriParValeur;
};
