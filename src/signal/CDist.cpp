// Index/value pairs and their list.
#include "CDist.h"
#include "LDist.h"

// One flag shared by every CDist: it changes the comparisons everywhere, so each sort sets it
// first.
bool CDist::m_bTriParValeur = false;

// By value the order is descending, so 9 comes before 3; by index it is ascending.
bool CDist::operator<(const CDist& d) const {
    return m_bTriParValeur ? m_nValeur > d.m_nValeur : m_nIndex < d.m_nIndex;
}

bool CDist::operator>(const CDist& d) const {
    return m_bTriParValeur ? m_nValeur < d.m_nValeur : m_nIndex > d.m_nIndex;
}

void LDist::TriParIndex() {
    CDist::m_bTriParValeur = false;
    sort();
}

void LDist::TriParValeur() {
    CDist::m_bTriParValeur = true;
    sort();
}

void LDist::dump(FILE* f, const char* szTitre) {
    if (!f)
        return;
    std::fprintf(f, "%s\n", szTitre ? szTitre : "");
    for (const CDist& d : *this)
        std::fprintf(f, "i=%d,v=%d\n", d.m_nIndex, d.m_nValeur);
}
