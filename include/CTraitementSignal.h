#pragma once
// One-dimensional signal of float samples with simple single-precision statistics.
#include "win32/export.h"

#include <atomic>

class MARVANE_API CTraitementSignal {
public:
    explicit CTraitementSignal(unsigned int nNbEchantillons);
    // Copies refer to the same samples; the last object that refers to them releases them.
    CTraitementSignal(const CTraitementSignal& s);
    CTraitementSignal& operator=(const CTraitementSignal& s);
    virtual ~CTraitementSignal();

    float Mean();
    float St_deviation(float* pMean, float* pDeviation);
    float Max(float* pValeur, unsigned int* pIndex);
    float MaxLocal(float* pValeur, unsigned int* pIndex);
    // Replaces this signal by the correlation of a and b (lags 0 ... N - 1, divided by N).
    void Correlation(CTraitementSignal* a, CTraitementSignal* b);
    // Writes one sample per line ("%f") to the named file; nothing when it cannot be opened.
    void Print(const char* szFichier);

    float* m_pEchantillons;
    unsigned int m_nNbEchantillons;

private:
    void Release();
    std::atomic<long>* m_pnRefs; // owners of the sample array
};
