// The AVX2 kernel of the FIR array form. Built for AVX2 alone, not FMA: with no fused
// instruction available the compiler cannot contract a product into its sum, whatever the flags.
#include "FIRBlockKernelsAvx2.h"

#include <immintrin.h>

#include "FIR.h"

// Thirty-two neighbouring outputs per pass over the taps, in eight accumulators of four lanes;
// each lane is one output's sum, started at +0.0 and added term by term in tap order.
__attribute__((target("avx2"))) void Kolvane::FirBlockAvx2(const double* pdTaps, size_t iTaps,
                                                             const double* pdLine, double* pdOut, size_t iCount)
{
    const double* const pdNewest = pdLine + (iTaps - 1);
    size_t k = 0;
    for (; k + 32 <= iCount; k += 32) {
        const double* const p = pdNewest + k;
        __m256d a0 = _mm256_setzero_pd(), a1 = _mm256_setzero_pd(), a2 = _mm256_setzero_pd();
        __m256d a3 = _mm256_setzero_pd(), a4 = _mm256_setzero_pd(), a5 = _mm256_setzero_pd();
        __m256d a6 = _mm256_setzero_pd(), a7 = _mm256_setzero_pd();
        for (size_t t = 0; t < iTaps; ++t) {
            const __m256d c = _mm256_broadcast_sd(pdTaps + t);
            const double* const q = p - t;
            a0 = _mm256_add_pd(a0, _mm256_mul_pd(c, _mm256_loadu_pd(q)));
            a1 = _mm256_add_pd(a1, _mm256_mul_pd(c, _mm256_loadu_pd(q + 4)));
            a2 = _mm256_add_pd(a2, _mm256_mul_pd(c, _mm256_loadu_pd(q + 8)));
            a3 = _mm256_add_pd(a3, _mm256_mul_pd(c, _mm256_loadu_pd(q + 12)));
            a4 = _mm256_add_pd(a4, _mm256_mul_pd(c, _mm256_loadu_pd(q + 16)));
            a5 = _mm256_add_pd(a5, _mm256_mul_pd(c, _mm256_loadu_pd(q + 20)));
            a6 = _mm256_add_pd(a6, _mm256_mul_pd(c, _mm256_loadu_pd(q + 24)));
            a7 = _mm256_add_pd(a7, _mm256_mul_pd(c, _mm256_loadu_pd(q + 28)));
        }
        _mm256_storeu_pd(pdOut + k, a0);
        _mm256_storeu_pd(pdOut + k + 4, a1);
        _mm256_storeu_pd(pdOut + k + 8, a2);
        _mm256_storeu_pd(pdOut + k + 12, a3);
        _mm256_storeu_pd(pdOut + k + 16, a4);
        _mm256_storeu_pd(pdOut + k + 20, a5);
        _mm256_storeu_pd(pdOut + k + 24, a6);
        _mm256_storeu_pd(pdOut + k + 28, a7);
    }
    for (; k + 4 <= iCount; k += 4) {
        const double* const p = pdNewest + k;
        __m256d a = _mm256_setzero_pd();
        for (size_t t = 0; t < iTaps; ++t)
            a = _mm256_add_pd(a, _mm256_mul_pd(_mm256_broadcast_sd(pdTaps + t), _mm256_loadu_pd(p - t)));
        _mm256_storeu_pd(pdOut + k, a);
    }
    // Compiled without AVX, so the shared tail adds nothing that a baseline caller could not run.
    FirBlockInOrder(pdTaps, iTaps, pdLine + k, pdOut + k, iCount - k);
}
