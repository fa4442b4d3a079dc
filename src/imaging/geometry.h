#pragma once
// The last stages of a frame: resize from the delivered size to the nominal one, 16-to-8-bit
// reduction, mirror, negative and the quarter and half turns. Images are in the output layout:
// n samples per pixel, rows padded to 4 bytes, stored bottom-up unless the pipeline is top-down.

#include <cstddef>
#include <cstdint>

#include "pipeline/pipeline.h"

namespace halvec {

// Row strides of the output layout: bytes of an 8-bit row, samples of a 16-bit row.
inline std::size_t rowBytes8(int w, int n) { return (static_cast<std::size_t>(w) * n + 3) & ~std::size_t{3}; }
inline std::size_t rowSamples16(int w, int n) { return (static_cast<std::size_t>(w) * n + 1) & ~std::size_t{1}; }
// The stride of a row of samples S, in samples.
template <typename S>
std::size_t rowStride(int w, int n)
{
    return sizeof(S) == 1 ? rowBytes8(w, n) : rowSamples16(w, n);
}
// Bytes of a whole image of w x h pixels with sampleBytes-wide samples.
inline std::size_t imageBytes(int w, int h, int n, int sampleBytes)
{
    return (sampleBytes == 1 ? rowBytes8(w, n) : rowSamples16(w, n) * 2) * static_cast<std::size_t>(h);
}
// Bytes a buffer needs to hold the image in either orientation, the room a quarter turn needs.
inline std::size_t turnableBytes(int w, int h, int n, int sampleBytes)
{
    const std::size_t a = imageBytes(w, h, n, sampleBytes);
    const std::size_t b = imageBytes(h, w, n, sampleBytes);
    return a > b ? a : b;
}

// Bits of MirrorDirection.
inline constexpr std::uint8_t kMirrorLeftRight = 1;
inline constexpr std::uint8_t kMirrorUpsideDown = 2;

// 8-bit images of 3-sample pixels (1- and 4-sample pixels in the vertical enlargement too).
// in and out may be the same buffer. Only shrinking the width by an integer factor and enlarging
// the height by one are done; any other pair of sizes leaves out unchanged.
void ResizeFrame(int outW, int outH, int inW, int inH, std::uint8_t* out, std::uint8_t* in, int n);

void MirrorFrame8(std::uint8_t direction, int w, int h, std::uint8_t* image, int n, bool useIpp);
void MirrorFrame16(std::uint8_t direction, int w, int h, std::uint16_t* image, int n, bool useIpp);

void Negative8(std::uint8_t* image, int w, int h, int n, bool useSimd);
void Negative16(std::uint16_t* image, int w, int h, int n, int bitdepth, bool useSimd);

// dst may be src: an 8-bit row never overtakes the 16-bit row it is read from.
void Shift16To8(const std::uint16_t* src, std::uint8_t* dst, int w, int h, int n, int bitdepth, bool useSimd);

// The quarter turns' scratch image: large enough for the model's largest frame and the output
// frame in both orientations. False when memory runs out (the turn is then skipped).
bool PrepareRotateBuffer8(PipelineHead* pl);
bool PrepareRotateBuffer16(PipelineHead* pl);
// Bytes the scratch image of the pipeline holds (sampleBytes 1 or 2).
std::size_t rotateBufferBytes(const PipelineHead* pl, int sampleBytes);

// Quarter turns: the image becomes h wide and w high (rows of the stride of h). scratch must hold
// the w x h image; capacity is the number of bytes the image buffer holds. A turn whose result
// does not fit in capacity leaves the image as it is and answers false.
bool Rotate90_8(std::uint8_t* image, std::uint8_t* scratch, int w, int h, int n, std::size_t capacity);
bool Rotate270_8(std::uint8_t* image, std::uint8_t* scratch, int w, int h, int n, std::size_t capacity);
bool Rotate90_16(std::uint16_t* image, std::uint16_t* scratch, int w, int h, int n, std::size_t capacity);
bool Rotate270_16(std::uint16_t* image, std::uint16_t* scratch, int w, int h, int n, std::size_t capacity);
void Rotate180_8(std::uint8_t* image, int w, int h, int n);
void Rotate180_16(std::uint16_t* image, int w, int h, int n);

// Mirror, negative and rotation of one output image by the pipeline's settings, in the 8-bit or
// the 16-bit form. capacity as for the quarter turns.
void GeometryStage8(PipelineHead* pl, std::uint8_t* image, int w, int h, std::size_t capacity);
void GeometryStage16(PipelineHead* pl, std::uint16_t* image, int w, int h, std::size_t capacity);

// The wide pipeline's output stage. Formats with 16-bit samples (RGB48, GREY16, RGB64): only
// first, as a 16-bit image. Other formats: first an 8-bit image, second a 16-bit one; each may be
// null. Capacities are those of the two buffers.
void OutputStage16(Pipeline16* pl, void* first, std::uint16_t* second, int w, int h, std::size_t firstCapacity,
                   std::size_t secondCapacity);

// True for the output formats whose samples are 16 bits wide.
inline bool wideOutputFormat(std::uint32_t f) { return f == OF_RGB48 || f == OF_GREY16 || f == OF_RGB64; }

}  // namespace halvec
