#pragma once
// Two-dimensional discrete Fourier transform of a W x H grid by direct summation, in
// single-precision complex arithmetic. Coefficient (u, v) and every grid sample (x, y) are stored
// row-major at index u + v * W (x + y * W).
#include "CComplex.h"

#include <atomic>
#include <cstddef>

class MARVANE_API CFourier {
public:
    CFourier(unsigned int nW, unsigned int nH);
    // Copies refer to the same arrays; the last object that refers to them releases them.
    CFourier(const CFourier& f);
    CFourier& operator=(const CFourier& f);
    virtual ~CFourier();

    CComplex* GetDFTPtr(unsigned int u, unsigned int v) { return m_pDFT + Index(u, v); }
    float* GetDFTAbsPtr(unsigned int u, unsigned int v) { return m_pDFTAbs + Index(u, v); }

    // Every coefficient, spread over the processor's cores; nothing when pData is null.
    void ComputeDFT(CComplex* pData, bool bNormalise);
    void ComputeDFT(float* pData, bool bNormalise);

    // One coefficient per call. bRestart: rewinds the form's process-wide counters and returns
    // W * H (or -1 for a null grid). Otherwise computes the next coefficient and returns how many
    // remain; -1 for a null grid, 0 (computing nothing) once every coefficient is done.
    long ComputeDFT_StepByStep(CComplex* pData, bool bNormalise, bool bRestart);
    long ComputeDFT_StepByStep(float* pData, bool bNormalise, bool bRestart);

private:
    std::size_t Index(unsigned int u, unsigned int v) const {
        return static_cast<std::size_t>(u) + static_cast<std::size_t>(v) * m_nW;
    }
    void Release();

    CComplex* m_pDFT;
    float* m_pDFTAbs;
    unsigned int m_nW;
    unsigned int m_nH;
    std::atomic<long>* m_pnRefs; // owners of the two arrays
};
