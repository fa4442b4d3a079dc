#pragma once
// Flat- and dark-field files: a 25-byte header (kind GUID, width, height, bit depth) and the
// pipeline's correction planes, little-endian, rows without padding.

#include <cstddef>
#include <cstdint>

#include "os/hresult.h"
#include "pipeline/pipeline.h"

namespace halvec {

inline constexpr std::size_t kCorrectionFileHeader = 25;

// The kind GUIDs in their in-memory byte layout.
extern const std::uint8_t kDarkFieldFileKind[16];
extern const std::uint8_t kFlatFieldFileKind[16];

// path: a wide-character path (UTF-16, zero-terminated). w, h: the size of the frames the current mode delivers.
HRESULT ExportDfcFile8(Pipeline8* pl, const char16_t* path, std::int32_t w, std::int32_t h);
HRESULT ExportDfcFile16(Pipeline16* pl, const char16_t* path, std::int32_t w, std::int32_t h);
HRESULT ExportFfcFile(PipelineHead* pl, const char16_t* path, std::int32_t w, std::int32_t h);

// S_OK, or S_FALSE when the data was already valid. A file whose header or length does not match
// is refused with E_INVALIDARG before any of the pipeline's data changes.
HRESULT ImportDfcFile8(Pipeline8* pl, const char16_t* path, std::int32_t w, std::int32_t h);
HRESULT ImportDfcFile16(Pipeline16* pl, const char16_t* path, std::int32_t w, std::int32_t h);
HRESULT ImportFfcFile(PipelineHead* pl, const char16_t* path, std::int32_t w, std::int32_t h);

}  // namespace halvec
