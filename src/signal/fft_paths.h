#pragma once
// Which vector code the transforms of float and double samples use; for tests and measurements.
#include "win32/export.h"

namespace marvane_fft {

enum class VectorPath { Scalar = 0, Avx2 = 1, Avx512 = 2 };

// The widest code allowed from now on (the default allows AVX-512); the processor may offer less.
MARVANE_API void LimitVectorPath(VectorPath widest);

// The widest code a transform of float or double samples takes now: the allowed one or what the
// processor offers, whichever is narrower. AVX-512 runs from 64 samples on, AVX2 from 16.
MARVANE_API VectorPath CurrentVectorPath();

} // namespace marvane_fft
