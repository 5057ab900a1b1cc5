#pragma once
// Doubly linked list of index/value pairs that sorts itself by either key.
#include "CDist.h"

#include <cstdio>
#include <list>

class MARVANE_API LDist : public std::list<CDist> {
public:
    LDist() = default;
    LDist(const LDist&) = default;
    LDist& operator=(const LDist&) = default;
    ~LDist() = default;

    // Sets the index ordering, then sorts by increasing index (stable).
    void TriParIndex();
    // Sets the value ordering, then sorts by decreasing value (stable).
    void TriParValeur();
    // Writes the title, then "i=<index>,v=<value>" per element, to the open stream.
    void dump(FILE* f, const char* szTitre);
};
