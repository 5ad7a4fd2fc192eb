// The AVX2 kernel of the FIR array form; call it only where the CPU has AVX2.
#ifndef KOLVANE_FIRBLOCKKERNELSAVX2_H
#define KOLVANE_FIRBLOCKKERNELSAVX2_H

#include <cstddef>

namespace Kolvane {
void FirBlockAvx2(const double* pdTaps, size_t iTaps, const double* pdLine, double* pdOut, size_t iCount);
}

#endif
