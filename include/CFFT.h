#pragma once
// Radix-2 decimation-in-time FFT over plain arrays of samples, for nine sample types.
// Invalid arguments end the process with a message on standard error (exit status 1).
#include "win32/export.h"

template <class T> class MARVANE_API CFFT {
public:
    CFFT() = default;
    CFFT(const CFFT&) = default;
    CFFT& operator=(const CFFT&) = default;
    virtual ~CFFT() = default;

    // Transforms NumSamples (a power of two, at least 2) samples; InverseTransform != 0 selects
    // the inverse transform. ImagIn may be null (all imaginary parts 0). The output arrays must
    // not overlap the input arrays.
    void fft(unsigned int NumSamples, int InverseTransform, void* RealIn, void* ImagIn,
             void* RealOut, void* ImagOut);

private:
    int IsPowerOfTwo(unsigned int nX);
    unsigned int NumberOfBitsNeeded(unsigned int PowerOfTwo);
    unsigned int ReverseBits(unsigned int nIndex, unsigned int NumBits);
    static void CheckPointer(void* p, const char* name);
};

extern template class CFFT<short>;
extern template class CFFT<unsigned short>;
extern template class CFFT<int>;
extern template class CFFT<unsigned int>;
extern template class CFFT<long>;
extern template class CFFT<unsigned long>;
extern template class CFFT<float>;
extern template class CFFT<double>;
extern template class CFFT<long double>;
