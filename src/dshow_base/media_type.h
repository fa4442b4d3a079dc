#pragma once
// AM_MEDIA_TYPE with ownership of its format block and its pUnk, plus the task-memory helpers
// that hand media types to and take them from other components, and checked views of the video
// format blocks (a foreign pin's cbFormat is never trusted beyond what it states).

#include <cstdint>

#include "dshow_base/dshow_platform.h"

namespace halvec {

class CMediaType : public AM_MEDIA_TYPE {
public:
    CMediaType();
    // Copies; on allocation failure the result is left empty (IsValid() false).
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    ~CMediaType();

    // Replaces the content by a deep copy; E_OUTOFMEMORY leaves the type empty.
    HRESULT Set(const AM_MEDIA_TYPE& other);
    // Frees the format block and pUnk and clears every field.
    void Clear();

    // Allocates a zero-filled format block of the given size (replacing any previous one);
    // null when the allocation fails.
    BYTE* AllocFormatBuffer(ULONG size);
    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }

    // A type with a major type set.
    bool IsValid() const;
    // True when every field of `partial` that is not GUID_NULL equals ours and, when partial
    // carries a format block, that block equals ours byte for byte.
    bool MatchesPartial(const AM_MEDIA_TYPE& partial) const;
    // Major type, subtype or format type left open (GUID_NULL).
    bool IsPartiallySpecified() const;

    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }
};

// Frees what the type points to (format block, pUnk); the struct itself stays.
void FreeMediaType(AM_MEDIA_TYPE& type);
// Frees a type allocated with CoTaskMemAlloc, content included. Null is allowed.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// Deep copy into dst (dst's old content is not freed); E_OUTOFMEMORY leaves dst zeroed.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A task-memory deep copy for a caller that frees it with DeleteMediaType; null on failure.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);

// The VIDEOINFOHEADER of a FORMAT_VideoInfo type, null unless the block is present and at
// least that large.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& type);
// The VIDEOINFOHEADER2 of a FORMAT_VideoInfo2 type, null unless present and large enough.
const VIDEOINFOHEADER2* VideoInfo2(const AM_MEDIA_TYPE& type);
// The BITMAPINFOHEADER of either video format, null when the block is missing or too short.
const BITMAPINFOHEADER* VideoBitmapHeader(const AM_MEDIA_TYPE& type);

// Bytes of an uncompressed DIB: rows padded to 4 bytes, |height| rows; 0 for sizes that do
// not fit (negative width, more than 2^32 - 1 bytes).
std::uint32_t DibImageSize(LONG width, LONG height, WORD bitCount);

}  // namespace halvec
