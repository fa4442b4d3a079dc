/*
 * Picks a form from two processor flags, AVX2 first because processors with it also have SSE4.1.
 */
#include "imaging/kernel_form.h"

#include "runtime/globals.h"

namespace halvec {

KernelForm bestKernelForm(bool useSimd)
{
    if (!useSimd)
        return KernelForm::Scalar;
    if (g_hasAVX2)
        return KernelForm::Avx2;
    if (g_hasSSE41)
        return KernelForm::Sse;
    return KernelForm::Scalar;
}

}  // namespace halvec
