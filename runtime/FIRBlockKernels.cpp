// The baseline (SSE2) kernel of the FIR array form, its one-output-at-a-time form, and the choice
// of kernel for the CPU.
#include <cpuid.h>
#include <emmintrin.h>

#include "FIR.h"
#include "FIRBlockKernelsAvx2.h"

namespace {

// Sixteen neighbouring outputs per pass over the taps, in eight accumulators of two lanes: each
// lane is one output's sum, started at +0.0 and added term by term in tap order, so the bits are
// those of the one-item loop. Explicit multiply and add intrinsics keep every product rounded.
void s_FirBlockSse2(const double* pdTaps, size_t iTaps, const double* pdLine, double* pdOut, size_t iCount)
{
    const double* const pdNewest = pdLine + (iTaps - 1);
    size_t k = 0;
    for (; k + 16 <= iCount; k += 16) {
        const double* const p = pdNewest + k;
        __m128d a0 = _mm_setzero_pd(), a1 = _mm_setzero_pd(), a2 = _mm_setzero_pd(), a3 = _mm_setzero_pd();
        __m128d a4 = _mm_setzero_pd(), a5 = _mm_setzero_pd(), a6 = _mm_setzero_pd(), a7 = _mm_setzero_pd();
        for (size_t t = 0; t < iTaps; ++t) {
            const __m128d c = _mm_set1_pd(pdTaps[t]);
            const double* q = p - t;
            // Hides that this pass's loads repeat those of two passes before: carrying them over
            // made GCC spill them to the stack inside the loop, 1.2 to 2 times slower.
            __asm__("" : "+r"(q));
            a0 = _mm_add_pd(a0, _mm_mul_pd(c, _mm_loadu_pd(q)));
            a1 = _mm_add_pd(a1, _mm_mul_pd(c, _mm_loadu_pd(q + 2)));
            a2 = _mm_add_pd(a2, _mm_mul_pd(c, _mm_loadu_pd(q + 4)));
            a3 = _mm_add_pd(a3, _mm_mul_pd(c, _mm_loadu_pd(q + 6)));
            a4 = _mm_add_pd(a4, _mm_mul_pd(c, _mm_loadu_pd(q + 8)));
            a5 = _mm_add_pd(a5, _mm_mul_pd(c, _mm_loadu_pd(q + 10)));
            a6 = _mm_add_pd(a6, _mm_mul_pd(c, _mm_loadu_pd(q + 12)));
            a7 = _mm_add_pd(a7, _mm_mul_pd(c, _mm_loadu_pd(q + 14)));
        }
        _mm_storeu_pd(pdOut + k, a0);
        _mm_storeu_pd(pdOut + k + 2, a1);
        _mm_storeu_pd(pdOut + k + 4, a2);
        _mm_storeu_pd(pdOut + k + 6, a3);
        _mm_storeu_pd(pdOut + k + 8, a4);
        _mm_storeu_pd(pdOut + k + 10, a5);
        _mm_storeu_pd(pdOut + k + 12, a6);
        _mm_storeu_pd(pdOut + k + 14, a7);
    }
    for (; k + 2 <= iCount; k += 2) {
        const double* const p = pdNewest + k;
        __m128d a = _mm_setzero_pd();
        for (size_t t = 0; t < iTaps; ++t)
            a = _mm_add_pd(a, _mm_mul_pd(_mm_set1_pd(pdTaps[t]), _mm_loadu_pd(p - t)));
        _mm_storeu_pd(pdOut + k, a);
    }
    Kolvane::FirBlockInOrder(pdTaps, iTaps, pdLine + k, pdOut + k, iCount - k);
}

// AVX2 needs the CPU flag and the operating system saving the YMM registers (OSXSAVE, then
// XCR0's SSE and AVX state bits). Asked directly, since the compiler's own CPU probe depends on
// a load-time constructor.
bool s_CpuHasAvx2()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    if (!(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    unsigned uLow = 0, uHigh = 0;
    __asm__ volatile("xgetbv" : "=a"(uLow), "=d"(uHigh) : "c"(0));
    if ((uLow & 6u) != 6u)
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_AVX2) != 0;
}

}  // namespace

void Kolvane::FirBlockInOrder(const double* pdTaps, size_t iTaps, const double* pdLine, double* pdOut, size_t iCount)
{
    for (size_t k = 0; k < iCount; ++k)
        pdOut[k] = FirDotDescending<double>(0.0, pdTaps, 1, pdLine + k, iTaps);
}

Kolvane::FirBlockKernel<double> Kolvane::FirBlockKernelOf(FirKernel eKernel)
{
    if (eKernel == FirKernel::Avx2)
        return s_CpuHasAvx2() ? &FirBlockAvx2 : nullptr;
    return &s_FirBlockSse2;
}

Kolvane::FirBlockKernel<double> Kolvane::FirWidestBlockKernel()
{
    if (FirBlockKernel<double> pfn = FirBlockKernelOf(FirKernel::Avx2))
        return pfn;
    return FirBlockKernelOf(FirKernel::Generic);
}
