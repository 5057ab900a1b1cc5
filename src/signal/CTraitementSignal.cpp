// Statistics of a float signal, in single precision (every sum and quotient rounded to float).
#include "CTraitementSignal.h"

#include "win32/kernel/paths.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Every product is rounded on its own: no fused multiply-add, whatever the target.
#if defined(__FMA__) && defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("fp-contract=off")
#endif
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

// Keeps a block of float samples and computes its mean, deviation, peaks and correlation, or
// writes it out as text. Copies share one buffer through an atomic count, so samples that
// Correlation stores through one object change for its copies too, and the last owner frees the
// buffer in Release. Correlation relies on Mean for both inputs and replaces this object's samples
// with one value per lag. A new signal starts with zeros.
CTraitementSignal::CTraitementSignal(unsigned int nNbEchantillons)
    : m_pEchantillons(new float[nNbEchantillons]()), m_nNbEchantillons(nNbEchantillons),
      m_pnRefs(new std::atomic<long>(1)) {}

CTraitementSignal::CTraitementSignal(const CTraitementSignal& s)
    : m_pEchantillons(s.m_pEchantillons), m_nNbEchantillons(s.m_nNbEchantillons),
      m_pnRefs(s.m_pnRefs) {
    if (m_pnRefs)
        m_pnRefs->fetch_add(1);
}

CTraitementSignal& CTraitementSignal::operator=(const CTraitementSignal& s) {
    // Equal counters mean that both objects already share one buffer, so there is nothing to
    // switch.
    if (this == &s || m_pnRefs == s.m_pnRefs)
        return *this;
    if (s.m_pnRefs)
        s.m_pnRefs->fetch_add(1);
    Release();
    m_pEchantillons = s.m_pEchantillons;
    m_nNbEchantillons = s.m_nNbEchantillons;
    m_pnRefs = s.m_pnRefs;
    return *this;
}

CTraitementSignal::~CTraitementSignal() {
    Release();
}

void CTraitementSignal::Release() {
    // fetch_sub returns the count before the subtraction, so 1 marks the last owner: of two
    // copies, the first sees 2 and frees nothing, the second sees 1 and deletes.
    if (m_pnRefs && m_pnRefs->fetch_sub(1) == 1) {
        delete[] m_pEchantillons;
        delete m_pnRefs;
    }
    // The null pointers make a second Release harmless; the sample count keeps its value, so loops
    // test the pointer as well.
    m_pEchantillons = nullptr;
    m_pnRefs = nullptr;
}

float CTraitementSignal::Mean() {
    const float* s = m_pEchantillons;
    float sum = 0.0f;
    for (unsigned int i = 0; s && i < m_nNbEchantillons; ++i)
        sum += s[i];
    // An empty signal gives 0/0 here, which is not-a-number.
    return sum / static_cast<float>(m_nNbEchantillons);
}

// One pass gathers the sum and the sum of squares; the deviation is the root of mean square minus
// squared mean, divided by N and not N - 1. Samples 1 and 3 give m = 2, q = 5 and a deviation of
// 1. Either output pointer may be null.
float CTraitementSignal::St_deviation(float* pMean, float* pDeviation) {
    const float* s = m_pEchantillons;
    float sum = 0.0f, sum2 = 0.0f;
    for (unsigned int i = 0; s && i < m_nNbEchantillons; ++i) {
        sum += s[i];
        const float sq = s[i] * s[i];
        sum2 += sq;
    }
    const float n = static_cast<float>(m_nNbEchantillons);
    const float m = sum / n;
    const float q = sum2 / n;
    const float m2 = m * m;
    const float dev = static_cast<float>(std::sqrt(static_cast<double>(q - m2)));
    if (pMean)
        *pMean = m;
    if (pDeviation)
        *pDeviation = dev;
    return dev;
}

float CTraitementSignal::Max(float* pValeur, unsigned int* pIndex) {
    // Starts from the lowest finite float, which is also the result for an empty signal, with
    // index 0. The strict comparison keeps the first of equal maxima: 2, 5, 5 gives index 1.
    float best = -3.4028235e38f;
    unsigned int index = 0;
    for (unsigned int i = 0; m_pEchantillons && i < m_nNbEchantillons; ++i)
        if (m_pEchantillons[i] > best) {
            best = m_pEchantillons[i];
            index = i;
        }
    if (pValeur)
        *pValeur = best;
    if (pIndex)
        *pIndex = index;
    return best;
}

// Finds the first sample strictly above both neighbours, not the highest one: 0, 2, 1, 5, 0 gives
// 2 at index 1. A flat top such as 1, 3, 3, 1 does not count. Without a peak the value is -1 and
// the index 0, which no real peak can have since the end samples are not tested.
float CTraitementSignal::MaxLocal(float* pValeur, unsigned int* pIndex) {
    float value = -1.0f;
    unsigned int index = 0;
    const float* s = m_pEchantillons;
    if (s && m_nNbEchantillons >= 3)
        for (unsigned int b = 1; b + 1 < m_nNbEchantillons; ++b)
            if (s[b - 1] < s[b] && s[b + 1] < s[b]) {
                value = s[b];
                index = b;
                break;
            }
    if (pValeur)
        *pValeur = value;
    if (pIndex)
        *pIndex = index;
    return value;
}

void CTraitementSignal::Correlation(CTraitementSignal* a, CTraitementSignal* b) {
    const unsigned int n = m_nNbEchantillons;
    // Both signals must hold at least N samples; anything else would read past their ends.
    if (!a || !b || !m_pEchantillons || !a->m_pEchantillons || !b->m_pEchantillons ||
        a->m_nNbEchantillons < n || b->m_nNbEchantillons < n)
        return;
    // Each mean covers the whole input, even when it holds more than N samples.
    const float ma = a->Mean();
    const float mb = b->Mean();
    const float* sa = a->m_pEchantillons;
    const float* sb = b->m_pEchantillons;
    // When this signal is one of the inputs, the lags are formed from the unchanged samples.
    std::vector<float> copy;
    // Comparing buffers rather than object addresses also catches an input that is a copy sharing
    // these samples.
    if (sa == m_pEchantillons || sb == m_pEchantillons) {
        copy.assign(m_pEchantillons, m_pEchantillons + n);
        if (sa == m_pEchantillons)
            sa = copy.data();
        if (sb == m_pEchantillons)
            sb = copy.data();
    }
    const float fn = static_cast<float>(n);
    // Lag i pairs a[k] with b[k + i]. The overlap shrinks to N - i terms but the divisor stays N:
    // with 1, 3 as both inputs, lag 0 gives 1 and lag 1 gives -0.5.
    for (unsigned int i = 0; i < n; ++i) {
        float sum = 0.0f;
        for (unsigned int k = 0; k + i < n; ++k) {
            const float p = (sa[k] - ma) * (sb[k + i] - mb);
            sum += p;
        }
        m_pEchantillons[i] = sum / fn;
    }
}

void CTraitementSignal::Print(const char* szFichier) {
    if (!szFichier)
        return;
    std::string native;
    DWORD error = 0;
    if (!marvane::paths::ToNative(szFichier, native, &error))
        return;
    // Binary mode leaves the explicit line endings below as written. An empty signal still creates
    // or truncates the file.
    FILE* f = std::fopen(native.c_str(), "wb");
    if (!f)
        return;
    // Text mode: each line ends with a carriage return and a line feed.
    for (unsigned int i = 0; m_pEchantillons && i < m_nNbEchantillons; ++i)
        std::fprintf(f, "%f\r\n", static_cast<double>(m_pEchantillons[i]));
    std::fclose(f);
}
