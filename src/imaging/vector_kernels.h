#pragma once
// Per-sample kernels of the frame stages, each with a scalar rule that defines its result and
// 256-bit (AVX2) and 128-bit forms chosen at run time from the processor features. A kernel that
// declines (answers false) leaves its buffers untouched; the caller then runs its scalar loop.

#include <cstdint>

#include "imaging/kernel_form.h"

namespace halvec {

// Padded images: 8-bit rows of (w x n + 3) & ~3 bytes, 16-bit rows of (w x n + 1) & ~1 samples.
void NegativeSimd8(std::uint8_t* image, int w, int h, int n);
void NegativeAvx8(std::uint8_t* image, int w, int h, int n);
void NegativeSimd16(std::uint16_t* image, int w, int h, int n, int bitdepth);
void NegativeAvx16(std::uint16_t* image, int w, int h, int n, int bitdepth);

// Flat frames of w x h samples.
void SubBlackSimd8(int w, int h, std::uint8_t* frame, std::uint8_t offset);
void SubBlackSimd16(int w, int h, std::uint16_t* frame, std::uint16_t offset);
bool SubDarkSimd8(int w, int h, std::uint8_t* frame, const std::uint8_t* dark);
bool SubDarkSimd16(int w, int h, std::uint16_t* frame, const std::uint16_t* dark);
bool ApplyFfcSimd8(int w, int h, std::uint8_t* frame, int unused, const std::uint32_t* gains);
bool ApplyFfcSimd16(int w, int h, std::uint16_t* frame, int bitdepth, const std::uint32_t* gains);

// src: padded 16-bit image, dst: padded 8-bit image.
bool Shift16To8Simd(const std::uint16_t* src, std::uint8_t* dst, int w, int h, int n, int bitdepth);

// One run of h x padded-row samples.
bool UsmCombineSimd8(const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* out, int w, int h, int n,
                     int amount, int threshold);
bool UsmCombineSimd16(const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* out, int w, int h,
                      int n, int bitdepth, int amount, int threshold);

void LimitDepthSimd16(std::uint16_t* image, int w, int h, int n, int bitdepth);
void LimitDepthAvx16(std::uint16_t* image, int w, int h, int n, int bitdepth);

// The same kernels with the form chosen by the caller (Scalar is the rule itself). A form the
// kernel does not have answers false, as the public kernels decline.
namespace kernel_forms {
void negative8(KernelForm f, std::uint8_t* image, int w, int h, int n);
void negative16(KernelForm f, std::uint16_t* image, int w, int h, int n, int bitdepth);
void subBlack8(KernelForm f, int w, int h, std::uint8_t* frame, std::uint8_t offset);
void subBlack16(KernelForm f, int w, int h, std::uint16_t* frame, std::uint16_t offset);
bool subDark8(KernelForm f, int w, int h, std::uint8_t* frame, const std::uint8_t* dark);
bool subDark16(KernelForm f, int w, int h, std::uint16_t* frame, const std::uint16_t* dark);
bool applyFfc8(KernelForm f, int w, int h, std::uint8_t* frame, const std::uint32_t* gains);
bool applyFfc16(KernelForm f, int w, int h, std::uint16_t* frame, int bitdepth, const std::uint32_t* gains);
bool shift16To8(KernelForm f, const std::uint16_t* src, std::uint8_t* dst, int w, int h, int n, int bitdepth);
bool usmCombine8(KernelForm f, const std::uint8_t* source, const std::uint8_t* blurred, std::uint8_t* out, int w, int h,
                 int n, int amount, int threshold);
bool usmCombine16(KernelForm f, const std::uint16_t* source, const std::uint16_t* blurred, std::uint16_t* out, int w,
                  int h, int n, int bitdepth, int amount, int threshold);
void limitDepth16(KernelForm f, std::uint16_t* image, int w, int h, int n, int bitdepth);
}  // namespace kernel_forms

}  // namespace halvec
