#pragma once
// The three forms every vector kernel comes in, and the one the processor allows.

namespace halvec {

enum class KernelForm { Scalar, Sse, Avx2 };

// Avx2 when g_hasAVX2 (which start-up sets only when the OS saves the AVX state), else Sse when
// g_hasSSE41, else Scalar. useSimd false (the pipeline's vector permission) gives Scalar.
KernelForm bestKernelForm(bool useSimd = true);

}  // namespace halvec
